// The walker's behaviour between commands: the window watcher, falls and drops, Chill (seat,
// home clock, report, pause), the stage's quiet, the life loop and the away-life, being stroked,
// following the pointer, the pounce this page does not make, and sitting for a while. Also the
// pointer reactions that start some of these each frame.
import * as P from './walker-places.mjs';
import * as CH from './walker-chill.mjs';
import * as CP from './lib/chill-pause.js';
import { AWAY_AFTER } from './walker-state.mjs';
import { band, chance, LIE_BANDS, pickAway, pickOne, SIT_BANDS, STAND_BANDS } from './walker-choices.mjs';

const PAUSE_CHECK_S = 0.5; // how often a run-out Chill pause is looked for

export function installLife(W) {
  const C = W.C;
  const r0 = (v) => Math.round(v);
  const side = (s) => (s < 0 ? 'left' : 'right');

  // ---- the window watcher ----
  W.watchWindows = () => {
    if (!W.started || W.support.kind !== 'win' || W.inAir()) return;
    const what = P.watchWindows(W.support, W.wins, W.topSegments(), W.pos.x, C);
    if (!what) return;
    if (what.fall) {
      W.run(W.fall(what.fall), 'down');
      return;
    }
    const [dx, dy] = what.carry;
    W.pos.x += dx;
    W.pos.y += dy;
    W.ride.x -= dx;
    W.ride.y -= dy;
    W.support = { ...W.support, x0: W.support.x0 + dx, top: W.support.top + dy };
  };

  W.fall = function* fall(why) {
    W.log(`fall: ${why}`);
    W.locked = true;
    // A window closed under it: the engine's own jump down when it has one (its bail).
    const bail = why === 'the window closed' && typeof W.climb.bail === 'function' ? W.climb.bail(W.face) : null;
    if (bail && typeof bail[Symbol.iterator] === 'function') yield* bail;
    else if (!bail) yield* W.drop(0.3 * W.U, false);
    yield* W.once('Idle_3');
  };

  // Drops to the floor, carried D points the way the pet faces.
  W.drop = function* drop(D, fromLaunch) {
    const x0 = W.pos.x;
    const y0 = W.pos.y;
    const T = P.dropTime(y0 - W.scr.floor, W.G);
    const [air, land] = W.climb.fallClips();
    W.log(`drop: from ${r0(x0)},${r0(y0)} to the floor${fromLaunch ? ' (after a launch)' : ''}`);
    W.support = { kind: 'floor' };
    W.setPose('air');
    W.lieBelly = false;
    W.locked = true;
    W.post('poll', false);
    if (fromLaunch) yield* W.wait(0.18);
    if (T > 0) {
      W.clips.play(air, 0.1);
      const [lo, hi] = W.floorBounds();
      const x1 = Math.min(Math.max(x0 + W.face * D, lo), hi);
      let t = 0;
      while (t < T) {
        yield;
        t = Math.min(T, t + W.dt);
        W.pos.x = x0 + ((x1 - x0) * t) / T;
        W.pos.y = y0 - (W.G * t * t) / 2;
      }
      W.pos.x = x1;
    }
    W.pos.y = W.scr.floor;
    W.setPose('stand');
    W.clips.play(land, 0.08);
    W.locked = false;
    W.log(`down: landed on the floor at x ${r0(W.pos.x)}`);
  };

  // ---- Chill ----
  W.chillPlan = (m) => {
    const plan = CH.parsePlan(m);
    const wasOn = W.chill.on;
    if (CH.homeRestarts(W.chill, plan)) {
      W.home = { win: plan.win, since: W.clock * 1000 };
      W.log(`home: seat on window ${plan.win}`);
    } else if (!(plan.on && plan.home)) W.home = null;
    if (plan.on && !wasOn && CP.chillPaused(W.clock, W.chillPauseUntil)) {
      W.chillPauseUntil = CP.endPause();
      W.log(CP.pauseEndLine(W.petId, 'seat asked'));
    }
    if (!plan.on) W.chillPauseUntil = CP.endPause();
    W.chill = plan;
  };

  W.homeCheck = () => {
    if (!W.started || !W.home || !W.chill.on || !W.chill.home) return;
    const onHome = W.support.kind === 'win' && W.support.id === W.home.win && !W.inAir();
    const step = CH.homeStep(onHome, W.inAir() || W.carried, W.clock * 1000, W.home.since);
    if (step === 'sat') W.home.since = W.clock * 1000;
    else if (step === 'wait') W.home.since += W.dt * 1000;
    else if (step === 'off') {
      W.log(`home: not on window ${W.home.win} after 20 s, she lives as usual until the next home`);
      W.post('homeOff', true);
      W.home = null;
      W.chill = CH.parsePlan(null);
    }
  };

  W.chillPauseWord = (word) => {
    if (!W.chill.on || !CH.pausesChill(word)) return;
    W.chillPauseUntil = CP.pauseUntil(W.clock);
    W.log(CP.pauseStartLine(W.petId, word));
  };

  // Every half second a pause that has run out ends.
  let pauseCheckAt = -Infinity;
  W.chillPauseTick = () => {
    if (W.clock - pauseCheckAt < PAUSE_CHECK_S) return;
    pauseCheckAt = W.clock;
    if (Number.isFinite(W.chillPauseUntil) && !CP.chillPaused(W.clock, W.chillPauseUntil)) {
      W.chillPauseUntil = CP.endPause();
      W.log(CP.pauseEndLine(W.petId, 'timeout'));
    }
  };

  W.chillReport = () => {
    if (!W.started) return;
    if (!W.inAir()) {
      try {
        const ways = W.onWindow() ? W.climb.leapTargets() : W.climb.leapUpTargets();
        W.chillWays = (ways || []).map((g) => ({ id: g && (g.id ?? g.win), x: g && g.x, H: g && g.H }));
      } catch (e) {
        W.chillWays = [];
      }
    }
    const rep = CH.report({
      bodySpan: W.climb.CAT_W,
      C,
      ways: W.chillWays,
      onWin: W.onWindow() && !W.inAir() ? W.support.id : null,
      x: W.pos.x,
      fails: W.chillFails,
      busy: !W.free(),
    });
    const text = JSON.stringify(rep);
    const nowMs = W.clock * 1000;
    if (!CH.reportDue(text, rep.busy, W.chillLast, nowMs)) return;
    W.chillLast = { text, at: nowMs, busy: rep.busy };
    W.post('chill', rep);
    const sup = W.support.kind === 'win' ? `win:${W.support.id}` : W.support.kind;
    W.log(`chill report ${text} support ${sup} pose ${W.pose} plan ${W.chill.mode}:${W.chill.win}`);
  };

  // One step of the Chill life.
  W.chillLife = function* chillLife() {
    const plan = W.chill;
    if (W.pose !== 'lie') W.lieBelly = false;
    const onWin = W.onWindow() ? W.support.id : null;
    const stayUp = plan.mode === 'branch' && onWin !== null && onWin !== plan.win;
    if (stayUp) W.chillFails = CH.STUCK_TRIES;
    if (onWin !== null && onWin === plan.win) W.chillFails = 0;
    const seated = onWin !== null && onWin === plan.win && Math.abs(W.pos.x - plan.x) <= CH.CHILL_NEAR;
    if (plan.win !== null && !seated && !stayUp && W.clock - W.lastJump > 2) {
      W.lastJump = W.clock;
      if (W.chillFailWin !== plan.win) {
        W.chillFailWin = plan.win;
        W.chillFails = 0;
      }
      const ok = yield* W.climb.upTo(plan.win, plan.x);
      if (ok) W.chillFails = 0;
      else if (W.climb.noWay) W.chillFails = CH.STUCK_TRIES;
      else W.chillFails += 1;
      yield* W.wait(1.5);
      return;
    }
    if (W.pose === 'crouch') yield* W.toStand();
    else if (W.pose === 'lie' && !W.lieBelly) {
      yield* W.once('Trans_LieSide_Sit');
      W.setPose('sit');
    } else if (W.pose === 'stand') {
      W.setPose('sit');
      yield* W.once('Sit_start');
    } else if (W.pose === 'sit') {
      yield* W.once('Trans_Sit_LieBelly');
      W.setPose('lie');
      W.lieBelly = true;
    } else if (W.pose === 'lie') {
      W.clips.play('Lie_belly_loop_1');
      yield* W.wait(chance(W.random, 4, 9));
    } else yield;
  };

  // ---- the stage's quiet ----
  W.edgeWalk = function* edgeWalk(mark, gait) {
    yield* W.toStand();
    const f = mark > W.pos.x ? 1 : -1;
    yield* W.turnTo(f);
    W.clips.play(gait, 0.3);
    const phase = W.quiet && W.quiet.phase;
    let best = Math.abs(mark - W.pos.x);
    let bestAt = W.clock;
    for (;;) {
      yield;
      const left = Math.abs(mark - W.pos.x);
      if (left <= 1 || (mark - W.pos.x) * f <= 0 || !W.quiet || W.quiet.phase !== phase) break;
      if (left < best - 0.5) {
        best = left;
        bestAt = W.clock;
      } else if (W.clock - bestAt > 2) {
        W.log(`edge: held at x ${r0(W.pos.x)}, ${r0(left)} short of ${r0(mark)}; ends`);
        break;
      }
    }
  };

  // One step of the quiet; true when it ran (the life loop then starts its next pass).
  W.quietStep = function* quietStep() {
    const q = W.quiet;
    if (!q) return false;
    if (q.phase === 'gone') {
      yield;
      return true;
    }
    if (q.phase === 'out') {
      if (W.onWindow()) {
        if (W.hooks.wayDown) yield* W.hooks.wayDown();
        if (W.quiet !== q) return true;
        if (W.onWindow()) {
          yield* W.wait(0.5);
          return true;
        }
      }
      const mark = q.side < 0 ? W.scr.left - W.EDGE_OUT : W.scr.right + W.EDGE_OUT;
      W.log(`quiet: out to the ${side(q.side)} (trot)`);
      W.edgeOpen = { side: q.side, task: W.task };
      yield* W.edgeWalk(mark, 'Trot_F_IP');
      W.edgeOpen = null;
      if (W.quiet !== q) return true;
      if (Math.abs(mark - W.pos.x) > 0.6 * C) {
        yield* W.wait(0.5);
        return true;
      }
      yield* W.halt();
      q.phase = 'gone';
      W.log(`quiet: gone at x ${r0(W.pos.x)}`);
      W.post('quiet', ['gone', side(q.side)]);
      return true;
    }
    // "in"
    const spot = q.side < 0 ? W.scr.left + W.EDGE + 0.5 * C : W.scr.right - W.EDGE - 0.5 * C;
    if (!W.onWindow()) {
      if (W.pos.x < W.scr.left || W.pos.x > W.scr.right) {
        W.pos.x = q.side < 0 ? W.scr.left - W.EDGE_OUT : W.scr.right + W.EDGE_OUT;
        W.pos.y = W.scr.floor;
        W.setPose('stand');
        W.face = -q.side;
        W.yaw = W.yawTo = W.face * W.LIFE_YAW;
      }
      W.log(`quiet: in from the ${side(q.side)}`);
      if ((spot - W.pos.x) * q.side < 0) {
        W.edgeOpen = { side: q.side, task: W.task };
        yield* W.edgeWalk(spot, 'Trot_F_IP');
        W.edgeOpen = null;
      }
      yield* W.halt();
    }
    W.quiet = null;
    W.log(`quiet: back at x ${r0(W.pos.x)}`);
    W.post('quiet', ['back', side(q.side)]);
    return true;
  };

  // ---- the life loop ----
  W.life = function* life() {
    for (;;) {
      if (W.quiet) {
        yield* W.quietStep();
        continue;
      }
      if (W.inAir()) {
        yield;
        continue;
      }
      const [lo, hi] = W.moveBounds();
      if (!W.onWindow() && W.climb.state === 'none' && (W.pos.x < lo - 8 || W.pos.x > hi + 8)) {
        W.log(`corner: at x ${r0(W.pos.x)}, outside ${r0(lo)}..${r0(hi)}; walks back in`);
        yield* W.walkTo(W.pos.x);
        yield;
        continue;
      }
      if (W.chillOn()) {
        yield* W.chillLife();
        yield;
        continue;
      }
      if (W.apart && typeof W.apart.crowded === 'function' && W.apart.crowded()) {
        yield* W.apartRoom();
        yield;
        continue;
      }
      if (W.pose === 'lie' && W.lieBelly) {
        yield* W.toStand();
        continue;
      }
      yield* W.lifeStep();
      yield;
    }
  };

  // A variant page may keep its own draws (W.ownDraws): not varied against what another pet
  // just began, and no waiting in a crowd.
  const vary = (r) => {
    const a = W.apart;
    if (W.ownDraws) return r;
    if (a && typeof a.vary === 'function') {
      const v = a.vary(W.pose, r);
      if (typeof v === 'number' && Number.isFinite(v)) return v;
    }
    return r;
  };

  W.lifeStep = function* lifeStep() {
    const r = W.random();
    const onWin = W.onWindow();
    if (W.pose === 'stand') {
      if (!onWin && W.clock - W.lastJump > 4 && r < 0.7) {
        const g = W.climb.pickGap();
        if (g) {
          W.lastJump = W.clock;
          W.note('leap up');
          yield* W.climb.up(g, 'life');
          return;
        }
      }
      if (onWin && W.clock - W.lastJump > 8 && r < 0.25) {
        const g = W.climb.pickLeap();
        if (g) {
          W.lastJump = W.clock;
          W.note('leap across');
          yield* W.climb.up(g, 'life');
          return;
        }
      }
      if (onWin && W.clock - W.ledgeSince > (W.ledgeStay || (W.ledgeStay = chance(W.random, 60, 120))) && r < 0.35) {
        const g = W.climb.gapFor(W.support.id);
        if (g) {
          W.ledgeStay = 0;
          W.note('way down');
          yield* W.climb.down(g);
          return;
        }
      }
      const kind = band(W.standBands || STAND_BANDS, vary(r));
      W.note(kind);
      if (kind === 'walk') {
        const trot = !onWin && W.random() < 0.2;
        if (yield* W.purposefulWalk(trot ? 'Trot_F_IP' : 'Walk_F_IP')) return;
        if (!W.ownDraws && W.apart && typeof W.apart.crowd === 'function' && W.apart.crowd()) return;
        W.note('no purpose');
        W.setPose('sit');
        yield* W.once('Sit_start');
      } else if (kind === 'idle1') {
        W.clips.play('Idle_1');
        yield* W.wait(chance(W.random, 2, 5));
      } else if (kind === 'idle3') yield* W.once('Idle_3');
      else if (kind === 'bark') yield* W.once('Bark');
      else if (kind === 'lick') yield* W.once('Lick');
      else if (kind === 'scratch') yield* W.once('Scratching');
      else if (kind === 'sit') {
        W.setPose('sit');
        yield* W.once('Sit_start');
      } else {
        W.setPose('lie');
        yield* W.once('Lie_side_start');
        W.lieBelly = false;
      }
      return;
    }
    if ((W.pose === 'sit' || W.pose === 'lie') && !onWin && W.clock - W.lastJump > 4 && r < 0.5 && W.climb.pickGap()) {
      W.note('up for a gap');
      yield* W.toStand();
      return;
    }
    if (W.pose === 'sit') {
      const kind = band(SIT_BANDS, vary(r));
      W.note(kind);
      if (kind === 'sitloop1') {
        W.clips.play('Sit_loop_1');
        yield* W.wait(chance(W.random, 4, 9));
      } else if (kind === 'sitloop2') yield* W.once(pickOne(W.random, ['Sit_loop_2', 'Sit_loop_3']));
      else if (kind === 'tolie' && W.clips.plain && !W.clips.has('Trans_Sit_LieSide')) yield* W.toStand();
      else if (kind === 'tolie') {
        yield* W.once('Trans_Sit_LieSide');
        W.setPose('lie');
        W.lieBelly = false;
      } else yield* W.toStand();
      return;
    }
    if (W.pose === 'lie') {
      const kind = band(LIE_BANDS, vary(r));
      W.note(kind);
      if (kind === 'lieloop') {
        W.clips.play('Lie_side_loop_1');
        yield* W.wait(chance(W.random, 3, 6));
      } else yield* W.toStand();
      return;
    }
    yield* W.toStand();
  };

  // ---- being stroked ----
  W.pet = function* pet() {
    W.log('pet: the pointer is stroking the cat');
    if (W.pose === 'crouch') yield* W.toStand();
    else if (W.pose === 'stand') yield* W.halt();
    else if (W.sleeping) {
      W.sleeping = false;
      yield* W.once('Lie_Sleep_end');
    }
    const clip = W.pose === 'sit' ? 'Caress_sit' : W.pose === 'lie' ? 'Caress_lie' : 'Caress_idle';
    W.clips.play(clip, 0.4);
    while (W.clock - W.pointer.overAt < 1) yield;
    W.log('pet: the hand left');
    const loop = W.pose === 'sit' ? 'Sit_loop_1' : W.pose === 'lie' ? (W.lieBelly ? 'Lie_belly_loop_1' : 'Lie_side_loop_1') : 'Idle_1';
    W.clips.play(loop, 0.5);
    yield* W.wait(chance(W.random, 1.5, 3));
  };

  // ---- following the pointer ----
  W.inFloorZone = () => {
    const p = W.pointer;
    return !W.onWindow() && p.y < W.scr.floor + 2.2 * C && p.y > W.scr.floor - 90 && p.x >= W.scr.left && p.x <= W.scr.right;
  };

  W.follow = function* follow() {
    const p = W.pointer;
    W.log(`follow: pointer at ${r0(p.x)},${r0(p.y)}`);
    W.lastFollow = W.clock;
    W.followUntil = W.clock + 15;
    yield* W.toStand();
    for (;;) {
      if (W.clock > W.followUntil || !W.inFloorZone()) {
        W.log('follow: lost interest');
        break;
      }
      const gap = p.x - W.pos.x;
      if (Math.abs(gap) > 0.95 * C + 20) {
        const f = gap > 0 ? 1 : -1;
        if (W.face !== f) yield* W.turnTo(f);
        const gait = Math.abs(gap) > 3.2 * C ? 'Trot_F_IP' : 'Walk_F_IP';
        const from = W.pos.x;
        yield* W.go(p.x - f * 0.95 * C, gait, () => {
          const g = (p.x - W.pos.x) * W.face;
          return g < 0 || Math.abs(p.x - W.pos.x) <= 0.95 * C || (gait === 'Walk_F_IP' && Math.abs(p.x - W.pos.x) > 4.5 * C) || !W.inFloorZone();
        });
        if (Math.abs(W.pos.x - from) < 1) {
          yield* W.halt();
          yield* W.wait(0.5);
        }
        continue;
      }
      yield* W.halt();
      if (W.clock - p.movedAt > 1.4 && W.clock - W.lastPounce > 8) {
        yield* W.pounce('the pointer settled');
        break;
      }
      yield;
    }
    yield* W.halt();
  };

  // This page makes no pounce: it only notes when one would have begun.
  // eslint-disable-next-line require-yield
  W.pounce = function* pounce(reason) {
    W.lastPounce = W.clock;
    W.log(`pounce: not on this dog (${reason})`);
  };

  // ---- the away-life ----
  W.awayLife = function* awayLife() {
    W.log(`away: no input for ${r0(W.idle)} s, the cat keeps busy`);
    W.away = true;
    while (W.away) {
      if (W.chillOn()) {
        yield* W.chillLife();
        yield;
        continue;
      }
      if (W.apart && typeof W.apart.crowded === 'function' && W.apart.crowded()) {
        yield* W.apartRoom();
        yield;
        continue;
      }
      const act = pickAway(W.onWindow(), W.awayRecent, W.random, W.awayTables);
      W.awayRecent.push(act);
      if (W.awayRecent.length > 3) W.awayRecent.shift();
      W.log(`away: ${act}`);
      W.note(`away ${act}`);
      yield* W.awayAct(act);
      if (!W.away) break;
      if (W.pose === 'stand') W.clips.play('Idle_1');
      yield* W.wait(chance(W.random, 0.4, 1.6));
    }
  };

  const standHalt = function* standHalt() {
    yield* W.toStand();
    yield* W.halt();
  };

  const look = function* look() {
    yield* standHalt();
    yield* W.once(pickOne(W.random, ['Idle_3', 'Idle_6', 'Idle_7']));
  };

  W.awayAct = function* awayAct(act) {
    const onWin = W.onWindow();
    if (act === 'explore' || (act === 'trot' && onWin)) {
      if (!(yield* W.purposefulWalk('Walk_F_IP'))) yield* look();
    } else if (act === 'trot') {
      if (!(yield* W.purposefulWalk('Trot_F_IP'))) yield* look();
    } else if (act === 'climb') {
      let g = null;
      if (onWin && W.clock - W.lastJump > 8 && W.random() < 0.6) g = W.climb.pickLeap();
      if (!g && !onWin && W.clock - W.lastJump > 8) g = W.climb.pickGap();
      if (g) {
        W.lastJump = W.clock;
        yield* W.climb.up(g, 'away');
      } else if (onWin && W.clock - W.ledgeSince > 60 && (g = W.climb.gapFor(W.support.id))) {
        yield* W.climb.down(g);
      } else if (!(yield* W.purposefulWalk('Walk_F_IP'))) yield* look();
    } else if (act === 'groom' || (act === 'claws' && onWin)) {
      yield* standHalt();
      yield* W.once('Lick');
    } else if (act === 'claws') {
      yield* standHalt();
      yield* W.once('SharpenClaws_Horiz');
    } else if (act === 'bat') {
      yield* standHalt();
      const [lo, hi] = W.moveBounds();
      const room = () => (W.face > 0 ? hi - W.pos.x : W.pos.x - lo);
      if (room() < W.LUNGE) yield* W.turnTo(-W.face);
      if (room() >= W.LUNGE) {
        yield* W.crouchIn();
        yield* W.wait(0.6);
        yield* W.toStand();
      }
      yield* W.once(pickOne(W.random, ['Attack_down', 'Attack_F']));
    } else if (act === 'perch') {
      if (onWin) {
        yield* W.halt();
        if (W.pose !== 'sit') {
          yield* W.toStand();
          W.setPose('sit');
          yield* W.once('Sit_start');
        }
        W.log('perch: sitting on the edge, looking around');
        yield* W.once(pickOne(W.random, ['Sit_loop_2', 'Sit_loop_3']));
      } else {
        yield* standHalt();
        yield* W.once(pickOne(W.random, ['Idle_2', 'Idle_4', 'Idle_5']));
      }
    } else if (act === 'look') yield* look();
    else if (act === 'nap') yield* W.nap(chance(W.random, 25, 60));
    else if (act === 'bark') {
      yield* standHalt();
      yield* W.once('Bark');
    }
  };

  W.nap = function* nap(s) {
    yield* standHalt();
    W.setPose('lie');
    yield* W.once('Lie_side_start');
    W.lieBelly = false;
    W.sleeping = true;
    yield* W.once('Lie_Sleep_start');
    W.clips.play('Lie_Sleep_loop');
    W.log(`nap: asleep for ${r0(s)} s`);
    yield* W.wait(s);
    W.sleeping = false;
    yield* W.once('Lie_Sleep_end');
  };

  W.back = function* back() {
    W.log('away: the user is back');
    W.away = false;
    yield* standHalt();
    yield* W.once('Idle_3');
  };

  W.sitFor = function* sitFor(s) {
    yield* standHalt();
    W.setPose('sit');
    yield* W.once('Sit_start');
    W.clips.play('Sit_loop_1');
    W.log(`sit: sitting for ${r0(s)} s`);
    yield* W.wait(s);
    yield* W.toStand();
  };

  // ---- the pointer reactions, each frame before the task is stepped ----
  W.reactions = () => {
    const p = W.pointer;
    const r = W.rect;
    p.over = !!r && p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
    if (p.over) p.overAt = W.clock;
    if (W.pressed) {
      if (W.hooks.pressHeld) W.hooks.pressHeld();
      return;
    }
    const label = W.label();
    if (W.locked || W.inAir() || W.quiet || label === 'hoop') return;
    if (label === 'away') {
      if (W.idle < 2) W.run(W.back(), 'back');
      return;
    }
    if (!W.away && W.idle >= AWAY_AFTER && label !== 'feed' && !label.startsWith('cmd')) {
      W.run(W.awayLife(), 'away');
      return;
    }
    if (p.over && W.pointerTravel(0.8) > 30 && label !== 'pet' && label !== 'feed') {
      W.run(W.pet(), 'pet');
      return;
    }
    if (['pet', 'feed', 'pounce', 'climb', 'down'].includes(label) || label.startsWith('cmd')) return;
    const chillFree = !W.chillOn() || W.chill.home;
    const sideways = Math.abs(p.x - W.pos.x);
    if (chillFree && label !== 'follow' && W.inFloorZone() && !p.over) {
      if (W.pointerTravel(0.5) > 60 && W.clock - W.lastFollow > 20 && sideways > 1.3 * C) {
        W.run(W.follow(), 'follow');
        return;
      }
      const still = W.clock - p.movedAt;
      if (
        still >= 1.6 &&
        still <= 6 &&
        W.clock - W.lastPounce > 25 &&
        sideways >= 1.4 * C &&
        sideways <= 7 * C &&
        (W.pose === 'stand' || W.pose === 'sit')
      ) {
        W.run(W.pounce('the pointer is resting near the floor'), 'pounce');
      }
    }
  };
}
