// lossless.html: the problem goes to the engine (the same checks as lossless and
// lossless-explain, compiled to WebAssembly) and the account it returns is drawn here.
// Nothing in this file decides anything about the problem: it only shows the account.
'use strict';

const $ = (id) => document.getElementById(id);

// ---- The engine, off the main thread -------------------------------------------------

// Runs inside the worker (or, where no worker can start, in the page): problem bytes in,
// the parsed account and report out.
function engineHost(createEngine, post) {
  const ready = createEngine();
  return async function check(id, bytes) {
    try {
      const engine = await ready;
      const at = engine._malloc(Math.max(bytes.length, 1));
      if (!at) throw new Error('out of memory');
      engine.HEAPU8.set(bytes, at);
      const out = engine._lossless_check(at, bytes.length);
      engine._free(at);
      const result = JSON.parse(engine.UTF8ToString(out));
      if (result.account) result.account = forPage(result.account);
      post({ id, result });
    } catch (error) {
      // A trap leaves the engine unusable: the page starts a new one.
      post({ id, failed: String((error && error.message) || error) });
    }
  };
}

// WebAssembly starts on quickly compiled code and is optimized as it runs. A check of
// a made-up problem, once the page's first check is shown, brings the next large one
// near full speed.
function warmUpProblem() {
  let seed = 12345;
  const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  const name = () => `n${random(600)}`;
  const list = (min, extra) => Array.from({ length: min + random(extra) }, name).join(',');
  const schemes = Array.from({ length: 1200 }, () => list(3, 4));
  const dependencies = Array.from({ length: 1200 }, () => `${list(1, 2)}->${list(1, 2)}`);
  return new TextEncoder().encode(`${schemes.join('\n')}\n\n${dependencies.join('\n')}\n`);
}

// What the page draws of an account: the counts of its long lists and their first
// entries, and the problem itself only where a tableau is drawn. The rest would only
// cost time crossing from the worker (seconds for 100,000 schemes).
function forPage(account) {
  const { schemes, dependencies, attributes, warnings, preservation } = account;
  const drawn = account.tableau !== null;
  const first = (list, n) => list.slice(0, n);
  return Object.assign(account, {
    counts: {
      schemes: schemes.length,
      dependencies: dependencies.length,
      attributes: attributes.length,
      warnings: warnings.length,
      unknown: account.unknown_attributes.length,
      redundant: account.redundant_schemes.length,
      not_preserved: preservation.not_preserved.length,
    },
    schemes: undefined,
    dependencies: drawn ? dependencies : [],
    attributes: drawn ? attributes : [],
    warnings: first(warnings, 100),
    unknown_attributes: first(account.unknown_attributes, 50),
    redundant_schemes: first(account.redundant_schemes, 50).map((row) => ({ row, names: schemes[row - 1] })),
    preservation: { checked: preservation.checked, not_preserved: first(preservation.not_preserved, 50) },
  });
}

function workerMain() {
  const warmUp = 0;  // the page's own checks count from 1
  let warm = false;
  const check = engineHost(createEngine, (message) => {
    if (message.id === warmUp) return;
    self.postMessage(message);
    if (!warm) setTimeout(() => check(warmUp, warmUpProblem()));
    warm = true;
  });
  self.onmessage = (event) => check(event.data.id, event.data.bytes);
}

// Inputs larger than this leave the worker's memory grown to their size (WebAssembly
// memory never shrinks): once their result is drawn, the worker is ended.
const largeCheck = 4e6;

// One check at a time. A newer request abandons the running check whatever its age
// (its worker is ended, and a spare one, started beforehand, takes over at once); it
// is the newest text whose answer counts.
class Engine {
  constructor(onResult) {
    this.onResult = onResult;
    this.source = $('engine-source').textContent;
    this.url = null;  // the worker's code, put together once
    this.spare = null;  // a worker started ahead of need
    this.spareTimer = 0;
    this.running = null;  // {id, bytes, since}
    this.answered = false;  // whether a worker ever answered
    this.waiting = null;  // {id, bytes}
    this.start();
  }

