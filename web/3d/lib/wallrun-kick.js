// The two jumps of the wall run that end on a window top rather than in a catch, as numbers: the
// kick off the inside of the screen's edge, turning round onto a top close by, and the plain
// throw onto a low top from the floor beside it; and where the edge wall stands. Both are thrown
// paths worked out from the pet's own sizes before she moves, refused when the top is too short,
// too far or too high. Pure: points (y up from the bottom of the screen), seconds, the page's
// gravity passed in. The way down reuses `slideNeed`, `pathAt` and `leanOf`.
import { jumpGravity } from './wallrun-land.js';
import { freeTop, whole } from './wallrun-plan.js';
import { STYLE_LAND } from './wallrun-style.js';

const F = Object.freeze;
const own = (o, k) => !!o && Object.prototype.hasOwnProperty.call(o, k);
export const byFam = (t, f, d) => (own(t, f) ? t[f] : d);

// Shares of the pet's sizes ("of the height", "of the body", "of the hind leg", "of the run
// speed") and seconds in the pet's own time (multiplied by `slow` where the landing takes them).
export const STYLE_KICK = F({
  edgeIn: F({ cat: 0.025, dog: 0.025, horse: 0.012, lion: 0.03 }), // of the height, in from the edge
  edgeRoom: F({ cat: 0.1, dog: 0.1 }), // of the height: the swing onto the edge, mid-turn only
  turnPow: F({ cat: 1.25, dog: 1.5 }), // the power of the sine that room goes by
  edgeNose: 0.22, // of the height: the head's nearest to the edge as the turn starts
  kickUp: 0.1, // of the height: how far over the top the hind paws hold the edge
  kickOut: 0.5, // of the run speed: the speed out over the top, room allowing
  kickLeast: 0.12, // of the run speed: the least; a top too short for that is refused
  kickShrink: 0.85, // the share the speed out is cut by, a step at a time
  kickAir: 0.3, // s: the least the kick is in the air
  kickDrop: 0.2, // of the height: the least the pelvis falls onto where it stands
  kickRise: 0.9, // heights the kick may rise over where the paws leave the edge
  kickTurn: 0.3, // of the gather: the front lets go and the body turns to the top
  kickTrot: 0.8, // of the trot's speed: the most the landing leaves her
  kickGait: 1.5, // times the trot's speed: faster lands into the run, else the trot
  coil: 0.36, // s: the gather
  coilFade: 0.2, // s: the run's pose into the crouch
  gather: 0.45, // of the gather: the hind paws planted by then
  stepOut: 0.08, // of the height: a hind paw's swing off the wall to its hold
  fold: 0.5, // of the hind leg: pelvis to hind paws at the bottom of the gather
  stretch: 0.95, // of the hind leg: the same as the paws leave, legs straight
  over: 0.25, // of the body: how far past the edge the hindmost paw lands
  follow: F({ cat: 0.3, dog: 0.3, horse: 0.3, lion: 0.15 }), // of the path's slope, the lean in the air
  noseDown: 0.5, // rad: the most nose down on the fall
  airFade: 0.12, // s: between the poses of the air
  topAt: 0.5, // of the rise: the top-of-jump pose comes in
  fallAt: 0.2, // of the fall: the front paws reach down
  plantFore: 0.08, // s: a front paw to its place on a planted landing
  plantHind: 0.13, // s: a hind paw, swung in from behind
  plantPair: 0.03, // s: the second of each pair later by this
  plantLift: 0.12, // of the height: the hind swing's arc
  brakeTop: 0.24, // s: planted, the body carried on slowing evenly to a stop
  land: 0.4, // s: from the first paw down to the gait
  level: 0.18, // s: the body coming level
  merge: 0.12, // s: the pelvis given back to the gait's own
  hopMerge: 0.2, // s: the same after a low-top jump
  landFade: 0.14, // s: the pose of the air into the gait
  halt: 0.3, // s: the trot slowing into a stand
  hopPush: 0.1, // s: the least the push off the floor onto a low top lasts
  hopHold: F({ horse: 0.6 }), // of the gather: a low jump's hind paws held from here on
  topClear: 0.3, // of the pelvis's standing height: the least it clears the corner by
  solve: STYLE_LAND.solve, // halvings and tries of the searches
});

