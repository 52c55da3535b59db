// Which jump a pet makes at a ring from where she stands: a fixed list of ways (a full run,
// shorter hops, springs from standing, a steep nose-up spring), legs tucked or not, on her surface
// between the other hoops; the floor past a screen side opened when she needs it, a jump down
// past a window's end, the way round by the wall run, close rings in one flight, rolling on from
// the last landing, and the way to the surface a ring stands on.
//
// It reads the page accessor S and the rings, moves nothing: every answer is worked out with her
// position as it was (a test position is always put back).
import {
  G_PAGE,
  JUMP,
  RUN,
  body,
  breedOf,
  landSec,
  planRun,
  styleOf,
  surfaceSpan,
  unevenRings,
} from './hoop-plan.js';

const EARLY_GRID = Object.freeze([1, 1.2, 1.5, 1.9, 2.6, 3.4]);
const FLIGHT_GRID = Object.freeze([0.9, 0.75, 0.6, 0.48, 0.38, 0.3]);
const STEEP_EARLY = Object.freeze([1, 1.2, 1.5, 1.9, 2.6]);
const STEEP_FLIGHT = Object.freeze([0.6, 0.45, 0.34, 0.25, 0.18, 0.13]);
export const TUCKS = Object.freeze([1, 0.85, 0.72]);
export const MOVING_WAYS = 6;
export const SPRING_PAD = 0.4; // CAT_PX in from a window's ends
export const SLICE_MS = 4; // the planning done in one frame before the search goes on in the next

const noRoom = (p) => !!p && !p.ok && typeof p.why === 'string' && p.why.startsWith('no room');
const NO_SPOT = 'no room for a spring from where she stands';

// The 31 flight speeds tried for a spring from her exact spot: x1, 1.01, 0.99, ... 1.15, 0.85.
const SPOT_K = (() => {
  const k = [1];
  for (let i = 1; i <= 15; i++) k.push(1 + i / 100, 1 - i / 100);
  return Object.freeze(k);
})();

// The speeds and clips one plan works from.
export function speedsOf(S) {
  const has = (n) => typeof S.clipName === 'function' && !!S.clipName(n);
  const speed = (n) => (typeof S.speedOf === 'function' ? S.speedOf(n) : 0);
  const runN = has('Run_F_IP') ? 'Run_F_IP' : has('Trot_F_IP') ? 'Trot_F_IP' : 'Walk_F_IP';
  const trotN = has('Trot_F_IP') ? 'Trot_F_IP' : runN;
  const rawRun = speed(runN) > 0 ? speed(runN) : 2.5 * S.CAT_PX;
  const rawTrot = speed(trotN) > 0 ? speed(trotN) : rawRun / 2;
  const cat = typeof S.petId === 'string' && S.petId.startsWith('cat-');
  const J = cat ? JUMP.cat : JUMP.dog;
  const breed = breedOf(S.petId);
  const st = styleOf(breed);
  const running = has(J.clip) && typeof S.clipAct === 'function' && !!S.clipAct(J.clip);
  return {
    runN,
    trotN,
    vRunFull: rawRun * RUN.groundK,
    vTrot: rawTrot * RUN.groundK,
    J,
    breed,
    style: st,
    running,
    take: running ? J.lift - J.from : RUN.takeS,
    land: running ? landSec(J, st) : RUN.landS,
    carry: running ? RUN.carryJumpS : RUN.carryS,
  };
}

// The ways in the order they are tried.
export function wayList(sp, pitched) {
  const { vRunFull: R, vTrot: T } = sp;
  const way = (name, gait, vRun, flight, outBL, minBL, early, still) => ({
    name,
    gait,
    vRun,
    flight,
    outBL,
    minBL,
    early,
    still: !!still,
    pitched: !!pitched,
  });
  if (pitched) {
    const out = [];
    for (const e of STEEP_EARLY) for (const m of STEEP_FLIGHT) out.push(way('steep spring', 'trot', 0.3 * T, m * R, 0, 0, e, true));
    return out;
  }
  const out = [way('run', 'run', R, R, 0.6, 1.5), way('run, short stop', 'run', R, R, 0, 1.5)];
  if (sp.trotN !== sp.runN) out.push(way('trot hop', 'trot', T, T, 0, 1));
  out.push(
    way('pounce', 'trot', T, R, 0, 0.5),
    way('stand hop', 'trot', 0.5 * T, 0.5 * T, 0, 0.5),
    way('standing spring', 'trot', 0.3 * T, R, 0, 0),
    way('rising spring', 'trot', 0.3 * T, R, 0, 0, 1.5),
    way('high rising spring', 'trot', 0.3 * T, T, 0, 0, 2.2),
    way('pop up', 'trot', 0.3 * T, 0.6 * T, 0, 0, 2.2),
  );
  for (const e of EARLY_GRID) {
    for (const m of FLIGHT_GRID) {
      const f = m * R;
      const name = f <= 0.6 * T ? 'pop up' : e < 1.8 ? 'rising spring' : 'high rising spring';
      out.push(way(name, 'trot', 0.3 * T, f, 0, 0, e, true));
    }
  }
  return out;
}

