// ---- The worked solution: Markdown, LaTeX and print -----------------------------------

// Problems longer than this are left out of the worked solution: only a size is given.
const solutionProblemLimit = 20000;

// What the page shows of the last check, gathered once for all three renderings: the
// problem, both verdicts, the warnings, every step of both tests with its tableau (where
// tables are drawn), and the design section.
function workedSolution() {
  const text = problemText();
  const verdict = (box) => {
    const p = $(box).querySelector('p:not(.stale-label)');
    const detail = p.querySelector('.detail');
    const word = [...p.childNodes].filter((node) => node !== detail).map((node) => node.textContent).join('').trim();
    return { test: $(box).querySelector('h2').textContent, verdict: word, detail: detail ? detail.textContent.trim() : '' };
  };
  const tests = [['marking', 'show-marking'], ['full', 'show-full']].map(([which, tab]) => ({
    title: $(tab).textContent,
    frames: account ? steps.frames[which] : [],
  }));
  return {
    problem: text.length > solutionProblemLimit ? null : text,
    size: text.length,
    verdicts: [verdict('marking-box'), verdict('full-box')],
    agreement: $('agreement').textContent,
    warnings: $('warnings-section').hidden ? [] : [...$('warnings').children].map((li) => li.textContent),
    tests,
    attributes: account ? account.attributes : [],
    // Said instead of the steps where the tableau is too large to draw.
    undrawn: tests.every((t) => t.frames.length === 0) ? $('step').textContent : '',
    design: [...$('design').querySelectorAll('dt')].map((dt) => {
      const dd = dt.nextElementSibling.cloneNode(true);
      const items = [...dd.querySelectorAll('li')].map((li) => li.textContent);
      for (const list of dd.querySelectorAll('ul, ol')) list.remove();
      return { term: dt.textContent, text: dd.textContent.trim(), items };
    }),
  };
}

const stepTitle = (k) => (k === 0 ? 'Start' : `Step ${k}`);

// A tableau's symbol in each notation: `a`, or `b` with the row number below.
const symbolParts = (symbol) => (symbol === 'a' ? ['a', ''] : ['b', symbol.slice(1)]);

