// The run up a window's side as a page task: to the mark, the trot and the run, the turn from the
// floor onto the wall, up the wall, the catch of the top edge, the push and the landing on the
// top; and the let-go when the wall is lost on the way. The planner decides where; the clip
// measures say how the catch clip carries the body; this file moves her.
import { sameWall, letGo, fallAt } from './wallrun-checks.js';
import { timeAtHeight } from './wallrun-measure.js';
import { buildUpScale, catchSpeed, corner, ellipseStep, hopAt, hopLength, hopStep, pulse, smoothstep, steerPace, turnRadii, wallSpeed } from './wallrun-path.js';
import { wallClaim, OFF_FLOOR } from './wallrun-plan.js';
import { STYLE } from './wallrun-style.js';

const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
const byFam = (t, f, d) => (own(t, f) ? t[f] : d);

// env: {S, climb, pet() (sizes in points), block, clips (the family's), measures(), wins(),
// note(k, why), begin(plan) -> move, release(why), owns(), spacing()}
export function makeRunUp(env) {
  const { S, climb } = env;
  const G = () => S.G || 2600;

  // Interpolates a track's column at clip time t.
  const at = (track, col, t) => {
    const ts = track.t;
    const v = track[col];
    if (t <= ts[0]) return v[0];
    for (let i = 1; i < ts.length; i++) {
      if (ts[i] >= t) {
        const u = ts[i] > ts[i - 1] ? (t - ts[i - 1]) / (ts[i] - ts[i - 1]) : 1;
        return v[i - 1] + u * (v[i] - v[i - 1]);
      }
    }
    return v[v.length - 1];
  };

  // Checks the wall before a frame: answers a give-up reason or null (the plan may follow).
  // `need`: how much of the top's free stretch from the wall the move lands on.
  function check(m, need = null) {
    const pet = env.pet();
    const r = sameWall(m, env.wins(), S.scr, pet, need === null ? pet.body : need);
    if (r.gone) return r.gone;
    if (r.dx && m.off) S.pos.x += r.dx; // a wall moved under her carries her along
    if (r.dx && m.paws) m.paws.shift(r.dx); // and her held paws with it
    m.plan = r.plan;
    m.ride = r.ride;
    return lost(m);
  }

  // Whether another pet took the claimed wall ("busy"); pets passing on the floor and pets
  // resting on the top leave it free for an asked climb.
  function lost(m) {
    const pet = env.pet();
    const a = env.spacing();
    if (m.claimed && a && typeof a.goalTaken === 'function') {
      const passBelow = S.scr.floor + OFF_FLOOR * pet.height;
      const passAbove = m.plan.topY - OFF_FLOOR * pet.height;
      const asked = !!(S.task && S.task.label === 'climb');
      if (a.goalTaken(asked ? passBelow : null, asked ? passAbove : null)) return 'busy';
    }
    return null;
  }

  function claim(m) {
    const a = env.spacing();
    if (!a || typeof a.claim !== 'function') return;
    const c = wallClaim(m.plan, env.pet(), S.scr);
    a.claim(c.x, c.y);
    m.claimed = true;
  }

  function phase(m, p) {
    m.phase = p;
    env.note(p);
  }

  // Off the wall: every paw lets go, the body keeps its speed, pushes back off the wall and turns
  // level, and comes down half a pet off it; the page's fall takes the landing.
  function* fall(m, v) {
    const pet = env.pet();
    const p = { x: S.pos.x, y: S.pos.y + pet.hip };
    // Off the screen's edge (`m.edgeIn`: how far in from it the wall stands) she comes down further out.
    const edge = Number.isFinite(m.edgeIn) ? m.edgeIn : null;
    const f = letGo({ p, v, wallX: m.plan.wallX, d: m.d, pet, screen: S.scr, G: G(), bounds: S.floorBounds ? S.floorBounds() : null, edge });
    phase(m, 'drop');
    const fc = typeof climb.fallClips === 'function' ? climb.fallClips() : null;
    if (fc && fc[0]) S.play(fc[0], STYLE.fade);
    const lean0 = climb.pitch;
    let t = 0;
    S.pose = 'air';
    S.locked = true;
    while (t < f.air + 1) {
      yield;
      t += S.dt;
      const q = fallAt(f, p, v, G(), Math.min(t, f.air));
      S.pos.x = q.x;
      S.pos.y = Math.max(S.scr.floor, q.y - pet.hip);
      climb.pitch = lean0 * (1 - smoothstep(t / f.turnT));
      if (S.pos.y <= S.scr.floor) break;
    }
    climb.pitch = 0;
    S.pos.y = S.scr.floor;
    S.support = { kind: 'floor' };
    S.pose = 'stand';
    S.locked = false;
    S.post('poll', false);
    if (fc && fc[1]) yield* S.once(fc[1], 0.2);
  }

  function* giveUp(m, why, off, v = { x: 0, y: 0 }) {
    m.why = why;
    if (m.runup) m.runup.halted = true;
    env.note(`abort:${why}`);
    if (off) yield* fall(m, v);
    else {
      S.locked = false;
      yield* S.halt();
    }
    phase(m, 'done');
    return false;
  }

  // The run at the wall: the trot, then the gallop from a third of the way with its build-up
  // and the stride steered, until `left0` () (the floor left before the turn) is used up. A run
  // that gets no nearer for over a second stops there when `nearEnough` (), else gives up.
  // Answers the speed it carries and the stride's state, or null when it gave up.
  // opts: {trot (no gallop: a trot all the way), gather (points: where a hop follows, the last
  // stride lowers the body by up to this, never faster than that over one cycle)}.
  function* runTo(m, left0, nearEnough, opts = {}) {
    const pet = env.pet();
    const block = env.block;
    const clips = env.clips;
    const d = m.d;
    const vRun = pet.speed > 0 ? pet.speed : 2.5 * S.CAT_PX;
    const vTrot = typeof S.speedOf === 'function' && S.speedOf(clips.trot) > 0 ? S.speedOf(clips.trot) : vRun / 2;
    const start = S.pos.x;
    const room = left0();
    S.play(clips.trot, 0.3);
    S.locked = true;
    let v = 0;
    let galloping = false;
    let gallopFrom = room;
    let pace = 1;
    const runAct = typeof S.clipAct === 'function' ? S.clipAct(clips.run) : null;
    m.runup = { share: 0, low: 0, turn: 0, halted: false };
    const run = block.run || {};
    const cycle = Number(run.cycle);
    const ff = run.footfalls || {};
    // Footfalls are shares of the cycle; the first hind paw down, in clip seconds.
    const hindShares = ['HL', 'HR'].map((k) => (Array.isArray(ff[k]) ? Number(ff[k][0]) : NaN)).filter(Number.isFinite);
    const hindDown = hindShares.length && cycle > 0 ? Math.min(...hindShares) * cycle : 0;
    let best = Infinity;
    let bestAt = S.clock;
    let mean = 0;
    for (;;) {
      const left = left0();
      if (left <= 0) break;
      yield;
      const why = m.check();
      if (why) {
        yield* giveUp(m, why, false);
        return null;
      }
      const done = Math.abs(S.pos.x - start);
      m.runup.share = room > 0 ? Math.min(1, done / room) : 1;
      if (!galloping && !opts.trot && done >= STYLE.trotShare * room) {
        galloping = true;
        gallopFrom = left;
        S.play(clips.run, 0.2);
      }
      if (galloping && runAct) {
        // The build-up of the gallop, and the stride steered so the wall starts just before
        // a hind paw comes down.
        const base = buildUpScale(byFam(STYLE.buildUp, pet.family, null), left, gallopFrom, pet.stride);
        const strike = byFam(STYLE.wallStrike, pet.family, null);
        pace = strike === null || !(cycle > 0)
          ? base
          : steerPace({ left: left / Math.max(1, v), clipT: runAct.time, cycle, hindDown, strike, base, prev: pace, slew: byFam(STYLE.paceSlew, pet.family, null), dt: S.dt });
        runAct.timeScale = pace;
      }
      const target = galloping ? vRun : vTrot;
      const rate = Math.max(1, target) / 0.3;
      v = Math.min(target, v + rate * S.dt);
      if (galloping) v = Math.max(v, vTrot / 2);
      const step = Math.min(v * S.dt, left);
      S.pos.x += d * step;
      if (opts.gather > 0 && pet.stride > 0) {
        const want = opts.gather * Math.min(1, Math.max(0, 1 - (left - step) / pet.stride));
        const most = (opts.gather / (cycle > 0 ? cycle : 0.3)) * S.dt;
        m.runup.low += Math.max(-most, Math.min(most, want - m.runup.low));
      }
      mean = mean ? 0.5 * mean + 0.5 * v : v;
      if (left < best - 0.5) {
        best = left;
        bestAt = S.clock;
      } else if (S.clock - bestAt > 1) {
        if (nearEnough()) break;
        yield* giveUp(m, 'run-held', false);
        return null;
      }
    }
    return { vWall: Math.max(mean, 0.8 * vRun), pace, runAct, cycle, hindDown, vRun, vTrot };
  }

  // Up the wall to feet height `toY` on the line `lineX` (): the speed falls evenly from the
  // run's to v1, each frame's rise pulsed by the stride. Answers the speed at the end, or null
  // when it gave up (off the wall: let go).
  function* upWall(m, { toY, lineX, vWall, v1, rest, lean, run }) {
    const pet = env.pet();
    const { runAct, cycle, hindDown, pace } = run;
    const wallH = Math.max(0, toY - S.pos.y);
    const yStart = S.pos.y;
    S.pos.y += rest;
    let vy = vWall;
    while (S.pos.y < toY) {
      yield;
      const why = m.check();
      if (why) {
        yield* giveUp(m, why, true, { x: 0, y: vy });
        return null;
      }
      vy = wallSpeed(vWall, v1, wallH, S.pos.y - yStart);
      // The pulse: quicker while the hind legs push, slower while the front reach up.
      const A = byFam(STYLE.wallPulse, pet.family, 0);
      const k = A && runAct && cycle > 0
        ? pulse({ A, clipT: runAct.time, hindDown, cycle, s: S.pos.y - yStart, H: wallH, halfStride: (vWall * cycle) / 2, q: pace })
        : 1;
      S.pos.x = lineX();
      S.pos.y = Math.min(toY, S.pos.y + vy * k * S.dt);
      climb.pitch = lean;
    }
    return vy;
  }

  // The move up a side. Answers whether she stands on the window at the end.
  function* up(plan) {
    const pet = env.pet();
    const block = env.block;
    const clips = env.clips;
    const meas = env.measures();
    const m = env.begin(plan);
    m.d = plan.side === 'L' ? 1 : -1;
    m.top0 = plan.topY;
    m.ride = 0;
    m.screen0 = { ...S.scr };
    m.check = () => check(m);
    const d = m.d;
    try {
      phase(m, 'see');
      S.log(`wall run: see {"win":${plan.winId},"side":"${plan.side}","wallX":${Math.round(plan.wallX)},"top":${Math.round(plan.topY)},"mark":${Math.round(plan.mark)},"strides":${plan.strides}}`);
      const track = meas && meas.tracks ? meas.tracks[d] : null;
      if (!track) return yield* giveUp(m, 'not-measured', false);
      claim(m);

      phase(m, 'runup');
      // The wall is watched on the way to the mark too: one lost meanwhile stops the walk.
      let why = null;
      yield* S.walkTo(plan.mark, 'Walk_F_IP', () => (why = check(m)) !== null);
      if (!why) why = check(m);
      if (why) return yield* giveUp(m, why, false);
      yield* S.toStand();
      yield* S.turnTo(d);
      why = check(m);
      if (why) return yield* giveUp(m, why, false);

      // The run: a trot, then the gallop from a third of the way.
      const hug = byFam(STYLE.wallHug, pet.family, 0) * pet.hip;
      const sink = meas.sink || 0;
      // The body is held in past the wall's side by the sink and the hug: its paws, which the
      // paw hook keeps out of the window, then reach the wall with legs bent, not at full stretch.
      const lineX = () => m.plan.wallX + d * (sink + hug);
      const c = corner(pet, Math.abs(m.plan.wallX - S.pos.x));
      if (!c.ok) return yield* giveUp(m, 'no-run-up', false);
      // A family that hops onto the wall leaves `reach` bodies before the corner; on a short
      // floor it trots there, stands, crouches and hops from the stand.
      const hop = byFam(STYLE.hop, pet.family, null);
      const toCorner = () => Math.abs(m.plan.wallX - S.pos.x) - c.r0 - (hop ? hop.reach * pet.body : 0);
      const standing = !!hop && c.room < hop.stand.room * pet.body;
      const gather = hop && !standing ? hop.low * pet.hip : 0;
      const run = yield* runTo(m, toCorner, () => Math.abs(m.plan.wallX - S.pos.x) <= 1.5 * pet.tallest, { trot: standing, gather });
      if (!run) return false;
      const { vWall } = run;
      let { pace } = run;
      if (standing) {
        // Halt, crouch into the gather, and the run clip comes in for the hop.
        S.play(clips.idle, hop.stand.fade);
        const deep = hop.low * hop.stand.deep * pet.hip;
        const low0 = m.runup.low;
        for (let t = 0; t < hop.stand.crouch; ) {
          yield;
          why = check(m);
          if (why) return yield* giveUp(m, why, false);
          t += S.dt;
          m.runup.low = low0 + (deep - low0) * smoothstep(t / hop.stand.crouch);
        }
      } else if (hop && Number.isFinite(hop.push) && run.runAct && run.cycle > 0) {
        // Off a hind paw in the first `push` share of its time down, or half a stride on at most.
        const ff = (block.run && block.run.footfalls) || {};
        const pushing = () => ['HL', 'HR'].some((k) => {
          const f = Array.isArray(ff[k]) ? ff[k].map(Number) : null;
          if (!f || !f.every(Number.isFinite)) return false;
          const span = (((f[1] - f[0]) % 1) + 1) % 1 || 1;
          const into = (((run.runAct.time / run.cycle - f[0]) % 1) + 1) % 1;
          return into < hop.push * span;
        });
        const most = pet.stride / 2;
        for (let gone = 0; gone < most && !pushing(); ) {
          yield;
          why = check(m);
          if (why) return yield* giveUp(m, why, false);
          const step = Math.min(vWall * S.dt, most - gone, Math.max(0, Math.abs(lineX() - S.pos.x) - 4));
          if (!(step > 0)) break;
          S.pos.x += d * step;
          gone += step;
        }
      }

      // The turn from the floor onto the wall: a quarter ellipse, the lean rising with it; or
      // the hop, a cubic from the pelvis up to the wall.
      phase(m, 'plant');
      claim(m);
      m.off = true;
      S.pose = 'air';
      const lean = -Math.abs(Number(block.uprightPitch) || Math.PI / 2.4);
      const catchFeetY = m.plan.topY - pet.catchReach;
      const { Rx, Ry } = turnRadii({ toLine: Math.abs(lineX() - S.pos.x), catchY: Math.max(4, catchFeetY - S.scr.floor), height: pet.height, hopRise: hop ? hop.rise : null });
      const x0 = S.pos.x;
      const y0 = S.pos.y;
      let rest = 0;
      if (hop) {
        m.hopping = true;
        pace *= hop.legs;
        S.play(clips.run, standing ? hop.stand.fade : 0.1, pace);
        const low0 = m.runup.low;
        const len = hopLength(hop, Rx, Ry);
        const lift = (k) => (hop.lean === 1 ? smoothstep(k) : smoothstep(smoothstep(k)));
        let u = 0;
        let s = 0;
        // The pelvis's path, where the paw hook's gather low is put back as the legs stretch.
        m.hop = { x0, y0: y0 + pet.hip - low0, Rx, Ry, d, u: 0, x: x0, y: y0 + pet.hip - low0, stand: standing };
        S.log(`wall run: hop {"Rx":${Rx.toFixed(1)},"Ry":${Ry.toFixed(1)},"stand":${standing},"low":${low0.toFixed(1)}}`);
        while (u < 1) {
          yield;
          why = check(m);
          if (why) return yield* giveUp(m, why, true, { x: d * vWall, y: 0 });
          const st = hopStep(hop, Rx, Ry, u, vWall * S.dt);
          s += vWall * S.dt - st.rest;
          u = st.u;
          rest = st.rest;
          const k = len > 0 ? Math.min(1, s / len) : 1;
          const p = hopAt(hop, Rx, Ry, u);
          m.runup.low = low0 * (1 - smoothstep(k / hop.mid));
          S.pos.x = x0 + d * p.x;
          S.pos.y = m.hop.y0 + p.y - pet.hip + m.runup.low;
          m.hop.u = u;
          m.hop.x = S.pos.x;
          m.hop.y = m.hop.y0 + p.y;
          climb.pitch = lean * lift(k);
          m.runup.turn = k;
        }
        m.hopping = false;
        m.runup.low = 0;
        // Up the wall from where the hop left the feet.
        S.pos.x = lineX();
      } else {
        let th = 0;
        S.play(clips.run, 0.1, Math.max(pace, byFam(STYLE.wallLegs, pet.family, 1)));
        while (th < Math.PI / 2) {
          yield;
          why = check(m);
          if (why) return yield* giveUp(m, why, true, { x: d * vWall, y: 0 });
          const st = ellipseStep(Rx, Ry, th, vWall * S.dt);
          th = st.th;
          rest = st.rest;
          S.pos.x = x0 + d * Rx * Math.sin(th);
          S.pos.y = y0 + Ry * (1 - Math.cos(th));
          climb.pitch = lean * (th / (Math.PI / 2));
          m.runup.turn = th / (Math.PI / 2);
        }
      }
      pace = Math.max(pace, byFam(STYLE.wallLegs, pet.family, 1));
      S.play(clips.run, 0.1, pace);

      // Up the wall: the speed falls evenly to the catch speed.
      phase(m, 'wall');
      const catchAct = typeof S.clipAct === 'function' ? S.clipAct(clips.catch) : null;
      const v1 = catchSpeed(pet.family, vWall, track.rise || 0);
      const vy = yield* upWall(m, { toY: catchFeetY, lineX, vWall, v1, rest, lean, run: { ...run, pace } });
      if (vy === null) return false;

      // The catch: the clip from where the pelvis is, at the pace that keeps it rising.
      phase(m, 'catch');
      if (!catchAct) return yield* giveUp(m, 'not-measured', true, { x: 0, y: vy });
      const pelvis0 = S.pos.y + pet.hip - m.plan.topY;
      let ct = timeAtHeight(track, pelvis0);
      const end = track.t[track.t.length - 1];
      S.play(clips.catch, STYLE.fade, 0);
      catchAct.time = ct;
      let py = pelvis0;
      let ask = vy;
      const own0 = track.rise > 0 ? track.rise : vy;
      const t0 = S.clock;
      let pushed = false;
      // The body is carried from the wall line to the clip's own place along it, never faster
      // than the carry allows on top of the clip's own motion, and never in past the line while
      // the pelvis is under the top. Offsets from the wall's side: a wall that moves carries them.
      const place = (t) => d * at(track, 'adv', t);
      const fromX = S.pos.x - m.plan.wallX;
      const line = lineX() - m.plan.wallX;
      const across = Math.abs(place(ct) - fromX);
      const carryT = Math.max(STYLE.fade * STYLE.carry, Math.sqrt(across / (STYLE.swing * run.vRun)));
      const carryV = (1.5 * Math.max(across, 4)) / carryT; // the smoothstep's fastest
      let cx = fromX;
      let placeWas = place(ct);
      while (ct < end) {
        yield;
        why = check(m);
        if (why) return yield* giveUp(m, why, true, { x: 0, y: ask });
        if (S.clock - t0 > STYLE.stall) return yield* giveUp(m, 'stalled', true, { x: 0, y: 0 });
        const dt = S.dt;
        if (ct < track.upT) {
          const share = smoothstep((py - pelvis0) / Math.max(1e-6, at(track, 'rising', track.upT) - pelvis0));
          ask = vy + (Math.max(own0, STYLE.tail * vy) - vy) * share;
          py += ask * dt;
          const next = timeAtHeight(track, py);
          ct = Math.min(end, ct + Math.max(0, Math.min(STYLE.haul * dt, next - ct)));
        } else ct = Math.min(end, ct + dt);
        catchAct.time = ct;
        const fadeK = Math.min(1, (S.clock - t0) / STYLE.fade);
        climb.pitch = lean * (1 - fadeK);
        const to = place(ct);
        let want = fromX + (to - fromX) * smoothstep((S.clock - t0) / carryT);
        const over = ct < track.upT ? py : at(track, 'rising', ct);
        if (over < 0 && d * (want - line) > 0) want = line;
        const most = carryV * dt + Math.abs(to - placeWas);
        cx += Math.max(-most, Math.min(most, want - cx));
        placeWas = to;
        S.pos.x = m.plan.wallX + cx;
        S.pos.y = m.plan.topY;
        if (!pushed && ct >= track.pushT) {
          pushed = true;
          phase(m, 'push');
        }
      }

      // On the top.
      phase(m, 'land');
      climb.pitch = 0;
      S.support = { kind: 'win', id: m.plan.winId };
      S.pos.y = m.plan.topY;
      S.pose = 'stand';
      S.locked = false;
      S.ledgeSince = S.clock;
      S.post('poll', true);
      S.play(clips.idle, STYLE.settle);
      yield* S.wait(STYLE.settle);

      phase(m, 'settle');
      // A landing short of the page's walking range on the top is first walked back into it.
      for (let i = 0; i < 2 && Math.abs(S.pos.x - m.plan.landX) > 6; i++) yield* S.walkTo(m.plan.landX, 'Walk_F_IP');
      const call = byFam(STYLE.topCall, pet.family, null);
      if (call) {
        if (typeof S.cry === 'function') S.cry(call);
        yield* S.once(call, 0.2);
      }
      phase(m, 'done');
      return S.support.kind === 'win' && S.support.id === m.plan.winId;
    } finally {
      env.end(m);
    }
  }

  return { up, check, lost, claim, phase, giveUp, fall, runTo, upWall };
}