const fin = (v) => typeof v === 'number' && Number.isFinite(v);

// The sizes the jumps read, in points. `pet`: the planner's pet in points; `meas`: the clip
// measures (the run's pelvis, the head's reach, the standing pose), each optional:
//   pelvisY, pelvisX  the run pose's pelvis over and ahead of the feet point
//   standY            the pelvis's standing height (the crouch is a share of it)
//   hindOff, foreOff  the hindmost paw's and the foremost paw's offset ahead of the feet point
//                     (the hindmost is behind: negative)
//   ground            the hind paws' claw height when planted
//   headReach         the furthest the head gets from the pelvis in the run
//   trot              the trot's speed
export function jumpShape(pet, meas = {}, extra = {}) {
  const m = meas || {};
  const run = m.runPelvis && m.runPelvis[1] ? m.runPelvis[1] : null;
  const stand = m.stand || null;
  const pick = (...v) => v.find(fin);
  return {
    family: pet.family,
    height: pet.height,
    body: pet.body,
    legHind: pet.legHind,
    tallest: pet.tallest,
    speed: pet.speed,
    trot: pick(extra.trot, pet.speed / 2),
    pelvisY: pick(run && run.y, stand && stand.y, pet.hip),
    pelvisX: pick(run && run.x, 0),
    standY: pick(stand && stand.y, run && run.y, pet.hip),
    hindOff: pick(stand && stand.hind, -pet.body / 2),
    foreOff: pick(stand && stand.fore, pet.body / 2),
    ground: pick(extra.ground, 0),
    headReach: pick(m.headReach > 0 ? m.headReach : NaN, pet.tallest / 2),
  };
}

// The edge wall: how far in from the screen's edge the wall she runs up stands, in points (a
// share of her height; her block's own share wins), and its x for edge side "L" or "R".
export function edgeInset(family, height, own = undefined) {
  const k = fin(own) && own >= 0 ? own : byFam(STYLE_KICK.edgeIn, family, 0.025);
  return k * height;
}
export function edgeWallX(side, screen, family, height, own = undefined) {
  const inset = edgeInset(family, height, own);
  return side === 'L' ? screen.left + inset : screen.right - inset;
}

// How far along the top the landing carries her past where she touches: the slide at the
// landing's mean speed, then the halt from the speed out.
export function slideNeed(vx, vE, tL, halt = STYLE_KICK.halt) {
  return (tL * (vx + vE)) / 2 + (vE * halt) / 2;
}

// The landing window on a stretch `gap` out from the wall and `len` long: where her pelvis may
// touch so that the hindmost paw is `over` bodies past the near end and the foremost as far
// short of the far end.
export function landingWindow(shape, gap, len) {
  const over = STYLE_KICK.over * shape.body;
  return {
    xIn: gap + over - shape.hindOff + shape.pelvisX,
    xEnd: gap + len - over - shape.foreOff + shape.pelvisX,
  };
}

// The thrown pelvis t seconds after leaving (x0, y0) at (vx, vy) under gravity Jg.
export const pathAt = (j, t) => ({ x: j.x0 + j.vx * t, y: j.y0 + j.vy * t - (j.Jg * t * t) / 2, vy: j.vy - j.Jg * t });

// The lean in the air: the body tipped by a share of the path's slope, nose down at most
// `noseDown` (the lean is negative nose up, as the wall run's pitch).
export function leanOf(family, vx, vy) {
  const follow = byFam(STYLE_KICK.follow, family, 0.3);
  const angle = Math.atan2(vy, Math.abs(vx) || 1e-9);
  return Math.min(STYLE_KICK.noseDown, -follow * angle);
}

