// The page-facing ways between the floor and the window tops: which way up to take, the way to
// a Chill seat, and the dispatch of a chosen way to the move that runs it. The moves themselves
// (the leap, the spring from in front, the jump down, the hop over a pet) are members a later
// part of the engine adds; until then their lists are empty and every way answers none.
// Installed onto the engine object `climb`; every member stays wrappable.

export const SEAT_NEARER = 40; // on the seat window, a way must land this much nearer the seat

const finite = (v) => typeof v === 'number' && Number.isFinite(v);
const asList = (v) => (Array.isArray(v) ? v.filter((g) => g && typeof g === 'object') : []);

// The height she stands at: her top, or the floor.
const standingY = (S) => (S.support && S.support.kind === 'win' ? S.support.top : S.scr.floor);

// The way to a Chill seat, as a choice of plain values. pool (aim) -> ways; `here`: she already
// stands on the seat window. Returns the way to take or null.
export function seatWay({ id, x, here, px, standY, seatTop, pool }) {
  const aimed = asList(pool({ id, x })).filter((g) => g.id === id && finite(g.lx) && g.H >= 0);
  const counted = here ? aimed.filter((g) => Math.abs(g.lx - x) < Math.abs(px - x) - SEAT_NEARER) : aimed;
  counted.sort((a, b) => Math.abs(a.lx - x) - Math.abs(b.lx - x));
  if (counted.length) return counted[0];
  if (here || !finite(seatTop)) return null;
  // A stepping stone: higher than where she stands, no higher than the seat.
  const stones = asList(pool(undefined)).filter(
    (g) => g.id !== id && finite(g.top) && finite(g.lx) && g.top > standY + 1 && g.top <= seatTop + 1,
  );
  stones.sort((a, b) => b.top - a.top || Math.abs(a.lx - x) - Math.abs(b.lx - x));
  return stones[0] || null;
}

// From the floor: the way whose middle is nearest; a spring in front of a tall window gives way to
// a lower way that lands on a top in front of that window's face, nearest first.
export function gapChoice(ways, px, winById, C) {
  const list = asList(ways).filter((g) => finite(g.mid));
  if (!list.length) return null;
  const near = (a, b) => Math.abs(a.mid - px) - Math.abs(b.mid - px);
  list.sort(near);
  const best = list[0];
  if (!best.front) return best;
  const w = winById(best.id);
  if (!w) return best;
  const lower = list.filter((g) => g !== best && finite(g.top) && g.top < best.top && g.lx > w.x0 + 0.9 * C && g.lx < w.x1 - 0.9 * C);
  return lower[0] || best;
}

export function installWays(climb, S, random) {
  const C = S.CAT_PX;
  // The lists and plans until the planners are installed: none.
  climb.leapUpTargets = () => [];
  climb.leapTargets = () => [];
  climb.jumpPlan = (opt) => (opt && opt.all ? [] : null);
  climb.forcedFloorJump = () => null;
  climb.hopPlan = () => null;
  climb.bail = () => null;
  // eslint-disable-next-line require-yield
  climb.over = function* over() {
    return 'none';
  };

  climb.pickGap = () => {
    if (!S.support || S.support.kind !== 'floor') return null;
    return gapChoice(climb.leapUpTargets(), S.pos.x, (id) => S.winById(id), C);
  };

  climb.gapFor = (id, opt) => (S.support && S.support.kind === 'win' && S.support.id === id ? climb.jumpPlan(opt) : null);

  climb.pickLeap = () => {
    const ways = asList(climb.leapTargets()).filter((g) => g.H > 0);
    if (!ways.length) return null;
    return ways[Math.min(ways.length - 1, Math.floor(random() * ways.length))];
  };

  const off = (g) => {
    S.log(`climb: ${g && g.kind} is off, wall climbing is off`);
    return false;
  };

  climb.up = function* up(g, tag) {
    const kind = g && g.kind;
    const move = kind === 'front' ? climb.spring : kind === 'leap' ? climb.leap : null;
    if (typeof move !== 'function') return off(g);
    return yield* move.call(climb, g, tag);
  };

  climb.down = function* down(g) {
    if (!S.support || S.support.kind !== 'win') return false;
    const move = g && g.kind === 'jump' ? climb.jumpDown : null;
    if (typeof move !== 'function') return off(g);
    return yield* move.call(climb, g);
  };

  // The way to a Chill seat on window id at x: true when she ends on that window.
  climb.upTo = function* upTo(id, x) {
    climb.noWay = false;
    const kind = S.support ? S.support.kind : null;
    const pool = (aim) => (kind === 'floor' ? climb.leapUpTargets(aim) : kind === 'win' ? climb.leapTargets(aim) : []);
    const seat = S.winById(id);
    const way = seatWay({
      id,
      x,
      here: kind === 'win' && S.support.id === id,
      px: S.pos.x,
      standY: standingY(S),
      seatTop: seat ? seat.top : NaN,
      pool,
    });
    if (!way) {
      climb.noWay = true;
      return false;
    }
    yield* climb.up(way, 'chill');
    return !!S.support && S.support.kind === 'win' && S.support.id === id;
  };
}