  spawn() {
    if (!this.url) {
      const code = `${this.source}\n${engineHost}\n${forPage}\n${warmUpProblem}\n(${workerMain})();`;
      this.url = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
    }
    const worker = new Worker(this.url);
    worker.onmessage = (event) => {
      if (worker !== this.worker) return;
      this.answered = true;
      this.finished(event.data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      if (worker === this.worker) this.workerFailed(event.message || 'the engine stopped');
      else if (worker === this.spare) this.spare = null;
    };
    return worker;
  }

  start() {
    this.worker = null;
    try {
      this.worker = this.spare || this.spawn();
      this.spare = null;
    } catch (error) {
      this.startInPage();
    }
  }

  // Ends the current worker, with its check and its memory, and goes on with a fresh one.
  // The next spare starts a little later, so as not to slow the check just sent.
  replace() {
    this.worker.terminate();
    this.running = null;
    this.start();
    this.prepareSoon(1000);
  }

  prepareSoon(delay) {
    if (this.spare || this.spareTimer) return;
    this.spareTimer = setTimeout(() => {
      this.spareTimer = 0;
      this.prepare();
    }, delay);
  }

  prepare() {
    if (!this.worker || this.spare || !this.answered) return;
    try {
      this.spare = this.spawn();
    } catch (error) {
      this.spare = null;
    }
  }

  // A worker that never answered is one the browser would not run: the engine moves
  // into the page and takes the job again.
  workerFailed(message) {
    if (this.answered) {
      this.finished({ id: this.running && this.running.id, failed: message });
      return;
    }
    this.worker.terminate();
    this.worker = null;
    this.startInPage();
    const job = this.running;
    this.running = null;
    if (job && !this.waiting) this.waiting = job;
    this.next();
  }

  // Where workers are refused, the engine runs in the page itself, which then waits for it.
  startInPage() {
    if (!window.createEngine) {  // a new engine, not a new copy of its code
      const script = document.createElement('script');
      script.textContent = this.source;
      document.head.appendChild(script);
    }
    this.inPage = engineHost(window.createEngine, (message) => setTimeout(() => this.finished(message)));
  }

  check(id, bytes) {
    if (this.running && this.worker) this.replace();
    this.waiting = { id, bytes };
    if (!this.running) this.next();
  }

  next() {
    const job = this.waiting;
    this.waiting = null;
    if (!job) return;
    this.running = { id: job.id, bytes: job.bytes, since: performance.now() };
    if (this.worker) {
      this.worker.postMessage({ id: job.id, bytes: job.bytes });
    } else {
      this.inPage(job.id, job.bytes);
    }
  }

  finished(message) {
    const job = this.running;
    this.running = null;
    if (message.failed && this.worker) {
      this.replace();
    } else if (message.failed) {
      this.startInPage();
    }
    this.onResult(message);
    if (this.worker && !message.failed && job && job.bytes.length > largeCheck) this.replace();
    else this.prepareSoon(2000);
    this.next();
  }

  get busySince() { return this.running ? this.running.since : null; }
}

// ---- The problem: typed, pasted, dropped or opened ------------------------------------

// Browsers take seconds to lay out a text box holding megabytes, and stop responding
// meanwhile; a text this large is checked whole but shown only in part.
const largeText = 500000;
const shownLines = 300;

// A file's own bytes are checked while its text stands unedited, so that the report
// is the one lossless writes for that file (line ends, encoding and all).
const input = {
  file: null,  // {bytes, text, whole, note, partial}: the bytes checked while the box holds `text`

  bytes() {
    const text = $('problem').value;
    if (this.file && this.file.text === text) return this.file.bytes.slice();
    return new TextEncoder().encode(text);
  },

  // Whether the box shows only the first lines of a large text.
  get preview() {
    return this.file !== null && this.file.partial && $('problem').value === this.file.text;
  },

  // Puts a problem in the box, whole or (when large) its first lines, as an edit that
  // Ctrl+Z undoes.
  load(bytes, text, note) {
    let shown = text;
    let said = note;
    if (text.length > largeText) {
      let end = 0;
      for (let k = 0; k < shownLines && end !== -1; ++k) end = text.indexOf('\n', end + 1);
      shown = `${text.slice(0, end === -1 ? text.length : end + 1)}…\n`;
      said += ` The box shows only its first ${shownLines} lines; all of it is checked. ` +
        'To replace it, select all and type or paste; Edit the whole text shows all of it (slow).';
    }
    replacements.apply(shown, { bytes, text: shown, whole: text, note: said, partial: shown !== text }, said);
    checker.request(0);
  },

  // After each change of the box's text: the note says what is checked now.
  edited() {
    if (!this.file) return;
    const current = $('problem').value === this.file.text;
    $('edit-all').hidden = !this.preview;
    $('source').textContent = current ? this.file.note : 'Edited: the text in the box is checked, as UTF-8.';
  },

  // A preview is replaced whole or not at all: an edit of a part of it would have the
  // page check that part alone.
  guard(event) {
    const box = $('problem');
    if (!this.preview || event.inputType.startsWith('history')) return;
    if (box.selectionStart === 0 && box.selectionEnd === box.value.length) return;
    event.preventDefault();
    $('source').textContent = 'The box shows only the first lines of a large problem, so a part of it cannot ' +
      'be edited: select all and type or paste to replace it, or Edit the whole text (slow).';
  },

  // The whole of a large text in the box, for editing: slow, but asked for.
  editAll() {
    const box = $('problem');
    box.value = this.file.whole;
    this.file.text = box.value;
    this.file.partial = false;
    this.file.note = this.file.note.replace(/ The box shows only .*$/, '');
    this.edited();
    box.focus();
  },
};

function decode(bytes) {
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), encoding: 'UTF-8' };
  } catch (error) {
    return { text: new TextDecoder('windows-1252').decode(bytes), encoding: 'Latin-1' };
  }
}

