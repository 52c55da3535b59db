// The wall run's jumps onto a window top as a page task: the gather ("coil"), the push
// ("spring"), the thrown path ("flight"), the landing on the top ("touch") and the stop
// ("settle"); and the plain jump onto a low top from the floor beside it. The path is worked out
// by wallrun-kick.js; this file moves her along it and leaves the paws to the paw hook, which
// reads the move's phase and `path` (where the pelvis is to be drawn, stage points, and how much
// of it is still the path's), `landing` and, after a kick, `kicked` and `pastTop`.
import { smoothstep } from './wallrun-path.js';
import { hopThrow, jumpShape, leanOf, pathAt, STYLE_KICK, byFam } from './wallrun-kick.js';
import { landingPlan, runEntry } from './wallrun-land.js';
import { STYLE, STYLE_LAND } from './wallrun-style.js';

const K = STYLE_KICK;

// The standing pose's pelvis and paws, read once from the idle clip at setup: the pelvis's
// height and the hindmost and foremost paws' offsets ahead of the feet point (points). Null
// when the model lacks the four paws.
export function measureStand(climb, S, idleClip) {
  if (typeof climb.samplePose !== 'function' || typeof climb.proj !== 'function') return null;
  const pose = climb.samplePose(idleClip, 0);
  const act = typeof S.clipAct === 'function' ? S.clipAct(idleClip) : null;
  if (act) {
    act.reset();
    act.play();
    act.setEffectiveWeight(1);
  }
  if (!pose || !pose.spine || pose.p.some((p) => !p)) return null;
  const x = pose.p.map((p) => climb.proj(p, 1, 0).x);
  const spine = climb.proj(pose.spine, 1, 0);
  const fore = Math.max(x[0], x[1]);
  const hind = Math.min(x[2], x[3]);
  if (!(fore > hind)) return null;
  return { y: spine.y, x: spine.x, hind, fore, paws: x };
}

