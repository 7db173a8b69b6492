// ---- The menu of shipped examples ------------------------------------------------------

const examples = {
  texts: new Map(),  // file name -> text

  wire() {
    const menu = $('examples');
    for (const item of $('example-texts').content.children) {
      const name = item.dataset.name;
      this.texts.set(name, item.textContent);
      const option = element('option', name.replace(/\.txt$/, '').replace(/-/g, ' '));
      option.value = name;
      menu.appendChild(option);
    }
    menu.addEventListener('change', () => {
      const name = menu.value;
      if (!this.texts.has(name)) return;
      replaceText(this.texts.get(name), `The example ${name}, as shipped with lossless. Ctrl+Z brings back what the box held.`);
      menu.value = '';
    });
  },
};