const ceiling = (screen) => screen.h - screen.menu;

// The kick off the edge. `gap`: from the wall to the near end of the free stretch; `len`: the
// stretch's length; `top`: the window's top. Places answered are out from the wall (x) and
// screen heights (y). Answers {ok: false, why} or the kick:
//   {ok, vx, vy, tF, x0, y0 (where the paws leave), ux, uy, Jg, slow, low, holdY, stroke,
//    xG, yG (the pelvis at the bottom of the gather), top (the path's highest), vE, tL, need,
//    xIn, xEnd, tries}
export function kick({ shape, top, gap, len, screen, G }) {
  const S = STYLE_KICK;
  const h = shape.height;
  const leg = shape.legHind;
  const { Jg, slow } = jumpGravity(G, shape.speed, h);
  const low = top + shape.pelvisY;
  const holdY = top + 2 + shape.ground + S.kickUp * h;
  const stroke = (S.stretch - S.fold) * leg;
  const { xIn, xEnd } = landingWindow(shape, gap, len);
  if (xEnd < xIn) return { ok: false, why: 'too-narrow' };
  const drop = S.kickDrop * h;
  const tL = S.land * slow;
  let vx = S.kickOut * shape.speed;
  let found = null;
  for (let tries = 0; tries < S.solve && vx >= S.kickLeast * shape.speed; tries++, vx *= S.kickShrink) {
    let ux = Math.SQRT1_2;
    let uy = Math.SQRT1_2;
    let k = null;
    for (let round = 0; round < 4; round++) {
      const x0 = S.stretch * leg * ux;
      const y0 = holdY + S.stretch * leg * uy;
      const tF = Math.max(
        S.kickAir * slow,
        Math.sqrt((2 * Math.max(drop, low - y0 + drop)) / Jg) + Math.sqrt((2 * drop) / Jg),
        (xIn - x0) / vx,
      );
      const vy = (low - y0 + (Jg * tF * tF) / 2) / tF;
      k = { x0, y0, tF, vy };
      const n = Math.hypot(vx, vy) || 1;
      ux = vx / n;
      uy = vy / n;
    }
    const vE = Math.min(vx, S.kickTrot * shape.trot);
    const need = slideNeed(vx, vE, tL);
    if (k.x0 + vx * k.tF + need <= xEnd) {
      found = { ...k, vx, ux, uy, vE, need, tries };
      break;
    }
  }
  if (!found) return { ok: false, why: 'too-narrow' };
  const { vy, y0 } = found;
  const rise = vy > 0 ? (vy * vy) / (2 * Jg) : 0;
  if (vy <= 0 || rise > S.kickRise * h) return { ok: false, why: 'no-free-side', rise };
  // The gather's pelvis: the folded hind legs along the leaving direction from the holds.
  const xG = S.fold * leg * found.ux;
  const yG = holdY + S.fold * leg * found.uy;
  const pathTop = y0 + rise;
  if (Math.max(yG, pathTop) + shape.headReach > ceiling(screen)) return { ok: false, why: 'cut-off' };
  // How much of the stretch from its near end the landing uses: the foremost paw at the stop.
  const use = found.x0 + found.vx * found.tF + found.need - shape.pelvisX + shape.foreOff + S.over * shape.body - gap;
  return { ok: true, ...found, Jg, slow, low, holdY, stroke, xG, yG, top: pathTop, rise, tL, xIn, xEnd, use };
}

const screenKey = (s) => [s.w, s.h, s.floor, s.menu, s.left, s.right].join(',');

