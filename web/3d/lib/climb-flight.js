// Flights and their clearance, shared by the leaps, the springs and the jumps: the flight time,
// the fit under the screen's top, the arc check against the windows (solid at their top and
// sides), the same check from every spot a walk may leave her at, and the tests against the other
// pets. Pure: everything comes in `w`, the world of one search:
//   {C, G, CAT_W, scr, wins (front to back), peers ([x0, x1, y0, y1] boxes, goals), M, above,
//    free (x, y), tables, stats {arcs}, out () (the search's time is up)}

import { SKIN, profileAt } from './climb-tables.js';

export const LIP = 0.15;
export const LIPS = [0.15, 0.5, 1, 2];
export const RUNUP = [1.2, 1.5, 1.8, 2.2, 2.6, 3.0, 3.4, 4, 5, 6, 7, 8, 10, 12];
export const TOP_RUNUP = [0.85, 1.25, 1.65, 2.05, 2.45];
export const DRIFT = 16;
export const DRIFT_STEP = 2;
export const PET_CLEAR = 15;
export const IMPACT_LEAP = 850;
export const SQZ_MAX = 1.75;
export const LEAP_HF = 1.08;
export const HF_DT = 0.02;

// The old feel of a leap's time.
export const leapT = (dx, dy) => Math.min(0.62, Math.max(0.38, 0.3 + Math.abs(dx) / 900 + Math.max(0, dy) / 1200));

// The time to an apex at ya on the way from y0 to y1.
export function tApex(y0, y1, ya, G) {
  const v = Math.sqrt(2 * G * Math.max(0, ya - y0));
  return (v + Math.sqrt(Math.max(0, v * v - 2 * G * (y1 - y0)))) / G;
}

// The launch speed and apex of a flight of T seconds.
export function flightOf(y0, y1, T, G) {
  const vy = (y1 - y0 + (G * T * T) / 2) / T;
  return { vy, apex: vy > 0 ? y0 + (vy * vy) / (2 * G) : y0, tTop: vy > 0 ? vy / G : 0 };
}

// The air clip of a leap: rise H in points.
export function airClip(front, H, C) {
  if (front) return 'JumpAir_up';
  if (H > 0.6 * C) return 'JumpAir_up_F';
  if (H < -0.6 * C) return 'JumpAir_low_F';
  return 'JumpAir_horiz';
}

// The highest fur of a flight of T seconds from y0 to y1 in profile p.
export function furTop(y0, y1, T, p, G) {
  const { vy } = flightOf(y0, y1, T, G);
  let top = -Infinity;
  const n = Math.ceil(T * 240);
  for (let i = 0; i <= n; i++) {
    const t = Math.min(T, i / 240);
    top = Math.max(top, y0 + vy * t - (G * t * t) / 2 + profileAt(p, t));
  }
  return top + SKIN;
}

// The longest time no longer than T whose fur stays under the ceiling, where there is one.
export function fitCeiling(y0, y1, T, p, ceil, G) {
  if (!p) return T;
  const { apex } = flightOf(y0, y1, T, G);
  if (apex + p.max + SKIN <= ceil || furTop(y0, y1, T, p, G) <= ceil) return T;
  const lo = tApex(y0, y1, Math.max(y0, y1), G);
  if (T <= lo || furTop(y0, y1, lo, p, G) > ceil) return Math.min(T, lo);
  let a = lo;
  let b = T;
  for (let i = 0; i < 30 && b - a > 1e-4; i++) {
    const m = (a + b) / 2;
    if (furTop(y0, y1, m, p, G) <= ceil) a = m;
    else b = m;
  }
  return a;
}

// The leap's time from y0 to y1 over dx, peaking lip over a higher far top.
export function leapTime(w, dx, y0, y1, lip, clip) {
  const { G, C } = w;
  const H = y1 - y0;
  let T = Math.max(leapT(dx, H), Math.sqrt((2 * Math.abs(dx)) / G));
  if (H > 0) T = Math.max(T, tApex(y0, y1, y1 + lip * C, G));
  return fitCeiling(y0, y1, T, w.tables.hf.get(clip) || null, w.scr.h, G);
}

// A body point strictly inside window o (solid at its top and sides).
const inside = (o, x, y) => x > o.x0 + SKIN && x < o.x1 - SKIN && y < o.top - SKIN && y > o.bottom + SKIN;

