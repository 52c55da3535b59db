// The way down off a window's top as a page task: a look down from the edge, over it head first,
// down the side, the gather on the wall, the spring out, the flight, the landing on the floor and
// the run-out into a stop; or, for the horse and off a low top, the leap off the top's edge. The
// numbers are wallrun-down.js; the same-wall check, the claim and the let-go are the run up's.
// Each frame the pelvis's place is kept on the move as `path` {pelvis {x, y}, share} for the paw
// hook, which draws the body there; `d` is the side's facing toward the wall (into the window),
// `f` = -d the way she faces going down.
import { STYLE_DOWN as SD, bringIn, descendPace, downKind, downSizes, overPace, runDownPlan, runOut, topLeapPlan, turnAt, turnStep } from './wallrun-down.js';
import { gaitBlend } from './gait-blend.js';
import { landingSpring, springAt } from './wallrun-land.js';
import { smoothstep } from './wallrun-path.js';
import { STYLE } from './wallrun-style.js';

const own = (o, k) => !!o && Object.prototype.hasOwnProperty.call(o, k);
const byFam = (t, f, d) => (own(t, f) ? t[f] : d);

// env: the run up's env plus {runUp (its check, claim, fall, giveUp), turnDown(w, side)}.
export function makeRunDown(env) {
  const { S, climb } = env;
  const G = () => S.G || 2600;
  const bounds = () => (typeof S.floorBounds === 'function' ? S.floorBounds() : [S.scr.left, S.scr.right]);
  const act = (n) => (n && typeof S.clipAct === 'function' ? S.clipAct(n) : null);
  const check = (m) => env.runUp.check(m);

  function phase(m, p) {
    m.phase = p;
    env.note(p);
  }

  // The sizes of the way down for this pet as she stands now.
  function sizes() {
    const pet = env.pet();
    const meas = env.measures() || {};
    const hug = byFam(STYLE.wallHug, pet.family, 0) * pet.hip;
    const trot = typeof S.speedOf === 'function' ? S.speedOf(env.clips.trot) : 0;
    return downSizes(pet, { G: G(), held: (meas.sink || 0) + hug, headReach: meas.headReach || null, trot });
  }

  const onTop = (m) => !!S.support && S.support.kind === 'win' && S.support.id === m.plan.winId;
  const uOf = (m, x) => (x - m.plan.wallX) * m.f;
  const xOf = (m, u) => m.plan.wallX + m.f * u;

  // Draws the pelvis at (u, y) leaning `lean` nose down: the feet point is put under it.
  function place(m, sz, u, y, lean, share = 1) {
    m.path = { pelvis: { x: xOf(m, u), y }, share };
    S.pos.x = xOf(m, u - sz.h * Math.sin(lean));
    S.pos.y = y - sz.h * Math.cos(lean);
    climb.pitch = lean;
  }

  // Gives up: on the top she stays standing; off it she lets go and the floor takes her.
  function* quit(m, why, off, v) {
    if (off) S.support = { kind: 'floor' };
    return yield* env.runUp.giveUp(m, why, off, v);
  }

  function* down(plan) {
    const pet = env.pet();
    const clips = env.clips;
    const meas = env.measures();
    const m = env.begin(plan);
    m.d = plan.side === 'L' ? 1 : -1;
    m.inward = m.d;
    m.f = -m.d;
    m.top0 = plan.topY;
    m.ride = 0;
    m.screen0 = { ...S.scr };
    m.path = null;
    const w0 = env.wins().find((o) => o && o.id === plan.winId);
    const lowTop = !!plan.hop;
    const kind = downKind(pet.family, lowTop);
    try {
      phase(m, 'see');
      S.log(`wall run: see {"win":${plan.winId},"side":"${plan.side}","wallX":${Math.round(plan.wallX)},"top":${Math.round(plan.topY)},"leap":${kind === 'run' ? 'null' : `"${kind}"`}${kind === 'top' ? `,"run":"${clips.run}","trot":"${clips.trot}"` : ''}}`);
      const track = meas && meas.tracks ? meas.tracks[m.f] : null;
      if (!track) return yield* quit(m, 'not-measured', false);
      env.runUp.claim(m);

      // ---- to the edge ----
      phase(m, 'edge');
      let sz = sizes();
      const floor = S.scr.floor;
      let route = null;
      if (kind === 'run') {
        route = runDownPlan({ pet, sz, plan: m.plan, floor, bounds: bounds(), standU: uOf(m, S.pos.x) });
        if (route.walkU !== null) yield* S.walkTo(xOf(m, route.walkU), 'Walk_F_IP');
      } else {
        const spot = topLeapPlan({ pet, sz, plan: m.plan, floor, bounds: bounds(), lowTop });
        if (uOf(m, S.pos.x) < spot.standU) {
          const to = xOf(m, spot.standU);
          // The page's walking bounds stop short of a top's end: a corridor to the spot.
          if (lowTop && typeof S.openEdge === 'function') {
            S.openEdge(Math.min(S.pos.x, to) - 1, Math.max(S.pos.x, to) + 1);
            m.corridor = true;
          }
          yield* S.walkTo(to, 'Walk_F_IP');
        }
      }
      if (!onTop(m)) return yield* quit(m, 'not-on-top', false);
      let why = check(m);
      if (why) return yield* quit(m, why, false);
      yield* S.toStand();
      yield* S.turnTo(m.f);
      yield* S.halt();
      yield* S.wait(SD.look);
      why = check(m);
      if (why) return yield* quit(m, why, false);
      if (!onTop(m)) return yield* quit(m, 'not-on-top', false);
      sz = sizes();
      if (kind === 'run') return yield* runDown(m, pet, sz, clips);
      return yield* leapOff(m, pet, sz, clips, lowTop, w0);
    } finally {
      if (m.corridor && typeof S.openEdge === 'function') S.openEdge(null, null);
      env.end(m);
    }
  }

  // Over the edge head first, down the side, the gather and the jump.
  function* runDown(m, pet, sz, clips) {
    const floor = S.scr.floor;
    const route = runDownPlan({ pet, sz, plan: m.plan, floor, bounds: bounds(), standU: uOf(m, S.pos.x) });
    const turn = route.turn;
    const vRun = sz.vRun;
    phase(m, 'over');
    env.runUp.claim(m);
    m.off = true;
    S.locked = true;
    S.pose = 'air';
    S.play(clips.run, 0.15, SD.downStart);
    const runAct = act(clips.run);
    let v = SD.downStart * vRun;
    let u = Math.min(uOf(m, S.pos.x), turn.us);
    let a = 0;
    const vel = () => ({ x: 0, y: -v });
    // Level to the turn's start, then round it.
    while (a < Math.PI / 2) {
      yield;
      const why = check(m);
      if (why) return yield* quit(m, why, true, vel());
      v = overPace(v, vRun, S.dt);
      if (runAct) runAct.timeScale = v / vRun;
      let ds = v * S.dt;
      if (u < turn.us) {
        const step = Math.min(ds, turn.us - u);
        u += step;
        ds -= step;
        place(m, sz, u, turn.ys, 0);
        if (ds <= 0) continue;
      }
      const s = turnStep(turn, a, ds);
      a = s.a;
      const p = turnAt(turn, a);
      place(m, sz, p.u, p.y, p.lean);
    }

    // Straight down the wall line, slowing to the push.
    phase(m, 'descend');
    S.support = { kind: 'floor' };
    const y0 = turn.endY;
    let y = y0;
    const v0 = v;
    // Where a let-go leg falls short of the wall the lion's body is brought in (the paw hook
    // keeps how far each leg falls short).
    const inRate = byFam(SD.inPace, pet.family, 0) * vRun;
    let inBy = 0;
    const shortfall = () => {
      const list = m.paws && Array.isArray(m.paws.paws) ? m.paws.paws : [];
      return Math.max(0, ...list.filter((p) => p && p.spent).map((p) => (Number.isFinite(p.gap) ? p.gap : 0)));
    };
    while (y > route.yB) {
      yield;
      const why = check(m);
      if (why) return yield* quit(m, why, true, vel());
      v = descendPace(v0, y0, route.yB, y);
      if (runAct) runAct.timeScale = Math.max(0.3, v / vRun);
      y = Math.max(route.yB, y - v * S.dt);
      if (inRate > 0) inBy = bringIn(inBy, shortfall(), inRate, S.dt, Math.max(0, turn.endU - 2));
      place(m, sz, turn.endU - inBy, y, turn.upright);
    }

    // The gather: braked to a stop as it sinks, moving out along the leaving direction.
    const th = runDownPlan({ pet, sz, plan: m.plan, floor, bounds: bounds(), standU: turn.us }).throw;
    return yield* jump(m, pet, sz, clips, {
      th,
      from: { u: turn.endU - inBy, y: route.yB },
      v,
      sink: route.sink,
      coilT: route.coilT,
      lean0: turn.upright,
      leaveLean: -byFam(SD.follow, pet.family, 0.3) * Math.atan2(th.vy, th.vx),
      offTop: false,
    });
  }

  // The leap off a top's edge (the horse's, and every family's off a low top).
  function* leapOff(m, pet, sz, clips, lowTop, w) {
    const floor = S.scr.floor;
    const r = topLeapPlan({ pet, sz, plan: m.plan, floor, bounds: bounds(), lowTop });
    if (!r.ok) {
      if (w && typeof env.turnDown === 'function') env.turnDown(w, m.plan.side);
      return yield* quit(m, r.why, false);
    }
    env.runUp.claim(m);
    m.off = true;
    S.locked = true;
    S.pose = 'air';
    const u0 = uOf(m, S.pos.x);
    return yield* jump(m, pet, sz, clips, {
      th: r.throw,
      from: { u: u0, y: S.pos.y + sz.h },
      v: 0,
      sink: r.sink,
      coilT: r.coilT,
      lean0: 0,
      leaveLean: SD.topNose,
      offTop: true,
      step: r.step,
    });
  }

  // "coil", "spring", "flight", "touch", "runout".
  function* jump(m, pet, sz, clips, o) {
    const floor = S.scr.floor;
    const { th } = o;
    const meas = env.measures() || {};
    m.leap = { vx: th.vx, vy: th.vy, cut: th.cut, touchX: xOf(m, th.touchU) };
    const startAct = act(clips.start);
    const single = !clips.airTop;
    phase(m, 'coil');
    const crouchT = Number.isFinite(meas.crouch) ? meas.crouch : 0;
    S.play(clips.start, STYLE_FADE, 0);
    if (startAct) startAct.time = crouchT;
    const C = o.offTop ? { u: o.from.u + o.step, y: o.from.y - o.sink } : th.C;
    const n = Math.max(2, (o.v * o.coilT) / Math.max(1e-6, o.sink));
    // The spring: the hind legs straighten over their stroke with even acceleration.
    const stroke = (SD.stretch - SD.fold) * pet.legHind;
    const sp = Math.hypot(th.vx, th.vy);
    const tS = sp > 0 ? (2 * stroke) / sp : 0.1;
    const leanAt = (t) => {
      // From turnFrom of the gather to the end of the spring: upright (level off a top) to the
      // leaving lean.
      const k = smoothstep((t - SD.turnFrom * o.coilT) / Math.max(1e-6, o.coilT * (1 - SD.turnFrom) + tS));
      return o.lean0 + (o.leaveLean - o.lean0) * k;
    };
    // The paws of the gather: the front ones hold where they are until `brace`; the hind ones
    // step to their holds under the body (down the wall, or in along the top one after the other).
    const steps = gatherSteps(m, pet, o, C, th);
    let t = 0;
    while (t < o.coilT) {
      yield;
      const why = check(m);
      if (why) return yield* quit(m, why, true, { x: 0, y: 0 });
      t = Math.min(o.coilT, t + S.dt);
      while (steps.length && steps[0].at <= t) steps.shift().go();
      const k = t / o.coilT;
      const down = o.offTop ? smoothstep(k) : 1 - Math.pow(1 - k, n);
      const across = smoothstep(k);
      const u = o.from.u + (C.u - o.from.u) * across;
      const y = o.from.y + (C.y - o.from.y) * down;
      // The body goes from standing on its line to hanging off the hind paws: the lean is the
      // body's, the pelvis is where the path has it.
      place(m, sz, u, y, leanAt(t));
    }

    phase(m, 'spring');
    const startDur = startAct ? startAct.getClip().duration : 0;
    if (startAct && startDur > crouchT) startAct.timeScale = (startDur - crouchT) / tS;
    t = 0;
    while (t < tS) {
      yield;
      const why = check(m);
      if (why) return yield* quit(m, why, true, { x: m.f * th.vx * (t / tS), y: th.vy * (t / tS) });
      t = Math.min(tS, t + S.dt);
      const s = stroke * (t / tS) ** 2;
      place(m, sz, C.u + th.ux * s, C.y + th.uy * s, leanAt(o.coilT + t));
    }

    // The flight: the floor takes her now.
    phase(m, 'flight');
    S.support = { kind: 'floor' };
    const L = th.L;
    const Jg = sz.Jg;
    const airT = th.tF;
    if (single) {
      const leap = meas.leap;
      S.play(clips.air, SD.airFade, 0);
      const a = act(clips.air);
      if (a && leap) a.time = leap.off;
    } else S.play(clips.airTop || clips.airDown, SD.airFade);
    let reaching = false;
    m.landing = false;
    let y = L.y;
    let u = L.u;
    let vy = th.vy;
    t = 0;
    while (y > floor + sz.h || t === 0) {
      yield;
      t += S.dt;
      u = L.u + th.vx * t;
      vy = th.vy - Jg * t;
      y = Math.max(floor + sz.h, L.y + th.vy * t - (Jg * t * t) / 2);
      if (single && meas.leap) {
        const a = act(clips.air);
        if (a) a.time = meas.leap.off + (meas.leap.down - meas.leap.off) * Math.min(1, t / Math.max(1e-6, airT));
      } else if (!reaching && t >= SD.fallAt * airT && clips.airDown) {
        reaching = true;
        S.play(clips.airDown, SD.airFade);
      }
      let lean = Math.min(SD.noseDown, -byFam(SD.follow, pet.family, 0.3) * Math.atan2(vy, th.vx));
      if (o.offTop) lean = Math.max(SD.topNose, lean);
      place(m, sz, u, y, lean);
      // The first paw on the floor (the paw hook's word) starts the landing.
      if (m.landing || t > airT + 1) break;
    }
    m.landing = true;

    // The landing: the legs take the fall as a spring about the standing height.
    phase(m, 'touch');
    const landT = SD.land * sz.slow;
    const levelT = SD.level * sz.slow;
    const mergeT = SD.merge * sz.slow;
    const deep = byFam(SD.crouch, pet.family, 0.4) * sz.h;
    const spring = landingSpring({ A0: y - (floor + sz.h), vT: vy, deep, damp: byFam(SD.damp, pet.family, 0.6) });
    const brake = byFam(SD.landBrake, pet.family, 0);
    const leanT = climb.pitch;
    const vx0 = th.vx;
    const vx1 = SD.landKeep * th.vx;
    S.play(clips.run, SD.landFade, Math.max(0.3, vx1 / sz.vRun));
    const runAct = act(clips.run);
    const ff = (env.block.run || {}).footfalls || {};
    if (runAct && Array.isArray(ff.FL) && Number(env.block.run.cycle) > 0) runAct.time = Number(ff.FL[0]) * Number(env.block.run.cycle);
    const T = Math.max(landT, spring.dip.t + mergeT);
    const [lo, hi] = bounds();
    t = 0;
    let vx = vx0;
    while (t < T) {
      yield;
      const dt = Math.min(S.dt, T - t);
      t += dt;
      vx = vx0 + (vx1 - vx0) * Math.min(1, t / landT);
      u += vx * dt;
      let off;
      if (brake) {
        // Braked evenly to the bottom of the give, then eased back up over `level`.
        const tb = (2 * deep) / Math.max(1, -vy);
        off = t < tb ? -(deep - (deep * (tb - t) * (tb - t)) / (tb * tb)) : -deep * (1 - smoothstep((t - tb) / levelT));
      } else off = springAt(spring, t);
      const hand = 1 - smoothstep((t - (T - mergeT)) / mergeT);
      const x = Math.min(hi, Math.max(lo, xOf(m, u)));
      u = uOf(m, x);
      m.path = { pelvis: { x, y: floor + sz.h + off * hand }, share: hand };
      S.pos.x = x;
      S.pos.y = floor;
      climb.pitch = leanT * (1 - smoothstep(t / levelT));
    }
    climb.pitch = 0;
    m.path = null;

    // The run-out: a trot, then a stop of its own.
    phase(m, 'runout');
    S.pose = 'stand';
    S.locked = false;
    S.support = { kind: 'floor' };
    S.post('poll', true);
    const ahead = m.f < 0 ? S.pos.x - lo : hi - S.pos.x;
    const vTrot = Math.min(vx, sz.vTrot);
    const ro = runOut({ v: vTrot, pet, ahead });
    const goal = Math.min(hi, Math.max(lo, S.pos.x + m.f * ro.run));
    // The blend carries her less than the room it is given.
    if (ro.run >= 1) yield* gaitBlend(S, { clip: clips.trot, dir: m.f, vA: vx, vB: vTrot, room: ro.run });
    else S.play(clips.trot, 0.2);
    if ((goal - S.pos.x) * m.f < 0) S.pos.x = goal;
    // She carries herself (the page's foot lock would add the clip's own steps): locked and, for
    // the page, off the ground, as the gait blend is.
    S.locked = true;
    S.pose = 'air';
    if (Math.abs(goal - S.pos.x) > 1) {
      while (Math.abs(goal - S.pos.x) > 1e-6) {
        yield;
        S.pos.x += Math.sign(goal - S.pos.x) * Math.min(Math.abs(goal - S.pos.x), vTrot * S.dt);
      }
    }
    // The stop: the idle clip while carried on, slowing evenly over `halt`.
    S.play(clips.idle, SD.halt);
    t = 0;
    while (t < SD.halt) {
      yield;
      const dt = Math.min(S.dt, SD.halt - t);
      const vNow = vTrot * (1 - (t + dt / 2) / SD.halt);
      t += dt;
      S.pos.x = Math.min(hi, Math.max(lo, S.pos.x + m.f * vNow * dt));
    }
    S.pose = 'stand';
    S.locked = false;
    phase(m, 'done');
    return true;
  }

  // Where claw i is drawn now (stage points), or null without the paw hook's rig.
  function clawAt(m, i) {
    const rig = m.paws && typeof m.paws.rig === 'function' ? m.paws.rig() : null;
    const c = rig && rig.claws ? rig.claws[i] : null;
    if (!c) return null;
    c.updateWorldMatrix(true, false);
    const e = c.matrixWorld.elements;
    return { x: e[12], y: e[13] };
  }

  // The gather's paw steps, in time order: [{at, go()}].
  function gatherSteps(m, pet, o, C, th) {
    const api = m.paws && typeof m.paws.step === 'function' ? m.paws : null;
    if (!api) return [];
    const run = env.block.run || {};
    const px = pet.height / Number(env.block.height);
    const ground = (i) => Number((run.ground || {})[['FL', 'FR', 'HL', 'HR'][i]]) * px || 0;
    const out = [];
    for (const i of [0, 1]) {
      const c = clawAt(m, i);
      if (c) api.step(i, c, 0);
      out.push({ at: SD.brace * o.coilT, go: () => api.paws && api.paws[i] && (api.paws[i].hold = null) });
    }
    const gatherT = SD.gather * o.coilT;
    const lift = SD.stepOut * pet.height;
    for (const [k, i] of [2, 3].entries()) {
      const c = clawAt(m, i);
      if (!c) continue;
      if (o.offTop) {
        const to = { x: c.x + m.f * o.step, y: m.plan.topY + 2 + ground(i) };
        out.push({ at: (k * gatherT) / 2, go: () => api.step(i, to, gatherT / 2, lift) });
      } else {
        const to = { x: m.plan.wallX - m.inward * ground(i), y: C.y - SD.fold * pet.legHind * th.uy };
        out.push({ at: 0, go: () => api.step(i, to, gatherT, lift, true) });
      }
    }
    return out.sort((a, b) => a.at - b.at);
  }

  return { down };
}

const STYLE_FADE = 0.1;
