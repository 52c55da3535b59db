// The jump down off a window top (onto a lower top or the floor), the last-resort jump and the
// hop over a pet standing in her way. Pure, over the world `w` and her place as the leaps take
// them.
import { airClip, arcClear, fitCeiling, leapT, petsClear, flightOf } from './climb-flight.js';
import { IN, ownStretch } from './climb-leap-plan.js';
import { SKIN } from './climb-tables.js';

export const HOP = 0.3;
export const EDGE_IN = 0.52;
export const LOOK_PITCH = 0.22;
export const NOSE = 0.42;
export const JUMP_VX = 800;
export const IMPACT_JUMP = 1406;
export const PUSH = 0.12;
export const KS = [1.0, 1.3, 1.6, 1.9, 2.2, 2.6, 3.0];
for (let k = 3.5; k <= 20 + 1e-9; k += 0.5) KS.push(k);
export const CLEAR = 15;
export const OVER_STEP = 0.2;
export const MIN_DROP = 0.4; // of her height: the least a lower top drops to be a landing
export const FORCED_BACK = 1.2; // of her height: the forced jump's landing back in from the end

const EPS = 1e-9;

// The jump's path from (x0, y0) to (x1, y1): {T, vy, vImp}.
export function jumpPath(w, x0, y0, x1, y1) {
  const { G, C } = w;
  const v0 = Math.sqrt(2 * G * HOP * C);
  const T0 = (v0 + Math.sqrt(v0 * v0 + 2 * G * Math.max(0, y0 - y1))) / G;
  let T = Math.max(T0, Math.abs(x1 - x0) / JUMP_VX);
  T = fitCeiling(y0, y1, T, w.tables.hf.get('JumpDown') || null, w.scr.h, G);
  const vy = T === T0 ? v0 : flightOf(y0, y1, T, G).vy;
  return { T, vy, vImp: G * T - vy };
}

export const jumpStandH = (w) => w.tables.jump.up - SKIN;

export function jumpClear(w, x0, y0, x1, y1, path) {
  return arcClear(w, x0, y0, x1, y1, path.T, { dir: x1 >= x0 ? 1 : -1, outline: w.tables.jump, standH: jumpStandH(w), skip: null });
}

const petsAlong = (w, x0, y0, x1, y1, T) => petsClear(w, x0, y0, x1, y1, T, { L: 0.4 * w.CAT_W, M: w.M });

// The first floor spot out from (x0, y0) facing dir with a clear path, free, no pet along it.
export function floorLanding(w, place, x0, y0, dir) {
  const [lo, hi] = place.floorBounds;
  const y1 = w.scr.floor;
  for (const k of KS) {
    if (w.out()) return null;
    const x = x0 + dir * k * w.C;
    if (x < lo || x > hi) continue;
    const path = jumpPath(w, x0, y0, x, y1);
    if (!jumpClear(w, x0, y0, x, y1, path) || !w.free(x, y1) || !petsAlong(w, x0, y0, x, y1, path.T)) continue;
    return { x, k, path };
  }
  return null;
}

const makeJump = (mode, mine, y0, dir, ox, on, id, lx, ly, score, path) => ({
  kind: 'jump',
  mode,
  from: mine ? mine.id : null,
  fromTop: y0,
  dir,
  ox,
  mid: ox,
  on,
  id: id ?? null,
  lx,
  ly,
  drop: y0 - ly,
  score,
  T: path ? path.T : null,
  clip: 'JumpAir_low_F',
  target: on === 'win' ? { kind: 'win', id } : { kind: 'floor' },
});

// opt: {all, floor}. The list (all), the best floor jump, or the best jump; none: [] or null.
export function jumpPlan(w, place, opt = {}) {
  const { C } = w;
  const mine = ownStretch(place);
  const ways = [];
  if (mine) {
    const y0 = mine.top;
    for (const dir of [1, -1]) {
      const ox = (dir > 0 ? mine.b : mine.a) - dir * EDGE_IN * C;
      if (ox - mine.a < EDGE_IN * C - 1 - EPS || mine.b - ox < EDGE_IN * C - 1 - EPS) continue;
      if (!w.free(ox, y0)) continue;
      for (const s of place.segs) {
        if (s.id === mine.id || s.top > y0 - MIN_DROP * C + EPS) continue;
        for (const k of KS) {
          if (w.out()) break;
          const lx = ox + dir * k * C;
          if (lx < s.a + IN * C - EPS || lx > s.b - IN * C + EPS) continue;
          const path = jumpPath(w, ox, y0, lx, s.top);
          if (!jumpClear(w, ox, y0, lx, s.top, path) || !w.free(lx, s.top) || !petsAlong(w, ox, y0, lx, s.top, path.T)) continue;
          ways.push(makeJump('direct', mine, y0, dir, ox, 'win', s.id, lx, s.top, k, path));
          break;
        }
      }
      const f = floorLanding(w, place, ox, y0, dir);
      if (f) ways.push(makeJump('direct', mine, y0, dir, ox, 'floor', null, f.x, w.scr.floor, 10 + Math.abs(f.x - ox) / C, f.path));
    }
  }
  ways.sort((a, b) => a.score - b.score || Math.abs(a.ox - place.x) - Math.abs(b.ox - place.x));
  if (opt.all) return ways;
  if (opt.floor) return ways.find((g) => g.on === 'floor') || null;
  return ways[0] || null;
}

