// The hoop on a walker page: takes the stage's hoop orders and layouts, makes the running jump
// through the ring (back to a run-up mark on her own side, set, trot then run, take off without
// stopping, through the ring on a gravity arc, land still moving, run out to a stop) and reports
// "ready", "jumped", "clipped" or "refused". It is the only place jump clips may play, it keeps
// every pet from walking past a hoop, and it lends its gait blend to the wall run.
//
// installHoop(climb, S) wraps the climb engine's hooks (after the move rules, before the wall
// run). Planning is hoop-plan.js and hoop-ways.js; this file is the page side.
import { LEVELS, STATES, STYLES, airClipTime, clampPitch, fitOf, flightPitch, pushAt, ringPitchCap } from './hoop-plan.js';
import { makeWays, speedsOf } from './hoop-ways.js';
import { blendTime, gaitBlend } from './gait-blend.js';

export * from './hoop-plan.js';
export { makeWays, speedsOf, walledSpan, wayList } from './hoop-ways.js';

export const MAX_WALLS = 8;
export const MAX_COURSE = 8;
export const TILT_MAX = 35; // degrees, either way
export const WAIT_MS = 4500; // an order waits this long for her to be free
export const HEIGHTS = 90; // standing heights kept
export const OPS = Object.freeze(['hoop', 'layout', 'end']);

const fin = Number.isFinite;
const isJumpRun = (name) => /^(JumpRun|Jump_Run)/.test(String(name));

// An order's or layout's tilt: degrees, non-numbers 0, clamped to ±35, then radians.
export function tiltOf(t) {
  const d = fin(t) ? Math.max(-TILT_MAX, Math.min(TILT_MAX, t)) : 0;
  return (d * Math.PI) / 180;
}

const ringOk = (r) => !!r && typeof r === 'object' && fin(r.x) && fin(r.y) && fin(r.r) && r.r > 0;

// The order check: a hoop order with a whole id of at least 1, a chain with 1 to 8 rings, every
// ring with finite x, y and r above 0.
export function orderOk(m) {
  if (!m || typeof m !== 'object' || m.op !== 'hoop') return false;
  if (!Number.isInteger(m.id) || m.id < 1) return false;
  if (m.chain === true) {
    if (!Array.isArray(m.course) || m.course.length < 1 || m.course.length > MAX_COURSE) return false;
    return m.course.every(ringOk);
  }
  return ringOk(m.hoop);
}

// A ring as the planner takes it (tilt in radians); `foot` where known.
export function ringOf(r, foot) {
  return { x: r.x, y: r.y, r: r.r, tilt: tiltOf(r.tilt), h: fin(r.h) ? r.h : r.y + r.r, foot: fin(r.foot) ? r.foot : foot };
}

// The layout's rings as walls, at most 8.
export function wallsOf(msg) {
  const list = msg && Array.isArray(msg.hoops) ? msg.hoops : [];
  const out = [];
  for (const h of list) {
    if (out.length >= MAX_WALLS) break;
    if (!ringOk(h) || !fin(h.foot)) continue;
    out.push(ringOf(h, h.foot));
  }
  return out;
}

// The median of the standing heights once there are five, else the box now, else 0.8 CAT_PX.
export function standingHeight(heights, rect, C) {
  if (heights.length >= 5) {
    const s = heights.slice().sort((a, b) => a - b);
    const m = s.length >> 1;
    return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
  }
  const h = rect && fin(rect.y1) && fin(rect.y0) ? Math.abs(rect.y1 - rect.y0) : 0;
  return h > 0 ? h : 0.8 * C;
}

// A lap's pace for one jump: pace 1 where the run-up is too short for the trot to blend in over
// more than a frame (a spring from her spot keeps it), and lowered by hundredths while the
// trot-to-run blend, squeezed by the room, would change her speed per frame more steeply than at
// her own pace or by more than a quarter of her run speed.
export function paceFor(pk, pf, plan, x, dt) {
  if (pf.still) return pk;
  const room = Math.abs(plan.xs - x);
  if (blendTime(dt, room, 0, pf.vTrot * pk) <= dt) return 1;
  const left = (1 - 1 / 3) * room;
  const blend = (p) => blendTime(dt, left, pf.vTrot * p, pf.vRun * p);
  if (blend(pk) >= 0.3) return pk; // not squeezed by the room
  const perFrame = (p) => ((pf.vRun - pf.vTrot) * p * dt) / blend(p);
  const allowed = Math.max(perFrame(1), 0.25 * pf.vRun);
  let p = pk;
  while (p > 1 && perFrame(p) > allowed + 1e-9) p = Math.max(1, Math.round((p - 0.01) * 100) / 100);
  return p;
}

