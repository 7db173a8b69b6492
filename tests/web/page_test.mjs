// lossless.html in a real browser (Debian's chromium, driven by playwright-core),
// opened from disk. The page's verdicts, tables and saved reports are compared with
// what the programs lossless and lossless-explain give for the same problem.
//
// Environment: LOSSLESS_PAGE (the page), LOSSLESS_BIN, LOSSLESS_EXPLAIN_BIN,
// LOSSLESS_EXAMPLES (the examples folder); optional LOSSLESS_SCREENSHOT (a PNG to
// write) and CHROMIUM (the browser, /usr/bin/chromium by default).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';

const requireResolve = createRequire(import.meta.url).resolve;

let chromium;
try {
  ({ chromium } = await import('playwright-core'));
} catch (error) {
  throw new Error('playwright-core is missing: run "npm ci" in the source folder first');
}

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const pageUrl = pathToFileURL(env('LOSSLESS_PAGE')).href;
const examples = env('LOSSLESS_EXAMPLES');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'lossless-page-'));

// What the programs say about a problem given as bytes.
function programs(bytes) {
  const problem = path.join(scratch, 'problem.txt');
  const report = path.join(scratch, 'report.txt');
  fs.writeFileSync(problem, bytes);
  execFileSync(env('LOSSLESS_BIN'), [problem, report], { stdio: ['ignore', 'ignore', 'ignore'] });
  const account = JSON.parse(execFileSync(env('LOSSLESS_EXPLAIN_BIN'), ['--json', problem], { maxBuffer: 1 << 30 }));
  return { report: fs.readFileSync(report), account };
}

let browser;
let context;
const requests = [];

before(async () => {
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  context = await browser.newContext({ acceptDownloads: true });
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  await context.setOffline(true);
  context.on('request', (request) => requests.push(request.url()));
});

