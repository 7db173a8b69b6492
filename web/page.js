// lossless.html: the problem goes to the engine (the same checks as lossless and
// lossless-explain, compiled to WebAssembly) and the account it returns is drawn here.
// Nothing in this file decides anything about the problem: it only shows the account.
'use strict';

const $ = (id) => document.getElementById(id);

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

const size = (bytes) => (bytes < 1e5 ? `${bytes.toLocaleString('en')} byte${bytes === 1 ? '' : 's'}` : `${(bytes / 1e6).toFixed(1)} MB`);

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
    engine.check(this.version, bytes, $('closure-of').value);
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

function showVerdict(box, text, test) {
  const p = $(text);
  p.textContent = test.verdict ? `${test.verdict} (${test.report_verdict})` : 'not decided';
  const span = document.createElement('span');
  span.className = 'detail';
  span.textContent = ` ${test.message}`;
  p.appendChild(span);
  $(box).className = `verdict ${test.verdict === 'lossless' ? 'good' : test.verdict ? 'bad' : ''}`;
}

function showVerdicts() {
  showVerdict('marking-box', 'marking-verdict', account.marking_test);
  showVerdict('full-box', 'full-verdict', account.full_chase);
  const comparison = account.comparison;
  $('agreement').textContent = !comparison ? ''
    : [comparison.message, comparison.divergence && comparison.divergence.message].filter(Boolean).join(' ');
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
  if (p.not_preserved.length === 0) add('Dependency preservation', p.message);
  else {
    const box = element('div', p.message);
    box.appendChild(listOf(p.not_preserved, dependencyText, account.counts.not_preserved));
    add('Dependency preservation', box);
  }
  const redundant = account.redundant_schemes;
  add('Redundant schemes', redundant.length === 0 ? '—' : listOf(redundant, (message) => message, account.counts.redundant));
  if (account.unknown_attributes_message) add('Unknown attributes', account.unknown_attributes_message);
  if (account.outside_reading && account.outside_reading.message) add('Read as a textbook would', account.outside_reading.message);
  for (const key of ['marking_test', 'full_chase']) {
    const closest = account.closest_row[key];
    if (closest) add('Why lossy', closest.message);
  }
  if (account.candidate_keys) {
    const keys = listOf(account.candidate_keys, names);
    if (!account.candidate_keys_complete) keys.appendChild(element('li', 'and possibly more'));
    add('Candidate keys', keys);
  }
  if (account.repair) add('A way out', account.repair.message);
  for (const closure of account.closures) add('Closure', closureList(closure));
  if (account.design) showReview(account.design, add);
  $('design').replaceChildren(dl);
}

// X+ and the dependency that added each name; names the problem lacks are listed instead.
function closureList(closure) {
  if (closure.unknown.length) return `${names(closure.of)}: the problem has no attribute ${names(closure.unknown)}.`;
  const box = element('div', `${names(closure.of)}⁺ = ${names(closure.closure)}${closure.cut_short ? ' (cut short)' : ''}`);
  box.appendChild(listOf(closure.steps, (step) => {
    const d = account.dependencies[step.dependency - 1];
    return `${d ? dependencyText(d) : `dependency ${step.dependency}`} adds ${names(step.added)}`;
  }));
  return box;
}

// The design review: the cover, each scheme's keys and normal form, and the two proposals.
function showReview(review, add) {
  const cover = review.minimal_cover;
  add('Minimal cover', cover.cut_short ? 'cut short' : listOf(cover.dependencies, dependencyText));
  const form = (s) => {
    if (s.cut_short) return 'cut short';
    const violation = s.violation ? `; ${dependencyText(s.violation)}: ${s.violation.message}` : '';
    return `${s.normal_form}, keys ${s.keys.map(names).join(' | ')}${violation}`;
  };
  const schemes = listOf(review.schemes, (s) => `${names(s.names)}: ${form(s)}`, account.counts.schemes);
  schemes.prepend(element('li', `the whole relation: ${form(review.relation)}`));
  add('Normal forms', schemes);
  const two = review.two_scheme_test;
  if (two) {
    add('Two-scheme test', `common names ${names(two.common)}; ` +
      (two.determines ? `they determine scheme ${two.determines}` : 'they determine neither scheme'));
  }
  for (const [term, proposal] of [['3NF synthesis', review.synthesis_3nf], ['BCNF decomposition', review.bcnf_decomposition]]) {
    if (proposal.cut_short) {
      add(term, 'cut short');
      continue;
    }
    add(term, `${proposal.schemes.map(names).join('; ')} (marking test: ${proposal.marking_test}; ` +
      `full chase: ${proposal.full_chase}; ${proposal.preserving ? 'preserving' : 'not preserving'})` +
      (proposal.splits_without_violation_message ? ` ${proposal.splits_without_violation_message}` : ''));
  }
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
  $('closure-of').addEventListener('input', () => checker.request(checker.typingDelay()));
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