// The take-off ramp: from vS covering exactly r in tT, ending at the flight speed.
export function rampX(vS, r, tT, t) {
  return vS * t + ((r - vS * tT) * t * t) / (tT * tT);
}

// The clean landing's speed out: never below the run-up speed, covering the planned ground.
export function landingSpeeds(vx, vRunUp, vTrot, land, carry) {
  const vg = Math.min(vx, vTrot);
  const D = ((vx + vRunUp) / 2) * land + ((vRunUp + vg) / 2) * carry;
  const vL = Math.max(vRunUp, Math.min(vg, (2 * D) / land - vx));
  return { vg, vL, D };
}

// options: {petJson (the body box measured on her model)}.
export function installHoop(climb, S, options = {}) {
  const C = S.CAT_PX;
  const log = (step, o) => {
    const line = `hoop: ${step} ${JSON.stringify(o || {})}`;
    diag.steps.push(line);
    if (diag.steps.length > 60) diag.steps.shift();
    S.log(line);
  };
  const diag = { steps: [], owns: () => owns() };
  const memo = new Map();
  let walls = [];
  const ways = makeWays({ S, climb, walls: () => walls, memo, fit: fitOf(options && options.petJson) });
  let pending = null; // {msg, at}
  let owned = null; // {id, task, screen, phase, ready, pace, jumped, msg}
  const heights = [];
  let lastCur = null;
  let runout = null; // after a clean landing: {dir, end, vg, bl, pace, offEnd, offGy}
  const earlier = {
    jumpAllowed: climb.jumpAllowed,
    runOk: climb.runOk,
    guard: climb.guard,
    cleanup: climb.cleanup,
    afterFrame: climb.afterFrame,
  };

  const owns = () => !!owned && !!S.task && owned.task === S.task;
  const H = () => standingHeight(heights, S.rect, C);
  const report = (r) => {
    if (!Array.isArray(r) || !STATES.includes(r[1])) return;
    log('report', { r });
    S.post('hoop', r);
  };

  // ---- hooks ----
  climb.hoopOwns = () => owns();
  climb.hoopWall = (r, height) => {
    if (owns() || !Array.isArray(r)) return r;
    return ways.walledSpan(r[0], r[1], height, null, H());
  };
  climb.jumpAllowed = (name) =>
    (typeof earlier.jumpAllowed === 'function' && earlier.jumpAllowed(name)) || (String(name).startsWith('Jump') && owns());
  climb.runOk = () => owns() || (typeof earlier.runOk === 'function' && earlier.runOk() === true);
  climb.guard = (name) => {
    if (isJumpRun(name) && owns() && owned.phase === 'jump') return true;
    if (!isJumpRun(name) && String(name).startsWith('Jump') && owns()) return true;
    return typeof earlier.guard === 'function' ? earlier.guard(name) : !isJumpRun(name);
  };
  climb.cleanup = (...args) => {
    if (owned) end('replaced by another task', owned.jumped ? null : [owned.id, 'refused']);
    if (typeof earlier.cleanup === 'function') earlier.cleanup(...args);
  };
  climb.afterFrame = (...args) => {
    if (typeof earlier.afterFrame === 'function') earlier.afterFrame(...args);
    sampleHeight();
    if (owned) {
      if (S.task !== owned.task) end('another task has her', owned.jumped ? null : [owned.id, 'refused']);
      else {
        const s = S.scr;
        const o = owned.screen;
        if (s.floor !== o.floor || s.w !== o.w || s.h !== o.h) end('the screen changed', [owned.id, 'refused']);
      }
    }
    if (pending) tryStart();
  };

  // The gait blend (shared with the wall run): she is moved through a change of gait so two
  // blended clips cannot drag her backwards.
  climb.gaitBlend = (clip, dir, vA, vB, room, timeScale = 1) => gaitBlend(S, { clip, dir, vA, vB, room, timeScale });

  function sampleHeight() {
    const cur = S.cur;
    const r = S.rect;
    if ((cur === 'Idle_1' || cur === 'Walk_F_IP') && cur === lastCur && S.pose === 'stand' && !S.locked && r) {
      const h = Math.abs(r.y1 - r.y0);
      if (h > 0 && fin(h)) {
        heights.push(h);
        if (heights.length > HEIGHTS) heights.shift();
      }
    }
    lastCur = cur;
  }

  // ---- orders ----
  function hoopOrder(msg) {
    if (!msg || typeof msg !== 'object' || !OPS.includes(msg.op)) return;
    if (msg.op === 'layout') {
      walls = wallsOf(msg);
      memo.clear();
      log('layout', { rings: walls.length });
      return;
    }
    if (msg.op === 'end') {
      if (pending && pending.msg.id === msg.id) pending = null;
      if (owned && owned.id === msg.id) {
        end('taken back', null);
        if (S.task) stopHer();
      }
      return;
    }
    if (!orderOk(msg)) return;
    if (owned && msg.id < owned.id) return;
    pending = { msg, at: S.clock };
    tryStart();
  }

  function tryStart() {
    const p = pending;
    if (!p) return;
    const waited = (S.clock - p.at) * 1000;
    if (typeof S.blocked === 'function' && S.blocked()) {
      if (waited > WAIT_MS) refusePending('not now');
      return;
    }
    if (typeof S.free === 'function' && !S.free()) {
      if (waited > WAIT_MS) refusePending('busy');
      return;
    }
    pending = null;
    const msg = p.msg;
    log('start', { id: msg.id, chain: msg.chain === true, level: msg.level });
    const task = S.run(() => hoopTask(msg), 'hoop');
    const pace = fin(msg.pace) ? Math.max(1, Math.min(1.2, msg.pace)) : 1;
    owned = { id: msg.id, task, screen: { floor: S.scr.floor, w: S.scr.w, h: S.scr.h }, phase: 'walk', ready: false, pace, jumped: false, msg, opened: false };
  }

  function refusePending(why) {
    const id = pending.msg.id;
    pending = null;
    log('refuse', { id, why });
    report([id, 'refused']);
  }

  // Ends the owned order: jump clips are refused again from here.
  function end(why, r) {
    const o = owned;
    if (!o) return;
    owned = null;
    climb.pitch = 0;
    climb.sqz = 1;
    if (S.pose === 'air') {
      S.pos.y = groundUnder(S.pos.x);
      S.pose = 'stand';
    }
    if (o.opened && typeof S.openEdge === 'function') S.openEdge();
    S.locked = false;
    log('end', { id: o.id, why });
    if (r) report(r);
  }

  // A stop at once for a taken-back order: her task turns back into the page's life.
  function stopHer() {
    if (typeof S.play === 'function') S.play('Idle_1', 0.2);
  }

  const live = (o) => owned === o && owns();

  // The ground under x: her window's top where it holds x, else the floor.
  function groundUnder(x) {
    if (S.support && S.support.kind === 'win') {
      const w = S.winById(S.support.id);
      if (w && x >= w.x0 && x <= w.x1) return w.top;
    }
    return S.scr.floor;
  }

  function* hold(seconds, o) {
    const end0 = S.clock + seconds;
    while (S.clock < end0 && live(o)) yield;
  }

  // ---- the task ----
  function* hoopTask(msg) {
    // The order is owned right after run() returns; the first step comes a frame later.
    const o = owned;
    yield;
    if (!live(o)) return;
    const chain = msg.chain === true;
    const start = chain && Number.isInteger(msg.i) && msg.i >= 0 ? msg.i : 0;
    const list = chain ? msg.course.slice(start).map((r, k) => ({ ring: ringOf(r, r.foot), index: start + k })) : [{ ring: ringOf(msg.hoop, msg.hoop.foot), index: null }];
    for (const e of list) if (!fin(e.ring.foot)) e.ring.foot = footOf(e.ring);
    const level = LEVELS.includes(msg.level) ? msg.level : 'learning';
    const together = fin(msg.together) ? msg.together : 0;
    const mix = fin(msg.mix) ? msg.mix : 0;
    if (S.pose !== 'stand') yield* S.toStand();
    yield* S.halt();
    let last = null;
    let k = 0;
    while (k < list.length && live(o)) {
      const ring = list[k].ring;
      const dir = S.pos.x <= ring.x ? 1 : -1;
      const move = yield* ways.steps.surfaceMove(ring, level, runout ? runout.dir : 0, H());
      if (move) {
        if (runout) yield* doRunout(o);
        sendReady(o);
        const got = yield* toSurface(o, move, ring);
        if (!got) {
          last = 'refused';
          log('refuse', { id: o.id, why: "could not get to the ring's surface" });
          break;
        }
      }
      const rolling = !!runout;
      const rest = list.slice(k).map((e) => e.ring);
      const g = yield* ways.steps.closeGroup(rest, 0, dir, level, together, rolling, H(), S.random);
      const group = g.n > 1;
      if (group) log('group', { n: g.n, x: Math.round(g.jump.x) });
      const next = list[k + 1] && list[k + 1].ring;
      const mixing = chain && !group && !(next && (next.x - ring.x) * dir < 0) && mix > 0 && S.random() < mix;
      const graze = !group && !chain && msg.clip === true && k === 0;
      let state = yield* attempt(o, group ? g.jump : ring, dir, graze, level, mixing ? S.random() : null);
      if (state === 'clipped') {
        yield* shakeOff(o);
        if (!chain) state = yield* attempt(o, ring, -dir, false, level, null);
        else state = 'jumped';
      }
      last = state;
      if (state === 'refused' || !live(o)) break;
      // Marked before the report: the stage may answer it with the next order at once, and a
      // ring reported jumped is never turned into a refusal.
      o.jumped = true;
      for (let j = 0; j < g.n; j++) {
        const e = list[k + j];
        report(e.index === null ? [o.id, 'jumped'] : [o.id, 'jumped', e.index]);
      }
      k += g.n;
      const more = k < list.length;
      if (!(more && runout && !runout.offEnd)) {
        if (runout) yield* doRunout(o);
        if (level === 'flourish' && live(o)) {
          yield* S.turnTo(-S.face);
          yield* hold(0.6, o);
        }
      }
    }
    if (runout && live(o)) yield* doRunout(o);
    runout = null;
    if (live(o)) {
      if (o.opened && typeof S.openEdge === 'function') {
        S.openEdge();
        o.opened = false;
      }
      if (S.support.kind !== 'win') {
        const fb = S.floorBounds();
        if (S.pos.x < fb[0] - 8 || S.pos.x > fb[1] + 8) {
          const x = Math.min(Math.max(S.pos.x, fb[0]), fb[1]);
          yield* S.walkTo(x, Math.abs(x - S.pos.x) > 1.2 * H() ? 'Trot_F_IP' : 'Walk_F_IP');
        }
      }
    }
    if (owned === o) end(last === 'refused' ? 'refused' : 'done', last === 'refused' ? [o.id, 'refused'] : null);
    yield* S.halt();
  }

  function footOf(ring) {
    // A ring with no foot given stands on the surface under its lowest point.
    return ring.y - ring.r;
  }

  function sendReady(o) {
    if (o.ready) return;
    o.ready = true;
    o.phase = 'ready';
    report([o.id, 'ready']);
  }

  function* toSurface(o, move, ring) {
    if (move.down) {
      log('surface', { down: Math.round(move.down.x) });
      yield* S.walkTo(move.down.x, 'Walk_F_IP');
      const g = typeof climb.forcedFloorJump === 'function' ? climb.forcedFloorJump() : null;
      if (!g || !live(o)) return false;
      yield* climb.down(g);
      if (!live(o)) return false;
      return S.support.kind !== 'win' || Math.abs(S.pos.y - ring.foot) <= 3;
    }
    if (move.up) {
      log('surface', { up: move.up.id, x: Math.round(move.up.x) });
      yield* climb.upTo(move.up.id, move.up.x);
      if (!live(o)) return false;
      return S.support.kind === 'win' && S.support.id === move.up.id;
    }
    return false;
  }

  function* shakeOff(o) {
    const t0 = S.clock;
    while (live(o) && S.clock - t0 < 0.7) {
      const t = S.clock - t0;
      climb.pitch = 0.07 * Math.sin(12 * Math.PI * t) * (1 - t / 0.7);
      yield;
    }
    climb.pitch = 0;
  }

  // A visible no where she stands.
  function* no(o, why) {
    log('refuse', { id: o.id, why });
    S.play('Idle_2', 0.3);
    yield* hold(1.2, o);
    yield* S.halt();
    return 'refused';
  }

  // One attempt at a ring (or a group) in direction dir: "jumped", "clipped" or "refused".
  function* attempt(o, ring, dir, graze, level, mixU, rounded = false, tries = 0) {
    const sp = speedsOf(S);
    const rollingIn = !!runout;
    if (runout && ((ring.x - S.pos.x) * runout.dir <= 0 || runout.dir !== dir)) yield* doRunout(o);
    if (o.opened && typeof S.openEdge === 'function') {
      S.openEdge();
      o.opened = false;
    }
    const h = H();
    const bl = 1.2 * h;
    const group = Array.isArray(ring.rings) && ring.rings.length > 1;
    const choice = yield* ways.steps.planChoice(ring, dir, graze, level, h, rounded);
    if (choice.round) return yield* wayRound(o, ring, dir, graze, level, choice.round);
    const side = choice.pa;
    if (!side) return yield* no(o, 'no surface');
    let pf = side.pf;
    if (!pf.plan.ok) return yield* no(o, pf.plan.why);
    let pk = o.pace > 1 && sp.running ? o.pace : 1;
    let rolling = false;
    if (rollingIn && runout) {
      const ahead = (ring.x - S.pos.x) * runout.dir > 0;
      if (ahead && !side.opened && ways.rollsOn(pf, runout.dir, h, sp.take, group)) rolling = true;
      else if (ahead && !side.opened) {
        const ra = yield* ways.steps.rollAhead(ring, runout.dir, graze, level, side, h, sp.take);
        if (ra) {
          pf = ra;
          rolling = true;
        }
      }
      if (!rolling) {
        yield* doRunout(o);
        return yield* attempt(o, ring, dir, graze, level, mixU, rounded, tries);
      }
    }
    if (mixU !== null && mixU !== undefined && !group && !graze && !side.opened && !pf.still && !pf.pitched && !(side.extra && side.extra.dropAt !== undefined)) {
      const m = yield* ways.steps.mixedWay(ring, dir, level, pf, mixU, rolling, h, sp.take);
      if (m !== pf) log('mix', { way: m.way, from: pf.way });
      pf = m;
    }
    if (side.opened && typeof S.openEdge === 'function') {
      S.openEdge(side.opened[0], side.opened[1]);
      o.opened = true;
      log('edge', { lo: Math.round(side.opened[0]), hi: Math.round(side.opened[1]) });
    }
    let plan = pf.plan;
    if (pk > 1 && !rolling) pk = paceFor(pk, pf, plan, S.pos.x, S.dt || 1 / 30);
    log('plan', { way: pf.way, x0: Math.round(plan.x0), x1: Math.round(plan.x1), xr: Math.round(plan.xr), vx: Math.round(plan.vx), T: +plan.T.toFixed(3), group, rolling });
    sendReady(o);
    let v = 0;
    if (!rolling) {
      const tol = pf.still ? Math.min(3, 0.013 * plan.vx) : 8;
      if (Math.abs(S.pos.x - plan.xr) > tol) {
        const far = Math.abs(S.pos.x - plan.xr) > bl;
        yield* S.walkTo(plan.xr, far ? 'Trot_F_IP' : 'Walk_F_IP');
        if (!live(o)) return 'refused';
      }
      const [lo, hi] = side.span;
      const ahead = dir > 0 ? [Math.max(lo, S.pos.x), hi] : [lo, Math.min(hi, S.pos.x)];
      if (pf.still) {
        // A spring goes from the exact spot she stopped on: level first, then nose up.
        yield* S.turnTo(dir);
        yield* S.halt();
        let again = yield* ways.steps.planFor(ring, dir, graze, level, side.span, side.surfY, h, undefined, { ...(side.extra || {}), at: S.pos.x, pitched: false });
        if (!again.plan.ok) again = yield* ways.steps.planFor(ring, dir, graze, level, side.span, side.surfY, h, undefined, { at: S.pos.x, pitched: true });
        if (!again.plan.ok) return yield* no(o, 'held off the spring mark');
        pf = again;
        plan = pf.plan;
      } else if ((plan.x0 - S.pos.x) * dir - ((pf.vRun + plan.vx) / 2) * sp.take < pf.minBL * bl - 1e-6) {
        // Held short (a window end, a bound): plan again within the stretch from where she stands.
        const again = yield* ways.steps.planFor(ring, dir, graze, level, ahead, side.surfY, h, undefined, side.extra);
        if (!again.plan.ok) return yield* no(o, 'held short of the run-up');
        pf = again;
        plan = pf.plan;
      }
      yield* S.turnTo(dir);
      yield* S.toStand();
      yield* S.halt();
      if (!live(o)) return 'refused';
      const wait = fin(o.msg.at) && typeof S.now === 'function' ? Math.min(5000, o.msg.at - S.now()) : 0;
      if (wait > 0) yield* hold(wait / 1000, o);
      if (S.petId.startsWith('cat-')) {
        const crouch = S.clipName('CrouchIdle_start') ? 'CrouchIdle_start' : 'Crouch_Idle_start';
        S.play(crouch, 0.15);
        yield* hold(0.2, o);
        S.play('Idle_1', 0.15);
      }
      yield* hold(0.4 / pk, o);
      if (!live(o)) return 'refused';
      if (!pf.still) {
        const ran = yield* runUp(o, pf, plan, dir, pk, 0, sp);
        if (ran === 'held') {
          if (tries > 0) return yield* no(o, 'the run was held');
          return yield* attempt(o, ring, dir, graze, level, null, rounded, tries + 1);
        }
        if (!live(o)) return 'refused';
        v = ran;
      }
    } else {
      v = runout.vg * (runout.pace || 1);
      runout = null;
      const ran = yield* runUp(o, pf, plan, dir, pk, v, sp, true);
      if (ran === 'held' || !live(o)) return live(o) ? yield* no(o, 'the run was held') : 'refused';
      v = ran;
    }
    return yield* glide(o, pf, plan, dir, pk, v, sp, graze, ring, side);
  }

  // The run-up: blend into the trot, then into the run, until the take-off point is in reach.
  // Answers her ground speed, or "held" when she makes no progress.
  function* runUp(o, pf, plan, dir, pk, v0, sp, rolled = false) {
    const trotN = pf.trotN;
    const runN = pf.runN;
    const vTrot = pf.vTrot * pk;
    const vRun = pf.vRun * pk;
    const runway = Math.abs(plan.xs - S.pos.x);
    let v = v0;
    let toRun = pf.gait === 'run';
    let phase = rolled ? 1 : 0; // 0 trot blend, 1 trot/run
    S.play(trotN, 0.3, pk);
    S.locked = true;
    let best = Infinity;
    let bestAt = S.clock;
    let frames = 0;
    const aimV = toRun ? vRun : vTrot;
    const start = S.pos.x;
    try {
      for (;;) {
        const left = (plan.x0 - S.pos.x) * dir;
        if (left <= ((v / pk + plan.vx) / 2) * sp.take) return v;
        yield;
        if (!live(o)) return v;
        frames++;
        const dt = S.dt;
        const done = Math.abs(S.pos.x - start);
        if (toRun && phase < 2 && (rolled || done >= runway / 3)) {
          S.play(runN, 0.3, pk);
          phase = 2;
        }
        const target = phase === 2 ? aimV : vTrot;
        const accel = Math.max(1, target) / 0.3;
        const step = Math.min(target, v + accel * dt);
        v = 0.5 * v + 0.5 * step;
        S.pos.x += dir * Math.min(v * dt, Math.max(0, left));
        if (left < best - 0.5) {
          best = left;
          bestAt = S.clock;
        } else if (S.clock - bestAt > 1 || frames > 900) {
          log('stopped', { left: Math.round(left) });
          return 'held';
        }
      }
    } finally {
      S.locked = false;
    }
  }

  // Take-off, flight and landing on one clock.
  function* glide(o, pf, plan, dir, pk, v, sp, graze, ring, side) {
    const J = sp.J;
    const st = sp.style || STYLES.mid;
    const h = H();
    const bl = 1.2 * h;
    const r = Math.max(0, (plan.x0 - S.pos.x) * dir);
    const xs = S.pos.x;
    const vS = Math.max(0.3 * plan.vx * pk, v);
    const liftS = sp.running ? J.lift / pk : 0.3;
    const tT = r > 0 ? Math.min(liftS, (2 * r) / (vS + plan.vx * pk)) : 0;
    const rings = Array.isArray(ring.rings) && ring.rings.length > 1 ? ring.rings : [ring];
    const gy = side.surfY;
    const act = sp.running ? S.clipAct(J.clip) : null;
    o.phase = 'jump';
    S.locked = true;
    log('takeoff', { x: Math.round(xs), x0: Math.round(plan.x0), way: pf.way });
    if (act) {
      S.play(J.clip, 0.15, 0);
      act.time = Math.max(0, J.lift - tT * pk);
    } else S.play('JumpStart_F_IP', 0.15);
    let t = 0;
    try {
      // take-off ramp
      while (t < tT) {
        yield;
        if (!live(o)) return 'refused';
        t = Math.min(tT, t + S.dt);
        S.pos.x = xs + dir * rampX(vS, r, tT, t);
        if (act) act.time = J.lift - (tT - t) * pk;
      }
      S.pos.x = plan.x0;
      // flight
      S.pose = 'air';
      if (!act) S.play(plan.apex - gy > 0.9 * h ? 'JumpAir_high_F' : 'JumpAir_low_F', 0.1);
      const Tf = plan.T / pk;
      let f = 0;
      let floorHold = gy;
      let clippedSent = false;
      let lastPitch = 0;
      const apexA = plan.apex - gy;
      while (f < Tf) {
        yield;
        if (!live(o)) return 'refused';
        f = Math.min(Tf, f + S.dt);
        const u = f * pk;
        const p = plan.at(u);
        let y = p.y;
        if (act) {
          const ct = airClipTime(J, u, plan.T);
          act.time = ct;
          if (u < plan.T / 2) {
            const push = gy + h * pushAt(J, ct - J.lift);
            if (push > floorHold) floorHold = push;
          }
          if (apexA > 0 && apexA < floorHold - gy) y = gy + ((p.y - gy) * (floorHold - gy)) / apexA;
          else if (y < floorHold && u < plan.T / 2) y = floorHold;
        }
        const ground = plan.drop !== undefined || plan.landGy < gy ? Math.min(gy, groundUnder(p.x)) : gy;
        S.pos.x = p.x;
        S.pos.y = Math.max(y, ground);
        let q = 0;
        if (graze) q = 0;
        else if (plan.pitched) q = -plan.qAt(u);
        else {
          let cap = Math.PI / 2;
          for (const rr of rings) cap = Math.min(cap, ringPitchCap(p.x, rr.x, bl, dir));
          q = clampPitch(flightPitch(st, u, plan.T), cap);
        }
        climb.pitch = q;
        lastPitch = q;
        if (graze && !clippedSent && u >= plan.th) {
          clippedSent = true;
          report([o.id, 'clipped']);
        }
      }
      // landing
      S.pose = 'stand';
      const landY = plan.landGy !== undefined ? plan.landGy : gy;
      S.pos.y = landY;
      if (landY < gy - 1) {
        S.support = { kind: 'floor' };
        S.post('poll', false);
      }
      o.phase = 'land';
      log('land', { x: Math.round(S.pos.x), clip: !!graze });
      const vx = plan.vx * pk;
      if (graze) {
        const past = (S.pos.x - ring.x) * dir;
        let dist = Math.max((plan.vx * 0.3) / 2, 0.6 * bl - past);
        if (fin(plan.xe)) dist = Math.min(dist, Math.max(0, (plan.xe - S.pos.x) * dir));
        S.play(S.clipName('Hit_F') ? 'Hit_F' : 'Idle_1', 0.15);
        yield* decel(o, dir, vx, dist);
        climb.pitch = 0;
        yield* hold(0.25, o);
        return 'clipped';
      }
      const vRunUp = pf.vRun;
      const landS = sp.land;
      const carry = o.msg.chain === true ? 0.08 : sp.running ? 0.25 : 0.15;
      const { vg, vL } = landingSpeeds(plan.vx, vRunUp, pf.vTrot, landS, carry);
      if (act) {
        act.time = J.touch;
        act.timeScale = pk / st.soak;
      } else S.play(S.clipName('JumpLand_F_IP') ? 'JumpLand_F_IP' : 'JumpLand', 0.1);
      const tl = landS / pk;
      let lt = 0;
      while (lt < tl) {
        yield;
        if (!live(o)) return 'refused';
        const dt = S.dt;
        const k0 = lt / tl;
        lt = Math.min(tl, lt + dt);
        const k1 = lt / tl;
        const vA = vx + (vL * pk - vx) * k0;
        const vB = vx + (vL * pk - vx) * k1;
        S.pos.x += dir * ((vA + vB) / 2) * dt;
        climb.pitch = lastPitch * (1 - k1) + st.absorb * Math.sin(Math.PI * k1);
      }
      climb.pitch = 0;
      const endX = fin(plan.xe) ? plan.xe : S.pos.x;
      const shortEnd = plan.short || (!o.msg.chain && plan.offEnd === undefined && (endX - S.pos.x) * dir < bl);
      if (shortEnd) {
        S.play('Idle_1', 0.3);
        yield* decel(o, dir, vL * pk, Math.max(0, (endX - S.pos.x) * dir));
        runout = null;
      } else {
        S.play(pf.trotN, 0.2, pk);
        const tc = carry / pk;
        let ct = 0;
        while (ct < tc) {
          yield;
          if (!live(o)) return 'refused';
          const dt = S.dt;
          const k0 = ct / tc;
          ct = Math.min(tc, ct + dt);
          const k1 = ct / tc;
          S.pos.x += dir * (((vL + (vg - vL) * k0) * pk + (vL + (vg - vL) * k1) * pk) / 2) * dt;
        }
        runout = { dir, end: endX, vg, bl, pace: pk, offEnd: plan.offEnd, offGy: plan.offGy };
      }
      return 'jumped';
    } finally {
      if (owned === o && o.phase === 'jump') o.phase = 'land';
      if (S.pose === 'air' && !live(o)) {
        S.pos.y = groundUnder(S.pos.x);
        S.pose = 'stand';
      }
      S.locked = false;
    }
  }

  // An even slow-down to a stop over dist.
  function* decel(o, dir, v, dist) {
    if (!(dist > 0) || !(v > 0)) return;
    const T = (2 * dist) / v;
    let t = 0;
    const x0 = S.pos.x;
    S.locked = true;
    try {
      while (t < T) {
        yield;
        if (!live(o)) return;
        t = Math.min(T, t + S.dt);
        S.pos.x = x0 + dir * (v * t - (v * t * t) / (2 * T));
      }
    } finally {
      S.locked = false;
    }
  }

  // The run-out: she trots on and slows evenly to a stop exactly on the planned end; off a
  // window's end she drops to the floor.
  function* doRunout(o) {
    const ro = runout;
    runout = null;
    if (!ro || !live(o)) return;
    log('runout', { end: Math.round(ro.end) });
    const v = ro.vg * ro.pace;
    const dist = Math.max(0, (ro.end - S.pos.x) * ro.dir);
    const slow = Math.min(0.35 / ro.pace, v > 0 ? (2 * dist) / v : 0);
    const slowDist = (v * slow) / 2;
    S.locked = true;
    try {
      let x = S.pos.x;
      const cruiseEnd = ro.end - ro.dir * slowDist;
      while ((cruiseEnd - x) * ro.dir > 0 && live(o)) {
        yield;
        x = S.pos.x + ro.dir * Math.min(v * S.dt, (cruiseEnd - S.pos.x) * ro.dir);
        S.pos.x = x;
        fallOffEnd(ro);
      }
      S.play('Idle_1', slow || 0.2);
      let t = 0;
      const x1 = S.pos.x;
      while (t < slow && live(o)) {
        yield;
        t = Math.min(slow, t + S.dt);
        S.pos.x = x1 + ro.dir * (v * t - (v * t * t) / (2 * slow));
        fallOffEnd(ro);
      }
      let vy = 0;
      while (S.pose === 'air' && live(o)) {
        yield;
        vy -= (S.G || 2600) * S.dt;
        S.pos.y = Math.max(S.scr.floor, S.pos.y + vy * S.dt);
        if (S.pos.y <= S.scr.floor) S.pose = 'stand';
      }
    } finally {
      S.locked = false;
    }
    log('stopped', { x: Math.round(S.pos.x) });
  }

  function fallOffEnd(ro) {
    if (ro.offEnd === undefined || S.support.kind !== 'win') return;
    if ((S.pos.x - ro.offEnd) * ro.dir > 0) {
      S.support = { kind: 'floor' };
      S.pose = 'air';
      S.post('poll', false);
    }
  }

  // The way round: down the end behind her, up the same window at the aim by the wall run, then
  // the ring the other way.
  function* wayRound(o, ring, dir, graze, level, round) {
    log('round', { aim: Math.round(round.aim), win: round.win });
    sendReady(o);
    const g = typeof climb.forcedFloorJump === 'function' ? climb.forcedFloorJump() : null;
    if (!g) return yield* no(o, 'no way down');
    yield* climb.down(g);
    if (!live(o)) return 'refused';
    yield* climb.upTo(round.win, round.aim);
    if (!live(o) || S.support.kind !== 'win' || S.support.id !== round.win || (S.pos.x - ring.x) * dir <= 0)
      return live(o) ? yield* no(o, 'the way round failed') : 'refused';
    return yield* attempt(o, ring, -dir, graze, level, null, true);
  }

  // The page listener; what came before the engine was installed is taken now.
  const early = typeof globalThis.hoopOrder === 'function' && Array.isArray(globalThis.hoopOrder.early) ? globalThis.hoopOrder.early : [];
  globalThis.hoopOrder = hoopOrder;
  for (const m of early) hoopOrder(m);
  log('installed', {});
  diag.order = hoopOrder;
  diag.walls = () => walls;
  diag.owned = () => (owned ? { id: owned.id, phase: owned.phase } : null);
  diag.H = H;
  return diag;
}
