// Times lossless.html in Debian's chromium: from the moment a problem is typed (or
// pasted) to the moment its verdicts are shown, and the longest the page stopped
// answering meanwhile (the largest gap between ticks of a 10 ms timer). For problems
// small enough to be shown whole, also the key events of typing a line at the end of
// the problem, as the browser's event timing reports them (from the key to the next
// paint): their median and 95th percentile.
//
//   node bench/page.mjs PAGE RUNS PROBLEM...
//
// Prints one JSON line per problem: {"problem", "best_ms", "longest_pause_ms",
// "key_median_ms", "key_p95_ms"}; the best of RUNS runs counts, since a shared machine
// only ever adds time.
import fs from 'node:fs';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [pagePath, runs, ...problems] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update'],
});
const page = await browser.newPage();
await page.goto(pathToFileURL(pagePath).href);
await page.waitForFunction(() => document.getElementById('status').dataset.state === 'done');
await page.waitForTimeout(3000);  // the engine warms up after its first check

// Puts the text in as a user would: typed (the last key) or, when large, pasted.
function enter(text) {
  const box = document.getElementById('problem');
  const status = document.getElementById('status');
  return new Promise((resolve) => {
    let pause = 0;
    let tick = performance.now();
    const timer = setInterval(() => {
      const now = performance.now();
      pause = Math.max(pause, now - tick);
      tick = now;
    }, 10);
    const start = performance.now();
    new MutationObserver((changes, observer) => {
      if (status.dataset.state === 'checking') return;
      observer.disconnect();
      clearInterval(timer);
      resolve({ ms: performance.now() - start, pause: Math.max(pause, performance.now() - tick), state: status.dataset.state });
    }).observe(status, { attributes: true, attributeFilter: ['data-state'] });
    if (text.length > 500000) {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    } else {
      box.value = text;
      box.dispatchEvent(new Event('input', { bubbles: true }));
    }
  });
}

// Types a line at the end of the text in the box, key by key at a brisk typist's pace,
// and returns the duration of each key (its longest event). The browser reports only
// events of 16 ms or more; a key it does not report counts as 16 ms.
const typed = 'a1,a2->a3,a4\na5->a6\n';
async function typing() {
  await page.waitForTimeout(2500);  // the page is idle, as before one starts typing
  await page.focus('#problem');
  await page.keyboard.press('Control+End');
  await page.evaluate(() => {
    window.keys = new Map();
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (e.interactionId) window.keys.set(e.interactionId, Math.max(window.keys.get(e.interactionId) || 0, e.duration));
      }
    }).observe({ type: 'event', durationThreshold: 16 });
  });
  await page.keyboard.type(typed, { delay: 100 });
  await page.waitForFunction(() => document.getElementById('status').dataset.state === 'done', null, { timeout: 600000 });
  await page.waitForTimeout(500);
  const reported = await page.evaluate(() => [...window.keys.values()]);
  const durations = [...reported, ...Array(Math.max(0, typed.length - reported.length)).fill(16)].sort((x, y) => x - y);
  const at = (q) => durations[Math.min(durations.length - 1, Math.ceil(q * durations.length) - 1)];
  return { median: at(0.5), p95: at(0.95) };
}

for (const problem of problems) {
  const text = fs.readFileSync(problem, 'utf8');
  let best = Infinity;
  let longest = 0;
  const keys = { median: Infinity, p95: Infinity };
  for (let k = 0; k < Number(runs); ++k) {
    // Something else first, so that every run checks afresh.
    await page.evaluate(enter, 'A\n\n');
    const result = await page.evaluate(enter, text);
    if (result.state !== 'done') throw new Error(`the page failed on ${problem}`);
    best = Math.min(best, result.ms);
    longest = Math.max(longest, result.pause);
    if (text.length <= 500000) {
      const run = await typing();
      keys.median = Math.min(keys.median, run.median);
      keys.p95 = Math.min(keys.p95, run.p95);
    }
  }
  const typedKeys = keys.median === Infinity ? {} : { key_median_ms: Math.round(keys.median), key_p95_ms: Math.round(keys.p95) };
  console.log(JSON.stringify({ problem, best_ms: Math.round(best), longest_pause_ms: Math.round(longest), ...typedKeys }));
}
await browser.close();
