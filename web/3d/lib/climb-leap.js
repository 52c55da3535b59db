// The leap: the walk to the take-off, the arc checked again from where she stands, the look
// across (or, in front of a window, the wind-up), the spring, the flight and the landing, with
// its per-frame check of the target top. Installed onto the engine object `climb`.
import { IMPACT_LEAP, LIPS, LEAP_HF, SQZ_MAX, airClip, arcClear, leapTime } from './climb-flight.js';
import { LOOK_UP } from './climb-front-plan.js';

export const MOVED = 40; // points a target top may move from the plan
export const REACHED = 25; // points from the take-off spot a walk may end
export const ROOM_IN = 0.3; // of her height: the landing must lie this far inside an open stretch

const sign = (v) => (v < 0 ? -1 : 1);

// Tween steps on the page's frame clock.
export function tweens(S) {
  // fn (k) each frame for `secs`, k from 0 to 1, ending on 1.
  function* over(secs, fn) {
    const t0 = S.clock;
    for (;;) {
      const k = secs > 0 ? Math.min(1, (S.clock - t0) / secs) : 1;
      fn(k);
      if (k >= 1) return;
      yield;
    }
  }
  return { over };
}

export function installLeap(climb, S) {
  const C = S.CAT_PX;
  const { over } = tweens(S);

  // The world a re-check needs: the live windows and the measured tables, no budget.
  const recheckWorld = () => ({
    C,
    G: S.G,
    CAT_W: climb.CAT_W,
    scr: S.scr,
    wins: S.wins() || [],
    tables: climb.tables,
    stats: climb.stats,
    out: () => false,
  });

  const onOpen = (id, x, inset) => (S.topSegments() || []).some((s) => s.id === id && x >= s.a + inset && x <= s.b - inset);

  climb.standOn = (id) => {
    const w = S.winById(id);
    if (!w) return false;
    S.support = { kind: 'win', id, x0: w.x0, top: w.top };
    return true;
  };

  // The leap's check, every frame.
  const leapCheck = (g) => () => {
    const w = S.winById(g.id);
    if (!w || (climb.phase === 'before' && g.from !== null && g.from !== undefined && !S.winById(g.from))) return 'a window closed';
    if (Math.abs(w.top - g.top) > MOVED) return 'the target top moved';
    if (!onOpen(g.id, g.lx, ROOM_IN * C)) return 'no room on the target top';
    return null;
  };

  // The squashed landing of a leap or a hop: deeper and longer for a harder touch-down.
  climb.leapLanding = function* leapLanding(vImp, hold = true) {
    const s = Math.max(1, vImp / IMPACT_LEAP);
    if (s > 1) {
      S.play('JumpLand_Place', 0.08);
      yield* over(0.22 * s, (k) => {
        climb.sqz = 1 - 0.12 * Math.min(s, SQZ_MAX) * Math.sin(Math.PI * k);
      });
      climb.sqz = 1;
      if (hold) yield* S.wait(0.15 * s);
    } else yield* S.once('JumpLand_Place', 0.1);
    return s;
  };

  // The wind-up of a spring from in front: a look up, the crouch, a wiggle.
  climb.windUp = function* windUp(f) {
    const up = climb.upright ? climb.upright(f) : null;
    const lean = sign(up ? up.q : 1) * LOOK_UP;
    climb.event('look up', { lean });
    S.play('Idle_1', 0.3);
    yield* over(0.3, (k) => (climb.pitch = lean * k));
    yield* S.wait(0.6);
    yield* over(0.25, (k) => (climb.pitch = lean * (1 - k)));
    climb.event('crouch', {});
    yield* S.once('CrouchIdle_start', 0.2);
    climb.event('wiggle', {});
    S.play('CrouchIdle_loop_2', 0.15);
    yield* S.wait(0.9);
  };

  // The walk to a take-off spot in a corridor, facing dir and halted; false: she did not get there.
  climb.toTakeOff = function* toTakeOff(ox, dir) {
    yield* S.toStand();
    climb.bounds = [Math.min(S.pos.x, ox) - 5, Math.max(S.pos.x, ox) + 5];
    const reached = yield* climb.walkIn(ox);
    if (!reached) {
      climb.bounds = null;
      return false;
    }
    yield* S.turnTo(dir);
    yield* S.halt();
    climb.bounds = null;
    return true;
  };

  // The page's own walk, inside a move: the page moves her only while she is not locked.
  climb.walkIn = function* walkIn(x) {
    S.locked = false;
    try {
      yield* S.walkTo(x, 'Walk_F_IP');
    } finally {
      if (climb.state !== 'none') S.locked = true;
    }
    return Math.abs(S.pos.x - x) <= REACHED;
  };

  // The lip that clears from where she stands: the planned one or a higher one; null: none.
  const lipFromHere = (g) => {
    const w = recheckWorld();
    const y0 = g.fromTop;
    const clip = airClip(g.front, g.top - y0, C);
    for (const lip of LIPS.filter((l) => l >= g.lip)) {
      const T = leapTime(w, Math.abs(g.lx - S.pos.x), y0, g.top, lip, clip);
      const opt = { dir: g.dir, outline: climb.tables.leap, standH: LEAP_HF * C, skip: g.front ? g.id : null };
      if (arcClear(w, S.pos.x, y0, g.lx, g.top, T, opt)) return { lip, T, clip };
    }
    return null;
  };

  function* leapSteps(g, tag) {
    if (!(yield* climb.toTakeOff(g.ox, g.dir))) {
      climb.end('could not reach the take-off spot');
      return;
    }
    const fly = lipFromHere(g);
    if (!fly) {
      climb.end('no clear arc from here');
      return;
    }
    climb.event('measure', { x: Math.round(S.pos.x), ox: Math.round(g.ox), lip: fly.lip, T: +fly.T.toFixed(3) });
    if (g.front) yield* climb.windUp(g.dir);
    else {
      S.play('Idle_1', 0.3);
      yield* S.wait(1.0);
    }
    if (g.front) {
      S.play('JumpStart_place_IP', 0.15);
      yield* S.wait(0.3);
    } else {
      S.play('JumpStart_F_IP', 0.2);
      yield* S.wait(0.32);
    }
    const x0 = S.pos.x;
    const y0 = S.pos.y;
    climb.event('launch', { from: [Math.round(x0), Math.round(y0)], to: [Math.round(g.lx), Math.round(g.top)], T: +fly.T.toFixed(3), tag: tag || null });
    const { vImp } = yield* climb.arc(x0, y0, g.lx, g.top, fly.T, g.dir, fly.clip, 0.25);
    climb.standOn(g.id);
    S.pos.y = S.support.top;
    S.pose = 'stand';
    climb.phase = 'after';
    climb.event('land', { x: Math.round(S.pos.x), y: Math.round(S.pos.y), vImp: Math.round(vImp) });
    yield* climb.leapLanding(vImp, true);
    S.play('Idle_1', 0.3);
    yield* S.wait(0.4);
    S.ledgeSince = S.clock;
    climb.event('on top', { id: g.id });
    climb.end('landed');
  }

  // A leap or a clean spring from in front (a leap marked front). True when she stands on its
  // window afterwards.
  climb.leap = function* leap(g, tag) {
    if (climb.state !== 'none' || !g || !climb.tables) return false;
    climb.begin('leap', { id: g.id, ox: Math.round(g.ox), lx: Math.round(g.lx), top: Math.round(g.top), front: !!g.front });
    yield* climb.watch(leapCheck(g), leapSteps(g, tag));
    return !!S.support && S.support.kind === 'win' && S.support.id === g.id;
  };
}
