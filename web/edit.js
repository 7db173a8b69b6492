// ---- Replacing the whole text, undoably ----------------------------------------------

// Whole-text replacements (a file opened, a large paste, an example, Clear, a link) are
// undone and redone by the page itself: the browser's own undo would need the text
// inserted as an edit, which takes time that grows with the square of its lines. Typing
// stays with the browser's undo; Ctrl+Z reaches a replacement once the box holds what
// the replacement put there.
const replacements = {
  undone: [],  // {before, beforeFile, beforeNote, after, afterFile, afterNote}
  redone: [],
  budget: 6e7,  // characters kept for undo, the oldest dropped first

  // `note` says where the text came from, under the box.
  apply(text, file, note) {
    const box = $('problem');
    const entry = { before: box.value, beforeFile: input.file, beforeNote: $('source').textContent, afterFile: file, afterNote: note };
    entry.after = this.put(text, file, note);
    this.undone.push(entry);
    this.redone = [];
    let kept = 0;
    for (let k = this.undone.length - 1; k >= 0; --k) {
      const older = this.undone[k];
      kept += older.before.length + (older.beforeFile ? older.beforeFile.whole.length : 0);
      if (kept > this.budget) {
        this.undone.splice(0, k + 1);
        break;
      }
    }
  },

  // Returns the text as the box holds it (with its line ends as line feeds).
  put(text, file, note) {
    const box = $('problem');
    input.file = file;
    box.value = text;
    if (file) file.text = box.value;
    box.setSelectionRange(0, 0);
    box.scrollTop = 0;
    $('source').textContent = note;
    box.dispatchEvent(new Event('input', { bubbles: true }));
    return box.value;
  },

  step(from, to, back) {
    const entry = from[from.length - 1];
    if (!entry || $('problem').value !== (back ? entry.after : entry.before)) return false;
    to.push(from.pop());
    if (back) this.put(entry.before, entry.beforeFile, entry.beforeNote);
    else this.put(entry.after, entry.afterFile, entry.afterNote);
    return true;
  },

  keydown(event) {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    const key = event.key.toLowerCase();
    if (key !== 'z' && key !== 'y') return;
    const done = key === 'y' || event.shiftKey
      ? this.step(this.redone, this.undone, false)
      : this.step(this.undone, this.redone, true);
    if (done) event.preventDefault();
  },
};

// Puts `text` in the box in place of what it holds, undoably.
function replaceText(text, note) {
  replacements.apply(text, null, note);
}

// The whole problem as text: a large one is shown only in part.
function problemText() {
  const box = $('problem');
  return input.file && input.file.text === box.value ? input.file.whole : box.value;
}

// Copies text to the clipboard and says so next to the buttons. Pages opened from disk
// may be refused the clipboard's newer interface; the older one then does it.
async function copyText(text, note) {
  const said = $('copied');
  try {
    await navigator.clipboard.writeText(text);
  } catch (error) {
    const scratch = element('textarea');
    scratch.value = text;
    scratch.setAttribute('readonly', '');
    scratch.className = 'visually-hidden';
    document.body.appendChild(scratch);
    scratch.select();
    const copied = document.execCommand('copy');
    scratch.remove();
    if (!copied) {
      said.textContent = 'The browser did not allow copying.';
      return false;
    }
  }
  said.textContent = note;
  return true;
}
