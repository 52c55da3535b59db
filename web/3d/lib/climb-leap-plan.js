// The leaps: from the floor onto a window top, and from one top to another. Pure searches over
// the world `w` of climb-flight.js plus her place: {x, y (where she stands), segs (the visible top
// stretches), floorBounds [lo, hi], support, lowLimit (the highest top her leaps from the floor
// may reach, or Infinity)}. The first acceptable leap per stretch and direction ends its search.
import { LEAP_HF, LIPS, RUNUP, TOP_RUNUP, airClip, clearAround, leapTime, petsClear, seatFits } from './climb-flight.js';

export const MIN_RISE = 0.6; // of her height: the least a top rises over the floor to be a target
export const IN = 0.8; // of her height: the least a landing or a take-off lies inside its stretch
export const NEAR_IN = 0.9; // of her height: an unaimed landing this far in from the near end
export const STEP = 0.4; // of her height: the step between tried landings along a top

const EPS = 1e-9;

// One leap, as the ways carry it.
export function makeLeap(w, { id, from, dir, ox, lx, top, fromTop, lip, front, T }) {
  return {
    kind: 'leap',
    id,
    from: from ?? null,
    dir,
    ox,
    lx,
    top,
    fromTop,
    H: top - fromTop,
    W: Math.abs(lx - ox),
    lip,
    mid: front ? ox : lx,
    front: !!front,
    T,
    clip: airClip(front, top - fromTop, w.C),
    target: { kind: 'win', id },
  };
}

// Her own leap from (ox, y0) to (lx, y1) at one lip: the drifted arcs, the landing and the pets.
export function leapOk(w, { ox, y0, lx, y1, lip, dir, aimed, front = false, skip = null }) {
  const clip = airClip(front, y1 - y0, w.C);
  const timeOf = (x) => leapTime(w, Math.abs(lx - x), y0, y1, lip, clip);
  if (aimed ? !seatFits(w, lx, y1) : !w.free(lx, y1)) return null;
  if (!clearAround(w, ox, y0, lx, y1, timeOf, { dir, outline: w.tables.leap, standH: LEAP_HF * w.C, skip })) return null;
  const T = timeOf(ox);
  const L = (aimed ? 0.5 : 0.4) * w.CAT_W;
  const M = aimed ? w.M / 4 : w.M;
  if (!petsClear(w, ox, y0, lx, y1, T, { L, M })) return null;
  return T;
}

// From the floor. aim: {id, x} or null.
export function leapUpTargets(w, place, aim) {
  const { C } = w;
  const out = [];
  const floor = w.scr.floor;
  const [blo, bhi] = place.floorBounds;
  for (const s of place.segs) {
    if (aim && s.id !== aim.id) continue;
    if (s.top - floor < MIN_RISE * C - EPS) continue;
    if (s.top - floor > place.lowLimit + EPS) continue;
    for (const dir of [1, -1]) {
      let found = null;
      for (const lip of LIPS) {
        for (const run of RUNUP) {
          if (w.out()) return out;
          const lx = aim ? Math.min(Math.max(aim.x, s.a + IN * C), s.b - IN * C) : dir > 0 ? s.a + NEAR_IN * C : s.b - NEAR_IN * C;
          const ox = lx - dir * run * C;
          if (lx < s.a + IN * C - EPS || lx > s.b - IN * C + EPS) continue;
          if (ox < blo || ox > bhi || !w.free(ox, floor)) continue;
          const T = leapOk(w, { ox, y0: floor, lx, y1: s.top, lip, dir, aimed: !!aim });
          if (T === null) continue;
          found = makeLeap(w, { id: s.id, from: null, dir, ox, lx, top: s.top, fromTop: floor, lip, T });
          break;
        }
        if (found) break;
      }
      if (found) out.push(found);
    }
  }
  return out;
}

// Her stretch: the one of her window she stands on, within 1 point.
export function ownStretch(place) {
  const sup = place.support;
  if (!sup || sup.kind !== 'win') return null;
  return place.segs.find((s) => s.id === sup.id && place.x >= s.a - 1 && place.x <= s.b + 1) || null;
}

// From the top she stands on to the other tops. aim: {id, x} or null.
export function leapTargets(w, place, aim) {
  const { C } = w;
  const mine = ownStretch(place);
  const out = [];
  if (!mine) return out;
  const y0 = mine.top;
  for (const s of place.segs) {
    if (s === mine || (s.id === mine.id && s.a === mine.a)) continue;
    if (aim && s.id !== aim.id) continue;
    for (const dir of [1, -1]) {
      let found = null;
      search: for (const run of TOP_RUNUP) {
        for (const lip of LIPS) {
          const ox = (dir > 0 ? mine.b : mine.a) - dir * run * C;
          if (ox < mine.a + IN * C - EPS || ox > mine.b - IN * C + EPS || !w.free(ox, y0)) continue;
          let landings;
          if (aim) {
            const lx = Math.min(Math.max(aim.x, s.a + IN * C), s.b - IN * C);
            landings = dir * (lx - ox) >= IN * C - EPS ? [lx] : [];
          } else {
            const n = Math.max(4, Math.ceil((s.b - s.a) / (STEP * C)));
            const l0 = dir > 0 ? Math.max(s.a + NEAR_IN * C, ox + IN * C) : Math.min(s.b - NEAR_IN * C, ox - IN * C);
            landings = Array.from({ length: n }, (_, i) => l0 + dir * i * STEP * C);
          }
          for (const lx of landings) {
            if (w.out()) return out;
            if (lx < s.a + IN * C - EPS || lx > s.b - IN * C + EPS) continue;
            const T = leapOk(w, { ox, y0, lx, y1: s.top, lip, dir, aimed: !!aim });
            if (T === null) continue;
            found = makeLeap(w, { id: s.id, from: mine.id, dir, ox, lx, top: s.top, fromTop: y0, lip, T });
            break search;
          }
        }
      }
      if (found) out.push(found);
    }
  }
  return out;
}

// The final list: the springs from in front added; a leap from beside that takes off within the
// span of the very window it lands on gives way to that window's spring.
export function finalList(leaps, springs, winById) {
  const sprung = new Set(springs.map((g) => g.id));
  const kept = leaps.filter((g) => {
    if (!sprung.has(g.id)) return true;
    const o = winById(g.id);
    return !(o && g.ox > o.x0 && g.ox < o.x1);
  });
  return [...kept, ...springs];
}
