// The way down off a window's top, worked out as numbers before the pet moves: the turn over the
// edge fitted to the top's corner, the pace down the side, where it gathers on the wall, the
// spring out (cut so the landing and the run-out stay on the floor), the run-out, and the leap
// off a top of the horse and of every family off a low top.
//
// Pure: points, seconds, radians; no page, no clock. Places along the screen are measured out
// from the wall: u = (x - wallX) * f, f = -d the way she faces going down (u > 0 off the window).
import { jumpGravity } from './wallrun-land.js';

const F = Object.freeze;
const own = (o, k) => !!o && Object.prototype.hasOwnProperty.call(o, k);
const byFam = (t, fam, dflt) => (own(t, fam) ? t[fam] : dflt);

export const STYLE_DOWN = F({
  lean: 1.3, // of the pelvis: how far in from the wall line the pelvis starts the turn, at most
  reachOver: 0.9, // of the body: the same limit (the shoulders are at the edge then)
  belly: 0.3, // of the pelvis: the least the body's line clears the top's corner by
  fitSteps: 16,
  fitShrink: 0.94,
  look: 0.3, // s: the look down from the edge
  downStart: 0.3, // of the run speed: the pace over the edge
  downAcc: 2, // of the run speed, per second
  downPace: 0.75, // of the run speed: the pace down the wall
  downSlow: 0.85, // the share of that pace left where it pushes off
  leapFrom: 1.5, // pet heights of wall under the pelvis where it gathers, at most
  leapShare: 0.6, // and never more than this share of the wall under the turn
  clear: 0.3, // pet heights the head stays over the floor through the gather
  coil: 0.36, // s: the gather
  coilDrop: 0.4, // the most the pelvis sinks in it, of its height over its standing height
  brace: 0.55, // of the gather: the front paws hold the wall this long
  turnFrom: 0.15, // of the gather: the body starts turning out after this
  leapOut: 0.8, // of the run speed: out from the wall
  dive: 0.3, // of the run speed: down (never up)
  coilSlow: F({ horse: 1 }), // the gather in the jump's own time
  topLeap: F({ horse: 1 }), // leaps off the top instead of running down
  topEdge: 0.05, // of the body: the front paws in from the edge for a leap off the top
  topStep: F({ cat: 0.25, dog: 0.25, horse: 0.25, lion: 0.5 }), // of the body: the hind step in
  topSink: 0.2, // of the pelvis: the sink of that gather
  topOut: 1, // of the run speed: the leap off a top, level
  hopOut: 0.9, // the same off a low top
  topOutMin: 0.25, // with the floor cut short, no slower than this share of that
  topNose: 0.1, // rad: nose down as it leaves a top
  topClear: F({ horse: 0.2 }), // of the pelvis, others 0.3: over the top as the quarters pass the edge
  topClearElse: 0.3,
  topRump: 0.2, // of the body: the rump behind the pelvis
  downEase: F({ lion: 0.2 }), // s: the turn's feet offset eased out down the side
  inPace: F({ lion: 0.3 }), // of the run speed: the body brought in where a let-go leg falls short
  lift: 2, // points off the wall a let-go paw may be drawn
  landKeep: 1, // the share of its speed over the floor the landing leaves it
  landBrake: F({ horse: 1 }),
  out: 2, // strides of run-out, at most
  // The jump's own values, shared with the landing on a top.
  crouch: F({ cat: 0.45, dog: 0.32, horse: 0.26, lion: 0.6 }),
  damp: F({ cat: 0.65, dog: 0.5, horse: 0.55, lion: 0.65 }),
  land: 0.4, // s (times slow): the landing, first paw down to the gait
  level: 0.18, // s (times slow): the body coming level
  merge: 0.12, // s (times slow): the pelvis handed back to the gait's own
  landFade: 0.14,
  halt: 0.3, // s: the trot slowing into a stand
  follow: F({ cat: 0.3, dog: 0.3, horse: 0.3, lion: 0.15 }),
  noseDown: 0.5, // rad
  airFade: 0.12,
  fallAt: 0.2, // of the fall: the front paws reach down
  fold: 0.5, // of the hind leg: pelvis to hind paws at the bottom of the gather
  stretch: 0.95, // of the hind leg: where the paws leave
  gather: 0.45, // of the gather: the hind paws are planted by then
  stepOut: 0.08, // of the height: a stepping paw swung off the wall
});

const S = STYLE_DOWN;
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// How she comes down off this top: 'run' (over the edge and down the side), 'top' (the horse's
// leap off a top) or 'hop' (off a low top, every family).
export function downKind(family, lowTop) {
  if (lowTop) return 'hop';
  return byFam(S.topLeap, family, 0) ? 'top' : 'run';
}

