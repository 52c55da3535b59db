// A fake world for the climb engine's way-finding: windows, the other pets as the spacing engine
// reports them, a plain box flight outline and fur profile (lengths at a height of 100 points),
// and her place. Shared by the node tests and the benchmark.
import { readTables } from '../../../web/3d/lib/climb-tables.js';

export const C = 100;
export const SCR = { w: 1440, h: 900, floor: 0, menu: 25, left: 0, right: 1440 };
export const FLOOR_BOUNDS = [95, 1345];

// A box-shaped body: 50 points either side of the feet, 100 up (bands of 10).
const box = (lo, hi, top) => Array.from({ length: top / 10 }, (_, i) => [i * 10, lo, hi]);
export const MEASURES = {
  px: 100,
  bin: 0.02,
  band: 10,
  hf: Object.fromEntries(['JumpAir_horiz', 'JumpAir_up_F', 'JumpAir_up', 'JumpAir_low_F', 'JumpDown'].map((k) => [k, Array(25).fill(100)])),
  leapReach: { rise: box(-50, 50, 100), fall: box(-50, 50, 100) },
  jumpReach: { rise: box(-45, 45, 90), fall: box(-45, 45, 90) },
};
export const TABLES = readTables(MEASURES, C);

// The spacing engine's view of a pet: its body box, and an optional claimed goal.
export const pet = (name, x, y, { w = 80, h = 60, goal = null } = {}) => ({ name, rect: [x - w / 2, x + w / 2, y, y + h], goal });

// Her box as the spacing engine makes it from her reach.
const herBox = (x, y) => [x - 40, x + 40, y, y + 40];
const overlaps = (a, b, m) => Array.isArray(b) && a[0] - m < b[1] && a[1] + m > b[0] && a[2] - m < b[3] && a[3] + m > b[2];

export function world({ wins = [], peers = [], scr = SCR, out = () => false, upright = null } = {}) {
  const M = 16;
  return {
    C,
    G: 2600,
    CAT_W: 120,
    scr,
    wins,
    peers,
    M,
    above: 40,
    reach: 40,
    free: (x, y) => {
      const b = herBox(x, y);
      return !peers.some((p) => overlaps(b, p.rect, M) || overlaps(b, p.goal, M));
    },
    // An upright brace: front paws 30 points ahead and 90 up, 60 over the hind paws.
    upright: upright || ((f) => ({ q: 0.5 * f, fx: 30 * f, fy: 90, drop: 60 })),
    tables: TABLES,
    stats: { arcs: 0 },
    out,
  };
}

// The visible stretches of the tops: each window's top less what windows in front cover.
export function segsOf(wins) {
  const out = [];
  wins.forEach((w, i) => {
    let parts = [[w.x0, w.x1]];
    for (const f of wins.slice(0, i)) {
      if (!(f.top > w.top && f.bottom < w.top)) continue;
      parts = parts.flatMap(([a, b]) => [
        [a, Math.min(b, f.x0)],
        [Math.max(a, f.x1), b],
      ]).filter(([a, b]) => b - a > 1);
    }
    for (const [a, b] of parts) out.push({ id: w.id, a, b, top: w.top });
  });
  return out;
}

export function place({ wins = [], x = 300, face = 1, on = null, lowLimit = Infinity } = {}) {
  const w = on === null ? null : wins.find((o) => o.id === on);
  return {
    x,
    y: w ? w.top : SCR.floor,
    face,
    support: w ? { kind: 'win', id: w.id, x0: w.x0, top: w.top } : { kind: 'floor' },
    segs: segsOf(wins),
    floorBounds: FLOOR_BOUNDS,
    lowLimit,
  };
}

export const win = (id, x0, x1, top, bottom = top - 300) => ({ id, x0, x1, top, bottom });
