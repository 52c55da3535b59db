// The run up the inside of the screen's edge and the kick off it onto a window top close by, as a
// page task: to the mark, the run-up (the side run's, its room cut so the head stays clear of the
// edge), the turn onto the edge held back by the room the head and forelegs swing through, up the
// edge, the gather with the hind paws stepping up to their holds and the body turning round to
// face the top, then the jump (wallrun-jump.js). The kick is worked out before the run and again
// after it (wallrun-kick.js); a refusal leaves her on the floor.
import { corner, ellipseStep, smoothstep, turnRadii } from './wallrun-path.js';
import { STYLE_KICK, byFam, edgeInset, kick, leanOf, sameEdge } from './wallrun-kick.js';
import { STYLE } from './wallrun-style.js';

const K = STYLE_KICK;

// The turn onto the edge held back from it: none at the start and end of the turn, the most at
// its middle (points, for the turn's angle th).
export function turnRoom(family, height, th) {
  const room = byFam(K.edgeRoom, family, 0) * height;
  if (!room) return 0;
  return room * Math.max(0, Math.sin(2 * th)) ** byFam(K.turnPow, family, 1);
}

// The gather's rise: 1 - (1 - u)^n, n = max(2, speed x coil / rise), so it leaves the wall's
// speed smoothly and stops at the gather's height.
export function gatherRise(u, speed, coil, rise) {
  const n = rise > 0 ? Math.max(2, (speed * coil) / rise) : 2;
  return 1 - (1 - Math.min(1, Math.max(0, u))) ** n;
}

// The pose of the air the gather turns into once the front lets go: the flight's first pose (the
// rising clip, held at its start) or, for a family with one leap clip of its own, that clip at its
// take-off. Null when the leap clip is the start clip itself (the spring carries it there).
// Answers {name, time}.
export function airPose(clips, meas) {
  const leap = meas && meas.leap ? meas.leap : null;
  if (leap && clips.air) return clips.air === clips.start ? null : { name: clips.air, time: leap.off };
  const name = clips.airUp || clips.airTop;
  return name ? { name, time: 0 } : null;
}