// The sizes the way down works with. `h`: the pelvis's standing height; `off`: the pelvis's
// distance off the wall while running down it (the body held in by `held`, the sink and the hug).
export function downSizes(pet, { G = 2600, pelvisH = null, held = 0, headReach = null, trot = null } = {}) {
  const h = pelvisH > 0 ? pelvisH : pet.hip;
  const { Jg, slow } = jumpGravity(G, pet.speed, pet.height);
  return {
    h,
    off: Math.max(2, h - held),
    headReach: headReach > 0 ? headReach : 0.5 * pet.body,
    Jg,
    slow,
    G,
    vRun: pet.speed,
    vTrot: trot > 0 ? trot : pet.speed / 2,
  };
}

// The body's line at pelvis P (u, y) leaning `lean` nose down, `len` long: how far the corner
// (0, top) is from it, negative when the corner is on its back's side (inside the body).
export function lineClearance(P, lean, len, top) {
  const dir = [Math.cos(lean), -Math.sin(lean)];
  const belly = [-Math.sin(lean), -Math.cos(lean)];
  const c = [0 - P[0], top - P[1]];
  const t = clamp(c[0] * dir[0] + c[1] * dir[1], 0, len);
  const q = [c[0] - dir[0] * t, c[1] - dir[1] * t];
  const dist = Math.hypot(q[0], q[1]);
  return c[0] * belly[0] + c[1] * belly[1] >= 0 ? dist : -dist;
}

// The pelvis on the turn at angle a (0 standing level, pi/2 upright down the side).
export function turnAt(t, a) {
  return {
    u: t.us + t.Rx * Math.sin(a),
    y: t.ys - t.Ry * (1 - Math.cos(a)),
    lean: t.upright * (a / (Math.PI / 2)),
  };
}

// The turn over the edge: a quarter oval from the standing pelvis to the wall line, the lean
// rising from level to upright with its angle. Its width starts at the most the pelvis may stand
// in (never further in than where she stands, `standU`) and is narrowed while the body's line
// would pass within `belly` of the corner; its height is at most half the fall to the floor (a
// low window flattens it) and never takes the head's gather lower than it may go (`lowest`).
export function turnOver({ pet, sz, top, floor, upright = Math.PI / 2, standU = -Infinity, lowest = -Infinity }) {
  const { h, off } = sz;
  let inset = Math.min(S.lean * h, S.reachOver * pet.body);
  if (standU > -inset) inset = Math.max(0, -standU);
  let Rx = inset + off;
  const minRx = off + 2;
  if (Rx < minRx) Rx = minRx;
  const ys = top + h;
  const len = S.reachOver * pet.body;
  const shape = (rx) => {
    const Ry = Math.max(0, Math.min(rx, (top - floor) / 2, ys - lowest));
    return { Rx: rx, Ry, us: off - rx, ys, upright };
  };
  const worst = (t) => {
    let c = Infinity;
    for (let i = 0; i <= S.fitSteps; i++) {
      const p = turnAt(t, (Math.PI / 2) * (i / S.fitSteps));
      c = Math.min(c, lineClearance([p.u, p.y], p.lean, len, top));
    }
    return c;
  };
  let t = shape(Rx);
  let clear = worst(t);
  let shrunk = 0;
  while (clear < S.belly * h && shrunk < S.fitSteps && t.Rx > minRx) {
    t = shape(Math.max(minRx, t.Rx * S.fitShrink));
    clear = worst(t);
    shrunk++;
  }
  return { ...t, clear, shrunk, endY: ys - t.Ry, endU: off };
}

// The length of the turn's path (points), read at fitSteps * 4 points.
export function turnLength(t) {
  const n = S.fitSteps * 4;
  let s = 0;
  let prev = turnAt(t, 0);
  for (let i = 1; i <= n; i++) {
    const p = turnAt(t, (Math.PI / 2) * (i / n));
    s += Math.hypot(p.u - prev.u, p.y - prev.y);
    prev = p;
  }
  return s;
}

// The angle reached after `ds` more points along the turn from angle a.
export function turnStep(t, a, ds) {
  let left = ds;
  let th = a;
  for (let i = 0; i < 8 && left > 0 && th < Math.PI / 2; i++) {
    const rate = Math.hypot(t.Rx * Math.cos(th), t.Ry * Math.sin(th)) || 1e-6;
    const da = Math.min(Math.PI / 2 - th, left / (8 - i) / rate);
    th += da;
    left -= da * rate;
  }
  return th >= Math.PI / 2 - 1e-12 ? { a: Math.PI / 2, rest: Math.max(0, left) } : { a: th, rest: 0 };
}