const size = (bytes) => (bytes < 1e5 ? `${bytes.toLocaleString('en')} bytes` : `${(bytes / 1e6).toFixed(1)} MB`);

async function openFile(file) {
  checker.outdate();
  const bytes = new Uint8Array(await file.arrayBuffer());
  const { text, encoding } = decode(bytes);
  input.load(bytes, text, `${file.name}: ${size(bytes.length)}, shown as ${encoding}. ` +
    'Until you edit it, the file is checked exactly as it is on disk. Ctrl+Z brings back what the box held.');
}

function paste(event) {
  const text = event.clipboardData.getData('text/plain');
  if (text.length <= largeText) return;
  event.preventDefault();
  const bytes = new TextEncoder().encode(text);
  input.load(bytes, text, `Pasted text: ${size(bytes.length)}. Ctrl+Z brings back what the box held.`);
}

// ---- Checking as you type ------------------------------------------------------------

const checker = {
  version: 0,
  shown: -1,
  timer: 0,
  waiters: [],
  startedAt: 0,
  sizeNote: '',
  lastCheck: 0,  // how long the last check took, in ms

  // How long to wait after a key for the next one before checking: a check started
  // between two keys competes with the typing, so the longer checks take, the longer
  // the page waits for a pause.
  typingDelay() {
    return Math.min(800, Math.max(80, 2 * this.lastCheck));
  },

  request(delay) {
    this.outdate();
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.send(), delay);
  },

  // The problem has changed, or is about to (a file is being read): nothing on show
  // belongs to it, and no result of an older text may be shown from now on.
  outdate() {
    this.version += 1;
    freshness.mark(true);
    $('status').dataset.state = 'checking';
  },

  send() {
    this.timer = 0;
    const text = problemText();
    share.update(text);
    if (!/\S/.test(text)) {
      this.received({ id: this.version, empty: true });
      return;
    }
    const bytes = input.bytes();
    this.startedAt = performance.now();
    this.sizeNote = bytes.length > 100000 ? ` ${size(bytes.length)}` : '';
    engine.check(this.version, bytes);
    progress();
  },

  received(message) {
    if (message.id !== this.version) return;  // an older text's result
    this.shown = this.version;
    $('status').dataset.state = message.failed || (message.result && message.result.error) ? 'failed' : 'done';
    const elapsed = performance.now() - this.startedAt;
    if (message.empty) {
      showEmpty();
    } else if (message.failed) {
      showFailure(`The check stopped (${message.failed}). The problem may be too large for this browser.`);
    } else if (message.result.error) {
      showFailure(`The check failed: ${message.result.error}.`);
    } else {
      this.lastCheck = elapsed;
      show(message.result, elapsed);
    }
    freshness.mark(false);
    announce();
    wrapArrows($('verdicts-section'));
    wrapArrows($('warnings'));
    wrapArrows($('design'));
    const waiters = this.waiters;
    this.waiters = [];
    waiters.forEach((resolve) => resolve());
  },

  // Resolves once the text as it stands now has been checked.
  current() {
    if (this.shown === this.version) return Promise.resolve();
    if (this.timer) {
      clearTimeout(this.timer);
      this.send();
    }
    return new Promise((resolve) => this.waiters.push(resolve));
  },
};

