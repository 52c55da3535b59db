// The spring from in front of a window: where she can spring straight up at a top from in front
// of its face, a clean leap up to `CATCH_H`, a catch of the lip above it. Pure, over the world
// `w` and her place as the leaps take them; w.upright (f) gives the upright brace facing f:
// {fx, fy (the front paws' mean offset from the feet point), drop (front paws over hind paws)}.
import { DRIFT, DRIFT_STEP, LIPS, arcClear } from './climb-flight.js';
import { IN, MIN_RISE, leapOk, makeLeap, ownStretch } from './climb-leap-plan.js';
import { SKIN } from './climb-tables.js';

export const FRONT_IN = 0.9;
export const FRONT_FWD = 0.3;
export const CATCH_H = 3;
export const CATCH_PULL = 0.35;
export const LOOK_UP = 0.2;
export const HANG_ROOM = 8; // points: the hanging hind paws stay this far over the window's bottom
export const OPEN_IN = 0.2; // of her height: the paws' hanging line and the walk on lie this far inside an open stretch
export const LAND_OUT = 0.45; // of her width: the walk on from the hanging line

const EPS = 1e-9;

// The lean whose front paws stand over the hind paws in the brace pose. pawsAt (q) -> {front:
// {x, y}, hind: {x, y}}, drawn for one facing.
export function uprightLean(pawsAt, C) {
  let best = 0;
  let bestD = Infinity;
  for (let i = 0; i <= 480; i++) {
    const q = -1.2 + i * 0.005;
    const p = pawsAt(q);
    if (!p || !(p.front.y - p.hind.y > 0.5 * C)) continue;
    const d = Math.abs(p.front.x - p.hind.x);
    if (d < bestD) {
      bestD = d;
      best = q;
    }
  }
  return best;
}

// x lies at least `inset` inside a visible stretch of window id.
const onOpen = (segs, id, x, inset) => segs.some((s) => s.id === id && x >= s.a + inset - EPS && x <= s.b - inset + EPS);

// The hanging side is free from lo to hi: no window in front of the target covers the strip from
// the hanging line to 0.6 of her width behind it, and the strip is inside the screen.
export function sideFree(w, target, edgeX, f, lo, hi) {
  const out = edgeX - f * 0.6 * w.CAT_W;
  const a = Math.min(edgeX, out) - 2;
  const b = Math.max(edgeX, out) + 2;
  if (!(a > w.scr.left + 4 && b < w.scr.right - 4)) return false;
  for (const o of w.wins) {
    if (o.id === target.id) break; // the ones after it are behind it
    if (o.x0 < b && o.x1 > a && o.bottom < hi && o.top > lo) return false;
  }
  return true;
}

// The catch's plan from a take-off ox facing f; null when it does not fit. `face`: whether the
// face below the lip is too short to hang on (then the clean spring serves).
export function catchPlan(w, place, s, target, ox, f) {
  const { C } = w;
  const up = w.upright(f);
  if (!up) return { plan: null, short: false };
  const y0 = place.y;
  const hx = ox + f * FRONT_FWD * C;
  const edgeX = hx + up.fx;
  const landX = edgeX + f * LAND_OUT * w.CAT_W;
  const grabY = s.top - CATCH_PULL * C;
  const hy = grabY - up.fy;
  if (grabY - up.drop < target.bottom + HANG_ROOM) return { plan: null, short: true };
  for (let d = -DRIFT; d <= DRIFT; d += DRIFT_STEP) {
    if (!onOpen(place.segs, s.id, edgeX + d, OPEN_IN * C) || !onOpen(place.segs, s.id, landX + d, OPEN_IN * C)) return { plan: null, short: false };
  }
  if (!sideFree(w, target, edgeX, f, Math.max(w.scr.floor, grabY - up.drop - 10), s.top)) return { plan: null, short: false };
  const T = catchTime(w, y0, hy);
  for (let d = -DRIFT; d <= DRIFT; d += DRIFT_STEP) {
    if (w.out()) return { plan: null, short: false };
    if (!arcClear(w, ox + d, y0, hx + d, hy, T, { dir: f, outline: w.tables.leap, standH: 1.08 * C, skip: target.id })) return { plan: null, short: false };
  }
  return {
    short: false,
    plan: {
      kind: 'front',
      id: s.id,
      from: place.support && place.support.kind === 'win' ? place.support.id : null,
      f,
      ox,
      hx,
      hy,
      edgeX,
      landX,
      grabY,
      drop: up.drop,
      top: s.top,
      bottom: target.bottom,
      wx0: target.x0,
      fromTop: y0,
      H: s.top - y0,
      W: FRONT_FWD * C,
      lx: landX,
      mid: ox,
      T,
      target: { kind: 'win', id: s.id },
    },
  };
}

