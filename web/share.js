// ---- A link that holds the problem -----------------------------------------------------

// The problem travels in the address's fragment, which browsers never send anywhere:
// `#problem=` and the text, percent-encoded. A link opened from disk works the same.
const shareKey = 'problem=';

// Texts beyond this would make an address too long for browsers to keep or mail programs
// to pass on; the link then leads to the page alone and says so.
const shareLimit = 60000;

function shareAddress(text) {
  const page = location.href.replace(/#.*$/, '');
  return text.length > shareLimit ? page : `${page}#${shareKey}${encodeURIComponent(text)}`;
}

// The problem a link brought, or null.
function sharedProblem() {
  const fragment = location.hash.slice(1);
  if (!fragment.startsWith(shareKey)) return null;
  try {
    return decodeURIComponent(fragment.slice(shareKey.length));
  } catch (error) {
    return null;  // a fragment cut short or mangled on its way: the page opens as usual
  }
}

const share = {
  text: null,  // the text the link holds now

  // Called when the text to check changes; cheap enough for every check of a large text.
  update(text) {
    if (text === this.text) return;
    this.text = text;
    const link = $('share');
    link.href = shareAddress(text);
    link.title = text.length > shareLimit
      ? 'This problem is too long to be held in a link: the link opens the page alone.'
      : 'A link to this page with the problem in it. Nothing is sent anywhere: the problem is in the address itself.';
  },

  // A link opened in this page (or a changed fragment) puts its problem in the box.
  open() {
    const text = sharedProblem();
    if (text === null || text === $('problem').value) return false;
    replaceText(text, 'The problem came with the link that opened this page.');
    return true;
  },

  wire() {
    const link = $('share');
    // Keep the address current for whoever copies the link or drags it away.
    const refresh = () => this.update(problemText());
    for (const event of ['focus', 'pointerenter', 'contextmenu']) link.addEventListener(event, refresh);
    // Followed, the link puts the problem in the address bar; it is copied as well.
    link.addEventListener('click', () => {
      refresh();
      copyText(link.href, 'Link copied. It is in the address bar too, to bookmark.');
    });
    window.addEventListener('hashchange', () => this.open());
  },
};
