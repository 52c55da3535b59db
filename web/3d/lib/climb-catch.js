// The catch: she springs at the face of a window too tall for a clean spring, her front paws
// catch under the lip, she climbs paw over paw (only one paw off the face at a time) and pulls
// herself over onto the top. Installed onto the engine object `climb`.
import { DRIFT, DRIFT_STEP, LEAP_HF, arcClear } from './climb-flight.js';
import { OPEN_IN, catchTime, sideFree } from './climb-front-plan.js';
import { MOVED, tweens } from './climb-leap.js';
import { SKIN } from './climb-tables.js';

export const CLIMB_FROM = 0.8; // s: the climbing stretch of the clip
export const CLIMB_TO = 4.0;
export const CLIMB_RATE = 1.5;
export const HSW = 0.26;
export const HLIFT = 2.5;
export const HFULL = 0.94;
export const HPRE = 0.88;
export const HLAND = 0.5;
export const HOUT = 0.35;
export const TURN_STEP = 0.06; // rad: the steps a knee or elbow is turned out of the window by
export const TURN_MAX = 1.5;
export const STALL = 4; // s without a point of headway lets go
export const AT_LIP = 4; // points: the higher front paw this near the top ends the climb
export const STROKE = 2; // points of pull that make a stroke

const smooth = (k) => k * k * (3 - 2 * k);

