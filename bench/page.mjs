// Times lossless.html in Debian's chromium: from the moment a problem is typed (or
// pasted) to the moment its verdicts are shown, and the longest the page stopped
// answering meanwhile (the largest gap between ticks of a 10 ms timer).
//
//   node bench/page.mjs PAGE RUNS PROBLEM...
//
// Prints one JSON line per problem: {"problem", "best_ms", "longest_pause_ms"}; the best
// of RUNS runs counts, since a shared machine only ever adds time.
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

for (const problem of problems) {
  const text = fs.readFileSync(problem, 'utf8');
  let best = Infinity;
  let longest = 0;
  for (let k = 0; k < Number(runs); ++k) {
    // Something else first, so that every run checks afresh.
    await page.evaluate(enter, 'A\n\n');
    const result = await page.evaluate(enter, text);
    if (result.state !== 'done') throw new Error(`the page failed on ${problem}`);
    best = Math.min(best, result.ms);
    longest = Math.max(longest, result.pause);
  }
  console.log(JSON.stringify({ problem, best_ms: Math.round(best), longest_pause_ms: Math.round(longest) }));
}
await browser.close();
