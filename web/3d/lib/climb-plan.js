// The engine's side of the way-finding: the world of a search read from the page (windows, top
// stretches, the other pets through the spacing engine, the measured flight tables), a time
// budget per search on the injected clock, and the answers kept until her spot, the windows or
// the pets change. Installed onto the engine object `climb`; every list stays wrappable.
import { readTables } from './climb-tables.js';
import { finalList, leapTargets as leapTargetsOf, leapUpTargets as leapUpOf, ownStretch } from './climb-leap-plan.js';
import { frontTargets as frontOf, uprightLean } from './climb-front-plan.js';
import { forcedFloorJump as forcedOf, hopPlan as hopOf, jumpPlan as jumpOf } from './climb-jump-plan.js';

export const BUDGET_MS = 4; // the most one search may take
export const LOW_TOPS = 2; // of her wall-run height: the highest top her own ways from the floor reach while her wall run is live

const round = (v) => Math.round(v * 10) / 10;
const boxKey = (b) => (Array.isArray(b) ? b.map(round).join(',') : '-');

export function installPlans(climb, S, options = {}) {
  const pj = options.petJson || {};
  const tables = readTables(pj && pj.climb, S.CAT_PX);
  const now = typeof options.now === 'function' ? options.now : () => (globalThis.performance ? globalThis.performance.now() : Date.now());
  climb.tables = tables;
  climb.stats = { arcs: 0, searches: 0, cut: 0, cached: 0 };
  let cutLogged = false;
  let noTablesLogged = false;
  let cacheKey = null;
  const cache = new Map();
  const uprights = new Map();

  const spacing = () => S.apart || null;
  const peers = () => {
    const a = spacing();
    const list = a && typeof a.live === 'function' ? a.live() : [];
    return Array.isArray(list) ? list.filter((p) => p && Array.isArray(p.rect)) : [];
  };

  // The upright brace facing f: the front paws' offset and their height over the hind paws.
  climb.upright = (f) => {
    if (uprights.has(f)) return uprights.get(f);
    const brace = climb.keyPoses && climb.keyPoses.brace;
    if (!brace || !brace.p || brace.p.some((p) => !p)) return null;
    const mean = (a, b) => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });
    const pawsAt = (q) => {
      const p = brace.p.map((c) => climb.proj(c, f, q));
      return { front: mean(p[0], p[1]), hind: mean(p[2], p[3]) };
    };
    const q = uprightLean(pawsAt, S.CAT_PX);
    const p = pawsAt(q);
    const up = { q, fx: p.front.x, fy: p.front.y, drop: p.front.y - p.hind.y };
    uprights.set(f, up);
    return up;
  };

  // The highest top over the floor her own ways from the floor reach: twice her wall-run height
  // while her wall run is live (every higher top is the wall run's), else no bound.
  climb.lowLimit = () => {
    const info = typeof climb.wallInfo === 'function' ? climb.wallInfo() : null;
    const h = info && info.live && info.pet ? Number(info.pet.height) : NaN;
    return Number.isFinite(h) && h > 0 ? LOW_TOPS * h : Infinity;
  };

  function world(deadline) {
    const a = spacing();
    const stats = climb.stats;
    let cut = false;
    return {
      C: S.CAT_PX,
      G: S.G,
      CAT_W: climb.CAT_W,
      scr: S.scr,
      wins: (S.wins() || []).filter((o) => o && typeof o === 'object'),
      peers: peers(),
      M: a && Number.isFinite(a.M) ? a.M : 16,
      above: a && Array.isArray(a.env) ? Math.max(0, a.env[3]) : 40,
      reach: a && Array.isArray(a.env) ? Math.max(a.env[0], a.env[1]) : 20,
      free: (x, y) => (a && typeof a.free === 'function' ? a.free(x, y) : true),
      upright: (f) => climb.upright(f),
      tables,
      stats,
      out: () => {
        if (!cut && now() > deadline) cut = true;
        return cut;
      },
      get cut() {
        return cut;
      },
    };
  }

  const place = () => ({
    x: S.pos.x,
    y: S.support && S.support.kind === 'win' ? S.support.top : S.scr.floor,
    face: S.face,
    support: S.support,
    segs: S.topSegments() || [],
    floorBounds: S.floorBounds(),
    lowLimit: climb.lowLimit(),
  });

  // What an answer depends on: her spot, the windows, the pets.
  function keyNow(p) {
    const sup = p.support || {};
    const wins = (S.wins() || []).map((o) => `${o.id}:${round(o.x0)},${round(o.x1)},${round(o.top)},${round(o.bottom)}`).join(';');
    const pets = peers().map((q) => `${q.name}:${boxKey(q.rect)}:${boxKey(q.goal)}`).join(';');
    return `${sup.kind}:${sup.id ?? ''}|${round(p.x)},${round(p.y)},${p.face}|${p.lowLimit}|${round(climb.CAT_W)}|${wins}|${pets}`;
  }

  // One search: answered from the kept answers while nothing changed, else run on a budget.
  function search(name, aim, fn, empty) {
    if (!tables) {
      if (!noTablesLogged) S.log('climb: no flight measures in pet.json, no leaps or jumps');
      noTablesLogged = true;
      return empty;
    }
    const p = place();
    const key = keyNow(p);
    if (key !== cacheKey) {
      cache.clear();
      cacheKey = key;
    }
    const ck = `${name}|${aim ? `${aim.id}:${round(aim.x)}` : ''}`;
    if (cache.has(ck)) {
      climb.stats.cached++;
      return cache.get(ck);
    }
    const w = world(now() + BUDGET_MS);
    climb.stats.searches++;
    const answer = fn(w, p);
    if (w.cut) {
      climb.stats.cut++;
      if (!cutLogged) S.log(`climb: ${name} cut at ${BUDGET_MS} ms, answering what it found`);
      cutLogged = true;
    }
    cache.set(ck, answer);
    return answer;
  }
  climb.forget = () => {
    cache.clear();
    cacheKey = null;
  };

  const aimOf = (aim) => (aim && typeof aim === 'object' && Number.isFinite(aim.x) ? { id: aim.id, x: aim.x } : null);
  const onFloor = () => !!S.support && S.support.kind === 'floor';
  const onWin = () => !!S.support && S.support.kind === 'win';

  climb.frontTargets = () => (onFloor() || onWin() ? search('frontTargets', null, (w, p) => frontOf(w, p), []) : []);

  climb.leapUpTargets = (aim) => {
    if (!onFloor()) return [];
    const a = aimOf(aim);
    return search('leapUpTargets', a, (w, p) => {
      const leaps = leapUpOf(w, p, a);
      const springs = frontOf(w, p).filter((g) => !a || g.id === a.id);
      return finalList(leaps, springs, (id) => S.winById(id));
    }, []);
  };

  climb.leapTargets = (aim) => {
    if (!onWin()) return [];
    const a = aimOf(aim);
    return search('leapTargets', a, (w, p) => {
      const leaps = leapTargetsOf(w, p, a);
      const springs = frontOf(w, p).filter((g) => !a || g.id === a.id);
      return finalList(leaps, springs, (id) => S.winById(id));
    }, []);
  };

  climb.jumpPlan = (opt = {}) => {
    const o = opt && typeof opt === 'object' ? opt : {};
    const empty = o.all ? [] : null;
    if (!onWin()) return empty;
    const all = search('jumpPlan', null, (w, p) => jumpOf(w, p, { all: true }), []);
    if (o.all) return all;
    if (o.floor) return all.find((g) => g.on === 'floor') || null;
    return all[0] || null;
  };

  climb.forcedFloorJump = () => {
    if (!onWin() || !tables) return null;
    return forcedOf(world(Infinity), place());
  };

  climb.hopPlan = (peer) => {
    if (!tables || !peer) return null;
    const w = world(now() + BUDGET_MS);
    const p = place();
    let bounds = typeof S.rawBounds === 'function' ? S.rawBounds() : p.floorBounds;
    if (onWin()) {
      const s = ownStretch(p);
      if (!s) return null;
      bounds = [s.a, s.b];
    }
    const hop = { air: S.pose === 'air', busy: climb.state !== 'none', face: S.face, bounds, reach: w.reach };
    return hopOf(w, p, peer, hop);
  };
}
