// lossless.html's tableau, step by step: the account's steps as frames, and the table.

// ---- The tableau, step by step -------------------------------------------------------

// A test's steps as frames: the symbols after each step, the cells it changed (with
// their new symbols, as the account lists them) and the rows it compared. The last
// frame says how the test ended; where the steps were cut short, the test's final
// tableau follows them.
function frames(acc, test, changedCells, final) {
  const column = new Map(acc.attributes.map((name, c) => [name, c]));
  let cells = acc.tableau.before;
  const list = [{ cells, changed: [], rows: [], text: acc.tableau.before_message }];
  for (const step of test.steps) {
    cells = cells.map((row) => row.slice());
    const changed = [];
    for (const cell of changedCells(step)) {
      const at = [cell.row - 1, column.get(cell.attribute)];
      cells[at[0]][at[1]] = cell.symbol;
      changed.push(at);
    }
    list.push({ cells, changed, rows: step.rows.map((row) => row - 1), text: `${step.message}.` });
  }
  if (test.cut_short && final) list.push({ cells: final, changed: [], rows: [], text: test.end_message });
  else if (test.end_message) list[list.length - 1].text += ` ${test.end_message}`;
  const last = list[list.length - 1];
  last.text += ` ${test.message}`;
  last.fullRow = test.full_row ? test.full_row - 1 : null;
  return list;
}

const markingFrames = (acc) => frames(acc, acc.marking_test, (step) => step.marked, acc.tableau.marking_test);
const fullChaseFrames = (acc) => frames(acc, acc.full_chase, (step) => step.changed, acc.tableau.full_chase);

const steps = {
  which: 'marking',
  at: 0,
  frames: { marking: [], full: [] },

  load(acc) {
    if (acc.tableau) {
      this.frames = { marking: markingFrames(acc), full: fullChaseFrames(acc) };
    } else {
      this.frames = { marking: [], full: [] };
    }
    this.at = Math.min(this.at, Math.max(0, this.frames[this.which].length - 1));
    this.draw();
  },

  choose(which) {
    if (which === this.which) return;
    this.which = which;
    this.at = 0;
    tabs.sync(which);
    this.draw();
  },

  go(at) {
    const frames = this.frames[this.which];
    const clamped = Math.max(0, Math.min(at, frames.length - 1));
    if (clamped === this.at) return;
    this.at = clamped;
    this.draw();
    revealChange();
  },

  draw() {
    const focused = document.activeElement;
    this.drawStep();
    stepsDrawn(focused, account ? this.frames[this.which] : [], this.at);
  },

  drawStep() {
    const frames = this.frames[this.which];
    const count = frames.length;
    $('first').disabled = $('prev').disabled = this.at <= 0;
    $('next').disabled = $('last').disabled = this.at >= count - 1;
    if (!account || count === 0) {
      $('position').textContent = '';
      $('step').textContent = account
        ? `The tableau has ${account.counts.schemes.toLocaleString('en')} rows and ` +
          `${account.counts.attributes.toLocaleString('en')} columns: too large to draw here ` +
          `(up to ${account.limits.rows} rows and ${account.limits.columns} columns are drawn). ` +
          'The verdicts above are exact.'
        : '';
      $('tableau').replaceChildren();
      return;
    }
    const frame = frames[this.at];
    $('position').textContent = this.at === 0 ? `Start (${count - 1} step${count === 2 ? '' : 's'})` : `Step ${this.at} of ${count - 1}`;
    $('step').textContent = frame.text;
    drawTable(frame, this.at === count - 1);
  },
};

function drawTable(frame, last) {
  const table = $('tableau');
  const head = element('thead');
  const headRow = element('tr');
  headRow.appendChild(element('th', 'row'));
  for (const name of account.attributes) {
    const th = element('th', name === '' ? '""' : name);
    th.scope = 'col';
    headRow.appendChild(th);
  }
  head.appendChild(headRow);
  const changed = new Set(frame.changed.map(([r, c]) => `${r},${c}`));
  const body = element('tbody');
  frame.cells.forEach((row, r) => {
    const tr = element('tr');
    if (frame.rows.includes(r)) tr.className = 'pair';
    if (last && frame.fullRow === r) tr.className = 'full';
    const th = element('th', String(r + 1));
    th.scope = 'row';
    tr.appendChild(th);
    row.forEach((symbol, c) => {
      const td = element('td', undefined, symbol === 'a' ? 'a' : '');
      if (symbol === 'a') td.textContent = 'a';
      else td.append('b', element('sub', symbol.slice(1)));
      if (changed.has(`${r},${c}`)) {
        td.classList.add('changed');
        td.title = 'changed by this step';
      }
      tr.appendChild(td);
    });
    body.appendChild(tr);
  });
  table.replaceChildren(head, body);
}
