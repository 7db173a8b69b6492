// ---- Moving through the steps: tabs, focus, the list of all steps ---------------------

const stepButtons = ['first', 'prev', 'next', 'last'];

const tabs = {
  ids: { marking: 'show-marking', full: 'show-full' },

  // One tab in the tab order at a time (the chosen one); the panel is named by it.
  sync(which) {
    for (const [name, id] of Object.entries(this.ids)) {
      $(id).setAttribute('aria-selected', String(name === which));
      $(id).tabIndex = name === which ? 0 : -1;
    }
    $('steps-panel').setAttribute('aria-labelledby', this.ids[which]);
  },

  // On a tab, ← → (and Home / End) choose the other test, as in any tab list.
  keydown(event) {
    const names = Object.keys(this.ids);
    const at = names.indexOf(steps.which);
    const moves = { ArrowRight: at + 1, ArrowLeft: at - 1, Home: 0, End: names.length - 1 };
    if (!(event.key in moves)) return;
    event.preventDefault();
    const which = names[(moves[event.key] + names.length) % names.length];
    steps.choose(which);
    $(this.ids[which]).focus();
  },
};

// After each drawing of a step: the focus kept, the list of steps marked, arrows whole.
function stepsDrawn(focused, frames, at) {
  keepStepFocus(focused);
  stepList.draw(frames, at);
  wrapArrows($('step'));
}

// A step button that becomes disabled would drop the focus to the page itself; it goes
// to the nearest step button still enabled instead, or to the tableau when none is.
function keepStepFocus(focused) {
  const at = stepButtons.indexOf(focused && focused.id);
  if (at === -1 || !focused.disabled) return;
  const order = stepButtons.map((id, k) => [Math.abs(k - at), k, id]).sort((x, y) => x[0] - y[0] || y[1] - x[1]);
  const nearest = order.map(([, , id]) => $(id)).find((button) => !button.disabled);
  (nearest || document.querySelector('.table-wrap')).focus();
}

// On a narrow screen a step's changed cell may lie outside the visible part of the
// tableau; the tableau scrolls to it when the step is chosen.
function revealChange() {
  const cell = $('tableau').querySelector('td.changed');
  if (!cell) return;
  const wrap = cell.closest('.table-wrap');
  const box = cell.getBoundingClientRect();
  const view = wrap.getBoundingClientRect();
  if (box.left < view.left || box.right > view.right) {
    wrap.scrollLeft += box.left - view.left - (view.width - box.width) / 2;
  }
  if (box.top < 0 || box.bottom > window.innerHeight) cell.scrollIntoView({ block: 'nearest', inline: 'nearest' });
}

// Every step of the chosen test, each a link to it; the current one is marked.
const stepList = {
  frames: null,

  draw(frames, at) {
    const list = $('step-list');
    if (frames !== this.frames) {
      this.frames = frames;
      list.replaceChildren(...frames.map((frame, k) => {
        const link = element('a', `${stepTitle(k)}: ${frame.text}`);
        wrapArrows(link);
        link.href = `#step-${k}`;
        link.dataset.step = String(k);
        const item = element('li');
        item.appendChild(link);
        return item;
      }));
    }
    for (const link of list.querySelectorAll('a[aria-current]')) link.removeAttribute('aria-current');
    const current = list.children[at];
    if (current) current.firstChild.setAttribute('aria-current', 'step');
  },

  wire() {
    $('step-list').addEventListener('click', (event) => {
      const link = event.target.closest('a[data-step]');
      if (!link) return;
      event.preventDefault();  // the address keeps its problem
      steps.go(Number(link.dataset.step));
      revealChange();
    });
  },
};
