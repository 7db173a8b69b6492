// ---- Replacing the whole text, undoably ----------------------------------------------

// Puts `text` in the box as an edit of the user's own, so that Ctrl+Z brings back what
// the box held before (the browser keeps the box's undo history only for edits made
// through it). Where the browser refuses, the text is set directly, without undo.
function replaceText(text) {
  const box = $('problem');
  box.readOnly = false;
  box.focus({ preventScroll: true });
  box.select();
  const edited = text === ''
    ? box.value === '' || document.execCommand('delete')
    : document.execCommand('insertText', false, text);
  if (!edited || box.value !== text) {
    box.value = text;
    box.dispatchEvent(new Event('input', { bubbles: true }));
  }
  box.setSelectionRange(0, 0);
  box.scrollTop = 0;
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
