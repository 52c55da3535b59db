// Where a walker may stand and walk, as pure functions of plain values: the visible stretches of
// window tops, the floor and push-back ranges, the pet's own stretch, the ground height, what a
// new window list does to a pet standing on a window, and the clamp of a walk's target.
// Lengths are shares of `C`, the pet's drawn height in points.

export const PLANK_ID = 900000001;
export const EDGE_K = 0.7;

const fin = (v) => typeof v === 'number' && Number.isFinite(v);

// A window as the stage sent it, or null when any of its numbers is not finite.
export function cleanWindow(w) {
  if (!w || typeof w !== 'object') return null;
  if (!fin(w.id) || !fin(w.x0) || !fin(w.x1) || !fin(w.top) || !fin(w.bottom)) return null;
  return { id: w.id, x0: w.x0, x1: w.x1, top: w.top, bottom: w.bottom, app: typeof w.app === 'string' ? w.app : '' };
}

export function cleanWindows(list) {
  if (!Array.isArray(list)) return [];
  const out = [];
  for (const w of list) {
    const c = cleanWindow(w);
    if (c) out.push(c);
  }
  return out;
}

// Cuts [lo, hi] out of every piece.
function cut(pieces, lo, hi) {
  const out = [];
  for (const [a, b] of pieces) {
    if (hi <= a || lo >= b) out.push([a, b]);
    else {
      if (lo > a) out.push([a, lo]);
      if (hi < b) out.push([hi, b]);
    }
  }
  return out;
}

// The visible stretches of the window tops, front to back: a top with no head room under the
// menu bar, or too near the floor, is none; a window in front that fills the room just over a
// top cuts it; pieces shorter than 2.6 C are dropped.
export function topSegments(wins, scr, C) {
  const out = [];
  for (let i = 0; i < wins.length; i++) {
    const w = wins[i];
    if (w.top > scr.h - scr.menu - 1.05 * C || w.top < scr.floor + 1.3 * C) continue;
    let pieces = [[Math.max(w.x0, 0), Math.min(w.x1, scr.w)]];
    for (let j = 0; j < i; j++) {
      const f = wins[j];
      if (f.id === PLANK_ID) continue;
      if (f.bottom < w.top + 1.05 * C && f.top > w.top - 4) pieces = cut(pieces, f.x0 - 0.3 * C, f.x1 + 0.3 * C);
    }
    for (const [a, b] of pieces) if (b - a >= 2.6 * C) out.push({ id: w.id, a, b, top: w.top, app: w.app });
  }
  return out;
}

// The stretch of window `id` holding x (0.2 C in from its ends), or null.
export function stretchOf(segs, id, x, C) {
  for (const s of segs) if (s.id === id && x >= s.a + 0.2 * C && x <= s.b - 0.2 * C) return s;
  return null;
}

// Hook applied to every range: the hoop's wall, which cuts a walking stretch short of a ring.
function walled(range, wall, height) {
  if (typeof wall !== 'function') return range;
  try {
    const r = wall(range, height);
    return Array.isArray(r) && r.length === 2 && fin(r[0]) && fin(r[1]) ? r : range;
  } catch (e) {
    return range;
  }
}

function widen([lo, hi], edge) {
  if (!edge || !fin(edge.lo) || !fin(edge.hi)) return [lo, hi];
  return [Math.min(lo, edge.lo), Math.max(hi, edge.hi)];
}

// The page's ranges. `p`: {scr, C, support, x, segs, hoopEdge (open or null), quietSide (-1, +1
// or 0), corridor ([lo, hi] or null), wall (function or null), ground}.
export function floorBounds(p) {
  const r = widen([p.scr.left + 0.95 * p.C, p.scr.right - 0.95 * p.C], p.hoopEdge);
  return walled(r, p.wall, p.scr.floor);
}

export function moveBounds(p) {
  const { scr, C, support, x } = p;
  if (support.kind !== 'win') {
    let lo = scr.left + EDGE_K * C;
    let hi = scr.right - EDGE_K * C;
    if (p.quietSide < 0) lo -= 3 * C;
    if (p.quietSide > 0) hi += 3 * C;
    return walled(widen([lo, hi], p.hoopEdge), p.wall, scr.floor);
  }
  const s = stretchOf(p.segs, support.id, x, C);
  return s ? walled([s.a + 0.5 * C, s.b - 0.5 * C], p.wall, s.top) : [x, x];
}

export function surfaceRange(p) {
  if (p.support.kind !== 'win') return floorBounds(p);
  const s = stretchOf(p.segs, p.support.id, p.x, p.C);
  return s ? walled([s.a + 0.8 * p.C, s.b - 0.8 * p.C], p.wall, s.top) : [p.x, p.x];
}

export function bounds(p) {
  return p.corridor && fin(p.corridor[0]) && fin(p.corridor[1]) ? p.corridor : surfaceRange(p);
}

export function groundHeight(scr, support, wins, y) {
  if (support.kind !== 'win') return scr.floor;
  const w = wins.find((v) => v.id === support.id);
  return w ? w.top : y;
}

// Where a walk toward tx really goes. A body more than 8 pt outside the push-back range walks
// back to its nearest point first; otherwise the target is clamped to where both ranges allow.
// null: no walk.
export function walkGoal(x, tx, push, target) {
  if (x < push[0] - 8 || x > push[1] + 8) return Math.min(Math.max(x, push[0]), push[1]);
  const lo = Math.max(target[0], push[0]);
  const hi = Math.min(target[1], push[1]);
  if (!(lo <= hi) || !fin(tx)) return null;
  return Math.min(Math.max(tx, lo), hi);
}

// How far ahead a walk must stop so the halt's run-out lands on the mark.
export function stopDistance(speed, U, yaw) {
  return (speed || 0) * U * Math.abs(Math.sin(yaw)) * 0.3 / 2 + 1;
}

// What a new window list does to a pet on a window: {fall: why}, {carry: [dx, dy]} or null.
export function watchWindows(support, wins, segs, x, C) {
  if (support.kind !== 'win') return null;
  const w = wins.find((v) => v.id === support.id);
  if (!w) return { fall: 'the window closed' };
  const dx = w.x0 - support.x0;
  const dy = w.top - support.top;
  if (Math.abs(dx) > 2.5 * C || Math.abs(dy) > 1.5 * C) return { fall: 'the window jumped away' };
  if (!stretchOf(segs, w.id, x + dx, C)) return { fall: 'nothing left under its paws' };
  if (dx !== 0 || dy !== 0) return { carry: [dx, dy] };
  return null;
}

// A plain drop from height h: its time in the air; a floor at or above the pet lands at once.
export function dropTime(h, G) {
  return h > 0 && fin(h) ? Math.sqrt((2 * h) / G) : 0;
}