// The layout's rings as walls: {x, foot, r, tilt (radians), y, h}.
export function ringPad(ring, bl, C) {
  return 0.5 * bl + ring.r * Math.abs(Math.sin(ring.tilt || 0)) + 0.1 * C;
}

// [lo, hi] cut short of every ring standing on the surface at surfY that the jump does not pass.
export function walledSpan(lo, hi, surfY, passed, walls, petX, bl, C) {
  const passXs = (passed || []).map((r) => r.x);
  for (const w of walls || []) {
    if (!(Math.abs(w.foot - surfY) <= 3)) continue;
    if (passXs.some((x) => Math.abs(x - w.x) <= 1)) continue;
    const pad = ringPad(w, bl, C);
    if (w.x >= petX) hi = Math.min(hi, Math.max(w.x - pad, petX));
    else lo = Math.max(lo, Math.min(w.x + pad, petX));
  }
  return lo > hi ? [petX, petX] : [lo, hi];
}

// The ways engine for one page. ctx: {S, climb, walls() -> rings, memo (a Map per pet), fit (the
// body box measured on her model, [mid, half]; without it the pet's row of the fixed table)}.
export function makeWays(ctx) {
  const { S } = ctx;
  const climb = ctx.climb || {};
  const C = S.CAT_PX;
  const G = S.G || G_PAGE;
  const memo = ctx.memo || new Map();
  const walls = () => (typeof ctx.walls === 'function' ? ctx.walls() : []) || [];
  const passedOf = (ring) => (Array.isArray(ring.rings) && ring.rings.length > 1 ? ring.rings : [ring]);
  const surfY = () => S.pos.y;
  const fitPair = Array.isArray(ctx.fit) ? ctx.fit : null;

  // A plan can take longer than a frame: run from a task (`steps`), the search pauses a frame
  // whenever its slice is used up; run directly, it goes to the end. While her spot is moved
  // for a test it never pauses, so no frame draws her there.
  const clock = typeof ctx.now === 'function' ? ctx.now : () => performance.now();
  let sliceEnd = Infinity;
  let held = 0;
  function* pause() {
    if (held === 0 && clock() > sliceEnd) {
      yield;
      sliceEnd = clock() + SLICE_MS;
    }
  }
  const run = (g) => {
    const keep = sliceEnd;
    sliceEnd = Infinity;
    try {
      let r = g.next();
      while (!r.done) r = g.next();
      return r.value;
    } finally {
      sliceEnd = keep;
    }
  };
  function* sliced(g) {
    sliceEnd = clock() + SLICE_MS;
    try {
      return yield* g;
    } finally {
      sliceEnd = Infinity;
    }
  }
  const onFloor = () => !S.support || S.support.kind !== 'win';

  // Her surface's span and its walled part for this ring.
  function surfaceOf(ring, H) {
    const bl = 1.2 * H;
    let span0;
    if (onFloor()) span0 = surfaceSpan({ floor: S.floorBounds() }, 0);
    else {
      const win = S.winById(S.support.id);
      span0 = surfaceSpan({ win, screen: S.scr }, SPRING_PAD * C);
    }
    if (!span0) return null;
    const span = walledSpan(span0[0], span0[1], surfY(), passedOf(ring), walls(), S.pos.x, bl, C);
    return { span0, span };
  }

  // One way at one tuck: planRun with the way's numbers, at the flight's own gravity when the
  // running clip plays the flight.
  function tryWay(ring, dir, graze, level, span, gy, H, way, tuck, extra, sp, flightK = 1) {
    const bl = 1.2 * H;
    const args = {
      hoop: ring,
      dir,
      gy,
      H,
      G,
      vRun: way.flight * flightK,
      breed: sp.breed,
      flourish: level === 'flourish',
      graze: !!graze,
      fit: fitPair || S.petId,
      tuck,
      early: way.early,
      pitched: way.pitched,
      landGy: extra && Number.isFinite(extra.landGy) ? extra.landGy : undefined,
    };
    const o = {
      bl,
      vRun: way.vRun,
      vTrot: sp.vTrot,
      runBL: way.still ? 0 : sp.breed.run,
      take: sp.take,
      land: sp.land,
      vLand: sp.running ? way.vRun : sp.vTrot,
      carry: sp.carry,
      oneWay: true,
      outBL: way.outBL,
      minBL: way.minBL,
      landSpan: extra && extra.landSpan,
      dropAt: extra && extra.dropAt,
      still: way.still,
      memo,
    };
    let plan;
    if (sp.running) {
      plan = planRun({ ...args, G: G * sp.style.hang }, span, o);
      if (!plan.ok) {
        const full = planRun(args, span, o);
        plan = full.ok || !noRoom(plan) ? full : plan;
      }
    } else plan = planRun(args, span, o);
    if (plan.ok && extra && Number.isFinite(extra.at)) {
      if (Math.abs(plan.xr - extra.at) > Math.min(3, 0.013 * plan.vx)) plan = { ok: false, why: NO_SPOT };
    }
    return plan;
  }

  // The way choice for one tuck: the first way that plans; a "no room" is remembered and the
  // next tried; a ring the fastest way cannot clear is not tried slower (but the steep grid is).
  function* planTuckG(ring, dir, graze, level, span, gy, H, only, extra, sp, tuck) {
    const pitched = !!(extra && extra.pitched);
    let ways = wayList(sp, pitched);
    const atSpot = extra && Number.isFinite(extra.at);
    if (atSpot) ways = ways.filter((w) => w.still);
    let room = null;
    let failure = null;
    for (let i = 0; i < ways.length; i++) {
      if (Number.isInteger(only) && i !== only) continue;
      const way = ways[i];
      const ks = atSpot ? SPOT_K : [1];
      yield* pause();
      let plan = null;
      for (const k of ks) {
        plan = tryWay(ring, dir, graze, level, span, gy, H, way, tuck, extra, sp, k);
        if (plan.ok) break;
      }
      if (plan.ok) {
        return {
          plan,
          b: body(H, fitPair || S.petId),
          runN: sp.runN,
          trotN: sp.trotN,
          vRun: way.vRun,
          vTrot: sp.vTrot,
          way: tuck < 1 ? `${way.name}, tucked` : way.name,
          gait: way.gait,
          index: i,
          minBL: way.minBL,
          tuck,
          still: way.still,
          pitched: way.pitched,
        };
      }
      if (noRoom(plan)) {
        if (!room) room = plan;
        continue;
      }
      if (!failure) failure = plan;
      if (room || way.pitched) continue;
      break;
    }
    return { plan: room || failure || { ok: false, why: 'no way' } };
  }

  function* planForG(ring, dir, graze, level, span, gy, H, only, extra) {
    const sp = speedsOf(S);
    let first = null;
    for (const tuck of TUCKS) {
      const c = yield* planTuckG(ring, dir, graze, level, span, gy, H, only, extra, sp, tuck);
      if (c.plan.ok) return c;
      if (!first) first = c;
      else if (!noRoom(first.plan) && noRoom(c.plan)) first = c;
    }
    return first;
  }

  // The side answer for the surface she stands on, or null.
  function* planSideG(ring, dir, graze, level, H, pitched) {
    const bl = 1.2 * H;
    const surf = surfaceOf(ring, H);
    if (!surf) return null;
    const gy = surfY();
    const base = pitched ? { pitched: true } : null;
    const pf = yield* planForG(ring, dir, graze, level, surf.span, gy, H, undefined, base);
    const answer = (choice, opened, extra, span) => ({ pf: choice, opened, extra, span, span0: surf.span0, surfY: gy });
    if (pf.plan.ok || !noRoom(pf.plan)) return answer(pf, null, base, surf.span);
    const canOpen = typeof S.openEdge === 'function';
    if (onFloor() && canOpen && !pitched) {
      for (let k = 1; k <= 24; k++) {
        const lo = surf.span0[0] - (k * bl) / 2;
        const hi = surf.span0[1] + (k * bl) / 2;
        const w = walledSpan(lo, hi, gy, passedOf(ring), walls(), S.pos.x, bl, C);
        if (w[0] >= surf.span[0] && w[1] <= surf.span[1]) break;
        const c = yield* planForG(ring, dir, graze, level, w, gy, H, undefined, base);
        if (c.plan.ok) return answer(c, w, base, w);
      }
    }
    if (!onFloor() && !pitched) {
      const win = S.winById(S.support.id);
      const scr = S.scr;
      if (win && gy > scr.floor + 1) {
        const end = dir > 0 ? Math.min(win.x1, scr.right) : Math.max(win.x0, scr.left);
        const fb = S.floorBounds();
        for (let k = 0; k <= 24; k++) {
          if (k > 0 && !canOpen) break;
          const lo = fb[0] - (k * bl) / 2;
          const hi = fb[1] + (k * bl) / 2;
          const landSpan = walledSpan(lo, hi, scr.floor, passedOf(ring), walls(), end, bl, C);
          const extra = { landSpan, dropAt: end, landGy: scr.floor };
          const c = yield* planForG(ring, dir, graze, level, surf.span, gy, H, undefined, extra);
          if (c.plan.ok) return answer(c, k > 0 ? landSpan : null, extra, surf.span);
        }
      }
    }
    return answer(pf, null, base, surf.span);
  }

  function* planAttemptG(ring, dir, graze, level, H, pitched) {
    const a = yield* planSideG(ring, dir, graze, level, H, pitched);
    if (a && a.pf.plan.ok) return a;
    const bl = 1.2 * H;
    if (Math.abs(S.pos.x - ring.x) <= 0.5 * bl + 14) {
      const b = yield* planSideG(ring, -dir, graze, level, H, pitched);
      if (b && b.pf.plan.ok) return b;
    }
    return a;
  }

  // She steps down off the end behind her and wall-runs back up at the aim, then jumps the ring
  // back from the far side. Only where the wall run is her way up, and only when it has a plan up
  // the far side that lands past the ring.
  function* roundPlanG(ring, dir, graze, level, H) {
    if (!climb.wallWaysOnly || onFloor()) return null;
    const win = S.winById(S.support.id);
    if (!win) return null;
    const bl = 1.2 * H;
    const behind = dir > 0 ? win.x0 : win.x1;
    const ahead = dir > 0 ? win.x1 : win.x0;
    if (Math.abs(S.pos.x - behind) >= Math.abs(S.pos.x - ahead)) return null;
    if ((ahead - ring.x) * dir < bl) return null;
    const aim = (ring.x + ahead) / 2;
    const up = typeof climb.wallUpTo === 'function' ? climb.wallUpTo(win.id, -dir) : null;
    if (!up || !Number.isFinite(up.x) || (up.x - ring.x) * dir <= 0) return null;
    const x = S.pos.x;
    let side;
    held++;
    try {
      S.pos.x = aim;
      side = yield* planSideG(ring, -dir, graze, level, H, false);
    } finally {
      S.pos.x = x;
      held--;
    }
    return side && side.pf.plan.ok ? { aim, win: win.id, up } : null;
  }

  function* planChoiceG(ring, dir, graze, level, H, rounded) {
    const pa = yield* planAttemptG(ring, dir, graze, level, H, false);
    if (!pa || pa.pf.plan.ok || !noRoom(pa.pf.plan)) return { pa, round: null };
    if (!rounded) {
      const round = yield* roundPlanG(ring, dir, graze, level, H);
      if (round) return { pa, round };
    }
    const steep = yield* planAttemptG(ring, dir, graze, level, H, true);
    if (steep && steep.pf.plan.ok) return { pa: steep, round: null };
    return { pa, round: null };
  }

  // Whether a way choice rolls on from her trot going d: it plans, is no still spring, goes the
  // same way, and its room ahead holds its need.
  function rollsOn(choice, d, H, takeS, group) {
    if (!choice || !choice.plan || !choice.plan.ok || choice.still || choice.plan.dir !== d) return false;
    const bl = 1.2 * H;
    const p = choice.plan;
    const trotWay = choice.gait === 'trot';
    const need = trotWay ? 0 : (1 - RUN.trotShare) * choice.minBL * bl;
    let rampS = takeS;
    const vx = p.vx;
    if (trotWay && vx <= RUN.rollSpeedX * choice.vRun) rampS = takeS * RUN.rollTakeMin;
    else if (group && trotWay && 0.3 * vx < choice.vTrot) {
      const r = Math.max(RUN.rollRampMin, (vx - choice.vTrot) / RUN.rollAccel);
      if (r < takeS) rampS = r;
    }
    const ramp = ((choice.vRun + vx) / 2) * rampS;
    const room = (p.x0 - S.pos.x) * d - ramp;
    return room >= need;
  }

  // A moving way whose take-off is still ahead of her while she trots on, or null.
  function* rollAheadG(ring, d, graze, level, side, H, takeS) {
    const bl = 1.2 * H;
    const surf = side ? { span: side.span } : surfaceOf(ring, H);
    if (!surf) return null;
    const [lo, hi] = surf.span;
    const x = S.pos.x;
    const end = d > 0 ? hi : lo;
    const gy = surfY();
    const group = Array.isArray(ring.rings) && ring.rings.length > 1;
    if (group && unevenRings(ring.rings)) return null;
    const stretches = [];
    for (const back of [0, bl]) {
      const from = Math.min(Math.max(x - d * back, lo), hi);
      stretches.push(d > 0 ? [from, end] : [end, from]);
    }
    for (const st of stretches) {
      if (st[0] > st[1]) continue;
      for (let i = 0; i < MOVING_WAYS; i++) {
        const c = yield* planForG(ring, d, graze, level, st, gy, H, i);
        if (c.plan.ok && rollsOn(c, d, H, takeS, group)) return c;
      }
    }
    if (group) {
      for (let off = -2 * bl; off <= 2 * bl + 1e-9; off += 8) {
        const at = x + d * off;
        if (at < lo || at > hi) continue;
        const c = yield* planForG(ring, d, false, level, surf.span, gy, H, undefined, { at });
        if (c.plan.ok) {
          const rolled = { ...c, still: false, gait: 'trot' };
          if (rollsOn(rolled, d, H, takeS, true)) return rolled;
        }
      }
    }
    return null;
  }

  // A ring's surface: the floor when its foot is the screen's floor, else the window-top segment
  // at its foot's height that holds its x. Unknown: null.
  function surfaceOfRing(ring) {
    const scr = S.scr;
    if (Math.abs(ring.foot - scr.floor) <= 3) return { kind: 'floor', y: scr.floor };
    const segs = typeof S.topSegments === 'function' ? S.topSegments() || [] : [];
    for (const s of segs) if (Math.abs(s.top - ring.foot) <= 3 && ring.x >= s.a && ring.x <= s.b) return { kind: 'win', id: s.id, y: s.top, seg: s };
    return null;
  }

  // A group of rings as one ring: x the middle of the outermost, y the mean, the least opening.
  function groupRing(rings) {
    let lo = Infinity;
    let hi = -Infinity;
    let sum = 0;
    let open = Infinity;
    for (const r of rings) {
      lo = Math.min(lo, r.x);
      hi = Math.max(hi, r.x);
      sum += r.y;
      open = Math.min(open, r.r * Math.cos(r.tilt || 0));
    }
    return { x: (lo + hi) / 2, y: sum / rings.length, r: open, tilt: 0, foot: rings[0].foot, h: rings[0].h, rings };
  }

  // Close rings in one flight, ring i of the order first: {jump (the ring or a group), n (how many
  // of the order's rings it takes), choice}.
  function* closeGroupG(order, i, dir, level, together, rolling, H, random = Math.random) {
    const bl = 1.2 * H;
    const ring = order[i];
    const one = yield* planChoiceG(ring, dir, false, level, H, false);
    const alone = { jump: ring, n: 1, choice: one };
    const surf = surfaceOfRing(ring);
    const sameSurface = (r) => {
      const s = surfaceOfRing(r);
      return !!s && !!surf && s.kind === surf.kind && Math.abs(r.foot - ring.foot) <= 3 && (s.kind === 'floor' || s.id === surf.id);
    };
    const ahead = (r) => (r.x - ring.x) * dir > 0;
    const next = order[i + 1];
    let close = false;
    let near = false;
    if (next && ahead(next) && sameSurface(next)) {
      const gap = Math.abs(next.x - ring.x);
      if (gap < RUN.groupGapBL * bl) close = true;
      else if (surf && surf.kind === 'floor' && gap < RUN.groupNearBL * bl && one.pa && one.pa.pf.plan.ok) {
        const p = one.pa.pf.plan;
        const vT = one.pa.pf.vTrot;
        const takeS = speedsOf(S).take;
        const leave = p.x1 + dir * (((p.vx + vT) / 2) * RUN.landS + vT * RUN.rollCarryS + 0.5 * bl);
        const x = S.pos.x;
        let reach = false;
        held++;
        try {
          S.pos.x = leave;
          const c = yield* planChoiceG(next, dir, false, level, H, true);
          reach = (c.pa && rollsOn(c.pa.pf, dir, H, takeS, false)) || !!(yield* rollAheadG(next, dir, false, level, null, H, takeS));
        } finally {
          S.pos.x = x;
          held--;
        }
        if (!reach) {
          close = true;
          near = true;
        }
      }
    }
    const roomless = !one.pa || (!one.pa.pf.plan.ok && noRoom(one.pa.pf.plan));
    const later = order.slice(i + 1);
    let chance = false;
    if (!roomless && !close && together > 0 && later.length > 0 && later.every((r) => ahead(r) && sameSurface(r))) chance = random() < together;
    if (!roomless && !close && !chance) return alone;
    // Candidates: rings between her and ring i, ring i, then rings ahead nearest first.
    const all = walls().length ? walls() : order;
    const between = all.filter((r) => sameSurface(r) && (r.x - S.pos.x) * dir > 0 && (ring.x - r.x) * dir > 1);
    const farEnd = order.reduce((m, r) => ((r.x - m) * dir > 0 ? r.x : m), ring.x);
    const seen = new Set();
    const aheadList = [];
    for (const r of [...order.slice(i + 1), ...all]
      .filter((r) => ahead(r) && sameSurface(r))
      .sort((a, b) => Math.abs(a.x - ring.x) - Math.abs(b.x - ring.x))) {
      const key = Math.round(r.x);
      if (seen.has(key)) continue;
      if (!roomless && (r.x - farEnd) * dir > 1) continue;
      seen.add(key);
      aheadList.push(r);
    }
    const counts = [];
    for (let k = 0; k <= aheadList.length; k++) counts.push(k);
    if (!roomless) counts.reverse();
    for (const k of counts) {
      const rings = [...between, ring, ...aheadList.slice(0, k)];
      if (rings.length < 2) continue;
      if (chance && !later.every((r) => rings.some((g) => Math.abs(g.x - r.x) <= 1))) continue;
      const g = groupRing(rings);
      const c = yield* planChoiceG(g, dir, false, level, H, true);
      if (!c.pa || !c.pa.pf.plan.ok) continue;
      if (rolling && (close || chance) && !near && !unevenRings(rings)) {
        const takeS = speedsOf(S).take;
        if (!rollsOn(c.pa.pf, dir, H, takeS, true) && !(yield* rollAheadG(g, dir, false, level, c.pa, H, takeS))) continue;
      }
      if (near) {
        const after = order[i + 1 + rings.filter((r) => ahead(r)).length];
        if (after && Math.abs(c.pa.pf.plan.xe - after.x) < 0.5 * bl) continue;
      }
      let n = 0;
      for (let j = i; j < order.length; j++) {
        if (rings.some((r) => Math.abs(r.x - order[j].x) <= 1 && Math.abs(r.y - order[j].y) <= 1)) n++;
        else break;
      }
      return { jump: g, n: Math.max(1, n), choice: c };
    }
    return alone;
  }

  // The move to the ring's surface: {down: {x}} (step off her window), {up: {id, x}} (go up the
  // ring's window), or null (already there, or nothing works: she jumps from where she is).
  function* surfaceMoveG(ring, level, going, H) {
    const bl = 1.2 * H;
    const target = surfaceOfRing(ring);
    if (!target) return null;
    const here = onFloor() ? { kind: 'floor' } : { kind: 'win', id: S.support.id };
    if (here.kind === target.kind && (here.kind === 'floor' || here.id === target.id)) return null;
    if (here.kind === 'win') {
      const segs = typeof S.topSegments === 'function' ? S.topSegments() || [] : [];
      const seg = segs.find((s) => s.id === here.id && S.pos.x >= s.a - 1 && S.pos.x <= s.b + 1);
      if (!seg) return null;
      const d = going || (ring.x >= S.pos.x ? 1 : -1);
      const x = d > 0 ? seg.b - 0.8 * C : seg.a + 0.8 * C;
      const surf = surfaceOf(ring, H);
      if (!surf || x < surf.span[0] - 1e-9 || x > surf.span[1] + 1e-9) return null;
      return { down: { x, dir: d } };
    }
    // On the floor: a ring on a top she can jump from the floor stays a jump from the floor.
    const d0 = S.pos.x <= ring.x ? 1 : -1;
    const fromFloor = yield* planChoiceG(ring, d0, false, level, H, true);
    if (fromFloor.pa && fromFloor.pa.pf.plan.ok) return null;
    if (!climb.wallWaysOnly || target.kind !== 'win') return null;
    const seg = target.seg;
    const side = S.pos.x <= ring.x ? -1 : 1; // the end on her side
    const start = side < 0 ? seg.a + 0.8 * C : seg.b - 0.8 * C;
    const step = -side * 0.5 * bl;
    const keep = { x: S.pos.x, y: S.pos.y, support: S.support };
    held++;
    try {
      for (let x = start; Math.abs(ring.x - x) > 0.5 * bl && (ring.x - x) * -side > 0; x += step) {
        S.pos.x = x;
        S.pos.y = seg.top;
        S.support = { kind: 'win', id: seg.id };
        const a = yield* planSideG(ring, -side, false, level, H, false);
        if (a && a.pf.plan.ok) return { up: { id: seg.id, x } };
      }
    } finally {
      S.pos.x = keep.x;
      S.pos.y = keep.y;
      S.support = keep.support;
      held--;
    }
    return null;
  }

  // Another way for a chain's single ring, at the order's mix chance: among the first six ways
  // that plan the same way, are no still spring, are distinct by name, land and run out no further
  // on than the first choice, and either roll on no faster or start no further behind her.
  // The caller never mixes a group, a clip, the way round, an opened floor, a jump down, a steep
  // spring or a spring from her spot.
  function* mixedWayG(ring, dir, level, first, u, rolling, H, takeS) {
    if (!first || !first.plan || !first.plan.ok) return first;
    const surf = surfaceOf(ring, H);
    if (!surf) return first;
    const gy = surfY();
    const fp = first.plan;
    const names = new Set();
    const picks = [];
    for (let i = 0; i < MOVING_WAYS; i++) {
      const c = yield* planForG(ring, dir, false, level, surf.span, gy, H, i);
      if (!c.plan.ok || c.still || c.plan.dir !== fp.dir || names.has(c.way)) continue;
      if ((c.plan.xe - fp.xe) * dir > 1) continue;
      const rollOk = rolling && rollsOn(c, dir, H, takeS, false) && c.plan.vx <= Math.max(fp.vx, RUN.rollSpeedX * first.vTrot);
      const markOk = (fp.xr - c.plan.xr) * dir >= -1;
      if (!rollOk && !markOk) continue;
      names.add(c.way);
      picks.push(c);
    }
    if (picks.length < 2) return first;
    return picks[Math.min(picks.length - 1, Math.floor(u * picks.length))];
  }

  const G_ = {
    planFor: planForG,
    planSide: planSideG,
    planAttempt: planAttemptG,
    roundPlan: roundPlanG,
    planChoice: planChoiceG,
    rollAhead: rollAheadG,
    closeGroup: closeGroupG,
    surfaceMove: surfaceMoveG,
    mixedWay: mixedWayG,
  };
  const direct = {};
  const steps = {};
  for (const [name, g] of Object.entries(G_)) {
    direct[name] = (...a) => run(g(...a));
    steps[name] = (...a) => sliced(g(...a));
  }
  return {
    speeds: () => speedsOf(S),
    surfaceOf,
    surfaceOfRing,
    walledSpan: (lo, hi, y, ring, H) => walledSpan(lo, hi, y, ring ? passedOf(ring) : [], walls(), S.pos.x, 1.2 * H, C),
    ...direct,
    steps,
    rollsOn,
    groupRing,
    memo,
  };
}