// Whether an edge kick's top is still the same, checked before every frame of the move: the
// window keeps its top and sides exactly, the screen its size, floor, menu bar and edges, and a
// free stretch of the top still covers the landing stretch (`use` points inward from `fromX`).
// `m`: {plan (winId, side, fromX), win0 (the window at the start), screen0}. Answers a give-up
// reason or null.
export function sameEdge(m, wins, screen, pet, use) {
  const w = wins.find((o) => o && o.id === m.plan.winId);
  if (!whole(w)) return 'window-closed';
  if (screenKey(screen) !== screenKey(m.screen0)) return 'screen-changed';
  if (w.top !== m.win0.top || w.x0 !== m.win0.x0 || w.x1 !== m.win0.x1) return 'window-moved';
  const inward = m.plan.side === 'L' ? 1 : -1;
  const a = Math.min(m.plan.fromX, m.plan.fromX + inward * use);
  const b = Math.max(m.plan.fromX, m.plan.fromX + inward * use);
  if (!freeTop(w, wins, screen, pet).some(([p, q]) => p <= a + 1e-6 && q >= b - 1e-6)) return 'covered';
  return null;
}

// The plain throw onto a low top. `x0`: the pelvis's place now, from the top's corner along her
// facing (before the corner: negative); `len`: the free stretch from the corner to its far end;
// `top`, `floor`. Answers {ok: false, why} or
//   {ok, vx, vy, tF, x0 (leaving), y0, ux, uy, stroke, Cy, drop, low, Jg, slow, need (of the
//    stretch from the corner), clearY (the pelvis over the corner), vE, tL, xIn, xEnd, tries}
export function hopThrow({ shape, top, x0, len, floor, screen, G }) {
  const S = STYLE_KICK;
  const h = shape.height;
  const { Jg, slow } = jumpGravity(G, shape.speed, h);
  const crouch = byFam(STYLE_LAND.crouch, shape.family, 0.3);
  const Cy = floor + shape.standY - crouch * shape.standY;
  const low = top + shape.pelvisY;
  const { xIn, xEnd } = landingWindow(shape, 0, len);
  const clear = top + S.topClear * shape.standY;
  const least = (S.stretch - S.fold) * shape.legHind;
  const tL = S.land * slow;
  let drop = S.kickDrop * h;
  for (let tries = 0; tries < S.solve; tries++, drop /= S.kickShrink) {
    if (Math.max(Cy, low + drop) + shape.headReach > ceiling(screen)) return { ok: false, why: tries === 0 ? 'cut-off' : 'too-narrow' };
    let ux = Math.SQRT1_2;
    let uy = Math.SQRT1_2;
    let stroke = least;
    let k = null;
    for (let round = 0; round < S.solve; round++) {
      const xL = x0 + stroke * ux;
      const yL = Cy + stroke * uy;
      const vy = Math.sqrt(2 * Jg * Math.max(drop, low + drop - yL));
      const tF = vy / Jg + Math.sqrt((2 * drop) / Jg);
      const vx = (xIn - xL) / tF;
      k = { x0: xL, y0: yL, vx, vy, tF, stroke };
      const speed = Math.hypot(vx, vy) || 1;
      ux = vx / speed;
      uy = vy / speed;
      stroke = Math.max(least, (speed * S.hopPush) / 2);
    }
    if (!(k.vx > 0)) continue;
    // The pelvis over the corner: where the path crosses it, or where it leaves when past it.
    const tc = k.x0 < 0 ? -k.x0 / k.vx : 0;
    const clearY = k.y0 + k.vy * tc - (Jg * tc * tc) / 2;
    const vE = Math.min(k.vx, S.kickTrot * shape.trot);
    const slide = slideNeed(k.vx, vE, tL);
    if (clearY >= clear && xIn + slide <= xEnd) {
      // How much of the stretch from the corner the landing uses: the foremost paw at the stop.
      const need = xIn + slide - shape.pelvisX + shape.foreOff + S.over * shape.body;
      return { ok: true, ...k, ux, uy, Cy, drop, low, Jg, slow, need, clearY, vE, tL, xIn, xEnd, tries };
    }
  }
  return { ok: false, why: 'too-narrow' };
}