// The last resort: off the nearer end onto the floor, no clearance tests.
export function forcedFloorJump(w, place) {
  const { C } = w;
  const mine = ownStretch(place);
  let a;
  let b;
  if (mine) [a, b] = [mine.a, mine.b];
  else {
    const o = place.support && place.support.kind === 'win' ? w.wins.find((q) => q.id === place.support.id) : null;
    if (!o) return null;
    [a, b] = [o.x0, o.x1];
  }
  const y0 = mine ? mine.top : place.support.top;
  const [lo, hi] = place.floorBounds;
  const near = place.x >= (a + b) / 2 ? 1 : -1;
  for (const dir of [near, -near]) {
    const ox = (dir > 0 ? b : a) - dir * EDGE_IN * C;
    for (const k of KS) {
      const lx = ox + dir * k * C;
      if (lx < lo || lx > hi) continue;
      return makeJump('forced', mine, y0, dir, ox, 'floor', null, lx, w.scr.floor, 99, jumpPath(w, ox, y0, lx, w.scr.floor));
    }
  }
  // A window wider than the floor: back inward off the nearer end.
  const end = near > 0 ? b : a;
  const ox = end - near * EDGE_IN * C;
  const lx = Math.min(Math.max(end - near * FORCED_BACK * C, lo), hi);
  return makeJump('forced', mine, y0, -near, ox, 'floor', null, lx, w.scr.floor, 99, jumpPath(w, ox, y0, lx, w.scr.floor));
}

// The hop over a pet standing in her way. peer: {name, rect}. hop: {air (she is in the air), busy
// (a move runs), face, bounds (her unclamped [lo, hi]), reach (her body's reach either side of
// her feet)}. null whenever it does not fit.
export function hopPlan(w, place, peer, hop) {
  const { C, G, M } = w;
  if (!peer || !Array.isArray(peer.rect) || hop.air || hop.busy) return null;
  if (place.support && place.support.kind === 'win' && !w.wins.some((o) => o.id === place.support.id)) return null;
  const y0 = place.y;
  const [p0, p1, pb, pt] = peer.rect;
  if (pb > y0 + C || !(pt + CLEAR > y0)) return null;
  const dir = hop.face;
  const half = (p1 - p0) / 2;
  const cx = (p0 + p1) / 2;
  const L = 0.4 * w.CAT_W;
  if (dir * (cx - place.x) < half + M + L) return null;
  const h = Math.max(hop.reach, 20);
  const A = pt + CLEAR;
  const others = w.peers.filter((p) => p !== peer && p.name !== peer.name && Array.isArray(p.rect) && p.rect[2] <= y0 + C && p.rect[3] + CLEAR > y0);
  const ceil = w.scr.h - w.scr.menu - 0.6 * C;
  let best = null;
  for (let d = half + M + h + 0.3 * C; d < half + M + h + 3 * C - EPS; d += OVER_STEP * C) {
    if (w.out()) break;
    const lx = cx + dir * d;
    if (lx < hop.bounds[0] || lx > hop.bounds[1]) break;
    const dx = Math.abs(lx - place.x);
    // The time that keeps her feet at `top` over a box crossed between shares f1 and f2.
    const needFor = (box, top) => {
      const s1 = (dir > 0 ? box[0] - M - L - place.x : place.x - (box[1] + M + L)) / dx;
      const s2 = (dir > 0 ? box[1] + M + L - place.x : place.x - (box[0] - M - L)) / dx;
      if (s1 <= 0 || s2 >= 1) return null;
      const need = (top - y0) / Math.min(4 * s1 * (1 - s1), 4 * s2 * (1 - s2));
      return Math.max(2 * Math.sqrt((2 * Math.max(0, top - y0)) / G), Math.sqrt((8 * Math.max(0, need)) / G));
    };
    let T0 = needFor(peer.rect, A);
    if (T0 === null) continue;
    let ruled = false;
    for (const o of others) {
      const b = o.rect;
      const lo = Math.min(place.x, lx);
      const hi = Math.max(place.x, lx);
      if (b[1] + M < lo || b[0] - M > hi) continue;
      const t = needFor(b, b[3] + CLEAR);
      if (t === null) {
        ruled = true;
        break;
      }
      T0 = Math.max(T0, t);
    }
    if (ruled) continue;
    const T = Math.max(leapT(dx, 0), T0, Math.sqrt((2 * dx) / G));
    const apex = y0 + (G * T * T) / 8;
    if (apex > ceil) continue;
    // Her feet stay at or over A across the pet's widened box.
    let low = false;
    for (let k = 0; k <= Math.ceil(T * 60); k++) {
      const t = Math.min(T, k / 60);
      const x = place.x + ((lx - place.x) * t) / T;
      const y = y0 + (G * T * t) / 2 - (G * t * t) / 2;
      if (x + L > p0 - M && x - L < p1 + M && y < A - 1e-6) {
        low = true;
        break;
      }
    }
    if (low) continue;
    const opt = { dir, outline: w.tables.leap, standH: 1.08 * C, skip: null, backdrop: true };
    if (!arcClear(w, place.x, y0, lx, y0, T, opt)) continue;
    if (!petsClear({ ...w, peers: others }, place.x, y0, lx, y0, T, { L, M })) continue;
    if (!w.free(lx, y0)) continue;
    if (!best || apex < best.apex - 0.5) best = { kind: 'over', names: peer.name, x0: p0, x1: p1, top: pt, dir, ox: place.x, lx, y0, T, A, apex, D: dx, clip: airClip(false, 0, C) };
  }
  return best;
}