const engine = new Engine((message) => checker.received(message));

function progress() {
  const since = engine.busySince;
  if (since === null || checker.shown === checker.version) return;
  const seconds = (performance.now() - since) / 1000;
  setStatus(seconds < 0.3 ? 'Checking…' : `Checking${checker.sizeNote}… ${seconds.toFixed(1)} s`);
  setTimeout(progress, 100);
}

function setStatus(text, isError) {
  const status = $('status');
  status.textContent = text;
  status.classList.toggle('error', Boolean(isError));
}

// ---- Showing the account -------------------------------------------------------------

let account = null;
let report = '';

function show(result, elapsed) {
  account = result.account;
  report = result.report;
  const plural = (n, word) => `${n.toLocaleString('en')} ${word}${n === 1 ? '' : 's'}`;
  setStatus(`Checked ${plural(account.counts.schemes, 'scheme')} and ` +
    `${plural(account.counts.dependencies, 'dependency').replace('dependencys', 'dependencies')} ` +
    `in ${Math.max(1, Math.round(elapsed))} ms.`);
  showVerdicts();
  showWarnings();
  steps.load(account);
  showDesign();
  $('save-report').disabled = false;
}

// No account: nothing of an earlier problem may stay on show as if it were this one's.
function showFailure(text) {
  setStatus(text, true);
  showNoAccount('not checked', '');
}

// An empty box: a hint in place of the verdicts an empty problem would get.
function showEmpty() {
  setStatus('');
  showNoAccount('—', 'The box is empty: type a problem, choose an example, or open a file.');
}

function showNoAccount(verdict, note) {
  account = null;
  for (const [box, id] of [['marking-box', 'marking-verdict'], ['full-box', 'full-verdict']]) {
    $(id).textContent = verdict;
    $(box).className = 'verdict';
  }
  $('agreement').textContent = note;
  $('warnings-section').hidden = true;
  $('design').replaceChildren();
  steps.frames = { marking: [], full: [] };
  steps.draw();
  $('save-report').disabled = true;
}

const hungarian = { lossless: 'veszteségmentes', 'not lossless': 'nem veszteségmentes' };

function showVerdict(box, text, verdict, detail) {
  const p = $(text);
  p.textContent = verdict ? `${verdict} (${hungarian[verdict]})` : 'not decided';
  const span = document.createElement('span');
  span.className = 'detail';
  span.textContent = ` ${detail}`;
  p.appendChild(span);
  $(box).className = `verdict ${verdict === 'lossless' ? 'good' : verdict ? 'bad' : ''}`;
}

function showVerdicts() {
  const marking = account.marking_test;
  const full = account.full_chase;
  showVerdict('marking-box', 'marking-verdict', marking.verdict,
    marking.full_row ? `Row ${marking.full_row} ends fully marked.` : 'No row ends fully marked.');
  let fullDetail;
  if (!full.verdict) fullDetail = `The full chase was ${full.cut_short_reason}.`;
  else if (full.full_row) fullDetail = `Row ${full.full_row} ends with only distinguished symbols.`;
  else fullDetail = 'No row ends with only distinguished symbols.';
  showVerdict('full-box', 'full-verdict', full.verdict, fullDetail);

  let note = '';
  if (full.verdict && full.verdict !== marking.verdict) {
    note = full.verdict === 'lossless'
      ? 'The verdicts differ. The marking test never makes two unmarked cells equal, and it lets a dependency ' +
        'act on two rows only when each right-side attribute is marked in one of them; the full chase has ' +
        'neither limit. The report gives the marking test\'s verdict.'
      : 'The verdicts differ, which the full chase should never allow: please report this problem.';
  } else if (full.verdict) {
    note = 'The two verdicts agree.';
  }
  $('agreement').textContent = note;
}

function showWarnings() {
  const list = $('warnings');
  list.replaceChildren();
  for (const warning of account.warnings) {
    const lines = warning.last_line > warning.line ? `Lines ${warning.line}–${warning.last_line}` : `Line ${warning.line}`;
    list.appendChild(element('li', `${lines}: ${warning.message}`));
  }
  const more = account.counts.warnings - account.warnings.length;
  if (more > 0) list.appendChild(element('li', `and ${more.toLocaleString('en')} more.`));
  $('warnings-section').hidden = account.counts.warnings === 0;
}

function element(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  if (className) node.className = className;
  return node;
}

