// Loads page scripts from web/ into a Node `vm` context that stands in for a page: a Map-backed
// page storage, a fake clock driving Date, performance.now and the timers, and a seeded random
// source. Page tests reach the scripts' page globals through the returned context.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';

export const WEB_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../web');

// Page storage with the Storage interface. `refuse` makes every write fail as a full store does;
// `failing` names keys whose every access throws.
export class MemoryStorage {
  constructor(entries = {}) {
    this.map = new Map(Object.entries(entries).map(([k, v]) => [k, String(v)]));
    this.refuse = false;
    this.failing = new Set();
  }

  check(key) {
    if (this.failing.has(String(key))) throw new DOMException('The operation is insecure.', 'SecurityError');
  }

  get length() {
    return this.map.size;
  }

  key(i) {
    return [...this.map.keys()][i] ?? null;
  }

  getItem(key) {
    this.check(key);
    const k = String(key);
    return this.map.has(k) ? this.map.get(k) : null;
  }

  setItem(key, value) {
    this.check(key);
    if (this.refuse) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    this.map.set(String(key), String(value));
  }

  removeItem(key) {
    this.check(key);
    if (this.refuse) throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    this.map.delete(String(key));
  }

  clear() {
    this.map.clear();
  }

  // Plain copy of everything stored, for comparisons.
  entries() {
    return Object.fromEntries(this.map);
  }
}

// Wall time (Date) and the page's high-resolution time (performance.now) move together; timers
// run only when the test advances the clock, in due order, each at its own due time.
export class FakeClock {
  constructor(wallStart = Date.UTC(2024, 5, 1, 12, 0, 0)) {
    this.wallStart = wallStart;
    this.elapsed = 0;
    this.timers = new Map();
    this.nextId = 1;
  }

  now() {
    return this.wallStart + this.elapsed;
  }

  perf() {
    return this.elapsed;
  }

  setTimeout(fn, ms = 0, ...args) {
    const id = this.nextId++;
    const delay = Number.isFinite(ms) && ms > 0 ? ms : 0;
    this.timers.set(id, { at: this.elapsed + delay, fn, args, every: 0, seq: id });
    return id;
  }

  setInterval(fn, ms = 0, ...args) {
    const id = this.setTimeout(fn, ms, ...args);
    this.timers.get(id).every = Math.max(1, Number.isFinite(ms) ? ms : 0);
    return id;
  }

  clearTimeout(id) {
    this.timers.delete(id);
  }

  get pending() {
    return this.timers.size;
  }

  // Runs every timer due within the next `ms` milliseconds, then leaves the clock there.
  advance(ms) {
    const end = this.elapsed + ms;
    for (;;) {
      let first = null;
      for (const [id, t] of this.timers) {
        if (t.at <= end && (!first || t.at < first[1].at || (t.at === first[1].at && t.seq < first[1].seq))) {
          first = [id, t];
        }
      }
      if (!first) break;
      const [id, t] = first;
      this.elapsed = Math.max(this.elapsed, t.at);
      if (t.every) {
        t.at += t.every;
        t.seq = this.nextId++;
      } else {
        this.timers.delete(id);
      }
      t.fn(...t.args);
    }
    this.elapsed = end;
  }
}

// Small deterministic random source (mulberry32): the same seed gives the same sequence.
export function seededRandom(seed = 1) {
  let a = seed >>> 0;
  return function random() {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Builds a page context and runs the named scripts (paths under web/) in it, in order.
// Options: storage (a MemoryStorage, or null for a page without storage), clock, seed, and
// globals (extra names put on the page's global before the scripts run).
export function loadPage(scripts, options = {}) {
  const storage = options.storage === undefined ? new MemoryStorage() : options.storage;
  const clock = options.clock ?? new FakeClock();
  const random = seededRandom(options.seed ?? 1);
  const sandbox = {
    console,
    localStorage: storage ?? undefined,
    performance: { now: () => clock.perf() },
    setTimeout: (fn, ms, ...args) => clock.setTimeout(fn, ms, ...args),
    clearTimeout: (id) => clock.clearTimeout(id),
    setInterval: (fn, ms, ...args) => clock.setInterval(fn, ms, ...args),
    clearInterval: (id) => clock.clearTimeout(id),
    DOMException,
  };
  // Descriptors, not values: a test may give a getter (a storage that refuses to be reached).
  Object.defineProperties(sandbox, Object.getOwnPropertyDescriptors(options.globals ?? {}));
  const page = vm.createContext(sandbox);
  const installDate = vm.runInContext(
    `globalThis.window = globalThis;
     globalThis.self = globalThis;
     (function (now) {
       const RealDate = Date;
       class FakeDate extends RealDate {
         constructor(...args) {
           if (args.length === 0) super(now());
           else super(...args);
         }
         static now() {
           return now();
         }
       }
       globalThis.Date = FakeDate;
     });`,
    page,
  );
  installDate(() => clock.now());
  vm.runInContext('Math', page).random = random;
  for (const script of scripts) {
    const file = path.join(WEB_ROOT, script);
    vm.runInContext(fs.readFileSync(file, 'utf8'), page, { filename: file });
  }
  return { page, storage, clock, random };
}

// Values made inside the page carry the page's own prototypes; this gives plain test-side copies
// so that deepStrictEqual compares content only.
export function plain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}