// env: {S, climb, pet(), block, clips, measures(), wins(), note(k, why), begin(plan),
// release(why), owns(), spacing(), runner (the side run's check, claim, phase, giveUp, fall),
// turnDown(w, side)}
export function makeJump(env) {
  const { S, climb, runner } = env;
  const G = () => S.G || 2600;

  function shape() {
    const pet = env.pet();
    const ground = env.block.run && env.block.run.ground ? env.block.run.ground : {};
    const px = pet.height / Number(env.block.height);
    const hind = ['HL', 'HR'].map((k) => Number(ground[k]) * px).filter(Number.isFinite);
    const trot = typeof S.speedOf === 'function' ? S.speedOf(env.clips.trot) : NaN;
    return jumpShape(pet, env.measures(), { trot: trot > 0 ? trot : undefined, ground: hind.length ? Math.max(...hind) : 0 });
  }

  // Where the pelvis is to be drawn (the paw hook draws it there), and the feet point under it.
  function put(m, sh, x, y, feetY = null, share = 1) {
    m.path = { pelvis: { x, y }, share };
    S.pos.x = x - m.f * sh.pelvisX;
    // Never under the floor, though the crouch's pelvis is lower than the run's.
    S.pos.y = feetY === null ? Math.max(S.scr.floor, y - sh.pelvisY) : feetY;
  }

  // Holds paws `which` where their claws are drawn now (the paw hook keeps them there).
  function holdPaws(m, which) {
    const paws = m.paws;
    const rig = paws && typeof paws.rig === 'function' ? paws.rig() : null;
    if (!rig) return;
    for (const i of which) {
      const c = rig.claws[i];
      if (!c) continue;
      c.updateWorldMatrix(true, false);
      const e = c.matrixWorld.elements;
      paws.step(i, { x: e[12], y: e[13] }, 0);
    }
  }

  // Where the pelvis is drawn now (stage points), or null without the paw hook's rig.
  function drawnPelvis(m) {
    const rig = m.paws && typeof m.paws.rig === 'function' ? m.paws.rig() : null;
    if (!rig || !rig.pelvis) return null;
    rig.pelvis.updateWorldMatrix(true, false);
    const e = rig.pelvis.matrixWorld.elements;
    return { x: e[12], y: e[13] };
  }

  const act = (name) => (name && typeof S.clipAct === 'function' ? S.clipAct(name) : null);
  const leap = () => {
    const meas = env.measures();
    return meas && meas.leap ? meas.leap : null;
  };

  // "spring": the hind legs straighten over the stroke with even acceleration, the start clip
  // running from its crouch to its end; the lean goes to the path's over the push.
  function* spring(m, j, sh, lean0 = 0) {
    runner.phase(m, 'spring');
    const clips = env.clips;
    const speed = Math.hypot(j.vx, j.vy) || 1;
    const tS = (2 * j.stroke) / speed;
    const from = { x: j.x0 - j.ux * j.stroke, y: j.y0 - j.uy * j.stroke };
    const start = act(clips.start);
    const meas = env.measures() || {};
    const crouch = meas.crouch || 0;
    // A family whose one leap clip is also its start clip leaves the ground at its take-off.
    const single = !!leap() && clips.air === clips.start;
    const end = single ? leap().off : start ? start.getClip().duration : 0;
    const leanTo = leanOf(sh.family, j.vx, j.vy);
    let t = 0;
    while (t < tS) {
      yield;
      const why = m.check();
      if (why) return yield* runner.giveUp(m, why, true, { x: m.dir * j.vx * (t / tS), y: j.vy * (t / tS) });
      t = Math.min(tS, t + S.dt);
      const s = j.stroke * (t / tS) ** 2;
      const o = m.origin();
      put(m, sh, o + m.dir * (from.x + j.ux * s), from.y + j.uy * s);
      if (start) start.time = crouch + (end - crouch) * (t / tS);
      climb.pitch = lean0 + (leanTo - lean0) * smoothstep(t / tS);
    }
    return true;
  }

  // "flight": the thrown path from the leaving point. The top-of-jump pose at `topAt` of the
  // rise, the reaching-down pose at `fallAt` of the fall; a family with one leap clip draws it
  // out over the whole time in the air. Ends at the first touch past the top of the path: a paw on
  // the top (the paw hook's `landing`, after a kick), or the pelvis down at its standing height,
  // which the path reaches at the planned time (so never later than that).
  function* flight(m, j, sh) {
    runner.phase(m, 'flight');
    const clips = env.clips;
    const one = leap();
    const tRise = Math.max(0, j.vy / j.Jg);
    let pose = null;
    const pick = (name) => {
      if (name && pose !== name) {
        pose = name;
        S.play(name, K.airFade);
      }
    };
    let leapAct = null;
    if (one && clips.air) {
      S.play(clips.air, K.airFade, 0);
      leapAct = act(clips.air);
      // From its take-off at once, so no frame shows the clip's start.
      if (leapAct) leapAct.time = one.off;
    } else pick(clips.airUp || clips.airTop);
    m.landing = false;
    m.pastTop = false;
    if (m.inwardAir !== undefined) m.inward = m.inwardAir;
    let t = 0;
    for (;;) {
      yield;
      const why = m.check();
      const at = pathAt(j, t);
      if (why) return yield* runner.giveUp(m, why, true, { x: m.dir * j.vx, y: at.vy });
      t += S.dt;
      const p = pathAt(j, Math.min(t, j.tF));
      put(m, sh, m.origin() + m.dir * p.x, p.y);
      if (leapAct) leapAct.time = one.off + (one.down - one.off) * Math.min(1, t / j.tF);
      else if (t < tRise * K.topAt) pick(clips.airUp || clips.airTop);
      else if (t < tRise + K.fallAt * Math.max(0, j.tF - tRise)) pick(clips.airTop || clips.airUp);
      else pick(clips.airDown || clips.airTop);
      climb.pitch = leanOf(sh.family, j.vx, p.vy);
      m.pastTop = t > tRise;
      if ((m.landing && m.pastTop) || t >= j.tF) return { t: Math.min(t, j.tF), vy: p.vy, y: p.y };
    }
  }

  // "touch": she stands on the window. Planted (the family sets its paws down where it will
  // stand, and the standing pose was measured) or carried on by its gait. The pelvis settles as
  // a damped spring about its standing height; planted, the body is carried on `brakeTop` at
  // most, slowing evenly; carried, the speed eases to the speed out under the trot or the run.
  // Over the last `merge` the pelvis is given back to the gait; the lean levels over `level`.
  function* touch(m, j, sh, hit, merge) {
    runner.phase(m, 'touch');
    const fam = sh.family;
    const clips = env.clips;
    const meas = env.measures() || {};
    const planted = byFam(STYLE_LAND.plantTop, fam, 1) === 1 && !!meas.stand;
    S.support = { kind: 'win', id: m.plan.winId };
    S.pose = 'stand';
    m.landing = true;
    const L = landingPlan({ family: fam, planted, hit, low: j.low, vx: j.vx, vE: j.vE, Jg: j.Jg, slow: j.slow, merge, standY: sh.standY, trot: sh.trot, land: K.land, brakeTop: K.brakeTop, gait: K.kickGait });
    const { total, brake } = L;
    // Planted: each paw set down from where it touched to where the standing pose draws it at the
    // end of the slide, the front ones quickly, the hind ones swung in; the second of each pair
    // a little later.
    const plants = [];
    if (planted && Array.isArray(meas.stand.paws) && m.paws) {
      const endX = m.origin() + m.dir * (hit.x + (j.vx * brake) / 2) - m.f * sh.pelvisX;
      const ground = env.block.run && env.block.run.ground ? env.block.run.ground : {};
      const px = sh.height / Number(env.block.height);
      ['FL', 'FR', 'HL', 'HR'].forEach((k, i) => {
        const g = Number(ground[k]) * px;
        const hind = i >= 2;
        plants.push({
          i,
          at: i % 2 ? K.plantPair : 0,
          to: { x: endX + m.f * meas.stand.paws[i], y: m.plan.topY + 2 + (Number.isFinite(g) ? g : 0) },
          dur: hind ? K.plantHind : K.plantFore,
          lift: hind ? K.plantLift * sh.height : 0,
        });
      });
      plants.sort((a, b) => a.at - b.at);
    }
    const trotV = sh.trot;
    const runClip = L.run ? clips.run : clips.trot;
    const gaitV = typeof S.speedOf === 'function' && S.speedOf(runClip) > 0 ? S.speedOf(runClip) : runClip === clips.run ? sh.speed : trotV;
    if (planted) S.play(clips.idle, K.landFade);
    else {
      S.play(runClip, K.landFade, Math.max(0.2, j.vx / gaitV));
      // The run takes over from its leading front paw's touch-down: that paw is what touched.
      const entry = runClip === clips.run ? runEntry(env.block.run) : null;
      const a = entry === null ? null : act(runClip);
      if (a) a.time = entry;
    }
    m.planted = planted;
    const lean0 = climb.pitch;
    const x0 = hit.x;
    let t = 0;
    while (t < total) {
      yield;
      const why = m.check();
      if (why) return yield* runner.giveUp(m, why, true, { x: m.dir * j.vx, y: 0 });
      t = Math.min(total, t + S.dt);
      while (plants.length && plants[0].at <= t) {
        const p = plants.shift();
        m.paws.step(p.i, p.to, p.dur, p.lift);
      }
      const now = L.at(t);
      if (!planted) {
        const a = act(runClip);
        if (a) a.timeScale = Math.max(0.2, now.v / gaitV);
      }
      // The pelvis: falling, then the spring, handed back to the gait over the last merge.
      m.offset = now.offset;
      put(m, sh, m.origin() + m.dir * (x0 + now.along), j.low + now.offset, m.plan.topY, now.share);
      m.speed = now.v;
      climb.pitch = lean0 * (1 - smoothstep(t / (K.level * j.slow)));
    }
    return { x: x0 + L.at(total).along, v: L.vOut, runClip };
  }

  // "settle": the idle clip; carried on at the speed out slowing to a stop over `halt`; she
  // stands on the top, unlocked; the family's call.
  function* settle(m, j, sh, end) {
    runner.phase(m, 'settle');
    climb.pitch = 0;
    climb.yaw = null;
    m.path = null;
    S.play(env.clips.idle, K.halt);
    let t = 0;
    let along = end.x;
    while (end.v > 0 && t < K.halt) {
      yield;
      t = Math.min(K.halt, t + S.dt);
      along += end.v * (1 - t / K.halt) * S.dt;
      S.pos.x = m.origin() + m.dir * along - m.f * sh.pelvisX;
    }
    S.pos.y = m.plan.topY;
    S.support = { kind: 'win', id: m.plan.winId };
    S.pose = 'stand';
    S.locked = false;
    S.ledgeSince = S.clock;
    S.post('poll', true);
    const call = byFam(STYLE.topCall, sh.family, null);
    if (call) {
      if (typeof S.cry === 'function') S.cry(call);
      yield* S.once(call, 0.2);
    }
    runner.phase(m, 'done');
    return true;
  }

  // From the push to standing on the top: spring, flight, touch, settle. `m.origin()` is the
  // x the path's places are measured from, `m.dir` the way they count.
  function* jumpOn(m, j, sh, { merge, lean0 = 0 }) {
    if (!(yield* spring(m, j, sh, lean0))) return false;
    const hit = yield* flight(m, j, sh);
    if (!hit || hit === false) return false;
    const p = pathAt(j, hit.t);
    const end = yield* touch(m, j, sh, { x: p.x, y: hit.y, vy: hit.vy }, merge);
    if (!end) return false;
    return yield* settle(m, j, sh, end);
  }

  // The plain jump onto a low top: to the mark, the throw worked out from where the pelvis is
  // (refused: the side is turned down), the gather with every paw held, then the jump.
  function* hop(plan) {
    const pet = env.pet();
    const m = env.begin(plan);
    m.d = plan.side === 'L' ? 1 : -1;
    m.f = m.d;
    m.dir = m.d;
    m.top0 = plan.topY;
    m.ride = 0;
    m.screen0 = { ...S.scr };
    m.need = pet.body;
    m.check = () => runner.check(m, m.need);
    m.origin = () => m.plan.wallX;
    try {
      runner.phase(m, 'see');
      S.log(`wall run: see {"win":${plan.winId},"side":"${plan.side}","wallX":${Math.round(plan.wallX)},"top":${Math.round(plan.topY)},"mark":${Math.round(plan.mark)},"hop":true}`);
      yield* S.walkTo(plan.mark, 'Walk_F_IP');
      let why = m.check();
      if (why) return yield* runner.giveUp(m, why, false);
      yield* S.toStand();
      yield* S.turnTo(m.d);
      yield* S.halt();
      why = m.check();
      if (why) return yield* runner.giveUp(m, why, false);

      const sh = shape();
      const p = m.plan;
      const pelvisX = S.pos.x + m.f * sh.pelvisX;
      const j = hopThrow({ shape: sh, top: p.topY, x0: m.d * (pelvisX - p.wallX), len: m.d * (p.farX - p.wallX), floor: S.scr.floor, screen: S.scr, G: G() });
      if (!j.ok) {
        const w = env.wins().find((o) => o && o.id === p.winId);
        if (w) env.turnDown(w, p.side);
        return yield* runner.giveUp(m, j.why, false);
      }
      S.log(`wall run: throw {"vx":${Math.round(j.vx)},"vy":${Math.round(j.vy)},"air":${j.tF.toFixed(2)},"need":${Math.round(j.need)}}`);
      m.need = Math.max(pet.body, j.need);
      why = m.check();
      if (why) return yield* runner.giveUp(m, why, false);

      // "coil": every paw held where it stands (the horse's hind paws from `hopHold` of it), the
      // pelvis sinking to the crouch.
      runner.phase(m, 'coil');
      runner.claim(m);
      m.holdFrom = byFam(K.hopHold, sh.family, 0);
      S.locked = true;
      const meas = env.measures() || {};
      if (env.clips.start) {
        S.play(env.clips.start, K.coilFade, 0);
        const a = act(env.clips.start);
        if (a) a.time = meas.crouch || 0;
      }
      const y0 = S.scr.floor + sh.standY;
      const cx = m.d * (pelvisX - p.wallX);
      let t = 0;
      let held = false;
      while (t < K.coil) {
        yield;
        why = m.check();
        if (why) return yield* runner.giveUp(m, why, false);
        t = Math.min(K.coil, t + S.dt);
        // Her paws held where they stand: at once, or the horse's hind ones from where its pose
        // puts them down.
        if (!held) {
          holdPaws(m, m.holdFrom > 0 ? [0, 1] : [0, 1, 2, 3]);
          held = true;
        }
        if (m.holdFrom > 0 && t >= m.holdFrom * K.coil && !m.hindHeld) {
          holdPaws(m, [2, 3]);
          m.hindHeld = true;
        }
        const y = y0 + (j.Cy - y0) * smoothstep(t / K.coil);
        put(m, sh, m.origin() + m.d * cx, y, S.scr.floor);
      }
      m.off = true;
      S.pose = 'air';
      return yield* jumpOn(m, j, sh, { merge: K.hopMerge });
    } finally {
      env.end(m);
    }
  }

  return { hop, jumpOn, spring, flight, touch, settle, shape, put, drawnPelvis };
}