export function installCatch(climb, S) {
  const C = S.CAT_PX;
  const { over } = tweens(S);
  const world = () => ({ C, G: S.G, CAT_W: climb.CAT_W, scr: S.scr, wins: S.wins() || [], tables: climb.tables, stats: climb.stats, out: () => false });
  const onOpen = (id, x) => (S.topSegments() || []).some((s) => s.id === id && x >= s.a + OPEN_IN * C && x <= s.b - OPEN_IN * C);
  const claws = () => {
    try {
      const c = climb.clawsNow();
      return c.every(Boolean) ? c : null;
    } catch (e) {
      return null;
    }
  };
  // Stage points to the world the model is drawn in: the holder stands on the feet point.
  const toWorld = () => {
    const h = S.holder;
    return h && h.position ? { dx: h.position.x - S.pos.x, dy: h.position.y - S.pos.y } : { dx: 0, dy: 0 };
  };
  // Moves her body by (dx, dy) now: the feet point and the drawn holder both.
  const shift = (dx, dy) => {
    S.pos.x += dx;
    S.pos.y += dy;
    const h = S.holder;
    if (h && h.position) {
      h.position.x += dx;
      h.position.y += dy;
      h.updateMatrixWorld(true);
    }
  };
  const bone = (n) => (climb.body && climb.body.bones ? climb.body.bones.get(n) : null);
  const worldOf = (b) => (b && b.getWorldPosition ? b.getWorldPosition(b.position.clone()) : null);
  const ENDS = ['fL', 'fR', 'bL', 'bR'];
  const legLength = (i) => {
    const names = [`hip_${ENDS[i]}`, `leg_${ENDS[i]}`, `foot_${ENDS[i]}`, `claw_${ENDS[i]}`].map(bone);
    if (names.some((b) => !b)) return 0;
    const p = names.map(worldOf);
    let s = 0;
    for (let k = 0; k < 3; k++) s += p[k].distanceTo(p[k + 1]);
    return s;
  };
  const stretch = (i) => {
    const hip = worldOf(bone(`hip_${ENDS[i]}`));
    const c = worldOf(bone(`claw_${ENDS[i]}`));
    const L = climb.gait ? climb.gait.legs[i] : 0;
    return hip && c && L > 0 ? hip.distanceTo(c) / L : 0;
  };

  // One paw on its spot on the face, its foot along the face (the ankle or wrist HOUT of the
  // foot's length out from it; a hind foot points down the face, a front paw up it): the ankle
  // first with the leg and hip, then the claw with the foot, then the whole chain; a knee or elbow
  // left inside the window is turned out about the hip-to-ankle line and the claw put back.
  function placePaw(i, T, f, face) {
    const e = ENDS[i];
    const [hipB, legB, footB, clawB] = [`hip_${e}`, `leg_${e}`, `foot_${e}`, `claw_${e}`].map(bone);
    if (!hipB || !legB || !footB || !clawB) {
      climb.pawReach(i, T);
      return;
    }
    const footLen = worldOf(footB).distanceTo(worldOf(clawB));
    const along = Math.sqrt(1 - HOUT * HOUT) * footLen * (i < 2 ? -1 : 1);
    climb.pawReach(i, { x: face - f * HOUT * footLen, y: T.y + along, z: T.z }, footB, [legB, hipB]);
    climb.pawReach(i, T, clawB, [footB]);
    climb.pawReach(i, T);
    const inside = () => f * (worldOf(legB).x - face) > SKIN + 2;
    if (!inside()) return;
    const hip = worldOf(hipB);
    const dir = worldOf(footB).sub(hip).normalize();
    const q0 = hipB.quaternion.clone();
    const parentQ = hipB.parent ? hipB.parent.getWorldQuaternion(q0.clone()) : q0.clone().identity();
    const turnBy = (a) => {
      // The world turn about the hip-to-ankle line, in the parent's space.
      const r = q0.clone().setFromAxisAngle(dir, a);
      hipB.quaternion.copy(parentQ.clone().invert().multiply(r).multiply(parentQ).multiply(q0));
      hipB.updateWorldMatrix(false, true);
    };
    for (let a = TURN_STEP; a <= TURN_MAX + 1e-9; a += TURN_STEP) {
      for (const sgn of [1, -1]) {
        turnBy(sgn * a);
        if (!inside()) {
          climb.pawReach(i, T, clawB, [footB]);
          return;
        }
      }
    }
    hipB.quaternion.copy(q0);
    hipB.updateWorldMatrix(false, true);
  }

  // The catch's check, every frame; a smaller move of the window is ridden.
  const catchCheck = (p) => () => {
    const w = S.winById(p.id);
    if (!w) return 'the window closed';
    if (Math.abs(w.x0 - p.wx0) > MOVED || Math.abs(w.top - p.top) > MOVED) return 'the window moved away';
    const dx = w.x0 - p.wx0;
    const dy = w.top - p.top;
    if (dx || dy) {
      for (const k of ['ox', 'hx', 'edgeX', 'landX', 'lx', 'wx0']) p[k] += dx;
      for (const k of ['grabY', 'hy', 'top']) p[k] += dy;
      p.bottom = w.bottom;
      if (climb.gait) climb.gait.ride(dx, dy);
      if (climb.phase === 'cling') shift(dx, dy);
    }
    const hang = Math.max(S.scr.floor, p.grabY - p.drop - 10);
    if (!sideFree(world(), w, p.edgeX, p.f, hang, p.top)) return 'the window got covered';
    if (!onOpen(p.id, p.edgeX) || !onOpen(p.id, p.landX)) return 'the top got covered';
    return null;
  };

  // The paw-over-paw gait, run after the mixer every frame while she hangs.
  function makeGait(p, clip) {
    const f = p.f;
    const g = {
      legs: [0, 1, 2, 3].map(legLength),
      held: [null, null], // the front paws' held world heights
      prevR: null,
      bearing: -1,
      pull: [0, 0],
      due: [], // hind paws waiting to step
      spots: null, // the hind paws' world spots on the face
      step: null, // {i, from, to, t0}
      hold: true, // the catch's hold: no strokes yet
      off: [], // per frame: how many paws were off the face
      ride(dx, dy) {
        if (g.spots) for (const s of g.spots) s && (s.x += dx, (s.y += dy));
        g.held = g.held.map((h) => (h === null ? null : h + dy));
      },
    };
    g.run = () => {
      const c = claws();
      const h = S.holder;
      if (!c || !h) return;
      const tw = toWorld();
      const face = p.edgeX + tw.dx;
      g.face = face;
      const r = [c[0].y - h.position.y, c[1].y - h.position.y];
      let rise = 0;
      if (g.prevR && !g.step && !g.hold) {
        const d = [r[0] - g.prevR[0], r[1] - g.prevR[1]];
        const b = d[0] <= d[1] ? 0 : 1;
        const was = g.bearing;
        if (d[b] < 0) {
          g.bearing = b;
          rise = -d[b];
          g.pull[b] += rise;
        } else g.bearing = -1;
        // A stroke ends: the pull stops or the other paw takes the weight.
        if (was >= 0 && was !== g.bearing && g.pull[was] >= STROKE) {
          if (!g.due.includes(was + 2)) g.due.push(was + 2);
          g.pull[was] = 0;
        }
      }
      g.prevR = r;
      // The body rises by the bearing paw's pull and keeps its front paws on the hanging line.
      const meanX = (c[0].x + c[1].x) / 2;
      shift(face - meanX, rise);
      for (const q of c) {
        q.x += face - meanX;
        q.y += rise;
      }
      if (!g.spots) g.spots = [c[2].clone(), c[3].clone()].map((q) => ((q.x = face), q));
      for (let i = 0; i < 2; i++) {
        if (g.held[i] === null || i === g.bearing || g.hold) g.held[i] = g.held[i] === null ? c[i].y : g.held[i];
        else g.held[i] = Math.max(g.held[i], c[i].y);
        if (i === g.bearing) g.held[i] = Math.min(g.held[i], c[i].y + 0.5);
      }
      // A straight hind leg steps even before its stroke is done.
      for (const i of [2, 3]) if (!g.hold && stretch(i) > HFULL && !g.due.includes(i) && !(g.step && g.step.i === i)) g.due.push(i);
      if (!g.step && g.due.length && !g.hold) {
        const i = g.due.shift();
        const hip = worldOf(bone(`hip_${ENDS[i]}`));
        const from = g.spots[i - 2].clone();
        const to = from.clone();
        if (hip) to.y = Math.max(from.y, hip.y - HLAND * g.legs[i]);
        g.step = { i, from, to, t0: S.clock };
      }
      let off = 0;
      for (let i = 0; i < 2; i++) placePaw(i, { x: face, y: g.held[i], z: c[i].z }, f, face);
      for (const i of [2, 3]) {
        let target = g.spots[i - 2];
        if (g.step && g.step.i === i) {
          const k = Math.min(1, (S.clock - g.step.t0) / HSW);
          const e = smooth(k);
          target = g.step.from.clone().lerp(g.step.to, e);
          target.x = face - f * HLIFT * Math.sin(Math.PI * k);
          if (k < 1) off++;
          if (k >= 1) {
            g.spots[i - 2] = g.step.to.clone();
            g.step = null;
          }
        }
        placePaw(i, target, f, g.step && g.step.i === i ? target.x : face);
      }
      g.off.push(off);
      if (g.off.length > 2000) g.off.shift();
    };
    g.clip = clip;
    return g;
  }

  function* catchSteps(p, tag) {
    if (!(yield* climb.toTakeOff(p.ox, p.f))) {
      climb.end('could not reach the take-off spot');
      return;
    }
    // Measured again from where she stands.
    const moved = S.pos.x - p.ox;
    for (const k of ['ox', 'hx', 'edgeX', 'landX', 'lx']) p[k] += moved;
    const w = world();
    const y0 = S.pos.y;
    const T = catchTime(w, y0, p.hy);
    let clear = onOpen(p.id, p.edgeX) && onOpen(p.id, p.landX);
    for (let d = -DRIFT; clear && d <= DRIFT; d += DRIFT_STEP) {
      clear = arcClear(w, S.pos.x + d, y0, p.hx + d, p.hy, T, { dir: p.f, outline: climb.tables.leap, standH: LEAP_HF * C, skip: p.id });
    }
    if (!clear) {
      climb.end('no clear spring from here');
      return;
    }
    climb.event('measure', { x: Math.round(S.pos.x), edgeX: Math.round(p.edgeX), landX: Math.round(p.landX), T: +T.toFixed(3) });
    yield* climb.windUp(p.f);
    S.play('JumpStart_place_IP', 0.15);
    yield* S.wait(0.3);
    // The flight up to the catch, leaning upright over its last 60% and reaching over its end.
    const up = climb.upright ? climb.upright(p.f) : null;
    const q = up ? up.q : 0;
    const reach = Math.max(0.25, 0.45 * T);
    let reaching = false;
    const x0 = S.pos.x;
    climb.event('launch', { from: [Math.round(x0), Math.round(y0)], to: [Math.round(p.hx), Math.round(p.hy)], T: +T.toFixed(3), tag: tag || null });
    const G = S.G;
    const vy = (p.hy - y0 + (G * T * T) / 2) / T;
    S.pose = 'air';
    S.face = p.f;
    climb.phase = 'air';
    climb.yaw = p.f * S.LIFE_YAW;
    S.play('JumpAir_up', 0.1);
    let t = 0;
    while (t < T) {
      yield;
      t = Math.min(T, t + S.dt);
      S.pos.x = x0 + ((p.hx - x0) * t) / T;
      S.pos.y = y0 + vy * t - (G * t * t) / 2;
      climb.pitch = q * smooth(Math.max(0, (t / T - 0.4) / 0.6));
      if (!reaching && t >= T - reach) {
        reaching = true;
        S.play('SharpenClaws_Vert', reach);
      }
    }
    S.pos.x = p.hx;
    S.pos.y = p.hy;
    climb.pitch = q;
    const act = S.act('SharpenClaws_Vert');
    if (act) {
      act.time = CLIMB_FROM;
      act.paused = true;
    }
    // The hang: every paw held where it took hold.
    climb.phase = 'cling';
    climb.clinging = true;
    climb.grip = true;
    climb.event('grab', { x: Math.round(S.pos.x), y: Math.round(S.pos.y) });
    const gait = makeGait(p, act);
    climb.gait = gait;
    climb.step = gait.run;
    yield* over(0.14, (k) => (climb.sqz = 1 - 0.08 * Math.sin(Math.PI * k)));
    climb.sqz = 1;
    yield* S.wait(0.3);
    gait.hold = false;
    // Paw over paw up to the lip.
    let best = S.pos.y;
    let bestAt = S.clock;
    for (;;) {
      const tw = toWorld();
      const higher = Math.max(gait.held[0] ?? -Infinity, gait.held[1] ?? -Infinity) - tw.dy;
      if (higher >= p.top - AT_LIP) break;
      if (S.pos.y > best + 1) {
        best = S.pos.y;
        bestAt = S.clock;
      } else if (S.clock - bestAt > STALL) {
        climb.step = null;
        climb.gait = null;
        yield* climb.fallOut('no headway up to the lip');
        return;
      }
      yield;
      if (act && !gait.step) {
        let tt = act.time + CLIMB_RATE * S.dt;
        if (tt > CLIMB_TO) tt = CLIMB_FROM + (tt - CLIMB_TO);
        act.time = tt;
      }
    }
    yield* pullOver(p, gait);
  }

  // Over the lip: the front paws pressed on the title bar, the hind paws up one after the other,
  // the body level, then the walk on to landX.
  function* pullOver(p, gait) {
    climb.event('pull over', { x: Math.round(S.pos.x), top: Math.round(p.top) });
    S.play('JumpUp3_end_IP', 0.15);
    const act = S.act('JumpUp3_end_IP');
    if (act) {
      act.time = 0.05;
      act.paused = true;
    }
    const f = p.f;
    const q0 = climb.pitch;
    const t0 = S.clock;
    const steps = [null, null];
    let handBack = false;
    climb.step = () => {
      const c = claws();
      const h = S.holder;
      if (!c || !h) return;
      const tw = toWorld();
      const topW = p.top + tw.dy;
      const at = { x: p.edgeX + tw.dx + 6 * f, y: topW + 3 };
      shift(at.x - (c[0].x + c[1].x) / 2, at.y - (c[0].y + c[1].y) / 2);
      climb.pawReach(0, { x: at.x, y: at.y, z: c[0].z });
      climb.pawReach(1, { x: at.x, y: at.y, z: c[1].z });
      const el = S.clock - t0;
      for (const j of [0, 1]) {
        const spot = gait.spots ? gait.spots[j] : null;
        if (!spot) continue;
        const first = stretch(2) >= stretch(3) ? 0 : 1;
        const order = j === first ? 0 : 1;
        if (!steps[j] && (order === 0 ? el > 0.1 || stretch(j + 2) > HPRE : steps[1 - j] && (steps[1 - j].done || S.clock - steps[1 - j].t0 > 0.12))) {
          steps[j] = { t0: S.clock, from: spot.clone(), done: false };
        }
        let target = spot;
        if (steps[j]) {
          const k = Math.min(1, (S.clock - steps[j].t0) / 0.16);
          target = steps[j].from.clone();
          target.x += (p.edgeX + tw.dx + f * (6 + 8 * j) - target.x) * smooth(k);
          target.y += (topW + 1 - target.y) * smooth(k) + 3 * Math.sin(Math.PI * k);
          steps[j].done = k >= 1;
        }
        if (!(handBack && act && act.time >= 0.62)) climb.pawReach(j + 2, target);
      }
    };
    yield* over(0.25, (k) => (climb.pitch = q0 * (1 - k)));
    while (!(steps[0] && steps[0].done && steps[1] && steps[1].done) && S.clock - t0 < 1.5) yield;
    // The clip runs on to 0.8 s, the front paws still pressed on the title bar; from its 0.62 s
    // the hind paws are the clip's own again.
    handBack = true;
    if (act) act.paused = false;
    const t1 = S.clock;
    while (act && act.time < 0.8 && S.clock - t1 < 1) yield;
    climb.step = null;
    climb.gait = null;
    climb.clinging = false;
    climb.grip = false;
    climb.pitch = 0;
    const w = S.winById(p.id);
    climb.standOn(p.id);
    S.pos.y = w ? w.top : p.top;
    S.pose = 'stand';
    climb.phase = 'after';
    climb.bounds = [Math.min(S.pos.x, p.landX) - 5, Math.max(S.pos.x, p.landX) + 5];
    yield* climb.walkIn(p.landX);
    yield* S.halt();
    climb.bounds = null;
    S.ledgeSince = S.clock;
    climb.event('on top', { id: p.id, x: Math.round(S.pos.x) });
    climb.end('on top');
  }

  // The spring from in front onto a much higher top: the catch.
  climb.spring = function* spring(g, tag) {
    if (climb.state !== 'none' || !g || !climb.tables) return false;
    if (g.kind !== 'front') return yield* climb.leap(g, tag);
    const p = { ...g };
    climb.begin('front', { id: p.id, ox: Math.round(p.ox), top: Math.round(p.top), grabY: Math.round(p.grabY) });
    try {
      yield* climb.watch(catchCheck(p), catchSteps(p, tag));
    } finally {
      climb.gait = null;
    }
    return !!S.support && S.support.kind === 'win' && S.support.id === p.id;
  };
}
