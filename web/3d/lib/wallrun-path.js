// The wall run's path, pure: the corner from the floor onto the wall, the speed up the wall and at
// the catch, the pulse of the stride on the wall, the run-up's build-up and the steering of the
// stride. Points, seconds, radians; the caller moves the body.
import { STYLE } from './wallrun-style.js';

const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
export const smoothstep = (u) => {
  const x = Math.min(1, Math.max(0, u));
  return x * x * (3 - 2 * x);
};

// Where the turn onto the wall starts: its radius (never under the hip), less how far the pelvis
// moves toward the wall as it leans up; the floor left before it. Too little floor: no run-up.
export function corner(pet, toWall, leanShift = 0) {
  const r0 = Math.max(pet.hip, STYLE.fillet * pet.body) - leanShift;
  const room = toWall - r0;
  return { r0, room, ok: room >= pet.stride / 4 };
}

// The quarter ellipse from the floor onto the wall: x = Rx sin th, y = Ry (1 - cos th).
export const ellipseAt = (Rx, Ry, th) => ({ x: Rx * Math.sin(th), y: Ry * (1 - Math.cos(th)) });

// One frame along the ellipse, `ds` points at the run's speed: the new angle and what the turn's
// last frame did not use (it goes up the wall in the same frame).
export function ellipseStep(Rx, Ry, th, ds) {
  let left = ds;
  let a = th;
  const steps = 8;
  for (let i = 0; i < steps && left > 0 && a < Math.PI / 2; i++) {
    const rate = Math.hypot(Rx * Math.cos(a), Ry * Math.sin(a)) || 1e-6; // points per radian
    const want = left / (steps - i);
    const da = Math.min(Math.PI / 2 - a, want / rate);
    a += da;
    left -= da * rate;
  }
  if (a >= Math.PI / 2 - 1e-12) return { th: Math.PI / 2, rest: Math.max(0, left) };
  return { th: a, rest: 0 };
}

// The turn's radii: across, the distance to the wall line (at least 4); up, a hop's rise or the
// same, never past where the catch takes the pelvis (at least 4).
export function turnRadii({ toLine, catchY, height, hopRise = null }) {
  const Rx = Math.max(4, toLine);
  const Ry = Math.max(4, Math.min(hopRise === null ? Rx : hopRise * height, catchY));
  return { Rx, Ry };
}

// The speed left at the catch: a share of the run's, or for a family whose catch is a landing, no
// more than its little rise takes off.
export function catchSpeed(family, runSpeed, catchRise) {
  const v = STYLE.slow * runSpeed;
  if (!own(STYLE.catchStop, family)) return v;
  return Math.max(0.3 * runSpeed, Math.min(v, Math.sqrt(2 * STYLE.catchStop[family] * runSpeed * Math.max(0, catchRise))));
}

// Up the wall the speed falls evenly (constant deceleration) from v0 to v1 over the height H.
export function wallSpeed(v0, v1, H, s) {
  if (!(H > 0)) return v1;
  const u = Math.min(1, Math.max(0, s / H));
  return Math.sqrt(Math.max(0, v0 * v0 - (v0 * v0 - v1 * v1) * u));
}

// The pulse of the rise up the wall: quicker while the hind legs push, slower while the front
// reach up, the same height over a stride; faded in over the first half stride and out over the
// last; weaker the quicker a steered stride runs.
export function pulse({ A, clipT, hindDown, cycle, s, H, halfStride, q = 1 }) {
  if (!A) return 1;
  const k = halfStride > 0 ? Math.min(1, Math.max(0, Math.min(s, H - s) / halfStride)) : 1;
  return 1 + (k * A * Math.sin((2 * Math.PI * (clipT - hindDown)) / cycle)) / q;
}

// The gallop's time scale in the run-up's build-up: up to `speed` times over the first `rise` of
// the galloping stretch, back to its own over the last stride.
export function buildUpScale(b, left, start, stride) {
  if (!b || !(start > 0)) return 1;
  const upShare = smoothstep((1 - left / start) / b.rise);
  const down = stride > 0 ? smoothstep(left / stride) : 1;
  return 1 + (b.speed - 1) * Math.min(upShare, down);
}

// The head's dip in the run-up, radians, by the share of the run-up done.
export const headDip = (b, share) => (b ? (b.head * Math.PI * smoothstep(share)) / 180 : 0);

// Steering the stride: with `left` seconds until the wall starts, the pace that brings the run
// clip to `strike` of a cycle before a hind paw's touch-down then (a whole cycle more or less, up
// to three more), nearest the base pace, within the steering range, and changed by at most `slew`
// a second from the pace before (no slew: at once). Paces are the clip's time scale; times are
// in clip seconds.
export function steerPace({ left, clipT, cycle, hindDown, strike, base, prev = base, slew = null, dt = 0, rate = STYLE.strikeRate }) {
  let pace = base;
  if (left > 0 && cycle > 0) {
    const target = (((hindDown - strike) * cycle) % cycle + cycle) % cycle;
    const gap = (((target - clipT) % cycle) + cycle) % cycle; // clip time to the next strike point
    const n0 = Math.round((base * left - gap) / cycle);
    let best = null;
    for (let n = n0 - 1; n <= n0 + 3; n++) {
      if (n < 0) continue;
      const p = (gap + n * cycle) / left;
      if (best === null || Math.abs(p - base) < Math.abs(best - base)) best = p;
    }
    if (best !== null) pace = best;
  }
  pace = Math.min(rate[1], Math.max(rate[0], pace));
  if (slew !== null && dt > 0) pace = Math.min(prev + slew * dt, Math.max(prev - slew * dt, pace));
  return pace;
}

// The hop onto the wall: a cubic from the pelvis (0, 0) to (Rx, Ry), leaving at `angle` degrees
// off the floor. h: the family's hop style {lead, angle, bend}. Answers the point at u in 0..1.
export function hopAt(h, Rx, Ry, u) {
  const t = Math.min(1, Math.max(0, u));
  const b = 3 * (1 - t) ** 2 * t;
  const c = 3 * (1 - t) * t * t;
  const e = t ** 3;
  const p1 = { x: h.lead * Rx, y: h.lead * Rx * Math.tan((h.angle * Math.PI) / 180) };
  const p2 = { x: Rx, y: Ry * (1 - h.bend) };
  return { x: b * p1.x + c * p2.x + e * Rx, y: b * p1.y + c * p2.y + e * Ry };
}

// The hop's length, and one frame along it at `ds` points: the new u, and what the last frame
// did not use (it goes up the wall in the same frame).
export function hopLength(h, Rx, Ry, n = 64) {
  let len = 0;
  let p = hopAt(h, Rx, Ry, 0);
  for (let i = 1; i <= n; i++) {
    const q = hopAt(h, Rx, Ry, i / n);
    len += Math.hypot(q.x - p.x, q.y - p.y);
    p = q;
  }
  return len;
}

export function hopStep(h, Rx, Ry, u, ds) {
  let left = ds;
  let a = u;
  const du = 1 / 256;
  while (left > 0 && a < 1) {
    const b = Math.min(1, a + du);
    const p = hopAt(h, Rx, Ry, a);
    const q = hopAt(h, Rx, Ry, b);
    const l = Math.hypot(q.x - p.x, q.y - p.y);
    if (l > left) return { u: a + (b - a) * (left / l), rest: 0 };
    left -= l;
    a = b;
  }
  return a >= 1 ? { u: 1, rest: Math.max(0, left) } : { u: a, rest: 0 };
}