// The arc check. opt: {dir, outline ({rise, fall, up}), standH, skip, backdrop}.
export function arcClear(w, x0, y0, x1, y1, T, opt) {
  w.stats.arcs++;
  const { G, C } = w;
  const dir = opt.dir || (x1 >= x0 ? 1 : -1);
  const out = opt.outline;
  const { vy, apex, tTop } = flightOf(y0, y1, T, G);
  const xa = Math.min(x0, x1) - C;
  const xb = Math.max(x0, x1) + C;
  const ylo = Math.min(y0, y1);
  const wins = [];
  for (const o of w.wins) {
    if (o.id === opt.skip) continue;
    if (opt.backdrop && o.x0 <= 1 && o.x1 >= w.scr.w - 1) continue;
    if (o.x1 <= xa || o.x0 >= xb || !(o.top > ylo) || !(o.bottom < apex + out.up)) continue;
    wins.push(o);
  }
  if (!wins.length) return true;
  // Take off wholly in front of a face or wholly beside it.
  const ex0 = x0 + Math.min(dir * out.rise.lo, dir * out.rise.hi);
  const ex1 = x0 + Math.max(dir * out.rise.lo, dir * out.rise.hi);
  for (const o of wins) {
    if (!(o.bottom < y0 + opt.standH && o.top > y0 + SKIN)) continue;
    for (const side of [o.x0 + SKIN, o.x1 - SKIN]) if (side > ex0 && side < ex1) return false;
  }
  // Which corners are inside which window, for one outline with the feet at (px, py), into s.
  const nw = wins.length;
  const size = Math.max(out.rise.corners.length, out.fall.corners.length) * nw;
  let prev = new Uint8Array(size);
  let now = new Uint8Array(size);
  const state = (s, corners, rising, px, py, takeoff) => {
    const floorY = takeoff ? y0 + 1 : rising ? y0 : y1;
    const o = rising ? out.rise : out.fall;
    const bx0 = px + Math.min(dir * o.lo, dir * o.hi);
    const bx1 = px + Math.max(dir * o.lo, dir * o.hi);
    const by0 = Math.max(py + o.dyLo, floorY);
    const by1 = Math.max(py + o.dyHi, floorY);
    for (let j = 0; j < nw; j++) {
      const q = wins[j];
      // The whole outline is clear of this window: no corner is inside it.
      const near = bx1 > q.x0 + SKIN && bx0 < q.x1 - SKIN && by0 < q.top - SKIN && by1 > q.bottom + SKIN;
      for (let i = 0; i < corners.length; i++) {
        if (!near) {
          s[i * nw + j] = 0;
          continue;
        }
        const c = corners[i];
        s[i * nw + j] = inside(q, px + dir * c.dx, Math.max(py + c.dy, floorY)) ? 1 : 0;
      }
    }
  };
  const xAt = (t) => x0 + ((x1 - x0) * t) / T;
  const yAt = (t) => y0 + vy * t - (G * t * t) / 2;
  const times = [];
  for (let k = 1; k / 60 < T; k++) times.push(k / 60);
  times.push(T);
  if (tTop > 0 && tTop < T) for (let i = 1; i <= 4; i++) if (tTop + i / 240 < T) times.push(tTop + i / 240);
  times.sort((a, b) => a - b);
  let prevT = 0;
  let rising = vy > 0;
  state(prev, rising ? out.rise.corners : out.fall.corners, rising, x0, y0, true);
  for (const t of times) {
    const up = vy - G * t > 0;
    const corners = up ? out.rise.corners : out.fall.corners;
    if (up !== rising) {
      // The outline switched at the apex: its corners' last state is where it would have been.
      rising = up;
      state(prev, corners, rising, xAt(prevT), yAt(prevT), false);
    }
    state(now, corners, rising, xAt(t), yAt(t), false);
    const n = corners.length * nw;
    for (let i = 0; i < n; i++) if (now[i] && !prev[i]) return false;
    const swap = prev;
    prev = now;
    now = swap;
    prevT = t;
  }
  return true;
}

// The arc check from every spot 2 points apart within 16 points of the take-off, each with its
// own flight time timeOf (x).
export function clearAround(w, ox, y0, lx, y1, timeOf, opt) {
  for (let d = -DRIFT; d <= DRIFT; d += DRIFT_STEP) {
    if (w.out()) return false;
    const x = ox + d;
    if (!arcClear(w, x, y0, lx, y1, timeOf(x), opt)) return false;
  }
  return true;
}

// Her body along a flight against the other pets: [x - L, x + L] against each pet's box widened
// by M, while her feet are under its top + clear and over its bottom less C. The edge crossings
// between samples are tested too (an arc is lowest over a pet at its edge).
export function petsClear(w, x0, y0, x1, y1, T, { L, M, clear = PET_CLEAR }) {
  const boxes = w.peers.map((p) => p.rect);
  if (!boxes.length) return true;
  const { G, C } = w;
  const { vy } = flightOf(y0, y1, T, G);
  const at = (t) => [x0 + ((x1 - x0) * t) / T, y0 + vy * t - (G * t * t) / 2];
  const hit = (t) => {
    const [x, y] = at(t);
    for (const b of boxes) {
      if (x + L >= b[0] - M && x - L <= b[1] + M && y < b[3] + clear && y > b[2] - C) return true;
    }
    return false;
  };
  const times = [];
  for (let k = 1; k / 60 < T; k++) times.push(k / 60);
  times.push(T);
  // Where her body's edge meets a pet's widened side: x is linear in time, so the crossing is exact.
  if (x1 !== x0) {
    for (const b of boxes) {
      for (const edge of [b[0] - M - L, b[0] - M + L, b[1] + M - L, b[1] + M + L]) {
        const t = ((edge - x0) / (x1 - x0)) * T;
        if (t > 0 && t < T) times.push(t);
      }
    }
  }
  for (const t of times) if (hit(t)) return false;
  return true;
}

// Her seated body on a landing at (lx, top): clear of every pet's box and claimed goal by M / 4.
export function seatFits(w, lx, top) {
  const half = w.CAT_W / 2;
  const box = [lx - half, lx + half, top, top + Math.max(w.above, 40)];
  const m = w.M / 4;
  const over = (b) => Array.isArray(b) && box[0] - m < b[1] && box[1] + m > b[0] && box[2] - m < b[3] && box[3] + m > b[2];
  return !w.peers.some((p) => over(p.rect) || over(p.goal));
}
