// Where a pet can run up a wall (or down one) and from where, or why not. A wall is the outside of
// a window's side ("side") or the inside of the screen's left or right edge ("edge": no top of its
// own, the pet kicks off it onto a window top close by). Side "L" is a window's left side (run at
// from the left, facing right) or the screen's left edge; "R" the right ones.
//
// Pure: no page, no clock, no randomness of its own. Places are screen points, y up from the
// bottom of the screen; windows are {id, x0, x1, top, bottom} front first; the screen is
// {w, h, floor, menu, left, right}; boxes are [x0, x1, y0, y1].

export const HOP = 1; // a low top is jumped from this many body lengths out from its side
export const KICK = 1.5; // kick range off a screen edge, body lengths
export const SHORT = 1.5; // a wall under this many heights: plant, one stride, push up
export const RUNUP_MIN = 0.5; // the shortest run-up, as a share of the full one
export const RUNUP_STEP = 0.125; // the step the run-up shrinks by
export const RUNUP_LONG = Object.freeze({ lion: 3 }); // families that build up speed; others 1
export const TURN_BACK = Object.freeze({ lion: 1.5 }); // floor behind the mark, bodies; others 0
export const OFF_FLOOR = 0.25; // a body this many heights up is on a wall or a top

// The order in which one reason is reported when several apply.
export const REASONS = Object.freeze([
  'busy',
  'full',
  'lane-blocked',
  'cut-off',
  'too-narrow',
  'out-of-reach',
  'too-low',
  'no-free-side',
]);

const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
const famNum = (table, family, dflt) => (own(table, family) ? table[family] : dflt);
const fin = Number.isFinite;

// Whether a window can be a wall at all.
export function whole(w) {
  return !!w && fin(w.x0) && fin(w.x1) && fin(w.top) && fin(w.bottom) && w.x1 > w.x0;
}

const LENGTHS = ['height', 'body', 'shoulder', 'hip', 'legFront', 'legHind', 'catchReach', 'pushReach', 'tallest', 'runUp'];

// The pet's measured block (model units) in points.
export function petIn(block, px) {
  const b = block || {};
  const run = b.run || {};
  const p = {};
  for (const k of LENGTHS) p[k] = Number(b[k]) * px;
  p.restTall = fin(Number(b.restTall)) ? Number(b.restTall) * px : 0;
  p.stride = Number(run.stride) * px;
  p.speed = Number(run.speed) * px;
  p.cycle = Number(run.cycle);
  p.family = b.family;
  return p;
}

export function strideCount(wallHeight, pet) {
  if (wallHeight < SHORT * pet.height) return 1;
  return Math.max(2, Math.round((wallHeight - pet.catchReach) / pet.stride));
}

export function headroom(pet) {
  return Math.max(pet.tallest, pet.restTall);
}

// Windows in front of w (front first: everything listed before it).
function inFront(w, wins) {
  let i = wins.indexOf(w);
  if (i < 0) i = wins.findIndex((o) => o && o.id === w.id);
  return (i < 0 ? [] : wins.slice(0, i)).filter(whole);
}

function cut(stretches, x0, x1) {
  const out = [];
  for (const [a, b] of stretches) {
    if (x1 <= a || x0 >= b) {
      out.push([a, b]);
      continue;
    }
    if (x0 > a) out.push([a, x0]);
    if (x1 < b) out.push([x1, b]);
  }
  return out;
}

export function freeTop(w, wins, screen, pet) {
  let s = [[Math.max(w.x0, screen.left), Math.min(w.x1, screen.right)]];
  for (const o of inFront(w, wins)) {
    if (o.bottom < w.top + pet.height && o.top > w.top) s = cut(s, o.x0, o.x1);
  }
  return s.filter(([a, b]) => b > a);
}

const wallOf = (w, side) => (side === 'L' ? w.x0 : w.x1);
const dOf = (side) => (side === 'L' ? 1 : -1);

export function sideClear(w, side, pet, wins, screen) {
  const x = wallOf(w, side);
  const lo = side === 'L' ? x - pet.height : x;
  const hi = side === 'L' ? x : x + pet.height;
  if (lo < screen.left || hi > screen.right) return false;
  return !inFront(w, wins).some(
    (o) => o.x0 < hi && o.x1 > lo && o.top > screen.floor && o.bottom < w.top + pet.height,
  );
}

// Whether the floor [lo, hi] lies inside the screen and crosses no window standing on the floor.
function floorFree(lo, hi, wins, screen, pet, skipId) {
  if (lo < screen.left || hi > screen.right) return false;
  const f = screen.floor;
  return !wins.some(
    (o) =>
      whole(o) && o.id !== skipId && o.bottom < f + pet.height && o.top > f && o.x0 < hi && o.x1 > lo,
  );
}

// The shares k from `from` down to RUNUP_MIN in RUNUP_STEP steps, counted so no float creeps in.
function shares(from) {
  const n = Math.round((from - RUNUP_MIN) / RUNUP_STEP);
  const out = [];
  for (let i = 0; i <= n; i++) out.push(from - i * RUNUP_STEP);
  return out;
}