// The flight up to the catch.
export const catchTime = (w, y0, hy) => Math.max(0.3, Math.sqrt(Math.max(hy - y0, 20) / (0.3 * w.G)));

// A window side lies beside the take-off: she cannot spring there.
export function sideBeside(w, ox, y0, dir) {
  const { C, CAT_W } = w;
  const lo = ox - 18 + Math.min((-dir * CAT_W) / 2, dir * 0.92 * C);
  const hi = ox + 18 + Math.max((-dir * CAT_W) / 2, dir * 0.92 * C);
  for (const o of w.wins) {
    if (!(o.top > y0 + SKIN && o.bottom < w.scr.h)) continue;
    for (const side of [o.x0 + SKIN, o.x1 - SKIN]) if (side > lo && side < hi) return true;
  }
  return false;
}

// The springs from where she stands: one per target stretch.
export function frontTargets(w, place) {
  const { C } = w;
  let lo;
  let hi;
  if (place.support && place.support.kind === 'win') {
    const mine = ownStretch(place);
    if (!mine) return [];
    lo = mine.a + IN * C;
    hi = mine.b - IN * C;
  } else [lo, hi] = place.floorBounds;
  const y0 = place.y;
  const onFloor = !place.support || place.support.kind !== 'win';
  const out = [];
  for (const s of place.segs) {
    if (place.support && place.support.kind === 'win' && s.id === place.support.id) continue;
    if (s.top - y0 < MIN_RISE * C - EPS) continue;
    if (onFloor && s.top - y0 > place.lowLimit + EPS) continue;
    const target = w.wins.find((o) => o.id === s.id);
    if (!target) continue;
    const a = Math.max(lo, s.a + FRONT_IN * C);
    const b = Math.min(hi, s.b - FRONT_IN * C);
    if (!(b >= a)) continue;
    const spots = [Math.min(Math.max(place.x, a), b)];
    for (let x = a; x <= b + EPS; x += C) spots.push(x);
    let found = null;
    search: for (const ox of spots) {
      for (const f of [place.face || 1, -(place.face || 1)]) {
        if (w.out()) return out;
        if (sideBeside(w, ox, y0, f)) continue;
        if (s.top - y0 > CATCH_H * C + EPS) {
          const r = catchPlan(w, place, s, target, ox, f);
          if (r.plan) {
            found = r.plan;
            break search;
          }
          if (!r.short) continue;
        }
        const lx = ox + f * FRONT_FWD * C;
        if (lx < s.a + IN * C - EPS || lx > s.b - IN * C + EPS) continue;
        for (const lip of LIPS) {
          const T = leapOk(w, { ox, y0, lx, y1: s.top, lip, dir: f, aimed: false, front: true, skip: s.id });
          if (T === null) continue;
          found = makeLeap(w, { id: s.id, from: onFloor ? null : place.support.id, dir: f, ox, lx, top: s.top, fromTop: y0, lip, front: true, T });
          break search;
        }
      }
    }
    if (found) out.push(found);
  }
  return out;
}