// env: as wallrun-jump.js's, plus jump (its makeJump).
export function makeKickOff(env) {
  const { S, climb, runner, jump } = env;
  const G = () => S.G || 2600;

  // The kick for the plan as the window and screen stand now.
  function work(m, sh) {
    const w = env.wins().find((o) => o && o.id === m.plan.winId);
    if (!w) return { ok: false, why: 'window-closed' };
    const gap = -m.d * (m.plan.fromX - m.wallX);
    const len = Math.abs(m.plan.farX - m.plan.fromX);
    return kick({ shape: sh, top: w.top, gap, len, screen: S.scr, G: G() });
  }

  function* up(plan) {
    const pet = env.pet();
    const block = env.block;
    const clips = env.clips;
    const meas = env.measures();
    const m = env.begin(plan);
    const sh = jump.shape();
    // She runs at the edge (d: -1 at the left one) and ends facing into the screen.
    m.d = plan.side === 'L' ? -1 : 1;
    m.f = m.d;
    m.dir = -m.d;
    // Up the edge what lies past it is the solid; from the flight on, the window under its top.
    m.inward = m.d;
    m.inwardAir = -m.d;
    m.kicked = true;
    m.edgeIn = edgeInset(pet.family, pet.height, Number.isFinite(block.edgeIn) ? block.edgeIn : undefined);
    m.wallX = plan.wallX - m.d * m.edgeIn;
    m.top0 = plan.topY;
    m.screen0 = { ...S.scr };
    const w0 = env.wins().find((o) => o && o.id === plan.winId);
    m.win0 = w0 ? { ...w0 } : { top: NaN, x0: NaN, x1: NaN };
    m.use = pet.body;
    m.check = () => sameEdge(m, env.wins(), S.scr, pet, m.use) || runner.lost(m);
    m.origin = () => m.wallX;
    const d = m.d;
    try {
      runner.phase(m, 'see');
      S.log(`wall run: see {"win":${plan.winId},"edge":"${plan.side}","wallX":${Math.round(m.wallX)},"top":${Math.round(plan.topY)},"mark":${Math.round(plan.mark)},"from":${Math.round(plan.fromX)}}`);
      const track = meas && meas.tracks ? meas.tracks[d] : null;
      if (!track) return yield* runner.giveUp(m, 'not-measured', false);

      runner.phase(m, 'runup');
      yield* S.walkTo(plan.mark, 'Walk_F_IP');
      let why = m.check();
      if (why) return yield* runner.giveUp(m, why, false);
      let j = work(m, sh);
      if (!j.ok) return yield* runner.giveUp(m, j.why, false);
      m.use = j.use;
      yield* S.toStand();
      yield* S.turnTo(d);
      why = m.check();
      if (why) return yield* runner.giveUp(m, why, false);

      // The run-up: as at a side, but the turn starts no nearer the edge than the floor bounds
      // allow, and with the head edgeNose heights (and half a frame's run) clear of the edge.
      const hug = STYLE.edgeHug * byFam(STYLE.wallHug, pet.family, 0) * pet.hip;
      const sink = meas.sink || 0;
      const lineX = () => m.wallX - d * (sink + hug);
      const c = corner(pet, Math.abs(lineX() - S.pos.x));
      const bounds = typeof S.floorBounds === 'function' ? S.floorBounds() : null;
      const bound = bounds ? (d < 0 ? bounds[0] : bounds[1]) : plan.wallX;
      const head = sh.pelvisX + sh.headReach;
      const left0 = () => {
        const frame = (pet.speed * Math.max(S.dt || 0, 1 / 60)) / 2;
        return Math.min(
          Math.abs(lineX() - S.pos.x) - c.r0,
          d * (bound - S.pos.x),
          Math.abs(plan.wallX - S.pos.x) - head - K.edgeNose * pet.height - frame,
        );
      };
      if (left0() < pet.stride / 4) return yield* runner.giveUp(m, 'no-run-up', false);
      const run = yield* runner.runTo(m, left0, () => false);
      if (!run) return false;

      // The kick again from where the run ended; the wall's run ends where the gather starts.
      j = work(m, sh);
      if (!j.ok) return yield* runner.giveUp(m, j.why, false);
      m.use = j.use;
      const v1 = STYLE.slow * run.vWall;
      const gatherFeetY = j.yG - (v1 * K.coil) / 2 - pet.hip;

      // "plant": the quarter ellipse onto the edge, held back by the turn's room.
      runner.phase(m, 'plant');
      runner.claim(m);
      m.off = true;
      S.pose = 'air';
      const lean = -Math.abs(Number(block.uprightPitch) || Math.PI / 2.4);
      const { Rx, Ry } = turnRadii({ toLine: Math.abs(lineX() - S.pos.x), catchY: Math.max(4, gatherFeetY - S.scr.floor), height: pet.height });
      const x0 = S.pos.x;
      const y0 = S.pos.y;
      let th = 0;
      let rest = 0;
      const pace = Math.max(run.pace, byFam(STYLE.wallLegs, pet.family, 1));
      S.play(clips.run, 0.1, pace);
      while (th < Math.PI / 2) {
        yield;
        why = m.check();
        if (why) return yield* runner.giveUp(m, why, true, { x: d * run.vWall, y: 0 });
        const s = ellipseStep(Rx, Ry, th, run.vWall * S.dt);
        th = s.th;
        rest = s.rest;
        S.pos.x = x0 + d * (Rx * Math.sin(th) - turnRoom(pet.family, pet.height, th));
        S.pos.y = y0 + Ry * (1 - Math.cos(th));
        climb.pitch = lean * Math.sin(th);
        if (m.runup) m.runup.turn = th / (Math.PI / 2);
      }

      // "wall": up the edge as at a side, to where the gather starts.
      runner.phase(m, 'wall');
      const vy = yield* runner.upWall(m, { toY: gatherFeetY, lineX, vWall: run.vWall, v1, rest, lean, run: { ...run, pace } });
      if (vy === null) return false;

      // "coil": the edge brakes her to a stop at the gather's height and distance; the hind paws
      // step up to their holds; after kickTurn the front lets go and she turns round to the top.
      runner.phase(m, 'coil');
      const meas2 = env.measures() || {};
      if (clips.start) {
        S.play(clips.start, K.coilFade, 0);
        const a = typeof S.clipAct === 'function' ? S.clipAct(clips.start) : null;
        if (a) a.time = meas2.crouch || 0;
      }
      // From where the pelvis is drawn on the edge (else where the wall run put it).
      const seen = jump.drawnPelvis(m);
      const p0 = seen ? { x: -d * (seen.x - m.wallX), y: seen.y } : { x: -d * (S.pos.x - m.wallX), y: S.pos.y + pet.hip };
      const riseG = Math.max(0, j.yG - p0.y);
      const holdX = m.wallX;
      const stepT = K.gather * K.coil;
      const yaw0 = d * S.LIFE_YAW;
      const yaw1 = -d * S.LIFE_YAW;
      // The lean goes from upright to the path's from kickTurn of the gather to the end of the
      // spring; the spring carries on from where the gather leaves it.
      const leanTo = leanOf(pet.family, j.vx, j.vy);
      const leanT = K.coil * (1 - K.kickTurn) + (2 * j.stroke) / (Math.hypot(j.vx, j.vy) || 1);
      let t = 0;
      let stepped = false;
      let let0 = false;
      while (t < K.coil) {
        yield;
        why = m.check();
        if (why) return yield* runner.giveUp(m, why, true, { x: 0, y: 0 });
        t = Math.min(K.coil, t + S.dt);
        const u = t / K.coil;
        const y = p0.y + riseG * gatherRise(u, vy, K.coil, riseG);
        const x = p0.x + (j.xG - p0.x) * smoothstep(u);
        jump.put(m, sh, m.wallX + m.dir * x, y, null);
        if (!stepped && m.paws) {
          for (const i of [2, 3]) m.paws.step(i, { x: holdX, y: j.holdY }, stepT, K.stepOut * pet.height, true);
          stepped = true;
        }
        if (u >= K.kickTurn) {
          if (!let0 && m.paws) {
            // The front lets go, easing into the pose of the air.
            for (const i of [0, 1]) {
              const p = m.paws.paws[i];
              if (p.hold) p.ease = { from: { x: p.hold.x, y: p.hold.y }, t: 0 };
              p.hold = null;
            }
          }
          if (!let0) {
            // The pose of the air comes in over what is left of the gather, the start clip
            // fading out from its crouch.
            const air = airPose(clips, meas2);
            if (air) {
              S.play(air.name, Math.max(0, K.coil - t), 0);
              const a = typeof S.clipAct === 'function' ? S.clipAct(air.name) : null;
              if (a) a.time = air.time;
            }
            let0 = true;
          }
          const k = smoothstep((u - K.kickTurn) / (1 - K.kickTurn));
          climb.yaw = yaw0 + (yaw1 - yaw0) * k;
          climb.pitch = lean + (leanTo - lean) * smoothstep((t - K.kickTurn * K.coil) / leanT);
        } else climb.pitch = lean;
      }
      // Facing the top now; the yaw stays held until she settles, while the page's own turns to it.
      m.f = -d;
      S.face = -d;
      climb.yaw = yaw1;
      return yield* jump.jumpOn(m, j, sh, { merge: K.merge, lean0: climb.pitch });
    } finally {
      climb.yaw = null;
      env.end(m);
    }
  }

  return { up };
}
