// The butterfly flock's decisions as plain functions of plain values: which species fly, where
// they may perch (window tops, window sides, the floor), where a landing flock sits and who
// takes which place, where a flitting or let-go butterfly settles, and the flock's paths in and
// out. Places are page points (origin top-left, y down); S is the butterfly's size in points;
// `rand` is the random source (a function giving [0, 1)).
(function (global) {
  'use strict';

  const S = 104;
  const NP = 5000;
  const MIN_W = 160; // windows this wide and ...
  const MIN_H = 100; // ... this tall are perched on
  const SIDE_MIN_H = 2.2; // a window's sides are perches when it is taller than this (in S)
  const SPACING = 1.05;

  const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const U = (rand, a, b) => a + (b - a) * rand();

  // The flock from "pack.json": every species entry whose id the file lists, in the page's own
  // order; the listed ids the page has no entry for are counted apart. null when the file is
  // not a pack list.
  function flockOf(pack, species) {
    if (!pack || typeof pack !== 'object' || !Array.isArray(pack.butterflies) || !Array.isArray(species)) return null;
    const listed = [];
    for (const b of pack.butterflies) if (b && typeof b.id === 'string' && !listed.includes(b.id)) listed.push(b.id);
    const known = new Map(species.map((s) => [s.id, s]));
    return {
      flock: species.filter((s) => listed.includes(s.id)),
      unknown: listed.filter((id) => !known.has(id)),
      listed: listed.length,
    };
  }

  // The stage's windows (front to back, stage points, origin bottom-left) in the page's frame;
  // malformed ones are dropped.
  function toPage(list, H) {
    const out = [];
    if (!Array.isArray(list)) return out;
    for (const w of list) {
      if (!w || typeof w !== 'object') continue;
      const { x0, x1, top, bottom } = w;
      if (![x0, x1, top, bottom].every(isNum) || !(x1 > x0) || !(top > bottom)) continue;
      out.push({ x: x0, y: H - top, w: x1 - x0, h: top - bottom });
    }
    return out;
  }

  // [a, b] with every range of `cuts` taken out; pieces longer than `min`.
  function cut(a, b, cuts, min) {
    let pieces = [[a, b]];
    for (const [c0, c1] of cuts) {
      const next = [];
      for (const [p0, p1] of pieces) {
        if (c1 <= p0 || c0 >= p1) {
          next.push([p0, p1]);
          continue;
        }
        if (c0 > p0) next.push([p0, c0]);
        if (c1 < p1) next.push([c1, p1]);
      }
      pieces = next;
    }
    return pieces.filter(([p0, p1]) => p1 - p0 > min);
  }

  // The covers of a horizontal band [y0, y1] by the given windows, widened by `widen`.
  const bandCuts = (wins, y0, y1, widen) =>
    wins.filter((o) => o.y < y1 && o.y + o.h > y0).map((o) => [o.x - widen, o.x + o.w + widen]);

  // Perch segments for a page W x H with the floor line at `floorLine`: window tops {kind "top",
  // x0, x1, y, weight}, window sides {kind "side", v, x, y0, y1} and the floor {kind "floor", x0,
  // x1, y, weight}. `wins` are page-frame windows, front to back.
  function perches(wins, W, H, floorLine, s = S) {
    const segs = [];
    const list = (Array.isArray(wins) ? wins : []).filter((o) => o.w > MIN_W && o.h > MIN_H);
    list.forEach((o, i) => {
      const front = list.slice(0, i);
      const y = o.y;
      if (y >= 0.9 * s && y <= floorLine - 0.4 * s) {
        for (const [x0, x1] of cut(o.x + 0.3 * s, o.x + o.w - 0.3 * s, bandCuts(front, y - 0.8 * s, y + 4, 0.35 * s), 0.4 * s))
          segs.push({ kind: 'top', x0, x1, y, weight: 1 });
      }
      if (o.h > SIDE_MIN_H * s) {
        for (const v of [-1, 1]) {
          const x = v < 0 ? o.x : o.x + o.w;
          if (x < 1.2 * s || x > W - 1.2 * s) continue;
          const strip = v < 0 ? [x - 0.9 * s, x] : [x, x + 0.9 * s];
          const cuts = front
            .filter((f) => f.x - 0.3 * s < strip[1] && f.x + f.w + 0.3 * s > strip[0])
            .map((f) => [f.y - 0.5 * s, f.y + f.h + 0.5 * s]);
          const y0 = o.y + 0.7 * s;
          const y1 = Math.min(o.y + o.h, floorLine) - 0.7 * s;
          for (const [a, b] of cut(y0, y1, cuts, 0.8 * s)) segs.push({ kind: 'side', v, x, y0: a, y1: b });
        }
      }
    });
    const fy = floorLine - 2;
    for (const [x0, x1] of cut(0.6 * s, W - 0.6 * s, bandCuts(list, floorLine - 0.8 * s, floorLine + 4, 0.35 * s), 0.4 * s))
      segs.push({ kind: 'floor', x0, x1, y: fy, weight: 0.4 });
    return segs;
  }

  const segLength = (g) => (g.kind === 'side' ? g.y1 - g.y0 : g.x1 - g.x0);
  const segCentre = (g) => (g.kind === 'side' ? { x: g.x, y: (g.y0 + g.y1) / 2 } : { x: (g.x0 + g.x1) / 2, y: g.y });

  // Whether a spot still lies on one of the segments (within a point).
  function onSegment(spot, segs) {
    if (!spot || !Array.isArray(segs)) return false;
    return segs.some((g) =>
      g.kind === 'side'
        ? spot.v === g.v && Math.abs(spot.x - g.x) <= 1 && spot.y >= g.y0 - 1 && spot.y <= g.y1 + 1
        : spot.v === undefined && Math.abs(spot.y - g.y) <= 1 && spot.x >= g.x0 - 1 && spot.x <= g.x1 + 1,
    );
  }

  // The landing plan for a flock of n round the leader: the best segment and its spots in order
  // along it, or null when no segment holds min(n, 3).
  function landingPlan(segs, leader, n, W, H, rand, s = S) {
    if (!Array.isArray(segs) || !(n > 0)) return null;
    let best = null;
    for (const g of segs) {
      const sp = SPACING * s * (g.kind === 'side' ? 0.75 : 1);
      const places = Math.floor(segLength(g) / sp) + 1;
      if (places < Math.min(n, 3)) continue;
      const c = segCentre(g);
      let score = U(rand, 0, 0.6) + Math.min(places, n) / n - Math.hypot(c.x - leader.x, c.y - leader.y) / (W + H);
      if (g.kind === 'floor') score -= 0.9;
      if (g.kind === 'side') score -= 0.25;
      if (!best || score > best.score) best = { g, sp, places, score };
    }
    if (!best) return null;
    const { g, sp } = best;
    const k = Math.min(best.places, n);
    const side = g.kind === 'side';
    const [a, b] = side ? [g.y0, g.y1] : [g.x0, g.x1];
    const half = ((k - 1) / 2) * sp;
    const want = side ? leader.y : leader.x;
    const mid = Math.min(Math.max(want, a + half), b - half);
    const jitter = (side ? 0.1 : 0.12) * sp;
    const spots = [];
    for (let i = 0; i < k; i++) {
      const t = Math.min(Math.max(mid - half + i * sp + U(rand, -jitter, jitter), a), b);
      spots.push(side ? { v: g.v, x: g.x, y: t } : { x: t, y: g.y });
    }
    spots.sort((p, q) => (side ? p.y - q.y : p.x - q.x));
    return { seg: g, spots };
  }

  // Who takes which spot: flies [{x, y}] (those not riding), nearest the first spot first, each
  // leaving at now + 0.5 + rank x U(0.5, 0.9) s; the nearest take the spots in their order
  // along the segment, so their paths do not cross. Answers [{i, spot or null, go}] by rank.
  function assign(flies, spots, now, rand) {
    const first = spots[0];
    const ranked = flies
      .map((f, i) => ({ i, d: first ? Math.hypot(f.x - first.x, f.y - first.y) : 0, f }))
      .sort((p, q) => p.d - q.d || p.i - q.i);
    const out = ranked.map((r, j) => ({ i: r.i, spot: null, go: now + 0.5 + j * U(rand, 0.5, 0.9) }));
    const takers = ranked.slice(0, spots.length);
    const side = first && first.v !== undefined;
    const along = takers.map((r, j) => ({ j, k: side ? r.f.y : r.f.x })).sort((p, q) => p.k - q.k || p.j - q.j);
    along.forEach((a, n) => (out[a.j].spot = spots[n]));
    return out;
  }

  const tops = (segs) => (Array.isArray(segs) ? segs.filter((g) => g.kind === 'top') : []);
  const farFrom = (p, others, d) => others.every((o) => !o || Math.hypot(p.x - o.x, p.y - o.y) >= d);
  const onTop = (g, rand) => ({ x: U(rand, g.x0, g.x1), y: g.y });
  const pickTop = (list, rand) => list[Math.min(list.length - 1, Math.floor(rand() * list.length))];

  // A flitting butterfly's new place on a top edge: its own edge with a chance of 0.6, at least
  // 0.8 S from its spot and S from every other spot; twelve tries, else null.
  function flitSpot(segs, spot, others, rand, s = S) {
    const list = tops(segs);
    if (!list.length || !spot) return null;
    const mine = list.find((g) => spot.v === undefined && Math.abs(g.y - spot.y) <= 1 && spot.x >= g.x0 - 1 && spot.x <= g.x1 + 1);
    for (let t = 0; t < 12; t++) {
      const g = mine && rand() < 0.6 ? mine : pickTop(list, rand);
      const p = onTop(g, rand);
      if (Math.hypot(p.x - spot.x, p.y - spot.y) >= 0.8 * s && farFrom(p, others, s)) return p;
    }
    return null;
  }

  // A let-go butterfly's place on a top edge at least S from every other spot; sixteen tries.
  function freeSpot(segs, others, rand, s = S) {
    const list = tops(segs);
    if (!list.length) return null;
    for (let t = 0; t < 16; t++) {
      const p = onTop(pickTop(list, rand), rand);
      if (farFrom(p, others, s)) return p;
    }
    return null;
  }

  // A random place on the floor, or null without floor.
  function floorSpot(segs, rand) {
    const list = Array.isArray(segs) ? segs.filter((g) => g.kind === 'floor') : [];
    return list.length ? onTop(pickTop(list, rand), rand) : null;
  }

  // The flight band: the highest and the lowest flight point.
  function band(H, floorLine, s = S) {
    return { top: 1.1 * s, low: Math.min(0.8 * H, floorLine - 1.6 * s) };
  }

  const waypoint = (W, H, floorLine, rand, s) => {
    const { top, low } = band(H, floorLine, s);
    return { x: U(rand, 0.15 * W, 0.85 * W), y: U(rand, top + 0.3 * s, Math.max(top + s, low)) };
  };

  // The flock coming in: from a random side, the leader 2 S beyond the edge, moving inward at
  // 1.4 S per s, with two waypoints.
  function entry(W, H, floorLine, rand, s = S) {
    const left = rand() < 0.5;
    return {
      leader: { x: left ? -2 * s : W + 2 * s, y: U(rand, 0.15 * H, 0.45 * H) },
      vel: { x: (left ? 1 : -1) * 1.4 * s, y: 0 },
      waypoints: [waypoint(W, H, floorLine, rand, s), waypoint(W, H, floorLine, rand, s)],
    };
  }

  // The take-off: one to three waypoints, and once two or more landings have passed, with a
  // chance of 0.35 a null one (leave the screen) after them, which restarts the count.
  function takeoff(W, H, floorLine, landings, rand, s = S) {
    const n = 1 + Math.min(2, Math.floor(rand() * 3));
    const waypoints = [];
    for (let i = 0; i < n; i++) waypoints.push(waypoint(W, H, floorLine, rand, s));
    const leave = landings >= 2 && rand() < 0.35;
    if (leave) waypoints.push(null);
    return { waypoints, landings: leave ? 0 : landings };
  }

  // Where the leader heads when leaving: 4 S beyond the nearer side at 0.25 H.
  function exitPoint(x, W, H, s = S) {
    return { x: x < W / 2 ? -4 * s : W + 4 * s, y: 0.25 * H };
  }

  // The body's place for a spot, for a foot height fh: above a top edge or the floor, beside a
  // side, or on the pointer (0.04 S to the right, a point below).
  function bodyPlace(spot, fh, ptr, s = S) {
    if (!spot) return null;
    if (spot.cur) return ptr ? { x: ptr.x + 0.04 * s, y: ptr.y + 1 } : null;
    if (spot.v !== undefined) return { x: spot.x + spot.v * fh, y: spot.y };
    return { x: spot.x, y: spot.y - fh };
  }

  global.OrrinvaleBfly = Object.freeze({
    S,
    NP,
    FLAPHZ: Object.freeze([6, 8.5]),
    STEPH: 0.055,
    LIFTH: 0.035,
    GROUP: Object.freeze({ L: Object.freeze([0, 1, 0, 1]), R: Object.freeze([1, 0, 1, 0]) }),
    SLOW: 0.62,
    SWIDE: 1.35,
    LSC: 0.85,
    ANT: 1.1,
    ANTS: 0.3,
    own,
    flockOf,
    toPage,
    perches,
    onSegment,
    landingPlan,
    assign,
    flitSpot,
    freeSpot,
    floorSpot,
    band,
    entry,
    takeoff,
    exitPoint,
    bodyPlace,
  });
})(globalThis);
