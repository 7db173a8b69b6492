// lossless.html's engine: the checks run in a worker, one at a time, the newest first.

// ---- The engine, off the main thread -------------------------------------------------

// Runs inside the worker (or, where no worker can start, in the page): problem bytes in,
// the parsed account and report out.
function engineHost(createEngine, post) {
  const ready = createEngine();
  return async function check(id, bytes, closure) {
    try {
      const engine = await ready;
      const names = new TextEncoder().encode(closure || '');
      const at = engine._malloc(Math.max(bytes.length + names.length, 1));
      if (!at) throw new Error('out of memory');
      engine.HEAPU8.set(bytes, at);
      engine.HEAPU8.set(names, at + bytes.length);
      const out = engine._lossless_check(at, bytes.length, at + bytes.length, names.length);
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
    redundant_schemes: first(account.redundant_schemes_messages, 50),
    redundant_schemes_messages: undefined,
    preservation: { ...preservation, not_preserved: first(preservation.not_preserved, 50) },
    design: account.design && {
      ...account.design,
      schemes: first(account.design.schemes, 50).map((review, k) => ({ ...review, names: schemes[k] })),
    },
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
  self.onmessage = (event) => check(event.data.id, event.data.bytes, event.data.closure);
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

  check(id, bytes, closure) {
    if (this.running && this.worker) this.replace();
    this.waiting = { id, bytes, closure };
    if (!this.running) this.next();
  }

  next() {
    const job = this.waiting;
    this.waiting = null;
    if (!job) return;
    this.running = { ...job, since: performance.now() };
    if (this.worker) {
      this.worker.postMessage({ id: job.id, bytes: job.bytes, closure: job.closure });
    } else {
      this.inPage(job.id, job.bytes, job.closure);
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

// The page's one engine: results go to the checker, which shows the newest.
const engine = new Engine((message) => checker.received(message));
