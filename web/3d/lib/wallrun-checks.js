// The wall run's pure checks: is it still the same wall, where does a let-go come down, which sides
// the move itself turned down, and whether a refused pet should stop looking.
import { OFF_FLOOR, freeTop, sideClear, whole } from './wallrun-plan.js';
import { EARLY, STYLE, TOP_FOLLOW, TOP_NOISE } from './wallrun-style.js';

const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
const screenKey = (s) => [s.w, s.h, s.floor, s.menu].join(',');

// Checked before every frame of a move along a window's side. `m`: {plan, phase, top0 (the top at
// the start), ride (how far the wall has moved sideways so far), screen0}. Answers {gone: reason}
// or {plan, ride, dx}: the plan as it stands now (a followed top, a wall ridden by dx).
export function sameWall(m, wins, screen, pet, need = pet.body) {
  const w = wins.find((o) => o && o.id === m.plan.winId);
  if (!whole(w)) return { gone: 'window-closed' };
  let plan = m.plan;
  const off = Math.abs(w.top - m.top0);
  if (w.top !== plan.topY) {
    if (off <= TOP_NOISE) {
      // The same top; the plan keeps its own.
    } else if (EARLY.includes(m.phase) && off <= TOP_FOLLOW) plan = { ...plan, topY: w.top };
    else return { gone: `top-moved:${m.phase}` };
  }
  const wallX = plan.side === 'L' ? w.x0 : w.x1;
  const dx = wallX - plan.wallX;
  let ride = m.ride || 0;
  if (dx !== 0) {
    ride += Math.abs(dx);
    if (ride > STYLE.ride * pet.body) return { gone: 'wall-moved' };
    plan = { ...plan, wallX, landX: plan.landX + dx };
    if (own(plan, 'farX')) plan.farX += dx;
  }
  if (screenKey(screen) !== screenKey(m.screen0)) return { gone: 'screen-changed' };
  if (!sideClear(w, plan.side, pet, wins, screen)) return { gone: 'covered' };
  const reach = (s) => (plan.side === 'L' ? s[0] <= wallX + 1 : s[1] >= wallX - 1);
  if (!freeTop(w, wins, screen, pet).some((s) => reach(s) && s[1] - s[0] >= need)) return { gone: 'covered' };
  return { plan, ride, dx };
}

// The let-go: the pelvis at p with velocity v falls from the wall at wallX (facing d toward it).
// Answers the time in the air, the turn's time, the x it comes down at and the sideways
// acceleration that takes it there. `edge`: how far out from the screen's edge the wall stands
// (null for a window's side).
export function letGo({ p, v, wallX, d, pet, screen, G, bounds, edge = null }) {
  const drop = Math.max(0, p.y - screen.floor - pet.hip);
  const air = Math.max(STYLE.ease, (v.y + Math.sqrt(v.y * v.y + 2 * G * drop)) / G);
  const room = own(STYLE.letRoom, pet.family) ? STYLE.letRoom[pet.family] : 0.3;
  const extra = edge === null ? 0 : Math.max(0, room * pet.height - edge);
  let x1 = wallX - d * (pet.tallest / 2 + STYLE.landOff + extra);
  if (bounds) x1 = Math.min(bounds[1], Math.max(bounds[0], x1));
  const a = (2 * (x1 - p.x - v.x * air)) / (air * air);
  return { air, turnT: STYLE.turn * air, x1, a };
}

// Where the let-go pelvis is t seconds into the fall.
export function fallAt(f, p, v, G, t) {
  return { x: p.x + v.x * t + (f.a * t * t) / 2, y: p.y + v.y * t - (G * t * t) / 2 };
}

// Sides the move itself turned down, remembered while their window and the screen keep exactly the
// same geometry; anything else is forgotten so the list cannot grow without bound.
export function makeTurnedDown() {
  const kept = new Map();
  const geo = (w, screen) => [w.x0, w.x1, w.top, w.bottom, screenKey(screen)].join(',');
  return {
    add(w, entry, screen) {
      kept.set(`${w.id}\u0000${entry}`, { id: w.id, entry, geo: geo(w, screen) });
    },
    // The busy entries still standing; the rest are dropped.
    list(wins, screen) {
      const out = [];
      for (const [k, e] of kept) {
        const w = wins.find((o) => o && o.id === e.id);
        if (!whole(w) || geo(w, screen) !== e.geo) kept.delete(k);
        else out.push(e.entry);
      }
      return out;
    },
    get size() {
      return kept.size;
    },
  };
}

// A pet answered with no way stops looking when walking elsewhere would change nothing: no window's
// way was refused only as busy.
export const hopelessAfter = (refusal) => !refusal.ok && !(refusal.busyWins && refusal.busyWins.length);

// Whether a peer takes the claimed wall, for an asked climb: pets passing on the floor and pets
// resting on the top leave it free.
export function takesWall(peerFeetY, plan, pet, screen, asked) {
  if (!asked) return true;
  const k = pet.height * OFF_FLOOR;
  return !(peerFeetY < screen.floor + k || peerFeetY >= plan.topY - k);
}