after(async () => {
  await browser?.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// Browsers may refuse workers to pages opened from disk: without the constructor, or
// with workers that fail to start.
const refusals = {
  absent: () => { delete window.Worker; },
  failing: () => {
    window.Worker = class {
      constructor() { setTimeout(() => this.onerror({ message: 'refused', preventDefault() {} })); }
      postMessage() {}
      terminate() {}
    };
  },
};

// What the page copies, kept in window.copied in place of the clipboard.
function catchCopies() {
  window.copied = [];
  Object.defineProperty(navigator, 'clipboard', {
    value: { writeText: async (text) => { window.copied.push(text); } },
  });
}

// Keeps a log of the page's workers: each start, each check sent, each end.
function countWorkers() {
  const Native = window.Worker;
  window.workerLog = [];
  window.Worker = class extends Native {
    constructor(...args) {
      super(...args);
      window.workerLog.push('start');
    }

    postMessage(...args) {
      window.workerLog.push('check');
      super.postMessage(...args);
    }

    terminate() {
      window.workerLog.push('end');
      super.terminate();
    }
  };
}

async function openPage({ viewport, colorScheme, workers, clipboard, counted, url = pageUrl } = {}) {
  const page = await context.newPage();
  if (workers) await page.addInitScript(refusals[workers]);
  if (counted) await page.addInitScript(countWorkers);
  if (clipboard) await page.addInitScript(catchCopies);
  if (viewport) await page.setViewportSize(viewport);
  if (colorScheme) await page.emulateMedia({ colorScheme });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.errors = errors;
  await page.goto(url);
  await checked(page);
  return page;
}

const openPageAt = (url) => openPage({ url });

async function closePage(page) {
  assert.deepEqual(page.errors, []);
  await page.close();
}

// Waits until the text as it stands has been checked.
async function checked(page) {
  await page.waitForFunction(() => {
    const state = document.getElementById('status').dataset.state;
    return state === 'done' || state === 'failed';
  }, null, { timeout: 120000, polling: 20 });
  assert.equal(await page.getAttribute('#status', 'data-state'), 'done', await page.textContent('#status'));
}

// The contrast ratio of two computed colours, rgb() or rgba() over white.
function contrast(first, second) {
  const luminance = (color) => {
    const [r, g, b] = color.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(first), luminance(second)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

async function verdicts(page) {
  const first = async (id) => (await page.textContent(id)).match(/^(not lossless|lossless|not decided)/)[1];
  return { marking: await first('#marking-verdict'), full: await first('#full-verdict') };
}

const expectedVerdicts = (account) => ({
  marking: account.marking_test.verdict,
  full: account.full_chase.verdict ?? 'not decided',
});

// The drawn tableau: its symbols, and the cells marked changed, as [row, attribute].
async function tableau(page) {
  return page.evaluate(() => {
    const table = document.getElementById('tableau');
    const names = [...table.querySelectorAll('thead th')].slice(1).map((th) => th.textContent);
    const rows = [...table.querySelectorAll('tbody tr')];
    return {
      cells: rows.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent)),
      changed: rows.flatMap((tr, r) => [...tr.querySelectorAll('td')]
        .map((td, c) => (td.classList.contains('changed') ? [r + 1, names[c]] : null)).filter(Boolean)),
      pair: rows.flatMap((tr, r) => (tr.classList.contains('pair') ? [r + 1] : [])),
      full: rows.flatMap((tr, r) => (tr.classList.contains('full') ? [r + 1] : [])),
    };
  });
}

async function saveReport(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save-report')]);
  assert.equal(download.suggestedFilename(), 'report.txt');
  return fs.readFileSync(await download.path());
}

// Random problems over names with spaces, accents and other scripts; some lines carry
// stray spaces, and some dependencies name attributes no scheme lists.
function randomProblem(random) {
  const pool = ['A', 'B', 'C', 'D', 'E', 'F', 'é', 'Név', 'Ωmega', 'a b', '日本', 'x'];
  const pick = () => pool[Math.floor(random() * pool.length)];
  const list = (n) => Array.from({ length: 1 + Math.floor(random() * n) }, pick).join(random() < 0.2 ? ' , ' : ',');
  const schemes = Array.from({ length: 1 + Math.floor(random() * 6) }, () => list(4));
  const dependencies = Array.from({ length: Math.floor(random() * 6) }, () => `${list(2)}->${list(2)}`);
  return `${schemes.join('\n')}\n\n${dependencies.join('\n')}\n`;
}

function seeded(seed) {
  return () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
}

describe('lossless.html', () => {
  test('opens offline with the example checked, and fetches nothing', async () => {
    const page = await openPage();
    const example = fs.readFileSync(path.join(examples, 'four-schemes.txt'));
    assert.equal(await page.inputValue('#problem'), example.toString('utf8'));
    assert.deepEqual(await verdicts(page), expectedVerdicts(programs(example).account));
    assert.match(await page.textContent('#position'), /^Start \(2 steps\)$/);
    // The engine may read its own embedded code through a data: URL; nothing else.
    const elsewhere = requests.filter((url) => !url.startsWith(pageUrl) && !/^(blob|data):/.test(url));
    assert.deepEqual(elsewhere, []);
    await closePage(page);
  });

  test('typed problems get the verdicts of both tests', async () => {
    const page = await openPage();
    for (const name of ['two-schemes.txt', 'lossy.txt', 'differ.txt', 'enrolment.txt']) {
      const text = fs.readFileSync(path.join(examples, name), 'utf8');
      await page.fill('#problem', '');
      await page.locator('#problem').pressSequentially(text);
      await checked(page);
      assert.deepEqual(await verdicts(page), expectedVerdicts(programs(text).account), name);
    }
    await closePage(page);
  });

  // Every sentence about the problem is the engine's, word for word: the page adds
  // labels, never a wording of its own.
  test('shows the engine\'s own sentences, the design review and a closure', async () => {
    const page = await openPage();
    for (const name of ['lossy.txt', 'differ.txt', 'enrolment.txt', 'four-schemes.txt']) {
      const text = fs.readFileSync(path.join(examples, name), 'utf8');
      await page.fill('#closure-of', 'A');
      await page.fill('#problem', text);
      await checked(page);
      const { account } = programs(Buffer.from(text, 'utf8'));
      const closure = JSON.parse(execFileSync(env('LOSSLESS_EXPLAIN_BIN'), ['--json', '--closure', 'A',
        path.join(examples, name)])).closures[0];
      for (const [id, test] of [['#marking-verdict', account.marking_test], ['#full-verdict', account.full_chase]]) {
        assert.equal(await page.textContent(id), `${test.verdict} (${test.report_verdict}) ${test.message}`, name);
      }
      const { message, divergence } = account.comparison;
      assert.equal(await page.textContent('#agreement'), divergence ? `${message} ${divergence.message}` : message, name);
      const design = await page.textContent('#design');
      const sentences = [account.preservation.message, account.repair?.message, account.unknown_attributes_message,
        account.closest_row.marking_test?.message, account.closest_row.full_chase?.message,
        account.design.relation.normal_form, ...account.design.schemes.map((s) => s.normal_form)];
      for (const sentence of sentences.filter(Boolean)) assert.ok(design.includes(sentence), `${name}: ${sentence}`);
      if (closure.unknown.length === 0) {
        assert.ok(design.includes(`A⁺ = ${closure.closure.join(',')}`), `${name}: closure`);
      }
      await page.click('#show-marking');
      await page.evaluate(() => document.getElementById('last').click());  // disabled when there are no steps
      const end = account.marking_test;
      assert.ok((await page.textContent('#step')).endsWith(`${end.end_message} ${end.message}`), name);
    }
    await closePage(page);
  });

  test('steps through both tests, highlighting the cells each step changes', async () => {
    const page = await openPage();
    const { account } = programs(fs.readFileSync(path.join(examples, 'four-schemes.txt')));
    const expect = async (step, changed, pair) => {
      const drawn = await tableau(page);
      assert.deepEqual(drawn.changed, changed, step);
      assert.deepEqual(drawn.pair, pair, step);
    };

    assert.deepEqual((await tableau(page)).cells, account.tableau.before);
    await page.click('#next');
    assert.match(await page.textContent('#step'), /rows 1 and 4, A->E .*marks E in row 1/);
    await expect('marking 1', [[1, 'E']], [1, 4]);
    await page.click('#next');
    await expect('marking 2', [[2, 'E']], [2, 4]);
    assert.equal(await page.isDisabled('#next'), true);
    const last = await tableau(page);
    assert.deepEqual(last.cells, account.tableau.marking_test);
    assert.deepEqual(last.full, []);
    await page.click('#prev');
    await expect('marking 1 again', [[1, 'E']], [1, 4]);

    // The full chase renames a symbol in the whole column: step 6 turns b1 into a in E
    // in row 1 and in row 2, which took b1 at step 5.
    await page.click('#show-full');
    assert.match(await page.textContent('#position'), /^Start \(9 steps\)$/);
    await page.focus('.table-wrap');  // on the tabs, the arrow keys switch tests
    const steps = [
      [[[2, 'D']], [1, 2]], [[[4, 'D']], [1, 4]], [[[2, 'B']], [1, 2]], [[[4, 'B']], [1, 4]], [[[2, 'E']], [1, 2]],
      [[[1, 'E'], [2, 'E']], [1, 4]], [[[3, 'A']], [2, 3]], [[[3, 'E']], [1, 3]],
      [[[1, 'D'], [2, 'D'], [4, 'D']], [1, 3]],
    ];
    for (const [k, [changed, pair]] of steps.entries()) {
      await page.keyboard.press('ArrowRight');
      await expect(`full chase ${k + 1}`, changed, pair);
    }
    assert.match(await page.textContent('#step'), /b1 := a in D\. Pass 4: nothing changes; the full chase ends\. Row 2 holds only distinguished symbols\./);
    const final = await tableau(page);
    assert.deepEqual(final.cells, account.tableau.full_chase);
    assert.deepEqual(final.full, [2]);
    await page.keyboard.press('Home');
    assert.deepEqual((await tableau(page)).changed, []);
    await page.keyboard.press('End');
    assert.deepEqual((await tableau(page)).cells, account.tableau.full_chase);
    await closePage(page);
  });

  test('saves the report lossless writes, byte for byte', async () => {
    const page = await openPage();
    const files = fs.readdirSync(examples).filter((name) => name.endsWith('.txt')).map((name) => ({
      name, bytes: fs.readFileSync(path.join(examples, name)),
    }));
    // Latin-1 names, CR LF line ends and lines after the end: kept as the file has them.
    files.push({ name: 'latin1.txt', bytes: Buffer.from('Di\xe1k,N\xe9v\r\nN\xe9v,Terem\r\n\r\nN\xe9v->Terem\r\n\r\nmore\n', 'latin1') });
    for (const file of files) {
      await page.setInputFiles('#file', { name: file.name, mimeType: 'text/plain', buffer: file.bytes });
      await checked(page);
      assert.deepEqual(await saveReport(page), programs(file.bytes).report, file.name);
    }
    const random = seeded(20261215);
    for (let k = 0; k < 25; ++k) {
      const text = randomProblem(random);
      await page.fill('#problem', text);
      assert.deepEqual(await saveReport(page), programs(Buffer.from(text, 'utf8')).report, text);
    }
    await closePage(page);
  });

  test('a dropped file is checked as it is on disk', async () => {
    const page = await openPage();
    const bytes = fs.readFileSync(path.join(examples, 'differ.txt'));
    await page.evaluate((text) => {
      const data = new DataTransfer();
      data.items.add(new File([text], 'differ.txt', { type: 'text/plain' }));
      document.getElementById('problem').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, bytes.toString('utf8'));
    await page.waitForFunction(() => document.getElementById('source').textContent.startsWith('differ.txt'));
    await checked(page);
    const expected = programs(bytes);
    assert.deepEqual(await verdicts(page), expectedVerdicts(expected.account));
    assert.deepEqual(await saveReport(page), expected.report);
    await closePage(page);
  });

  test('100,000 pasted schemes are checked off the main thread, with progress', async () => {
    const page = await openPage({ counted: true });
    const random = seeded(7);
    const name = () => `a${Math.floor(random() * 50000)}`;
    const lines = Array.from({ length: 100000 }, () => Array.from({ length: 3 + Math.floor(random() * 4) }, name).join(','));
    const deps = Array.from({ length: 100000 }, () => `${name()}->${name()}`);
    const text = `${lines.join('\n')}\n\n${deps.join('\n')}\n`;
    await page.evaluate((pasted) => {
      const data = new DataTransfer();
      data.setData('text/plain', pasted);
      document.getElementById('problem').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
    // The page keeps answering and counting seconds while the check runs.
    let progress = null;
    while (!progress && (await page.getAttribute('#status', 'data-state')) === 'checking') {
      const status = await page.textContent('#status');
      if (/^Checking \d+\.\d MB… \d+\.\d s$/.test(status)) progress = status;
    }
    assert.ok(progress, 'no progress was shown');
    await checked(page);
    // The worker that grew to the problem's size is ended once its result is drawn.
    // (A fresh spare may start a second later, on a loaded machine before the log is read.)
    const log = await page.evaluate(() => window.workerLog);
    assert.ok(log.lastIndexOf('end') > log.lastIndexOf('check'), log.join(' '));
    // Shown in part, and said so; never read-only.
    assert.equal(await page.isEditable('#problem'), true);
    assert.match(await page.textContent('#source'), /The box shows only its first 300 lines; all of it is checked/);
    assert.equal((await page.inputValue('#problem')).split('\n').length, 302);
    const expected = programs(Buffer.from(text, 'utf8'));
    assert.deepEqual(await verdicts(page), expectedVerdicts(expected.account));
    assert.deepEqual(await saveReport(page), expected.report);
    // Long lists show their first entries and count the rest.
    const design = await page.textContent('#design');
    const { unknown_attributes: unknown, preservation } = expected.account;
    assert.ok(preservation.not_preserved.length > 50);
    assert.ok(unknown.length > 50 && design.includes(expected.account.unknown_attributes_message));
    assert.ok(design.includes(`and ${(preservation.not_preserved.length - 50).toLocaleString('en')} more`));
    assert.match(await page.textContent('#step'), /^The tableau has 100,000 rows and \d[\d,]* columns: too large to draw here/);
    await closePage(page);
  });

  test('a problem entered during a long check replaces it, and only its verdicts are shown', async () => {
    const page = await openPage();
    const random = seeded(11);
    const name = () => `a${Math.floor(random() * 40000)}`;
    const lines = Array.from({ length: 80000 }, () => `${name()},${name()},${name()}`);
    const large = `${lines.join('\n')}\n\n${lines.slice(0, 40000).map((l) => l.replace(',', '->')).join('\n')}\n`;
    await page.evaluate((pasted) => {
      const data = new DataTransfer();
      data.setData('text/plain', pasted);
      document.getElementById('problem').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, large);
    await page.waitForFunction(() => /^Checking/.test(document.getElementById('status').textContent));
    // Every status once the small problem is in (the large one's result may still
    // show before that, when its check ends first).
    await page.evaluate(() => {
      window.statuses = [];
      const status = document.getElementById('status');
      const source = document.getElementById('source');
      new MutationObserver(() => {
        if (source.textContent.startsWith('two-schemes.txt')) window.statuses.push(status.textContent);
      }).observe(status, { childList: true, characterData: true, subtree: true });
    });
    const small = fs.readFileSync(path.join(examples, 'two-schemes.txt'));
    await page.setInputFiles('#file', { name: 'two-schemes.txt', mimeType: 'text/plain', buffer: small });
    await checked(page);
    assert.match(await page.textContent('#status'), /^Checked 2 schemes and 1 dependency in/);
    const expected = programs(small);
    assert.deepEqual(await verdicts(page), expectedVerdicts(expected.account));
    // Nothing older arrives later and takes its place, not even for a moment.
    await page.waitForTimeout(3000);
    const shown = (await page.evaluate(() => window.statuses)).filter((text) => text.startsWith('Checked'));
    assert.ok(shown.length > 0 && shown.every((text) => text.startsWith('Checked 2 schemes')), shown.join('\n'));
    assert.deepEqual(await saveReport(page), expected.report);
    await closePage(page);
  });

  test('runs the checks in the page where no worker can start', async () => {
    const text = fs.readFileSync(path.join(examples, 'differ.txt'), 'utf8');
    const expected = programs(text);
    for (const workers of Object.keys(refusals)) {
      const page = await openPage({ workers });
      await page.fill('#problem', text);
      await checked(page);
      assert.deepEqual(await verdicts(page), expectedVerdicts(expected.account), workers);
      assert.deepEqual(await saveReport(page), expected.report, workers);
      await closePage(page);
    }
  });

  test('reads at phone width and in dark mode', async () => {
    const page = await openPage({ viewport: { width: 360, height: 740 }, colorScheme: 'dark' });
    const layout = await page.evaluate(() => ({
      overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      background: getComputedStyle(document.body).backgroundColor,
      text: getComputedStyle(document.body).color,
    }));
    assert.equal(layout.overflow, 0);
    const luminance = (color) => color.match(/\d+/g).slice(0, 3).reduce((sum, v) => sum + Number(v), 0) / 765;
    assert.ok(luminance(layout.background) < 0.2 && luminance(layout.text) > 0.7, JSON.stringify(layout));
    await closePage(page);
  });

  test('a new problem during a large check: never the old verdicts as current, and at once', async () => {
    const large = path.join(scratch, 'large.txt');
    execFileSync('python3', [path.join(examples, '..', 'bench', 'generate.py'), 'random', '560000', large]);
    const page = await openPage();
    await page.setInputFiles('#file', large);
    await page.waitForFunction(() => /^Checking/.test(document.getElementById('status').textContent));
    await page.waitForTimeout(1000);
    // Every state of the verdicts from now on, as they change.
    await page.evaluate(() => {
      window.seen = [];
      const record = () => window.seen.push({
        source: document.getElementById('source').textContent,
        busy: document.getElementById('marking-box').getAttribute('aria-busy') + document.getElementById('full-box').getAttribute('aria-busy'),
        marking: document.getElementById('marking-verdict').textContent,
        full: document.getElementById('full-verdict').textContent,
        state: document.getElementById('status').dataset.state,
      });
      for (const id of ['status', 'source', 'marking-box', 'full-box']) {
        new MutationObserver(record).observe(document.getElementById(id), { attributes: true, childList: true, characterData: true, subtree: true });
      }
    });
    const small = fs.readFileSync(path.join(examples, 'lossy.txt'));
    const expected = programs(small);
    const opened = Date.now();
    await page.setInputFiles('#file', { name: 'lossy.txt', mimeType: 'text/plain', buffer: small });
    // Saving at once waits for the new problem's report.
    assert.deepEqual(await saveReport(page), expected.report);
    await checked(page);
    const seconds = (Date.now() - opened) / 1000;
    // The large check alone takes far longer: it was abandoned, not waited for.
    assert.ok(seconds < 15, `${seconds} s`);
    assert.deepEqual(await verdicts(page), expectedVerdicts(expected.account));
    await page.waitForTimeout(2000);
    const seen = await page.evaluate(() => window.seen);
    const current = seen.filter((s) => s.source.startsWith('lossy.txt') && s.busy === 'falsefalse');
    assert.ok(current.length > 0);
    for (const state of current) {
      assert.deepEqual({ marking: state.marking.match(/^(not lossless|lossless)/)[1], full: state.full.match(/^(not lossless|lossless)/)[1] },
        expectedVerdicts(expected.account), JSON.stringify(state));
    }
    // While the old verdicts stood, they were marked as out of date.
    assert.ok(seen.some((s) => s.busy === 'truetrue'));
    await closePage(page);
  });

  test('a large paste is shown in part and replaced by select all and typing or pasting', async () => {
    const page = await openPage();
    const lines = Array.from({ length: 120000 }, (_, k) => `a${k},a${k + 1}`);
    const text = `${lines.join('\n')}\n\n${lines.slice(0, 1000).map((l) => l.replace(',', '->')).join('\n')}\n`;
    const paste = (pasted) => page.evaluate((t) => {
      const data = new DataTransfer();
      data.setData('text/plain', t);
      document.getElementById('problem').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, pasted);
    await paste(text);
    await checked(page);
    const preview = await page.inputValue('#problem');
    assert.ok(preview.length < 10000);
    // A part of it cannot be edited, and the page says why.
    await page.focus('#problem');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('x');
    assert.equal(await page.inputValue('#problem'), preview);
    assert.match(await page.textContent('#source'), /select all and type or paste to replace it/);
    // Select all and type: the typed problem replaces it.
    await page.keyboard.press('Control+a');
    await page.keyboard.type('A,B\nB,C\n\nB->C\n');
    await checked(page);
    assert.equal(await page.inputValue('#problem'), 'A,B\nB,C\n\nB->C\n');
    assert.match(await page.textContent('#status'), /^Checked 2 schemes and 1 dependency/);
    assert.match(await page.textContent('#source'), /^Edited/);
    // Undo back to the large text, then select all and paste a small one.
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Delete');
    for (let k = 0; k < 40 && (await page.inputValue('#problem')) !== preview; ++k) await page.keyboard.press('Control+z');
    assert.equal(await page.inputValue('#problem'), preview);
    await checked(page);
    assert.match(await page.textContent('#status'), /^Checked 120,000 schemes/);
    // A real paste, from the clipboard.
    await page.evaluate(() => navigator.clipboard.writeText('A,B\nA,C\n\nA->B\n'));
    await page.keyboard.press('Control+a');
    await page.keyboard.press('Control+v');
    await checked(page);
    assert.equal(await page.inputValue('#problem'), 'A,B\nA,C\n\nA->B\n');
    assert.match(await page.textContent('#status'), /^Checked 2 schemes and 1 dependency/);
    await closePage(page);
  });

  test('opening a file can be undone; the note follows edits; an empty box gives a hint', async () => {
    const page = await openPage();
    const typed = 'P,Q\nQ,R\n\nQ->R\n';
    await page.fill('#problem', typed);
    await checked(page);
    const latin1 = Buffer.from('Di\xe1k,N\xe9v\r\nN\xe9v,Terem\r\n\r\nN\xe9v->Terem\r\n', 'latin1');
    await page.setInputFiles('#file', { name: 'latin1.txt', mimeType: 'text/plain', buffer: latin1 });
    await checked(page);
    assert.match(await page.textContent('#source'), /^latin1\.txt: .*Latin-1.*checked exactly as it is on disk/);
    assert.deepEqual(await saveReport(page), programs(latin1).report);
    // An edit: the note no longer says the file is checked as on disk.
    await page.focus('#problem');
    await page.keyboard.press('Control+End');
    await page.keyboard.type('X->Y\n');
    await checked(page);
    assert.match(await page.textContent('#source'), /^Edited/);
    // Undone: first the typing, then the opening of the file, back to what was typed.
    for (let k = 0; k < 20 && (await page.inputValue('#problem')) !== typed; ++k) await page.keyboard.press('Control+z');
    assert.equal(await page.inputValue('#problem'), typed);
    await checked(page);
    assert.deepEqual(await verdicts(page), expectedVerdicts(programs(typed).account));
    // Redone: the file again, checked as on disk.
    await page.keyboard.press('Control+Shift+z');
    await checked(page);
    assert.match(await page.textContent('#source'), /^latin1\.txt/);
    assert.deepEqual(await saveReport(page), programs(latin1).report);

    await page.click('#clear');
    await checked(page);
    const shown = await page.evaluate(() => ({
      verdicts: document.querySelector('.verdicts').textContent,
      hint: document.getElementById('agreement').textContent,
      save: document.getElementById('save-report').disabled,
    }));
    assert.doesNotMatch(shown.verdicts, /lossless/);
    assert.match(shown.hint, /empty/);
    assert.equal(shown.save, true);
    await closePage(page);
  });

  test('typing in a 2,000-scheme problem starts no check between keys', async () => {
    const page = await openPage({ counted: true });
    const names = Array.from({ length: 2001 }, (_, k) => `a${k}`);
    const text = `${names.slice(0, 2000).map((n, k) => `${n},${names[k + 1]}`).join('\n')}\n\n` +
      `${names.slice(1, 2000).map((n, k) => `${n}->${names[k + 2]}`).join('\n')}\n`;
    await page.evaluate((t) => {
      const box = document.getElementById('problem');
      box.value = t;
      box.dispatchEvent(new Event('input', { bubbles: true }));
    }, text);
    await checked(page);
    await page.waitForTimeout(2500);  // a spare worker starts meanwhile
    await page.focus('#problem');
    await page.keyboard.press('Control+End');
    await page.evaluate(() => {
      window.workerLog = [];
      window.keyTimings = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.keyTimings.push({ name: e.name, id: e.interactionId, duration: e.duration, processing: e.processingEnd - e.processingStart });
      }).observe({ type: 'event', durationThreshold: 16 });
    });
    const typedKeys = 'a2001->a1\n';
    await page.keyboard.type(typedKeys, { delay: 40 });
    await checked(page);
    const { log, timings } = await page.evaluate(() => ({ log: window.workerLog, timings: window.keyTimings }));
    const checks = log.filter((entry) => entry === 'check').length;
    assert.ok(checks >= 1 && checks <= 3, log.join(' '));
    assert.ok(log.filter((entry) => entry === 'end').length <= 1, log.join(' '));
    // The page's own handlers are brief; the rest of a key's time is the browser's.
    const handlers = timings.filter((t) => t.name === 'input').map((t) => t.processing);
    assert.ok(handlers.every((ms) => ms < 20), handlers.join(' '));
    const perKey = new Map();
    for (const t of timings.filter((entry) => entry.id)) perKey.set(t.id, Math.max(perKey.get(t.id) || 0, t.duration));
    const durations = [...perKey.values()].sort((x, y) => x - y);
    console.log(`${typedKeys.length} keys; event durations of 16 ms or more: ${durations.join(' ')}`);
    await closePage(page);
  });

  test('the menu of examples, Clear and undo', async () => {
    const page = await openPage();
    const typed = 'X,Y\nY,Z\n\nY->Z\n';
    await page.fill('#problem', typed);
    await checked(page);
    const names = fs.readdirSync(examples).filter((name) => name.endsWith('.txt')).sort();
    const offered = await page.$$eval('#examples option', (options) => options.map((o) => o.value).filter(Boolean));
    assert.deepEqual(offered, names);
    assert.ok(names.some((name) => name.startsWith('textbook-')), 'no textbook exercise among the examples');
    for (const name of names) {
      const bytes = fs.readFileSync(path.join(examples, name));
      await page.selectOption('#examples', name);
      await checked(page);
      assert.equal(await page.inputValue('#problem'), bytes.toString('utf8'), name);
      assert.deepEqual(await verdicts(page), expectedVerdicts(programs(bytes).account), name);
      assert.deepEqual(await saveReport(page), programs(bytes).report, name);
    }
    // Clear empties the box; undo brings back the last example, and each example before
    // it, down to what was typed.
    await page.click('#clear');
    assert.equal(await page.inputValue('#problem'), '');
    await page.focus('#problem');
    await page.keyboard.press('Control+z');
    assert.equal(await page.inputValue('#problem'), fs.readFileSync(path.join(examples, names.at(-1)), 'utf8'));
    for (let k = 0; k < names.length; ++k) await page.keyboard.press('Control+z');
    assert.equal(await page.inputValue('#problem'), typed);
    await checked(page);
    assert.deepEqual(await verdicts(page), expectedVerdicts(programs(typed).account));
    await closePage(page);
  });

  test('a share link holds the problem and opens it, from disk, with its verdicts', async () => {
    const page = await openPage();
    // Names with the characters an address treats specially, other scripts and spaces.
    const text = 'Név,a b,#x\n#x,50%,&y\n日本,a+b\n\na b->50%\n#x -> 日本\n';
    await page.fill('#problem', text);
    await checked(page);
    const expected = programs(text);
    const link = await page.$eval('#share', (a) => ({ tag: a.tagName, href: a.href }));
    assert.equal(link.tag, 'A');
    assert.ok(link.href.startsWith(`${pageUrl}#problem=`), link.href);
    const opened = await context.newPage();
    await opened.goto(link.href);
    await checked(opened);
    assert.equal(await opened.inputValue('#problem'), text);
    assert.deepEqual(await verdicts(opened), expectedVerdicts(expected.account));
    assert.deepEqual(await saveReport(opened), expected.report);
    await opened.close();
    // A fragment cut short opens the page with its example, and says nothing is wrong.
    const cut = await openPageAt(`${pageUrl}#problem=A%2CB%0AB%2C%E6%97`);
    assert.equal(await cut.inputValue('#problem'), fs.readFileSync(path.join(examples, 'four-schemes.txt'), 'utf8'));
    await closePage(cut);
    await closePage(page);
  });

  test('the worked solution copies as Markdown and LaTeX with every step and tableau', async () => {
    const page = await openPage({ clipboard: true });
    const { account } = programs(fs.readFileSync(path.join(examples, 'four-schemes.txt')));
    const counts = [account.marking_test.steps.length, account.full_chase.steps.length];
    const copy = async (button) => {
      await page.evaluate(() => { window.copied = []; });
      await page.click(button);
      await page.waitForFunction(() => window.copied.length > 0);
      return page.evaluate(() => window.copied[0]);
    };
    const sections = (text, heading) => text.split(heading).slice(1);

    const markdown = await copy('#copy-markdown');
    assert.match(markdown, /```text\nA,B\nA,C\nB,C,D\nA,E\n\nA->D\nB,C->A\nD->B\nA->E\n```/);
    assert.match(markdown, /- \*\*Marking test\*\*: not lossless \(nem veszteségmentes\)\. No row is fully marked\./);
    assert.match(markdown, /- \*\*Full chase\*\*: lossless \(veszteségmentes\)\. Row 2 holds only distinguished symbols\./);
    const [marking, full] = sections(markdown, /^## (?:Marking test|Full chase)$/m);
    for (const [k, part] of [marking, full.split(/^## Design$/m)[0]].entries()) {
      assert.deepEqual(sections(part, /^### /m).map((step) => step.split('\n')[0]),
        ['Start', ...Array.from({ length: counts[k] }, (_, n) => `Step ${n + 1}`)]);
      assert.equal(part.match(/^\| row \| A \| B \| C \| D \| E \|$/gm).length, counts[k] + 1);
    }
    // Step 6 of the full chase: b1 := a in E, rows 1 and 4 compared, E changed in rows 1 and 2.
    const step6 = sections(full, /^### /m)[6];
    assert.match(step6, /^Step 6\n\nPass 1, rows 1 and 4, A->E \(they agree on A = a\): b1 := a in E\./);
    assert.match(step6, /^\| ▸ 1 \| a \| a \| b<sub>1<\/sub> \| b<sub>1<\/sub> \| \*\*a\*\* \|$/m);
    assert.match(step6, /^\| 2 \| a \| a \| a \| b<sub>1<\/sub> \| \*\*a\*\* \|$/m);
    assert.match(sections(full, /^### /m)[9], /^\| ✓ 2 \| a \| a \| a \| \*\*a\*\* \| a \|$/m);
    assert.match(markdown, /## Design\n\n- \*\*Dependency preservation\*\*: 2 of 4 dependencies not preserved\.\n {2}- A->D\n {2}- B,C->A\n/);

    const latex = await copy('#copy-latex');
    assert.equal(latex.match(/\\begin\{tabular\}/g).length, counts[0] + counts[1] + 2);
    assert.equal(latex.match(/\\paragraph\{Step \d+\}/g).length, counts[0] + counts[1]);
    assert.match(latex, /\\begin\{verbatim\}\nA,B\n[^]*A->E\n\\end\{verbatim\}/);
    assert.match(latex, /\\item\[Full chase\] lossless \(veszteségmentes\)\. Row 2 holds/);
    assert.match(latex, /\\paragraph\{Step 6\} Pass 1, rows 1 and 4, A->E [^\n]*\n[^]*?\$\\triangleright\$ 1 & \$a\$ & \$a\$ & \$b_\{1\}\$ & \$b_\{1\}\$ & \\fbox\{\$a\$\} \\\\/);

    // Names with the characters each format gives a meaning to come out as text.
    const odd = 'a_b,x&y,50%\n{c},a_b\n\n{c}->x&y\n';
    await page.fill('#problem', odd);
    const oddLatex = await copy('#copy-latex');
    assert.match(oddLatex, /row & 50\\% & a\\_b & x\\&y & \\\{c\\\} \\\\ \\hline/);
    const oddMarkdown = await copy('#copy-markdown');
    assert.match(oddMarkdown, /^\| row \| 50% \| a\\_b \| x&y \| \{c\} \|$/m);
    assert.ok(oddMarkdown.includes(`\`\`\`text\n${odd}\`\`\``));
    await closePage(page);
  });

  test('print media shows the worked solution and no buttons', async () => {
    const page = await openPage();
    const { account } = programs(fs.readFileSync(path.join(examples, 'four-schemes.txt')));
    await page.emulateMedia({ media: 'print' });
    // Drawn as printing starts.
    await page.waitForFunction(() => document.getElementById('solution-print').childElementCount > 0);
    const printed = await page.evaluate(() => {
      const shown = (node) => node.getClientRects().length > 0 && getComputedStyle(node).visibility !== 'hidden';
      const root = document.getElementById('solution-print');
      return {
        controls: [...document.querySelectorAll('button, select, textarea, input, a#share')].filter(shown).map((n) => n.id),
        solution: shown(root),
        tables: [...root.querySelectorAll('table')].filter(shown).length,
        text: root.innerText,
        design: shown(root.querySelector('dl')),
        changed: root.querySelectorAll('td.changed').length,
      };
    });
    assert.deepEqual(printed.controls, []);
    assert.ok(printed.solution && printed.design);
    assert.equal(printed.tables, account.marking_test.steps.length + account.full_chase.steps.length + 2);
    for (const part of ['A,B\nA,C\nB,C,D\nA,E', 'Marking test: not lossless', 'Full chase: lossless', 'Step 9',
      'b1 := a in D. Pass 4: nothing changes; the full chase ends. Row 2 holds only distinguished symbols.', 'Candidate keys']) {
      assert.ok(printed.text.includes(part), part);
    }
    assert.ok(printed.changed > 0);
    await page.emulateMedia({ media: 'screen' });
    assert.equal(await page.isVisible('#solution-print'), false);
    await closePage(page);
  });

  test('one live region, for the verdicts of each finished check', async () => {
    const page = await openPage();
    const live = await page.$$eval('[aria-live], [role="status"], [role="alert"], [role="log"], [role="marquee"], [role="timer"]',
      (nodes) => nodes.map((n) => n.id));
    assert.deepEqual(live, ['announce']);
    await page.evaluate(() => {
      window.said = [];
      window.finished = 0;
      new MutationObserver(() => window.said.push(document.getElementById('announce').textContent))
        .observe(document.getElementById('announce'), { childList: true, characterData: true, subtree: true });
      new MutationObserver(() => { if (document.getElementById('status').dataset.state === 'done') window.finished += 1; })
        .observe(document.getElementById('status'), { attributes: true, attributeFilter: ['data-state'] });
    });
    await page.fill('#problem', '');
    await page.locator('#problem').pressSequentially(fs.readFileSync(path.join(examples, 'lossy.txt'), 'utf8'), { delay: 30 });
    await checked(page);
    const { said, finished } = await page.evaluate(() => ({ said: window.said, finished: window.finished }));
    assert.equal(said.length, finished);
    assert.match(said.at(-1), /^Marking test: not lossless \(nem veszteségmentes\)[^]*Full chase: not lossless/);
    await closePage(page);
  });

  test('the format hint describes the box; tabs switch with the arrow keys; focus stays on a step button', async () => {
    const page = await openPage();
    const described = await page.$eval('#problem', (box) => box.getAttribute('aria-describedby').split(' ')
      .map((id) => document.getElementById(id).textContent));
    assert.ok(described.some((text) => /schemes, one per line.*A,B->C/.test(text)), described.join(' | '));
    assert.equal(await page.getAttribute('.table-wrap', 'role'), 'region');
    const tabs = async () => page.evaluate(() => ({
      selected: document.querySelector('[role="tab"][aria-selected="true"]').id,
      focused: document.activeElement.id,
      tabbable: [...document.querySelectorAll('[role="tab"]')].filter((t) => t.tabIndex === 0).map((t) => t.id),
      panel: document.getElementById(document.querySelector('[role="tab"]').getAttribute('aria-controls')),
      labelledBy: document.querySelector('[role="tabpanel"]').getAttribute('aria-labelledby'),
    }));
    await page.focus('#show-marking');
    await page.keyboard.press('ArrowRight');
    let state = await tabs();
    assert.deepEqual([state.selected, state.focused, state.tabbable, state.labelledBy], ['show-full', 'show-full', ['show-full'], 'show-full']);
    assert.match(await page.textContent('#position'), /^Start \(9 steps\)$/, 'the arrow key stepped instead');
    await page.keyboard.press('ArrowLeft');
    state = await tabs();
    assert.deepEqual([state.selected, state.focused, state.labelledBy], ['show-marking', 'show-marking', 'show-marking']);
    await page.keyboard.press('End');
    assert.equal((await tabs()).selected, 'show-full');

    // Stepping to either end with the keyboard leaves the focus on the nearest button
    // still enabled, never on the page itself.
    const focused = () => page.evaluate(() => document.activeElement.id);
    await page.focus('#next');
    for (let k = 0; k < 9; ++k) await page.keyboard.press('Enter');
    assert.match(await page.textContent('#position'), /^Step 9 of 9$/);
    assert.equal(await focused(), 'prev');
    await page.focus('#first');
    await page.keyboard.press('Enter');
    assert.equal(await focused(), 'next');
    await page.focus('#last');
    await page.keyboard.press('Enter');
    assert.equal(await focused(), 'prev');
    // The list of all steps leads to each.
    await page.click('#step-list li:nth-child(5) a');
    assert.match(await page.textContent('#position'), /^Step 4 of 9$/);
    assert.equal(await page.getAttribute('#step-list li:nth-child(5) a', 'aria-current'), 'step');
    assert.equal(await page.$$eval('#step-list li', (items) => items.length), 10);
    await closePage(page);
  });

  test('axe-core finds no violation, light and dark', async () => {
    const axe = fs.readFileSync(requireResolve('axe-core/axe.min.js'), 'utf8');
    for (const colorScheme of ['light', 'dark']) {
      const page = await openPage({ colorScheme });
      await page.click('#show-full');
      for (let k = 0; k < 6; ++k) await page.click('#next');
      await page.addScriptTag({ content: axe });  // an inline script, as the page's own policy allows
      const violations = await page.evaluate(async () => {
        const result = await window.axe.run(document);
        return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
      });
      assert.deepEqual(violations, [], colorScheme);
      await closePage(page);
    }
  });

  test('focus ring and highlights keep 3:1 contrast and a second cue, light and dark', async () => {
    for (const colorScheme of ['light', 'dark']) {
      const page = await openPage({ colorScheme });
      await page.click('#show-full');
      for (let k = 0; k < 9; ++k) await page.click('#next');
      await page.click('#prev');
      await page.click('#prev');
      await page.click('#prev');  // step 6: a changed cell in a compared row, and one outside
      await page.focus('#problem');
      await page.keyboard.press('Tab');  // the keyboard's focus, which shows the ring
      const styles = await page.evaluate(() => {
        const style = (node) => getComputedStyle(node);
        const panel = style(document.querySelector('section.steps')).backgroundColor;
        const cell = (selector) => {
          const node = document.querySelector(selector);
          const s = style(node);
          return { bg: s.backgroundColor, fg: s.color, shadow: s.boxShadow, image: s.backgroundImage, weight: s.fontWeight };
        };
        const focused = style(document.activeElement);
        return {
          panel,
          page: style(document.body).backgroundColor,
          ring: { color: focused.outlineColor, width: focused.outlineWidth, style: focused.outlineStyle },
          changed: cell('tr:not(.pair) > td.changed'),
          changedInPair: cell('tr.pair > td.changed'),
          pair: cell('tr.pair > td:not(.changed)'),
        };
      });
      const ratio = contrast;
      const where = `${colorScheme}: ${JSON.stringify(styles)}`;
      assert.ok(styles.ring.style === 'solid' && parseFloat(styles.ring.width) >= 2, where);
      assert.ok(ratio(styles.ring.color, styles.panel) >= 3 && ratio(styles.ring.color, styles.page) >= 3, where);
      for (const name of ['changed', 'changedInPair', 'pair']) {
        assert.ok(ratio(styles[name].bg, styles.panel) >= 3, `${name} tint, ${where}`);
        assert.ok(ratio(styles[name].fg, styles[name].bg) >= 4.5, `${name} text, ${where}`);
      }
      // Second cues: changed cells are framed, compared rows striped.
      assert.notEqual(styles.changed.shadow, 'none', where);
      assert.notEqual(styles.changedInPair.shadow, 'none', where);
      assert.match(styles.pair.image, /gradient/, where);
      // The last step: the deciding row's tint and weight.
      await page.evaluate(() => document.getElementById('last').click());  // disabled when there are no steps
      const full = await page.evaluate(() => {
        const s = getComputedStyle(document.querySelector('tr.full > td'));
        return { bg: s.backgroundColor, fg: s.color, weight: Number(s.fontWeight) };
      });
      assert.ok(ratio(full.bg, styles.panel) >= 3 && ratio(full.fg, full.bg) >= 4.5 && full.weight >= 700,
        `${colorScheme}: ${JSON.stringify(full)}`);
      await closePage(page);
    }
  });

  test('long names wrap, arrows stay whole, and the changed cell comes into view on a phone', async () => {
    const page = await openPage({ viewport: { width: 360, height: 740 } });
    const long = 'N'.repeat(100000);
    await page.fill('#problem', `A,B,${long}\nB,C\n\nA->${long}\nQ${long}->C\n`);
    await checked(page);
    const spill = await page.evaluate(() => {
      const out = [document.documentElement.scrollWidth - document.documentElement.clientWidth];
      for (const node of document.querySelectorAll('section, section *')) {
        if (node.closest('.table-wrap, textarea') || getComputedStyle(node).overflowX !== 'visible') continue;
        const own = node.getBoundingClientRect();
        if (own.right > document.documentElement.clientWidth + 1) out.push(node.tagName + '#' + node.id + '.' + node.className);
      }
      return out;
    });
    assert.deepEqual(spill, [0]);
    assert.ok((await page.textContent('#design')).includes(`Q${long}`));

    // Every dependency's arrow in one piece on a narrow screen.
    await page.fill('#problem', 'Aaaaaaaa,Bbbbbbbbb\nBbbbbbbbb,Ccccccccc\nCcccccccc,Ddddddddd\n\nBbbbbbbbb->Ccccccccc\nCcccccccc->Ddddddddd\nDdddddddd->Aaaaaaaa\n');
    await checked(page);
    const arrows = await page.$$eval('#steps-section .arrow, #design .arrow', (nodes) => nodes.map((n) => n.getClientRects().length));
    assert.ok(arrows.length >= 3 && arrows.every((pieces) => pieces === 1), `${arrows}`);

    // 20 columns and 40 rows: each step's changed cell is scrolled into the visible part.
    const names = Array.from({ length: 20 }, (_, k) => `Column${k}`);
    const schemes = Array.from({ length: 40 }, (_, k) => `${names[k % 20]},${names[(k + 1) % 20]}`);
    const deps = names.map((name, k) => `${name}->${names[(k + 1) % 20]}`);
    await page.fill('#problem', `${schemes.join('\n')}\n\n${deps.join('\n')}\n`);
    await checked(page);
    await page.click('#show-full');
    let seen = 0;
    for (let k = 0; k < 30 && !(await page.isDisabled('#next')); ++k) {
      await page.click('#next');
      const place = await page.evaluate(() => {
        const cell = document.querySelector('#tableau td.changed');
        if (!cell) return null;
        const box = cell.getBoundingClientRect();
        const wrap = cell.closest('.table-wrap').getBoundingClientRect();
        return box.left >= wrap.left - 1 && box.right <= wrap.right + 1 && box.top >= -1 && box.bottom <= innerHeight + 1;
      });
      if (place === null) continue;
      assert.ok(place, `step ${k + 1}: the changed cell is out of view`);
      seen += 1;
    }
    assert.ok(seen > 5, `${seen}`);
    await closePage(page);
  });

  test('screenshot', { skip: !process.env.LOSSLESS_SCREENSHOT }, async () => {
    const page = await openPage({ viewport: { width: 1100, height: 900 } });
    await page.click('#show-full');
    for (let k = 0; k < 6; ++k) await page.click('#next');
    await page.screenshot({ path: process.env.LOSSLESS_SCREENSHOT, fullPage: true });
    await closePage(page);
  });
});