const names = (list) => (list.length ? list.join(',') : '(nothing)');
const dependencyText = (d) => `${names(d.lhs)}->${names(d.rhs)}`;

// The first entries of a list of `count`.
function listOf(items, describe, count = items.length) {
  const list = element('ul');
  for (const item of items) list.appendChild(element('li', describe(item)));
  if (count > items.length) list.appendChild(element('li', `and ${(count - items.length).toLocaleString('en')} more`));
  return list;
}

function showDesign() {
  const dl = element('dl');
  const add = (term, content) => {
    dl.appendChild(element('dt', term));
    const dd = element('dd');
    dd.append(content);
    dl.appendChild(dd);
  };
  const p = account.preservation;
  if (!p.checked) add('Dependency preservation', 'Not checked: it would take too long on this problem.');
  else if (p.not_preserved.length === 0) add('Dependency preservation', 'All dependencies are preserved.');
  else {
    const box = element('div', 'Not preserved (they cannot be checked inside the schemes, without a join):');
    box.appendChild(listOf(p.not_preserved, dependencyText, account.counts.not_preserved));
    add('Dependency preservation', box);
  }
  const redundant = account.redundant_schemes;
  add('Redundant schemes', redundant.length === 0 ? 'None.'
    : listOf(redundant, (r) => `row ${r.row}: ${names(r.names)} lies within another scheme`, account.counts.redundant));
  const unknown = account.counts.unknown;
  if (unknown) {
    const more = unknown > account.unknown_attributes.length ? ` and ${unknown - account.unknown_attributes.length} more` : '';
    add('Unknown attributes', `${account.unknown_attributes.join(', ')}${more}: no scheme lists ` +
      `${unknown === 1 ? 'it' : 'them'}, so both chases and the preservation test ` +
      'leave out every dependency that names one.');
  }
  for (const [key, test] of [['marking_test', 'marking test'], ['full_chase', 'full chase']]) {
    const closest = account.closest_row[key];
    if (closest) add(`Why the ${test} finds it lossy`, `Row ${closest.row} came closest; it lacks ${names(closest.lacks)}.`);
  }
  if (account.candidate_keys) {
    const keys = listOf(account.candidate_keys, names);
    if (!account.candidate_keys_complete) keys.appendChild(element('li', 'and possibly more'));
    add('Candidate keys', keys);
  }
  if (account.repair) add('A way out', repairText(account.repair));
  $('design').replaceChildren(dl);
}

function repairText(repair) {
  let text = `Add the scheme ${names(repair.add_scheme)}: the full chase then finds the decomposition lossless. ` +
    `No name of it can be dropped${repair.smallest ? ', and no smaller scheme does' : ''}. `;
  if (repair.marking_test === 'lossless') text += 'The marking test agrees.';
  else text += `The marking test still finds it lossy: it needs the scheme ${names(repair.marking_test_scheme)} instead.`;
  return text;
}

// ---- The tableau, step by step -------------------------------------------------------

// A test's steps replayed on the starting tableau as frames: the symbols after each
// step, the cells it changed and the rows it compared. `apply` changes a copy of the
// cells as the step did, and returns the cells it changed and what it did, in words.
function replay(acc, test, opening, apply) {
  const column = new Map(acc.attributes.map((name, c) => [name, c]));
  let cells = acc.tableau.before;
  const frames = [{ cells, changed: [], rows: [], text: opening }];
  for (const step of test.steps) {
    cells = cells.map((row) => row.slice());
    const { changed, effect } = apply(step, cells, column);
    frames.push({
      cells, changed, rows: step.rows.map((row) => row - 1),
      text: `Pass ${step.pass}, rows ${step.rows[0]} and ${step.rows[1]}, ` +
        `${dependencyText(acc.dependencies[step.dependency - 1])} (${step.reason}): ${effect}.`,
    });
  }
  return frames;
}

function markingFrames(acc) {
  const test = acc.marking_test;
  const opening = 'Before the marking test: a cell is marked (a) where its row\'s scheme lists the column.';
  const frames = replay(acc, test, opening, (step, cells, column) => {
    const changed = step.marked.map((mark) => [mark.row - 1, column.get(mark.attribute)]);
    for (const [r, c] of changed) cells[r][c] = 'a';
    return { changed, effect: `marks ${step.marked.map((mark) => `${mark.attribute} in row ${mark.row}`).join(', ')}` };
  });
  return finish(frames, acc.tableau.marking_test, test,
    test.full_row ? `Row ${test.full_row} is fully marked.` : 'No row is fully marked.', 'Nothing more can be marked.');
}

