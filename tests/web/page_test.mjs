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
import { pathToFileURL } from 'node:url';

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

async function openPage({ viewport, colorScheme, workers } = {}) {
  const page = await context.newPage();
  if (workers) await page.addInitScript(refusals[workers]);
  if (viewport) await page.setViewportSize(viewport);
  if (colorScheme) await page.emulateMedia({ colorScheme });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.errors = errors;
  await page.goto(pageUrl);
  await checked(page);
  return page;
}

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
    const steps = [
      [[[2, 'D']], [1, 2]], [[[4, 'D']], [1, 4]], [[[2, 'B']], [1, 2]], [[[4, 'B']], [1, 4]], [[[2, 'E']], [1, 2]],
      [[[1, 'E'], [2, 'E']], [1, 4]], [[[3, 'A']], [2, 3]], [[[3, 'E']], [1, 3]],
      [[[1, 'D'], [2, 'D'], [4, 'D']], [1, 3]],
    ];
    for (const [k, [changed, pair]] of steps.entries()) {
      await page.keyboard.press('ArrowRight');
      await expect(`full chase ${k + 1}`, changed, pair);
    }
    assert.match(await page.textContent('#step'), /b1 := a in D\. Nothing more changes\. Row 2 holds only distinguished symbols\./);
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
    const page = await openPage();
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
    assert.equal(await page.isEditable('#problem'), false);
    assert.match(await page.textContent('#source'), /Only the first 300 lines are shown; all of it is checked/);
    const expected = programs(Buffer.from(text, 'utf8'));
    assert.deepEqual(await verdicts(page), expectedVerdicts(expected.account));
    assert.deepEqual(await saveReport(page), expected.report);
    // Long lists show their first entries and count the rest.
    const design = await page.textContent('#design');
    const { unknown_attributes: unknown, preservation } = expected.account;
    assert.ok(unknown.length > 50 && preservation.not_preserved.length > 50);
    assert.ok(design.includes(`${unknown.slice(0, 50).join(', ')} and ${unknown.length - 50} more: no scheme lists them`));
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

  test('screenshot', { skip: !process.env.LOSSLESS_SCREENSHOT }, async () => {
    const page = await openPage({ viewport: { width: 1100, height: 900 } });
    await page.click('#show-full');
    for (let k = 0; k < 6; ++k) await page.click('#next');
    await page.screenshot({ path: process.env.LOSSLESS_SCREENSHOT, fullPage: true });
    await closePage(page);
  });
});
