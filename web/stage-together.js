// Play together: Playtime (the short shared play the pet menu starts and stops) and the clock of
// timed bursts the stored "Play together" setting sets. Plain numbers, no page elements, no
// timers: the stage page's tick feeds it the clock, the number of ready pets and a random source.
// One live copy (`live`) is shared by the stage script and the pet menu.
(function (global) {
  'use strict';

  const MIN = 60000;
  // The time from one timed burst to the next, per setting; "off" has none.
  const GAPS = Object.freeze({
    sometimes: Object.freeze([8 * MIN, 25 * MIN]),
    often: Object.freeze([4 * MIN, 12 * MIN]),
  });
  const QUIET = 0.1; // the share of due bursts that are quiet ones
  const LATE_MS = 60000; // a burst overdue by more than this is dropped, not played late
  const AFTER_MS = 90000; // no timed burst this long after a Playtime
  const PLAY_MS = Object.freeze({ two: 90000, more: 120000 });
  const MIN_PETS = 2;
  // The word each walker kind is called in with (a clip its page already plays).
  const CALL_WORDS = Object.freeze({ cat: 'clip Idle_3', dog: 'clip Bark' });
  const TYPING_S = 10; // a key age below this is typing

  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

  // A draw from the random source, held inside [0, 1); anything but a number counts as a middle.
  function draw(r) {
    if (typeof r !== 'number' || !Number.isFinite(r)) return 0.5;
    return Math.min(Math.max(r, 0), 0.999999);
  }

  function roll(random) {
    let r;
    try {
      r = typeof random === 'function' ? random() : undefined;
    } catch (e) {
      r = undefined;
    }
    return draw(r);
  }

  function readTogether(store) {
    const s3 = global.OrrinvaleSettings3d;
    if (!store || !s3 || typeof s3.read !== 'function') return 'sometimes';
    const v = s3.read(store).together;
    return v === 'often' || v === 'off' ? v : 'sometimes';
  }

  function gapFor(mode, r) {
    if (typeof mode !== 'string' || !own(GAPS, mode)) return null;
    const [lo, hi] = GAPS[mode];
    return Math.floor(lo + draw(r) * (hi - lo));
  }

  const canPlay = (count) => Number.isInteger(count) && count >= MIN_PETS;
  const playMs = (count) => (count > 2 ? PLAY_MS.more : PLAY_MS.two);

  const IDLE = Object.freeze({ running: false, endsAt: 0, nextAt: null, quietUntil: 0 });

  // The pet menu's switch: stops a running Playtime, else starts one with two or more pets.
  function toggle(state, count, now) {
    const s = Object.assign({}, IDLE, state);
    if (s.running) {
      return { state: Object.assign(s, { running: false, endsAt: 0, quietUntil: now + AFTER_MS }), event: 'stop' };
    }
    if (!canPlay(count)) return { state: s, event: null };
    return { state: Object.assign(s, { running: true, endsAt: now + playMs(count) }), event: 'start' };
  }

  // One step of the clock. o: now, count (ready pets), mode (the setting), chill (TimeOut on),
  // busy (the stage cannot play now), random. Gives the new state, the event ("end", "burst" or
  // null) and whether a burst is a quiet one.
  function tick(state, o) {
    const s = Object.assign({}, IDLE, state);
    const now = o.now;
    const count = Number.isInteger(o.count) && o.count > 0 ? o.count : 0;
    if (s.running) {
      if (!canPlay(count) || now >= s.endsAt) {
        Object.assign(s, { running: false, endsAt: 0, quietUntil: now + AFTER_MS });
        return { state: s, event: 'end', quiet: false };
      }
      return { state: s, event: null, quiet: false };
    }
    const known = typeof o.mode === 'string' && own(GAPS, o.mode);
    if (!known) {
      s.nextAt = null;
      return { state: s, event: null, quiet: false };
    }
    const gap = () => gapFor(o.mode, roll(o.random));
    if (s.nextAt === null) {
      s.nextAt = now + gap();
      return { state: s, event: null, quiet: false };
    }
    if (now < s.nextAt) return { state: s, event: null, quiet: false };
    if (now - s.nextAt > LATE_MS) {
      s.nextAt = now + gap();
      return { state: s, event: null, quiet: false };
    }
    if (!canPlay(count) || o.chill === true || o.busy === true || now < s.quietUntil) {
      return { state: s, event: null, quiet: false };
    }
    s.nextAt = now + gap();
    return { state: s, event: 'burst', quiet: roll(o.random) < QUIET };
  }

  // The one live copy on a page.
  function makeLive() {
    let state = Object.assign({}, IDLE);
    let count = 0;
    return Object.freeze({
      setCount(n) {
        count = Number.isInteger(n) && n > 0 ? n : 0;
      },
      count: () => count,
      running: () => state.running,
      item: () => ({ show: state.running || count >= MIN_PETS, on: state.running }),
      toggle(now) {
        const t = toggle(state, count, typeof now === 'number' ? now : Date.now());
        state = t.state;
        return t.event;
      },
      tick(o) {
        const t = tick(state, Object.assign({}, o, { count }));
        state = t.state;
        return t.event ? { event: t.event, quiet: t.quiet } : null;
      },
      reset() {
        state = Object.assign({}, IDLE);
        count = 0;
      },
    });
  }

  global.OrrinvaleTogether = Object.freeze({
    GAPS,
    QUIET,
    LATE_MS,
    AFTER_MS,
    PLAY_MS,
    MIN_PETS,
    CALL_WORDS,
    TYPING_S,
    readTogether,
    gapFor,
    playMs,
    canPlay,
    toggle,
    tick,
    live: makeLive(),
  });
})(globalThis);
