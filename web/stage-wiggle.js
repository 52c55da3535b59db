// Pointer play: the user wiggles the pointer near the pets, lets it rest, and one walker is asked
// to play with it. The watcher here sees the app's pointer samples and decides once per wiggle;
// the pet pages only ever hear "toy" and "toy off" from the stage page. Plain numbers, stage
// points with y up, the clock and random source passed in.
(function (global) {
  'use strict';

  const WINDOW_MS = 900; // the look-back of a wiggle
  const PATH_MIN = 700; // points travelled in it
  const SWING_MIN = 90; // points between two turns
  const TURNS_MIN = 3;
  const BOX_MAX = 360; // the wiggle stays inside a box this big, each way
  const REST_MS = 1600; // how long the pointer must be still
  const PENDING_MS = 6000; // a wiggle that never comes to rest is dropped after this
  const BOX_LEAVE = 240; // resting farther than this from the wiggle is another game
  const NEAR_MIN = 140; // closer is petting
  const NEAR_MAX = 520;
  const LEVEL_BODIES = 2.2; // body heights between a pet's feet and the wiggle at most
  const EDGE = 40;
  const TYPING_S = 4;
  const AWAY_S = 90;
  const MOVE_PT = 3; // a smaller move is no move
  const REFRACTORY_MS = 20000; // after a roll, no wiggle is looked at for this long
  const GLOBAL_MS = 60000; // between two plays across the cast
  const PET_MS = 240000; // between two plays of one pet
  const HOUR_CAP = 6;
  const DAY_CAP = 24;
  const REPICK_MAX_MS = 4000; // a refusal this soon after the ask answers it
  const KINDS = Object.freeze(['cat', 'dog']);
  const CHANCES = Object.freeze({ first: 0.4, later: 0.25 });
  const HOUR_MS = 3600000;
  const DAY_MS = 24 * HOUR_MS;

  const isNum = (v) => typeof v === 'number' && Number.isFinite(v);

  // Turns of a run of one coordinate: each swing of at least SWING_MIN that reverses the
  // direction counts one.
  function turnsOf(values) {
    const list = Array.isArray(values) ? values : [];
    if (!list.length) return 0;
    let ext = list[0];
    let dir = 0;
    let turns = 0;
    for (let i = 1; i < list.length; i++) {
      const v = list[i];
      if (dir === 0) {
        if (Math.abs(v - ext) >= SWING_MIN) {
          dir = v > ext ? 1 : -1;
          ext = v;
        }
      } else if (dir > 0) {
        if (v > ext) ext = v;
        else if (ext - v >= SWING_MIN) {
          turns += 1;
          dir = -1;
          ext = v;
        }
      } else if (v < ext) ext = v;
      else if (v - ext >= SWING_MIN) {
        turns += 1;
        dir = 1;
        ext = v;
      }
    }
    return turns;
  }

  // The wiggle in the samples of the last WINDOW_MS at time t: its centre {cx, cy}, or null.
  function shape(samples, t) {
    const list = (Array.isArray(samples) ? samples : []).filter((s) => s && t - s.t <= WINDOW_MS);
    if (list.length < 6) return null;
    let path = 0;
    for (let i = 1; i < list.length; i++) path += Math.hypot(list[i].x - list[i - 1].x, list[i].y - list[i - 1].y);
    if (path < PATH_MIN) return null;
    const xs = list.map((s) => s.x);
    const ys = list.map((s) => s.y);
    const x0 = Math.min(...xs);
    const x1 = Math.max(...xs);
    const y0 = Math.min(...ys);
    const y1 = Math.max(...ys);
    if (x1 - x0 > BOX_MAX || y1 - y0 > BOX_MAX) return null;
    if (Math.max(turnsOf(xs), turnsOf(ys)) < TURNS_MIN) return null;
    return { cx: (x0 + x1) / 2, cy: (y0 + y1) / 2 };
  }

  // The pet to ask: a walker at a playing distance along x and on the wiggle's level; the
  // nearest, or within 5 points of it the one that played longer ago. played: id -> last play.
  function pick(pets, w, played) {
    const lastOf = (id) => {
      const t = played && typeof played.get === 'function' ? played.get(id) : undefined;
      return isNum(t) ? t : -Infinity;
    };
    let best = null;
    for (const p of Array.isArray(pets) ? pets : []) {
      if (!p || !KINDS.includes(p.kind)) continue;
      const r = p.rect;
      if (!Array.isArray(r) || r.length < 4 || !r.slice(0, 4).every(isNum)) continue;
      const d = Math.abs((r[0] + r[1]) / 2 - w.cx);
      if (d < NEAR_MIN || d > NEAR_MAX) continue;
      const feet = Math.min(r[2], r[3]);
      if (Math.abs(feet - w.cy) > LEVEL_BODIES * Math.abs(r[3] - r[2])) continue;
      if (!best) best = { id: p.id, d };
      else if (Math.abs(d - best.d) <= 5) {
        if (lastOf(p.id) < lastOf(best.id)) best = { id: p.id, d };
      } else if (d < best.d) best = { id: p.id, d };
    }
    return best ? best.id : null;
  }

  function create(rnd) {
    const random = typeof rnd === 'function' ? rnd : Math.random;
    let samples = [];
    let pos = null; // the last position
    let movedAt = -Infinity; // the last move of MOVE_PT or more
    let pending = null; // {t, cx, cy}
    let lookAfter = -Infinity;
    let rolls = 0;
    let lastPlay = -Infinity;
    const petPlay = new Map(); // id -> its last play
    let history = []; // play times of the last 24 hours
    let ask = null; // the last ask, to take back on a refusal
    let reason = null;

    const freeOf = (pets, t) => pets.filter((p) => p && !(t - (petPlay.has(p.id) ? petPlay.get(p.id) : -Infinity) < PET_MS));

    function feed(x, y, t, down) {
      if (!isNum(x) || !isNum(y) || !isNum(t)) return;
      if (down === true) {
        pending = null;
        samples = [];
      }
      if (!pos || Math.hypot(x - pos.x, y - pos.y) >= MOVE_PT) movedAt = t;
      pos = { x, y };
      samples.push({ x, y, t });
      samples = samples.filter((s) => t - s.t <= WINDOW_MS);
      if (!pending && t >= lookAfter && down !== true) {
        const w = shape(samples, t);
        if (w) {
          pending = { t, cx: w.cx, cy: w.cy };
          samples = [];
        }
      }
    }

    function refuse(why) {
      reason = why;
      return null;
    }

    function poll(ctx) {
      reason = null;
      if (!pending || !ctx) return null;
      const t = ctx.t;
      if (t - pending.t > PENDING_MS) {
        pending = null;
        return refuse('pp-pending-expired');
      }
      const off = pos ? Math.hypot(pos.x - pending.cx, pos.y - pending.cy) : 0;
      if (t - movedAt < REST_MS) {
        if (off > BOX_LEAVE) {
          pending = null;
          return refuse('pp-leaves');
        }
        return null;
      }
      const w = pending;
      pending = null;
      if (off > BOX_LEAVE) return refuse('pp-rest-far');
      const gates = [];
      if (!isNum(ctx.typingS) || ctx.typingS < TYPING_S) gates.push('typing');
      if (ctx.chill === true) gates.push('chill');
      if (ctx.menu === true) gates.push('menu');
      if (ctx.grab === true) gates.push('grab');
      if (isNum(ctx.awayS) && ctx.awayS >= AWAY_S) gates.push('away');
      if (gates.length) return refuse('pp-gates:' + gates.join('+'));
      const sc = ctx.screen;
      if (!sc || !(sc.w > 0) || !(sc.h > 0)) return refuse('pp-no-screen');
      const menuH = isNum(sc.menu) ? sc.menu : 0;
      if (pos.x < EDGE || pos.x > sc.w - EDGE || pos.y < EDGE || pos.y > sc.h - menuH) return refuse('pp-edges');
      history = history.filter((h) => t - h <= DAY_MS);
      const lastHour = history.filter((h) => t - h < HOUR_MS).length;
      if (t - lastPlay < GLOBAL_MS || history.length >= DAY_CAP || lastHour >= HOUR_CAP) return refuse('pp-limits');
      const pets = Array.isArray(ctx.pets) ? ctx.pets : [];
      const id = pick(freeOf(pets, t), w, petPlay);
      if (id === null) return refuse('pp-per-pet-or-range');
      lookAfter = t + REFRACTORY_MS;
      const chance = rolls === 0 ? CHANCES.first : CHANCES.later;
      rolls += 1;
      const r = random();
      if (!(r < chance)) return refuse('pp-chance');
      ask = {
        id,
        t,
        playBefore: lastPlay,
        petBefore: petPlay.has(id) ? petPlay.get(id) : undefined,
        w,
        offered: pets.slice(),
        first: true,
      };
      lastPlay = t;
      petPlay.set(id, t);
      history.push(t);
      return id;
    }

    // The asked pet said no: the ask is taken back, and after a wiggle's first ask one other pet
    // may be asked at once.
    function refused(id, t, pets) {
      const a = ask;
      if (!a || a.id !== id || !isNum(t) || t - a.t > REPICK_MAX_MS) return null;
      ask = null;
      lastPlay = a.playBefore;
      if (a.first && a.petBefore !== undefined) petPlay.set(id, a.petBefore);
      else petPlay.delete(id);
      history.pop();
      if (!a.first) return null;
      const here = new Map((Array.isArray(pets) ? pets : []).filter((p) => p).map((p) => [p.id, p]));
      const offered = a.offered.filter((p) => p.id !== id && here.has(p.id)).map((p) => here.get(p.id));
      const other = pick(freeOf(offered, t), a.w, petPlay);
      if (other === null) return null;
      ask = { id: other, t, playBefore: lastPlay, petBefore: undefined, w: a.w, offered: [], first: false };
      lastPlay = t;
      petPlay.set(other, t);
      history.push(t);
      return other;
    }

    return Object.freeze({
      feed,
      poll,
      refusedBy: () => reason,
      refused,
      abort() {
        pending = null;
        samples = [];
      },
      active: () => pending !== null,
    });
  }

  global.OrrinvaleWiggle = Object.freeze({
    WINDOW_MS,
    PATH_MIN,
    SWING_MIN,
    TURNS_MIN,
    BOX_MAX,
    REST_MS,
    PENDING_MS,
    BOX_LEAVE,
    NEAR_MIN,
    NEAR_MAX,
    LEVEL_BODIES,
    EDGE,
    TYPING_S,
    AWAY_S,
    MOVE_PT,
    REFRACTORY_MS,
    GLOBAL_MS,
    PET_MS,
    HOUR_CAP,
    DAY_CAP,
    REPICK_MAX_MS,
    KINDS,
    CHANCES,
    create,
    shape,
    pick,
    turnsOf,
  });
})(globalThis);
