// Where the walking pets rest: TimeOut's seats on the open windows, the homes each pet keeps on
// a window top when TimeOut is off, the day's rhythm of those homes, the floor director (one pet
// standing still on the floor at a time), the quiet (pets step out while an app covers the whole
// screen) and the front look. Pure functions over plain numbers: the stage page feeds them its
// facts, the clock, a random source and the local hour, and carries out what they give.
(function (global) {
  'use strict';

  const PITCH = 1.1; // a seat is this much wider than the pet
  const STICKY_SLACK = 40; // a seated pet's window may be nudged this far and it keeps its seat
  const MAX_WAYS = 64;
  const MAX_W = 600;
  const HOME_S = Object.freeze([120, 300]);
  const TRIP_S = Object.freeze([40, 90]);
  const FIRST_S = Object.freeze([20, 90]);
  const HOME_CAP = 2;
  const LATE_HOME_S = Object.freeze([300, 600]);
  const LATE_TRIP_S = Object.freeze([30, 60]);
  const DAY = Object.freeze({
    ARRIVE_AWAY_S: 300,
    BACK_S: 2,
    WAKE_GAP_MS: 60000,
    CALM_KEY_S: 10,
    CALM_IN_S: 60,
    CALM_OUT_S: 30,
    LATE_FROM: 22,
    LATE_TO: 5,
  });
  const QUIET = Object.freeze({
    HOLD_MS: 4000,
    OUT_GAP_MS: 4000,
    CLEAR_MS: 8000,
    IN_GAP_MS: Object.freeze([4000, 8000]),
  });
  const QUIET_KEEP = Object.freeze(['cat', 'dog']);
  const STILL_MS = 6000;
  const FRONT = Object.freeze({ SETTLE_MS: 1500, CAST_MS: 20000, PET_MS: 60000, NEAR: 160 });
  const CLOSED_HOLD_MS = 3000;
  // The longest Playtime pause credited to a TimeOut: another screen may push an expired end
  // out by this much at most.
  const CHILL_MAX_PAUSE = 5 * 60000;
  const OFF = Object.freeze({ on: false, mode: 'win', win: null, x: 0, need: 0 });
  const EPS = 0.000001;

  const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
  const isPlain = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);

  // A draw a + (b - a) x r from the random source.
  function span(range, rnd) {
    let r;
    try {
      r = typeof rnd === 'function' ? rnd() : 0.5;
    } catch (e) {
      r = 0.5;
    }
    if (!isNum(r)) r = 0.5;
    return range[0] + (range[1] - range[0]) * Math.min(Math.max(r, 0), 1);
  }

  // ---- reports and seats -----------------------------------------------------------------

  function sanitizeReport(v) {
    if (!isPlain(v)) return null;
    if (!isNum(v.w) || !(v.w > 0) || v.w > MAX_W) return null;
    let ways = [];
    if (v.ways !== undefined) {
      if (!Array.isArray(v.ways)) return null;
      ways = v.ways
        .slice(0, MAX_WAYS)
        .filter((e) => Array.isArray(e) && e.length === 3 && e.every(isNum) && e[1] <= e[2])
        .map((e) => [e[0], e[1], e[2]]);
    }
    const at = Array.isArray(v.at) && v.at.length === 2 && v.at.every(isNum) ? [v.at[0], v.at[1]] : null;
    return { w: v.w, ways, at, busy: v.busy === true };
  }

  const gapOf = (w, v) => (PITCH * (w + v)) / 2;

  // One pass of the seat plan; repack drops the sticky seats and packs every pet from the left.
  function place(pets, wins, cap, repack) {
    const listed = wins.map((w) => w.id);
    const seated = new Map(); // window id -> [{id, x, w}]
    const seats = new Map();
    const on = (win) => seated.get(win) || [];
    const clear = (win, x, w) => on(win).every((s) => Math.abs(x - s.x) >= gapOf(w, s.w) - EPS);
    const room = (win) => on(win).length < cap;
    const sit = (p, win, x) => {
      seated.set(win, on(win).concat([{ id: p.id, x, w: p.w }]));
      seats.set(p.id, { win, x });
    };
    const all = pets.map((p) => {
      const ways = p.ways.slice();
      // A page lists its ways up from where it is, never the window it sits on.
      if (p.at && listed.includes(p.at[0]) && !ways.some((w) => w[0] === p.at[0])) {
        ways.push([p.at[0], p.at[1] - p.w / 2, p.at[1] + p.w / 2]);
      }
      return Object.assign({}, p, { ways });
    });
    if (!repack) {
      for (const p of all) {
        if (!p.at) continue;
        const [win, x] = p.at;
        if (!listed.includes(win) || !room(win) || !clear(win, x, p.w)) continue;
        const held = p.ways.some(
          (w) =>
            w[0] === win && x >= w[1] - STICKY_SLACK + p.w / 2 - EPS && x <= w[2] + STICKY_SLACK - p.w / 2 + EPS,
        );
        if (held) sit(p, win, x);
      }
    }
    const rest = all
      .map((p, i) => [p, i])
      .filter(([p]) => !seats.has(p.id))
      .sort((a, b) => b[0].w - a[0].w || a[1] - b[1])
      .map(([p]) => p);
    for (const p of rest) {
      let done = false;
      for (const win of listed) {
        if (done) break;
        if (!room(win)) continue;
        for (const way of p.ways) {
          if (way[0] !== win) continue;
          const lo = way[1] + p.w / 2;
          const hi = way[2] - p.w / 2;
          if (lo > hi) continue;
          const ref = !repack && p.at && p.at[0] === win ? p.at[1] : lo;
          const cands = [lo, hi, (lo + hi) / 2, ref];
          for (const s of on(win)) cands.push(s.x - gapOf(p.w, s.w), s.x + gapOf(p.w, s.w));
          let best = null;
          for (const c of cands) {
            const x = Math.min(Math.max(c, lo), hi);
            if (!clear(win, x, p.w)) continue;
            if (best === null || Math.abs(x - ref) < Math.abs(best - ref)) best = x;
          }
          if (best !== null) {
            sit(p, win, best);
            done = true;
            break;
          }
        }
      }
    }
    const left = all.filter((p) => !seats.has(p.id)).map((p) => p.id);
    return { seats, left };
  }

  // The seats of pets [{id, w, ways, at}] (stage order) on windows [{id}] (front to back), at
  // most cap a window: {seats: Map id -> {win, x}, left: [ids without a seat]}.
  function plan(pets, wins, cap) {
    const list = (Array.isArray(pets) ? pets : []).filter((p) => p && isNum(p.w));
    const norm = list.map((p) => ({
      id: p.id,
      w: p.w,
      ways: Array.isArray(p.ways) ? p.ways : [],
      at: Array.isArray(p.at) && p.at.length === 2 && p.at.every(isNum) ? p.at : null,
    }));
    const ws = (Array.isArray(wins) ? wins : []).filter((w) => w && isNum(w.id));
    const c = isNum(cap) ? cap : Infinity;
    const first = place(norm, ws, c, false);
    if (first.left.length && norm.some((p) => p.at)) {
      const again = place(norm, ws, c, true);
      if (again.seats.size > first.seats.size) return again;
    }
    return first;
  }

  const seatMsg = (seat, home) => {
    const m = { on: true, mode: 'win', win: seat.win, x: seat.x, need: 0 };
    if (home) m.home = true;
    return m;
  };
  const noSeat = () => ({ on: true, mode: 'win', win: null, x: 0, need: 0 });

  // TimeOut: every member gets its seat, or TimeOut without one. Map id -> plan.
  function decide(members, wins) {
    const { seats } = plan(members, wins);
    const out = new Map();
    for (const m of Array.isArray(members) ? members : []) {
      if (m) out.set(m.id, seats.has(m.id) ? seatMsg(seats.get(m.id), false) : noSeat());
    }
    return out;
  }

  // ---- homes and the day -----------------------------------------------------------------

  // One pet's home rhythm: a first trip, then home and trip by turns. opt: homeS, tripS, hold
  // (while the user types, a stay at home that ran out goes on).
  function homePhase(st, now, rnd, opt) {
    const o = opt || {};
    if (!st) return { phase: 'trip', until: now + span(FIRST_S, rnd) * 1000, dropped: false };
    if (now < st.until) return st;
    if (st.phase === 'home') {
      if (o.hold === true) return st;
      return { phase: 'trip', until: now + span(o.tripS || TRIP_S, rnd) * 1000, dropped: false };
    }
    return { phase: 'home', until: now + span(o.homeS || HOME_S, rnd) * 1000, dropped: false };
  }

  function homeNow(now, rnd, homeS) {
    return { phase: 'home', until: now + span(homeS || HOME_S, rnd) * 1000, dropped: false };
  }

  // The home plans: members at home get their seat (two a window at most), the rest off.
  function homeMsgs(members, wins, others) {
    const { seats } = plan(members, wins, HOME_CAP);
    const out = new Map();
    for (const m of Array.isArray(members) ? members : []) {
      if (m) out.set(m.id, seats.has(m.id) ? seatMsg(seats.get(m.id), true) : OFF);
    }
    for (const id of Array.isArray(others) ? others : []) out.set(id, OFF);
    return out;
  }

  const fresh = (now) => ({ t: now, away: false, typingAt: null, calm: false, calmAt: null, restartDue: false });

  // The day's rhythm, once a tick. sig: idle (seconds), keys (the key age, or none), hour (local).
  function dayTick(st, sig, now) {
    const s = sig || {};
    let d;
    if (!st || !isNum(now) || !isNum(st.t) || now < st.t) d = fresh(now);
    else d = Object.assign({}, st);
    if (now - d.t >= DAY.WAKE_GAP_MS) Object.assign(d, { away: false, typingAt: null, calm: false, calmAt: null });
    d.t = now;
    const idle = isNum(s.idle) ? s.idle : null;
    if (idle === null) d.away = false;
    else if (idle >= DAY.ARRIVE_AWAY_S) d.away = true;
    const late = isNum(s.hour) && (s.hour >= DAY.LATE_FROM || s.hour < DAY.LATE_TO);
    if (d.away && idle !== null && idle < DAY.BACK_S) {
      d.away = false;
      if (!late) d.restartDue = true;
    }
    const keys = isNum(s.keys) ? s.keys : null;
    if (keys !== null && keys < DAY.CALM_KEY_S) {
      if (d.typingAt === null) d.typingAt = now;
      if (now - d.typingAt >= DAY.CALM_IN_S * 1000 && !d.calm) {
        d.calm = true;
        d.calmAt = now;
      }
    } else {
      d.typingAt = null;
      if (keys === null || keys >= DAY.CALM_OUT_S) d.calm = false;
    }
    return {
      st: d,
      late,
      homeS: late ? LATE_HOME_S : HOME_S,
      tripS: late ? LATE_TRIP_S : TRIP_S,
      hold: d.calm,
      restart: d.restartDue && !late,
    };
  }

  const dayRestarted = (st) => Object.assign({}, st, { restartDue: false });

  // ---- the floor director ----------------------------------------------------------------

  // bodies: [{id, rect, at, busy}] in stage order. Gives the new track (id -> {x, since}) and
  // the still pets to send home: every still one but the first to settle.
  function floorDirector(track, bodies, floor, now) {
    const next = new Map();
    if (!isNum(floor)) return { track: next, cut: [] };
    const old = track && typeof track.get === 'function' ? track : new Map();
    const still = [];
    for (const b of Array.isArray(bodies) ? bodies : []) {
      if (!b || b.at || b.busy === true) continue;
      const r = b.rect;
      if (!Array.isArray(r) || r.length !== 4 || !r.every(isNum)) continue;
      const h = r[3] - r[2];
      if (!(h > 0) || r[2] > floor + 0.15 * h) continue;
      const mid = (r[0] + r[1]) / 2;
      const was = old.get(b.id);
      const spot = was && Math.abs(mid - was.x) <= 0.25 * h ? { x: was.x, since: was.since } : { x: mid, since: now };
      next.set(b.id, spot);
      if (now - spot.since >= STILL_MS) still.push([b.id, spot.since]);
    }
    const sorted = still.map((s, i) => [s, i]).sort((a, b) => a[0][1] - b[0][1] || a[1] - b[1]);
    return { track: next, cut: sorted.slice(1).map(([s]) => s[0]) };
  }

  // ---- the quiet -------------------------------------------------------------------------

  // The side a pet leaves by: -1 left, 1 right, 0 none. A side is shut where another screen
  // joins or a side panel stands.
  function quietSide(rect, screen) {
    if (!isPlain(screen) || !isNum(screen.w)) return 0;
    const w = screen.w;
    const L = isNum(screen.left) ? screen.left : 0;
    const R = isNum(screen.right) ? screen.right : w;
    const box = Array.isArray(rect) && rect.length === 4 && rect.every(isNum);
    const mid = box ? (rect[0] + rect[1]) / 2 : (L + R) / 2;
    const near = mid - L <= R - mid ? -1 : 1;
    const open = (side) => (side < 0 ? !(screen.seamL === 1 || L > 1) : !(screen.seamR === 1 || R < w - 1));
    if (open(near)) return near;
    if (open(-near)) return -near;
    return 0;
  }

  const sideWord = (side) => (side < 0 ? 'left' : 'right');

  // One step of the quiet. ctx: full (an app covers the whole screen and the pets may leave),
  // pets [{id, kind, ready, rect}] in stage order, screen. Gives the new state, log lines
  // (without the page's prefix) and command words [[id, word]].
  function quietTick(q, ctx, now, rnd) {
    const c = ctx || {};
    const full = c.full === true;
    const pets = Array.isArray(c.pets) ? c.pets : [];
    const logs = [];
    const words = [];
    let s = q ? Object.assign({}, q) : null;
    if (!s) {
      if (full) s = { phase: 'hold', since: now };
      return { q: s, logs, words };
    }
    if (s.phase === 'hold') {
      if (!full) return { q: null, logs, words };
      if (now - s.since < QUIET.HOLD_MS) return { q: s, logs, words };
      const ready = pets.filter((p) => p && p.ready);
      let keeper = null;
      for (const kind of QUIET_KEEP) {
        const k = ready.find((p) => p.kind === kind);
        if (k) {
          keeper = k.id;
          break;
        }
      }
      logs.push(
        keeper === null
          ? 'quiet: an app fills the screen; nobody up to stay'
          : `quiet: an app fills the screen; ${keeper} stays`,
      );
      s = { phase: 'out', keeper, out: new Map(), next: now, clear: null };
    }
    const here = new Set(pets.filter((p) => p).map((p) => p.id));
    s.out = new Map([...s.out].filter(([id]) => here.has(id)));
    if (s.phase === 'out') {
      if (full) {
        s.clear = null;
        if (now >= s.next) {
          for (const p of pets) {
            if (!p || !p.ready || p.id === s.keeper || s.out.has(p.id)) continue;
            const side = quietSide(p.rect, c.screen);
            if (!side) continue;
            s.out.set(p.id, side);
            words.push([p.id, 'quiet out ' + sideWord(side)]);
            s.next = now + QUIET.OUT_GAP_MS;
            break;
          }
        }
        return { q: s, logs, words };
      }
      if (s.clear === null) s.clear = now;
      if (now - s.clear < QUIET.CLEAR_MS) return { q: s, logs, words };
      logs.push('quiet: the screen is clear; they come back');
      s = { phase: 'in', keeper: s.keeper, out: s.out, next: now };
    }
    if (full) {
      logs.push('quiet: the screen is filled again; the rest stay out');
      return { q: { phase: 'out', keeper: s.keeper, out: s.out, next: now, clear: null }, logs, words };
    }
    if (!s.out.size) {
      logs.push('quiet over');
      return { q: null, logs, words };
    }
    if (now >= s.next) {
      const [id, side] = s.out.entries().next().value;
      s.out.delete(id);
      words.push([id, 'quiet in ' + sideWord(side)]);
      s.next = now + span(QUIET.IN_GAP_MS, rnd);
    }
    return { q: s, logs, words };
  }

  // ---- the front look --------------------------------------------------------------------

  const frontStart = () => ({ due: null, castAt: null, petAt: new Map() });

  // A new window list: a window raised to the front waits to be looked at once it settles.
  function frontSeen(st, prev, list, now) {
    const s = st || frontStart();
    const first = (l) => (Array.isArray(l) && l[0] && isNum(l[0].id) ? l[0].id : null);
    const a = first(prev);
    const b = first(list);
    if (a === null || b === null || a === b) return s;
    if (!list.some((w) => w && w.id === a)) return s; // closed or minimised: no raise
    const from = s.due ? s.due.from : a;
    if (b === from) return Object.assign({}, s, { due: null });
    return Object.assign({}, s, { due: { id: b, at: now + FRONT.SETTLE_MS, from } });
  }

  // Every tick. ctx: free (the stage may look now), windows, pets [{id, x}]. Gives the new
  // state, a log line or null, and the word [id, word] or null.
  function frontTick(st, ctx, now) {
    const s = Object.assign(frontStart(), st);
    if (s.castAt !== null && s.castAt > now) s.castAt = now;
    const none = { st: s, log: null, word: null };
    if (!s.due || now < s.due.at) return none;
    const due = s.due;
    s.due = null;
    const c = ctx || {};
    if (c.free !== true) return { st: s, log: 'front: not now', word: null };
    const win = Array.isArray(c.windows) ? c.windows[0] : null;
    if (!win || win.id !== due.id || !isNum(win.x0) || !isNum(win.x1) || !isNum(win.top)) return none;
    if (s.castAt !== null && now - s.castAt < FRONT.CAST_MS) return none;
    let best = null;
    for (const p of Array.isArray(c.pets) ? c.pets : []) {
      if (!p || !isNum(p.x)) continue;
      const d = p.x >= win.x0 && p.x <= win.x1 ? 0 : Math.min(Math.abs(p.x - win.x0), Math.abs(p.x - win.x1));
      if (d > FRONT.NEAR) continue;
      const t = s.petAt.get(p.id);
      if (t !== undefined && now - t < FRONT.PET_MS) continue;
      if (!best || d < best.d) best = { id: p.id, d };
    }
    if (!best) return none;
    s.castAt = now;
    s.petAt = new Map(s.petAt).set(best.id, now);
    return {
      st: s,
      log: `front: window ${win.id} came to the front, ${best.id} looks over`,
      word: [best.id, `glance ${Math.round((win.x0 + win.x1) / 2)} ${Math.round(win.top)}`],
    };
  }

  // ---- TimeOut in page storage -----------------------------------------------------------

  const OFF_STATE = Object.freeze({ on: false, timed: false, left: 0, until: 0, expired: false, picked: null });
  const settings = () => {
    const s = global.OrrinvaleSettings3d;
    return s && typeof s === 'object' ? s : null;
  };

  function chillState(store, now) {
    const s = settings();
    if (!s || !store) return Object.assign({}, OFF_STATE);
    return s.chillState(store, now);
  }

  const readOn = (store, now) => chillState(store, now).on === true;

  function startFor(store, minutes, now) {
    const s = settings();
    return !!s && !!store && s.startChill(store, minutes, now);
  }

  // Clears TimeOut. With an end given, only while that end is still the stored one: another
  // screen may have pushed it out or started a new TimeOut since it was seen.
  function stop(store, end) {
    const s = settings();
    if (!s || !store) return false;
    if (end !== undefined) {
      const stored = s.read(store);
      if (stored.chill !== true || stored.chillUntil !== end) return false;
    }
    return s.stopChill(store);
  }

  function extendBy(store, was, gap) {
    const s = settings();
    return !!s && !!store && s.extendChill(store, was, gap);
  }

  global.OrrinvaleChill = Object.freeze({
    PITCH,
    STICKY_SLACK,
    MAX_WAYS,
    MAX_W,
    HOME_S,
    TRIP_S,
    FIRST_S,
    HOME_CAP,
    LATE_HOME_S,
    LATE_TRIP_S,
    DAY,
    QUIET,
    QUIET_KEEP,
    STILL_MS,
    FRONT,
    CLOSED_HOLD_MS,
    CHILL_MAX_PAUSE,
    OFF,
    sanitizeReport,
    plan,
    decide,
    homePhase,
    homeMsgs,
    homeNow,
    dayTick,
    dayRestarted,
    floorDirector,
    quietSide,
    quietTick,
    frontSeen,
    frontTick,
    readOn,
    chillState,
    startFor,
    stop,
    extendBy,
  });
})(globalThis);