// The run-up lane toward a wall at wallX, facing d: {k, mark, back} or null.
export function lane(wallX, d, pet, wins, screen, skipId) {
  const turn = famNum(TURN_BACK, pet.family, 0) * pet.body;
  for (const k of shares(famNum(RUNUP_LONG, pet.family, 1))) {
    const mark = wallX - d * (pet.runUp * k + pet.body);
    const back = mark - d * (pet.tallest / 2 + turn);
    if (floorFree(Math.min(back, wallX), Math.max(back, wallX), wins, screen, pet, skipId)) return { k, mark, back };
  }
  return null;
}

// A plain jump onto a low top: its own, shorter lane.
export function hopLane(wallX, d, pet, wins, screen, skipId) {
  for (const k of shares(1)) {
    const mark = wallX - d * (pet.tallest / 2 + pet.body * HOP * k);
    const back = mark - d * (pet.tallest / 2);
    if (floorFree(Math.min(back, wallX), Math.max(back, wallX), wins, screen, pet, skipId)) return { k, mark, back };
  }
  return null;
}

function refusal(reasons) {
  const kept = REASONS.filter((r) => reasons.includes(r));
  return { ok: false, why: kept.length ? kept[0] : 'no-free-side', reasons: kept };
}

const ceiling = (screen) => screen.h - screen.menu;

// Up window w's side s. Every check runs; a refusal keeps every reason that applied.
export function planSide(w, side, { pet, wins, screen, busy = [], lowH = 0 }) {
  const d = dOf(side);
  const wallX = wallOf(w, side);
  const rise = w.top - screen.floor;
  const low = lowH > 0 && rise > 0 && rise <= lowH;
  const why = [];
  if (!low && rise < pet.height) why.push('too-low');
  if (w.top + headroom(pet) > ceiling(screen)) why.push('cut-off');
  if (!low && w.bottom > screen.floor + pet.shoulder) why.push('out-of-reach');
  if (!sideClear(w, side, pet, wins, screen)) why.push('no-free-side');
  const stretch = freeTop(w, wins, screen, pet).find(([a, b]) => (side === 'L' ? a <= wallX + 1 : b >= wallX - 1));
  if (!stretch) why.push('no-free-side');
  else if (stretch[1] - stretch[0] < pet.body) why.push('too-narrow');
  const path = (low ? hopLane : lane)(wallX, d, pet, wins, screen, w.id);
  if (!path) why.push('lane-blocked');
  if (busy.includes(`${w.id}:${side}:full`)) why.push('full');
  if (busy.includes(`${w.id}:${side}`)) why.push('busy');
  if (why.length) return refusal(why);
  const strides = strideCount(rise, pet);
  const half = Math.min(pet.tallest / 2, (stretch[1] - stretch[0]) / 2);
  const plan = {
    ok: true,
    kind: 'side',
    winId: w.id,
    side,
    wallX,
    topY: w.top,
    mark: path.mark,
    strides,
    short: strides === 1,
    landX: wallX + d * half,
  };
  if (low) {
    plan.hop = true;
    plan.farX = side === 'L' ? stretch[1] : stretch[0];
  }
  return plan;
}

// Up the screen's edge s and off it onto window w's top.
export function planEdge(w, side, { pet, wins, screen, busy = [] }) {
  const edgeX = side === 'L' ? screen.left : screen.right;
  const why = [];
  if (w.top - screen.floor < pet.height) why.push('too-low');
  if (w.top + headroom(pet) > ceiling(screen)) why.push('cut-off');
  const near = (s) => (side === 'L' ? s[0] - edgeX : edgeX - s[1]);
  const stretch = freeTop(w, wins, screen, pet)
    .filter(([a, b]) => b - a >= pet.body)
    .sort((p, q) => near(p) - near(q))[0];
  if (!stretch || near(stretch) > pet.body * KICK + pet.height) why.push('no-free-side');
  // The run toward the edge is the lane of the opposite side of a window standing at the edge.
  const path = lane(edgeX, -dOf(side), pet, wins, screen, w.id);
  if (!path) why.push('lane-blocked');
  if (busy.includes(`${w.id}:edge:full`)) why.push('full');
  if (busy.includes(`edge:${side}`)) why.push('busy');
  if (why.length) return refusal(why);
  const fromX = side === 'L' ? stretch[0] : stretch[1];
  const farX = side === 'L' ? stretch[1] : stretch[0];
  const half = Math.min(pet.tallest / 2, (stretch[1] - stretch[0]) / 2);
  return {
    ok: true,
    kind: 'edge',
    winId: w.id,
    side,
    wallX: edgeX,
    topY: w.top,
    mark: path.mark,
    strides: strideCount(w.top - screen.floor, pet),
    short: false,
    landX: fromX + dOf(side) * half,
    fromX,
    farX,
  };
}

// Every way of one window: its two sides and the two screen edges.
function waysOf(w, o) {
  return {
    sides: ['L', 'R'].map((s) => planSide(w, s, o)),
    edges: ['L', 'R'].map((s) => planEdge(w, s, o)),
  };
}