// The pace over the edge: from `downStart` of the run speed, gaining `downAcc` of it a second,
// up to `downPace` of it.
export function overPace(v, vRun, dt) {
  return Math.min(S.downPace * vRun, Math.max(S.downStart * vRun, v + S.downAcc * vRun * dt));
}

// The lowest the head may come in the gather, and the gather's height yB: at most `leapFrom`
// heights (and `leapShare` of the wall under the turn) over the standing pelvis, never so low
// that the gather takes the head under `clear` heights over the floor; never over the turn's end.
export function gatherHeight({ pet, sz, floor, turnEndY }) {
  const headLow = floor + S.clear * pet.height;
  const under = Math.max(0, turnEndY - (floor + sz.h));
  const want = floor + sz.h + Math.min(S.leapFrom * pet.height, S.leapShare * under);
  const keep = headLow + sz.headReach + 1;
  return { yB: Math.min(turnEndY, Math.max(want, keep)), headLow, keep };
}

// The pace down the side at height y: from v0 at the turn's end to `downSlow` of it at yB, falling
// evenly (a steady deceleration over the way).
export function descendPace(v0, y0, yB, y) {
  const v1 = S.downSlow * v0;
  const H = y0 - yB;
  if (!(H > 0)) return v1;
  const u = clamp((y0 - y) / H, 0, 1);
  return Math.sqrt(Math.max(0, v0 * v0 - (v0 * v0 - v1 * v1) * u));
}

// Down the side, how far the body is brought in toward the wall (a family with `inPace`): by a
// let-go leg's shortfall plus `lift` while one falls short, else back out, never faster than
// `rate` points a second and never past `most`.
export function bringIn(prev, shortfall, rate, dt, most) {
  const want = shortfall > 0 ? Math.min(most, shortfall + S.lift) : 0;
  const step = rate * dt;
  return clamp(want, prev - step, prev + step);
}

// The gather's time: the jump's own time for a family that gathers slowly.
export function coilTime(family, slow) {
  return S.coil * (byFam(S.coilSlow, family, 0) ? slow : 1);
}

// The gather's sink down the wall: at least a point; no more than half what the speed carries it
// over the gather, `coilDrop` of its height over its standing height, or the room to headLow.
export function gatherSink({ v, coilT, sz, yB, floor, headLow }) {
  return Math.max(1, Math.min((v * coilT) / 2, S.coilDrop * (yB - floor - sz.h), yB - sz.headReach - headLow));
}

// Where the spring leaves from and how long it flies, for a speed out vx and down vy: the hind
// paws hold the wall (u = 0) so the pelvis at the gather's bottom is `fold` of the hind leg out
// along the leaving direction, and it leaves `stretch` of it out (off a top: the gather's pelvis
// `from`, the paws behind it). The flight ends at the standing pelvis height on the floor.
export function throwOf({ vx, vy, Cy, from = null, pet, sz, floor }) {
  const sp = Math.hypot(vx, vy) || 1;
  const ux = vx / sp;
  const uy = vy / sp;
  const leg = pet.legHind;
  const C = from ? { u: from.u, y: from.y } : { u: S.fold * leg * ux, y: Cy };
  const L = { u: C.u + (S.stretch - S.fold) * leg * ux, y: C.y + (S.stretch - S.fold) * leg * uy };
  const drop = Math.max(0, L.y - floor - sz.h);
  const tF = (vy + Math.sqrt(vy * vy + 2 * sz.Jg * drop)) / sz.Jg;
  return { vx, vy, ux, uy, C, L, tF, touchU: L.u + vx * tF };
}

// The room the landing and the run-out need past the touch: the landing's slide (its speed eased
// to `landKeep` of itself over land x slow) and the trot's stop plus half a stride.
export function landNeeds(vx, sz, pet) {
  const slide = (S.land * sz.slow * vx * (1 + S.landKeep)) / 2;
  const room = (sz.vTrot * S.halt) / 2 + pet.stride / 2;
  return { slide, room };
}