function solutionMarkdown(s) {
  const md = (text) => text.replace(/[\\`*_[\]<|~]/g, '\\$&');
  const out = ['# Worked solution', '', '## Problem', ''];
  if (s.problem === null) out.push(`(${s.size.toLocaleString('en')} characters: too long to include.)`);
  else out.push('```text', s.problem.replace(/\n$/, '').replace(/```/g, '`\u200b``'), '```');
  out.push('', '## Verdicts', '');
  for (const v of s.verdicts) out.push(`- **${md(v.test)}**: ${md(v.verdict)}${v.detail ? `. ${md(v.detail)}` : ''}`);
  if (s.agreement) out.push('', md(s.agreement));
  if (s.warnings.length) out.push('', '## Warnings', '', ...s.warnings.map((w) => `- ${md(w)}`));
  for (const test of s.tests) {
    out.push('', `## ${md(test.title)}`, '');
    if (test.frames.length === 0) out.push(md(s.undrawn));
    test.frames.forEach((frame, k) => {
      out.push(`### ${stepTitle(k)}`, '', md(frame.text), '', markdownTable(s.attributes, frame, k === test.frames.length - 1), '');
    });
    if (test.frames.length) out.push('Bold cells changed in that step; rows marked ▸ are the two it compared; ✓ marks the row that decides.');
  }
  if (s.design.length) {
    out.push('', '## Design', '');
    for (const entry of s.design) {
      out.push(`- **${md(entry.term)}**${entry.text ? `: ${md(entry.text)}` : ''}`);
      for (const item of entry.items) out.push(`  - ${md(item)}`);
    }
  }
  return `${out.join('\n').replace(/\n{3,}/g, '\n\n').trim()}\n`;
}

function markdownTable(attributes, frame, last) {
  const cell = (text) => text.replace(/[\\|]/g, '\\$&').replace(/[*_`]/g, '\\$&');
  const changed = new Set(frame.changed.map(([r, c]) => `${r},${c}`));
  const lines = [`| row | ${attributes.map((name) => cell(name === '' ? '""' : name)).join(' | ')} |`,
    `|---:|${attributes.map(() => ':---:').join('|')}|`];
  frame.cells.forEach((row, r) => {
    let head = String(r + 1);
    if (frame.rows.includes(r)) head = `▸ ${head}`;
    if (last && frame.fullRow === r) head = `✓ ${head}`;
    const cells = row.map((symbol, c) => {
      const [letter, index] = symbolParts(symbol);
      const text = index ? `${letter}<sub>${index}</sub>` : letter;
      return changed.has(`${r},${c}`) ? `**${text}**` : text;
    });
    lines.push(`| ${head} | ${cells.join(' | ')} |`);
  });
  return lines.join('\n');
}

function solutionLatex(s) {
  const tex = (text) => text.replace(/[\\{}$&#^_%~]/g, (c) => ({
    '\\': '\\textbackslash{}', '^': '\\textasciicircum{}', '~': '\\textasciitilde{}',
  }[c] || `\\${c}`));
  const out = ['% The worked solution from lossless.html (UTF-8; older LaTeX needs \\usepackage[utf8]{inputenc}).',
    '\\section*{Worked solution}', '', '\\subsection*{Problem}'];
  if (s.problem === null) out.push(`(${s.size.toLocaleString('en')} characters: too long to include.)`);
  else out.push('\\begin{verbatim}', s.problem.replace(/\n$/, '').replace(/\\end\{verbatim\}/g, '\\end {verbatim}'), '\\end{verbatim}');
  out.push('', '\\subsection*{Verdicts}', '\\begin{description}');
  for (const v of s.verdicts) out.push(`  \\item[${tex(v.test)}] ${tex(v.verdict)}${v.detail ? `. ${tex(v.detail)}` : ''}`);
  out.push('\\end{description}');
  if (s.agreement) out.push(tex(s.agreement));
  if (s.warnings.length) {
    out.push('', '\\subsection*{Warnings}', '\\begin{itemize}', ...s.warnings.map((w) => `  \\item ${tex(w)}`), '\\end{itemize}');
  }
  for (const test of s.tests) {
    out.push('', `\\subsection*{${tex(test.title)}}`);
    if (test.frames.length === 0) out.push(tex(s.undrawn));
    else out.push('Framed cells changed in that step; rows marked $\\triangleright$ are the two it compared; '
      + '$\\surd$ marks the row that decides.');
    test.frames.forEach((frame, k) => {
      out.push('', `\\paragraph{${stepTitle(k)}} ${tex(frame.text)}`, '', latexTable(s.attributes, frame, k === test.frames.length - 1, tex));
    });
  }
  if (s.design.length) {
    out.push('', '\\subsection*{Design}', '\\begin{description}');
    for (const entry of s.design) {
      out.push(`  \\item[${tex(entry.term)}] ${tex(entry.text)}`);
      if (entry.items.length) out.push('  \\begin{itemize}', ...entry.items.map((item) => `    \\item ${tex(item)}`), '  \\end{itemize}');
    }
    out.push('\\end{description}');
  }
  return `${out.join('\n')}\n`;
}

function latexTable(attributes, frame, last, tex) {
  const changed = new Set(frame.changed.map(([r, c]) => `${r},${c}`));
  const lines = ['\\begin{center}', `\\begin{tabular}{r|${'c'.repeat(attributes.length)}}`,
    `row & ${attributes.map((name) => tex(name === '' ? '""' : name)).join(' & ')} \\\\ \\hline`];
  frame.cells.forEach((row, r) => {
    let head = String(r + 1);
    if (frame.rows.includes(r)) head = `$\\triangleright$ ${head}`;
    if (last && frame.fullRow === r) head = `$\\surd$ ${head}`;
    const cells = row.map((symbol, c) => {
      const [letter, index] = symbolParts(symbol);
      const math = index ? `$${letter}_{${index}}$` : `$${letter}$`;
      return changed.has(`${r},${c}`) ? `\\fbox{${math}}` : math;
    });
    lines.push(`${head} & ${cells.join(' & ')} \\\\`);
  });
  lines.push('\\end{tabular}', '\\end{center}');
  return lines.join('\n');
}

// The printed worked solution, drawn just before printing: as many tables as there are
// steps would slow down every check while typing.
function drawSolution() {
  const s = workedSolution();
  const root = $('solution-print');
  const add = (parent, tag, text, className) => parent.appendChild(element(tag, text, className));
  const nodes = element('div');
  add(nodes, 'h2', 'Problem');
  if (s.problem === null) add(nodes, 'p', `(${s.size.toLocaleString('en')} characters: too long to include.)`);
  else add(nodes, 'pre', s.problem);
  add(nodes, 'h2', 'Verdicts');
  for (const v of s.verdicts) {
    const p = add(nodes, 'p');
    p.append(element('strong', `${v.test}: `), v.verdict, v.detail ? `. ${v.detail}` : '');
  }
  if (s.agreement) add(nodes, 'p', s.agreement);
  if (s.warnings.length) {
    add(nodes, 'h2', 'Warnings');
    const list = add(nodes, 'ul');
    for (const w of s.warnings) add(list, 'li', w);
  }
  for (const test of s.tests) {
    add(nodes, 'h2', test.title);
    if (test.frames.length === 0) add(nodes, 'p', s.undrawn);
    test.frames.forEach((frame, k) => {
      const step = add(nodes, 'div', undefined, 'step');
      add(step, 'h3', stepTitle(k));
      add(step, 'p', frame.text);
      step.appendChild(tableOf(s.attributes, frame, k === test.frames.length - 1));
    });
  }
  if ($('design').firstChild) {
    add(nodes, 'h2', 'Design');
    nodes.appendChild($('design').firstChild.cloneNode(true));
  }
  root.replaceChildren(...nodes.childNodes);
}

// A frame's tableau as a table, with the page's marks for changed cells and rows.
function tableOf(attributes, frame, last) {
  const table = element('table');
  const headRow = table.createTHead().insertRow();
  headRow.appendChild(element('th', 'row'));
  for (const name of attributes) headRow.appendChild(element('th', name === '' ? '""' : name));
  const changed = new Set(frame.changed.map(([r, c]) => `${r},${c}`));
  const body = table.createTBody();
  frame.cells.forEach((row, r) => {
    const tr = body.insertRow();
    if (frame.rows.includes(r)) tr.className = 'pair';
    if (last && frame.fullRow === r) tr.className = 'full';
    tr.appendChild(element('th', String(r + 1)));
    row.forEach((symbol, c) => {
      const [letter, index] = symbolParts(symbol);
      const td = element('td', letter, letter === 'a' ? 'a' : '');
      if (index) td.appendChild(element('sub', index));
      if (changed.has(`${r},${c}`)) td.classList.add('changed');
      tr.appendChild(td);
    });
  });
  return table;
}

const solution = {
  async copy(render, what) {
    $('copied').textContent = '';
    await checker.current();
    await copyText(render(workedSolution()), `Copied the worked solution as ${what}.`);
  },

  wire() {
    $('copy-markdown').addEventListener('click', () => this.copy(solutionMarkdown, 'Markdown'));
    $('copy-latex').addEventListener('click', () => this.copy(solutionLatex, 'LaTeX'));
    $('print').addEventListener('click', () => window.print());
    window.addEventListener('beforeprint', drawSolution);
    matchMedia('print').addEventListener('change', (event) => { if (event.matches) drawSolution(); });
  },
};