// A window refused only as busy: one of its sides or edges has "busy" as its sole reason.
const busyOnly = ({ sides, edges }) =>
  [...sides, ...edges].some((p) => !p.ok && p.reasons.length === 1 && p.reasons[0] === 'busy');

export function planUp({ pet, pos, wins, screen, busy = [], target = null, rand = 1, variety = 0, lowH = 0 }) {
  const o = { pet, wins, screen, busy, lowH };
  const centre = (w) => Math.abs((w.x0 + w.x1) / 2 - pos.x);
  const pool = wins
    .filter((w) => whole(w) && (target === null || target === undefined || w.id === target))
    .sort((a, b) => centre(a) - centre(b));
  const reasons = [];
  const busyWins = [];
  for (const w of pool) {
    const ways = waysOf(w, o);
    const byMark = (a, b) => Math.abs(a.mark - pos.x) - Math.abs(b.mark - pos.x);
    const sides = ways.sides.filter((p) => p.ok).sort(byMark);
    const edges = ways.edges.filter((p) => p.ok).sort(byMark);
    if (sides.length && edges.length && rand < variety) return edges[0];
    if (sides.length) return sides[0];
    if (edges.length) return edges[0];
    for (const p of ways.sides) reasons.push(...p.reasons);
    for (const p of ways.edges) reasons.push(...p.reasons.filter((r) => r !== 'no-free-side'));
    if (busyOnly(ways)) busyWins.push(w.id);
  }
  return { ...refusal(reasons), busyWins };
}

export function planDown({ pet, pos, win, wins, screen, busy = [], lowH = 0 }) {
  const w = win && typeof win === 'object' ? win : wins.find((o) => o && o.id === win);
  const stay = { ok: false, why: 'stay' };
  if (!whole(w)) return stay;
  const stretch = freeTop(w, wins, screen, pet).find(([a, b]) => pos.x >= a - 1 && pos.x <= b + 1);
  if (!stretch) return stay;
  const on = (x) => x >= stretch[0] - 1 && x <= stretch[1] + 1;
  const dist = (p) => Math.abs(p.wallX - pos.x);
  const o = { pet, wins, screen, busy, lowH };
  const ways = waysOf(w, o);
  const sides = ways.sides.filter((p) => p.ok && on(p.wallX)).sort((a, b) => dist(a) - dist(b));
  if (sides.length) return sides[0];
  const edges = ways.edges.filter((p) => p.ok && on(p.landX)).sort((a, b) => dist(a) - dist(b));
  return edges.length ? edges[0] : stay;
}

const overlaps = (a, b) => a[0] < b[1] && a[1] > b[0] && a[2] < b[3] && a[3] > b[2];
const isBox = (b) => Array.isArray(b) && b.length === 4 && b.every(fin);

export function busyWalls({ pet, wins, screen, peers = [], asked = false }) {
  const h = pet.height;
  const lowY = screen.floor + h * OFF_FLOOR;
  const live = peers.filter((p) => p && isBox(p.rect));
  const holds = (p, box) => (overlaps(p.rect, box) && p.rect[2] >= lowY) || (isBox(p.goal) && overlaps(p.goal, box));
  const restsOn = (p, w) => p.rect[2] >= w.top - h / 4 && p.rect[0] < w.x1 && p.rect[1] > w.x0;
  const out = [];
  for (const w of wins.filter(whole)) {
    const resting = live.filter((p) => restsOn(p, w));
    const holders = asked ? live.filter((p) => !resting.includes(p)) : live;
    for (const side of ['L', 'R']) {
      const x = wallOf(w, side);
      const d = dOf(side);
      const span = (a, b) => [Math.min(a, b), Math.max(a, b)];
      const box = [...span(x - d * h, x + d * pet.tallest), lowY, w.top + h];
      if (holders.some((p) => holds(p, box))) {
        out.push(`${w.id}:${side}`);
        continue;
      }
      if (!asked) continue;
      const rest = [...span(x, x + d * 0.75 * pet.tallest), w.top - h / 4, w.top + h];
      if (resting.some((p) => overlaps(p.rect, rest))) out.push(`${w.id}:${side}:full`);
    }
    if (asked && resting.length) out.push(`${w.id}:edge:full`);
  }
  const roof = ceiling(screen);
  for (const side of ['L', 'R']) {
    const box = side === 'L' ? [screen.left, screen.left + h, lowY, roof] : [screen.right - h, screen.right, lowY, roof];
    if (live.some((p) => holds(p, box))) out.push(`edge:${side}`);
  }
  return out;
}

// The point a pet on a wall claims: the middle of the wall's strip, as wide and tall as the pet,
// never so low that a pet standing on the floor beside the wall is in it.
export function wallClaim(plan, pet, screen) {
  const d = dOf(plan.side);
  const dd = plan.kind === 'edge' ? -d : d;
  return {
    x: plan.wallX - (dd * pet.height) / 2,
    y: Math.max((screen.floor + plan.topY) / 2, screen.floor + pet.height),
  };
}