// The speed out, cut in two rounds so the flight, the landing's slide and the run-out room stay
// on the floor: `ahead` is how far the floor reaches out from the wall (u).
export function fitSpeed({ vx0, vy, Cy, from = null, pet, sz, floor, ahead }) {
  let th = throwOf({ vx: vx0, vy, Cy, from, pet, sz, floor });
  let cut = 0;
  const k = (S.land * sz.slow * (1 + S.landKeep)) / 2;
  for (let round = 0; round < 2; round++) {
    const { slide, room } = landNeeds(th.vx, sz, pet);
    if (th.touchU + slide + room <= ahead + 1e-9) break;
    const vx = clamp((ahead - room - th.L.u) / (th.tF + k), 0, th.vx);
    th = throwOf({ vx, vy, Cy, from, pet, sz, floor });
    cut++;
  }
  return { ...th, cut, ...landNeeds(th.vx, sz, pet) };
}

// The run-out: trotting within min(`out` strides, the floor ahead) less its stopping distance.
export function runOut({ v, pet, ahead }) {
  const stop = (v * S.halt) / 2;
  return { run: Math.max(0, Math.min(S.out * pet.stride, ahead) - stop), stop };
}

// The floor ahead of the wall, out from it (u), inside `bounds` [lo, hi] (screen x).
export function floorAhead(wallX, f, bounds) {
  return f < 0 ? wallX - bounds[0] : bounds[1] - wallX;
}

// The way down by the side, worked out from where she will set off.
// In: pet, sz (downSizes), plan (wallX, topY, side), floor, bounds, standU (where she stands, u).
export function runDownPlan({ pet, sz, plan, floor, bounds, standU = -Infinity, upright = Math.PI / 2 }) {
  const d = plan.side === 'L' ? 1 : -1;
  const f = -d;
  const top = plan.topY;
  const headLow = floor + S.clear * pet.height;
  const lowest = headLow + sz.headReach + 1;
  const turn = turnOver({ pet, sz, top, floor, upright, standU, lowest });
  const g = gatherHeight({ pet, sz, floor, turnEndY: turn.endY });
  const vPace = S.downPace * sz.vRun;
  const vB = S.downSlow * vPace;
  const coilT = coilTime(pet.family, sz.slow);
  const sink = gatherSink({ v: vB, coilT, sz, yB: g.yB, floor, headLow: g.headLow });
  const Cy = g.yB - sink;
  const ahead = floorAhead(plan.wallX, f, bounds);
  const vy = -S.dive * sz.vRun;
  const th = fitSpeed({ vx0: S.leapOut * sz.vRun, vy, Cy, pet, sz, floor, ahead });
  // She walks to half a body inside the turn's start only from more than a body further in.
  const walkU = standU < turn.us - pet.body ? turn.us - pet.body / 2 : null;
  return {
    ok: true,
    kind: 'run',
    d,
    f,
    turn,
    yB: g.yB,
    headLow,
    vB,
    coilT,
    sink,
    Cy,
    ahead,
    throw: th,
    walkU,
    headAtGather: Cy - sz.headReach,
  };
}

// The leap off a top (the horse's way down, and every family's off a low top): the front paws
// `topEdge` of the body in from the edge (`foreAhead`: how far they stand ahead of the feet
// point), the hind paws stepping in under the body, the pelvis carried forward as far and sunk,
// the spring level. Refused ("no-room") when the floor cuts the speed out under `topOutMin` of it,
// or when the quarters would not pass the edge before they drop to the top's height.
export function topLeapPlan({ pet, sz, plan, floor, bounds, lowTop = false, foreAhead = 0.4 * pet.body }) {
  const d = plan.side === 'L' ? 1 : -1;
  const f = -d;
  const top = plan.topY;
  const standU = -(S.topEdge * pet.body + foreAhead);
  const step = byFam(S.topStep, pet.family, 0.25) * pet.body;
  const from = { u: standU + step, y: top + sz.h - S.topSink * sz.h };
  const share = lowTop ? S.hopOut : S.topOut;
  const vx0 = share * sz.vRun;
  const ahead = floorAhead(plan.wallX, f, bounds);
  const th = fitSpeed({ vx0, vy: 0, Cy: from.y, from, pet, sz, floor, ahead });
  const clearH = byFam(S.topClear, pet.family, S.topClearElse) * sz.h;
  const tq = Math.sqrt((2 * Math.max(0, th.L.y - (top + clearH))) / sz.Jg);
  const rumpU = th.L.u + th.vx * tq - S.topRump * pet.body;
  const base = { d, f, standU, step, from, ahead, throw: th, rumpU, coilT: coilTime(pet.family, sz.slow), sink: S.topSink * sz.h };
  if (th.vx < S.topOutMin * vx0 - 1e-9 || rumpU < 0) return { ok: false, why: 'no-room', ...base };
  return { ok: true, kind: lowTop ? 'hop' : 'top', ...base };
}
