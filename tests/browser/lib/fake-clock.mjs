// A controllable clock for pages under test, installed with context.addInitScript before any
// page script runs (so a shim that keeps the page's timer function keeps this one). Only pages
// whose address contains `match` get it. The page then has `__clock`:
//   advance(ms)  run due timers in order, each at its due time (plus `late`), then stop there;
//   stall(ms)    move the time on without running anything, as a machine that slept;
//   late         ms every timer fires after its due time from now on;
//   now          the page's performance.now().
export function installFakeClock({ match, start = 1000 }) {
  if (!location.href.includes(match)) return;
  let now = start;
  let seq = 0;
  let late = 0;
  const timers = new Map();
  performance.now = () => now;
  window.setTimeout = function setTimeout(fn, ms, ...args) {
    const id = ++seq;
    const delay = Number.isFinite(ms) && ms > 0 ? ms : 0;
    timers.set(id, { at: now + delay + late, fn, args, seq: id });
    return id;
  };
  window.clearTimeout = (id) => timers.delete(id);
  window.__clock = {
    advance(ms) {
      const end = now + ms;
      for (;;) {
        let first = null;
        for (const [id, t] of timers) {
          if (t.at <= end && (!first || t.at < first[1].at || (t.at === first[1].at && t.seq < first[1].seq))) {
            first = [id, t];
          }
        }
        if (!first) break;
        timers.delete(first[0]);
        now = Math.max(now, first[1].at);
        first[1].fn(...first[1].args);
      }
      now = end;
    },
    stall(ms) {
      now += ms;
    },
    set late(ms) {
      late = ms;
    },
    get now() {
      return now;
    },
    get pending() {
      return timers.size;
    },
  };
}

// An init script: a seeded Math.random (mulberry32) for the pages whose address holds `match`,
// so a page's own draws repeat from run to run.
export function seedRandom({ match, seed }) {
  if (!location.href.includes(match)) return;
  let a = seed >>> 0;
  Math.random = function random() {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