// A full chase step renames a symbol in every row of its column.
function fullChaseFrames(acc) {
  const test = acc.full_chase;
  const opening = 'Before the full chase: row K holds a where its scheme lists the column, and its own bK elsewhere.';
  const frames = replay(acc, test, opening, (step, cells, column) => {
    const changed = [];
    for (const change of step.changes) {
      const c = column.get(change.attribute);
      cells.forEach((row, r) => {
        if (row[c] === change.from) { row[c] = change.to; changed.push([r, c]); }
      });
    }
    return { changed, effect: step.changes.map((change) => `${change.from} := ${change.to} in ${change.attribute}`).join(', ') };
  });
  if (!acc.tableau.full_chase) {
    frames[frames.length - 1].text += ` The full chase was ${test.cut_short_reason}.`;
    return frames;
  }
  return finish(frames, acc.tableau.full_chase, test,
    test.full_row ? `Row ${test.full_row} holds only distinguished symbols.` : 'No row holds only distinguished symbols.',
    'Nothing more changes.');
}

// The last frame says how the test ended; where the steps were cut short, the test's
// final tableau follows them.
function finish(frames, final, test, outcome, ending) {
  if (test.cut_short) {
    frames.push({ cells: final, changed: [], rows: [], text: `The steps stop here (${test.cut_short_reason}). The final tableau:` });
  }
  const last = frames[frames.length - 1];
  last.text += ` ${test.cut_short ? '' : `${ending} `}${outcome}`;
  last.fullRow = test.full_row ? test.full_row - 1 : null;
  return frames;
}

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
          '(up to 40 rows and 20 columns are drawn). The verdicts above are exact.'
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

// ---- Saving the report ---------------------------------------------------------------

async function saveReport() {
  await checker.current();
  if (!account) return;
  const bytes = new Uint8Array(report.length);
  for (let k = 0; k < report.length; ++k) bytes[k] = report.charCodeAt(k);
  const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  const link = element('a');
  link.href = url;
  link.download = 'report.txt';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// ---- Wiring --------------------------------------------------------------------------

function wire() {
  const box = $('problem');
  box.addEventListener('input', (event) => {
    input.edited();
    const typing = /^(insertText|insertLineBreak|delete)/.test(event.inputType || '');
    checker.request(typing ? checker.typingDelay() : 80);
  });
  box.addEventListener('beforeinput', (event) => input.guard(event));
  box.addEventListener('keydown', (event) => replacements.keydown(event));
  box.addEventListener('dragover', (event) => { event.preventDefault(); box.classList.add('dropping'); });
  box.addEventListener('dragleave', () => box.classList.remove('dropping'));
  box.addEventListener('drop', (event) => {
    box.classList.remove('dropping');
    const file = event.dataTransfer.files[0];
    if (!file) return;  // dropped text goes into the box as usual
    event.preventDefault();
    openFile(file);
  });
  box.addEventListener('paste', paste);
  $('edit-all').addEventListener('click', () => input.editAll());
  $('open').addEventListener('click', () => $('file').click());
  $('file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    if (file) openFile(file);
    event.target.value = '';
  });
  $('save-report').addEventListener('click', saveReport);
  $('show-marking').addEventListener('click', () => steps.choose('marking'));
  $('show-full').addEventListener('click', () => steps.choose('full'));
  $('show-marking').parentNode.addEventListener('keydown', (event) => tabs.keydown(event));
  $('first').addEventListener('click', () => steps.go(0));
  $('prev').addEventListener('click', () => steps.go(steps.at - 1));
  $('next').addEventListener('click', () => steps.go(steps.at + 1));
  $('last').addEventListener('click', () => steps.go(Infinity));
  document.addEventListener('keydown', (event) => {
    if (event.target.closest('textarea, input, select, [role="tab"]') || event.altKey || event.ctrlKey || event.metaKey) return;
    const moves = { ArrowRight: steps.at + 1, ArrowLeft: steps.at - 1, Home: 0, End: Infinity };
    if (!(event.key in moves)) return;
    event.preventDefault();
    steps.go(moves[event.key]);
  });
  $('save-report').disabled = true;
  $('clear').addEventListener('click', () => replaceText('', 'Cleared. Ctrl+Z brings back what the box held.'));
  steps.draw();
  checker.request(0);
}
