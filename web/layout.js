// ---- Text that holds names -------------------------------------------------------------

// Long names wrap anywhere (see the style), but the arrow of a dependency stays whole:
// each "->" in the text under `root` becomes a piece that does not break. The text reads
// and copies as before.
function wrapArrows(root) {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const found = [];
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.data.includes('->') && !node.parentNode.classList.contains('arrow')) found.push(node);
  }
  for (const node of found) {
    const parts = node.data.split('->');
    const pieces = [parts[0]];
    for (const part of parts.slice(1)) pieces.push(element('span', '->', 'arrow'), part);
    node.replaceWith(...pieces.filter((piece) => piece !== ''));
  }
}
