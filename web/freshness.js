// ---- Never an older text's answer as if it were the current one ------------------------

// While the box holds a text other than the one the verdicts belong to, the verdicts,
// the steps and the design are greyed, labelled out of date and marked busy.
const freshness = {
  stale: null,

  mark(stale) {
    if (stale === this.stale) return;
    this.stale = stale;
    for (const id of ['marking-box', 'full-box']) {
      $(id).classList.toggle('stale', stale);
      $(id).setAttribute('aria-busy', String(stale));
    }
    for (const section of [$('steps-section'), $('design').closest('section')]) {
      section.classList.toggle('stale', stale);
      section.classList.toggle('stale-region', stale);
      section.setAttribute('aria-busy', String(stale));
    }
  },
};

// The one live region: the verdicts of each finished check, said once. The status line,
// the position and the step text change as one types or steps and stay quiet.
function announce() {
  const said = ['marking-box', 'full-box'].map((id) => {
    const box = $(id);
    const verdict = box.querySelector('p:not(.stale-label)').textContent;
    return `${box.querySelector('h2').textContent}: ${verdict}`;
  });
  const region = $('announce');
  // The same words again would not be spoken; a changed text always is.
  region.textContent = region.textContent === said.join('. ') ? `${said.join('. ')}.` : said.join('. ');
}
