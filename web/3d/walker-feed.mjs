// The meal ("feed" and "water"): down to the floor, a bowl put out on a free spot beside her, the
// walk up in short shuffle steps until her mouth is over it, three bouts of eating or drinking,
// a step away, a wash, and the bowl fades. Also the way down from any window, which the quiet and
// the "down" word use too. The two distances learned here (how far a turn on the spot carries
// her, how far a shuffle step runs on) live as long as the page.
import * as B from './walker-bowl-math.mjs';

export function installFeed(W, bowl) {
  const C = W.C;
  const r0 = (v) => Math.round(v);
  const log = (t) => W.log(t);
  const between = (a, b) => a + (b - a) * W.random();
  const learned = { turnCarry: B.TURN_CARRY0, runOut: B.RUN_OUT0 };

  const standHalt = function* standHalt() {
    yield* W.toStand();
    yield* W.halt();
  };

  // ---- the way down ----
  const target = (g) => (g.on === 'win' || (g.target && g.target.kind === 'win') ? `window ${g.id}` : 'the floor');

  W.comeDown = function* comeDown(who) {
    const visited = new Set();
    for (let i = 0; i < 8 && W.onWindow(); i++) {
      const here = W.support.id;
      visited.add(here);
      let g = W.climb.gapFor(here, { floor: true });
      let leap = false;
      if (g && g.on === 'win') g = null;
      if (!g) g = W.climb.gapFor(here);
      if (!g) {
        const tops = (W.climb.leapTargets() || []).filter((t) => t && !visited.has(t.id)).sort((p, q) => (p.top ?? p.ly ?? 0) - (q.top ?? q.ly ?? 0));
        if (tops.length) {
          g = tops[0];
          leap = true;
        }
      }
      if (!g) g = W.climb.forcedFloorJump();
      if (!g) {
        log(`${who}: no way down`);
        if (who === 'down') yield* W.deadEnd('down');
        return;
      }
      const where = leap ? `window ${g.id}` : target(g);
      log(`${who}: down, ${[g.kind || 'jump', g.mode].filter(Boolean).join(' ')} to ${where}`);
      if (leap) yield* W.climb.up(g, who);
      else yield* W.climb.down(g);
      if (W.onWindow() && W.support.id === here) visited.delete(here); // a move a window cancelled: tried again
    }
    if (W.onWindow()) {
      log(`${who}: still up on a window`);
      if (who === 'down') yield* W.deadEnd('down');
    }
  };
  W.hooks.wayDown = () => W.comeDown('quiet');

  // ---- where the bowl goes ----
  const reach0 = () => B.BOWL_AHEAD * W.U * Math.sin(W.LIFE_YAW);

  function placeBowl() {
    const fb = W.floorBounds();
    const first = B.firstGuess(W.pos.x, fb, C, W.random);
    const a = W.apart;
    const nearestFree = (x) => {
      if (!a || typeof a.spot !== 'function') return x;
      const [lo, hi] = fb;
      return a.spot(x, W.scr.floor, lo + 0.5 * C, hi - 0.5 * C);
    };
    const sides = B.freeSides(W.pos.x, first.off, fb, C, reach0(), nearestFree, W.random);
    if (sides.length) {
      log(`bowl: spot ${r0(sides[0])} (the way is clear)`);
      return { spot: sides[0], turnAt: null };
    }
    const pets = a && typeof a.live === 'function' ? a.live().filter((p) => p && Array.isArray(p.rect) && p.rect[2] < W.scr.floor + C).map((p) => p.rect) : [];
    const range = [fb[0] + 0.5 * C, fb[1] - 0.5 * C];
    const found = B.ownSideSpot({
      x: W.pos.x,
      face: W.face,
      range,
      floor: fb,
      reach0: reach0(),
      R: bowl.size.R || B.bowlSize(W.U).R,
      C,
      turnCarry: learned.turnCarry,
      margin: a && Number.isFinite(a.M) ? a.M : 16,
      pets,
      standFree: (x, m) => !a || typeof a.free !== 'function' || a.free(x, W.scr.floor, m),
    });
    if (!found) {
      log(`bowl: no spot clear of the pets on her stretch ${r0(range[0])}-${r0(range[1])}, the old spot`);
      return { spot: first.x, turnAt: null };
    }
    log(`bowl: spot ${r0(found.spot)} (her own side)`);
    return { spot: found.spot, turnAt: found.turnAt };
  }

  // Waits while a moving clip plays (at most 1 s), then 0.1 s.
  const settle = function* settle() {
    const end = W.clock + 1;
    while (W.clips.moving() && W.clock < end) yield;
    yield* W.wait(0.1);
  };

  // ---- the meal ----
  W.feed = function* feed(kind) {
    log(`feed: ${kind} bowl`);
    yield* W.comeDown('feed');
    if (W.onWindow() || W.inAir()) return;
    yield* standHalt();
    const { spot, turnAt } = placeBowl();
    bowl.show(kind, spot);
    yield* W.once('Idle_3');
    const f = spot >= W.pos.x ? 1 : -1;
    const reach = reach0();
    const stance = spot - f * reach;
    const walkUp = spot - f * (reach + 0.45 * C);
    const between_ = () => f * (W.pos.x - walkUp) >= 0 && f * (W.pos.x - stance) <= B.FEED_STOP;
    if (turnAt !== null && W.face !== f) yield* W.go(turnAt);
    else if (!between_()) yield* W.go(walkUp, Math.abs(spot - W.pos.x) > 3.3 * C ? 'Trot_F_IP' : 'Walk_F_IP');
    if (W.face !== f) {
      const before = W.pos.x;
      yield* W.turnTo(f);
      yield* W.halt();
      if (turnAt !== null) learned.turnCarry = Math.min(60, Math.max(0, f * (W.pos.x - before)));
    }
    yield* settle();
    let gap = f * (spot - W.pos.x) - reach;
    for (let i = 0; i < 8 && gap > B.FEED_STOP; i++) {
      W.clips.play('Walk_F_IP', 0.3);
      const end = W.clock + B.FEED_STEP;
      while (W.clock < end) {
        yield;
        gap = f * (spot - W.pos.x) - reach;
        if (gap <= learned.runOut + B.FEED_AIM) break;
      }
      const atStop = gap;
      yield* W.halt();
      yield* settle();
      gap = f * (spot - W.pos.x) - reach;
      learned.runOut = Math.min(40, Math.max(6, Math.max(atStop - gap, 0.9 * learned.runOut)));
    }
    log(`feed: stands ${r0(gap)} pt short of the spot (step run-out now ${r0(learned.runOut)} pt)`);
    log(`feed: at the bowl, mouth offset ${r0(spot - W.pos.x)} pt (target ${r0(f * reach)})`);
    const bouts = [between(4, 5), between(4, 5), between(3.5, 4.5)];
    const T = bouts[0] + bouts[1] + bouts[2];
    let eaten = 0;
    for (let i = 0; i < 3; i++) {
      yield* W.once('EatDrink_start');
      W.clips.play(kind === 'food' ? 'Eating' : 'Drinking', 0.3);
      const end = W.clock + bouts[i];
      while (W.clock < end) {
        yield;
        eaten += W.dt;
        bowl.state.fill = Math.max(0, 1 - eaten / T);
      }
      yield* W.once('EatDrink_end');
      if (i < 2) {
        W.clips.play('Idle_1', 0.3);
        yield* W.wait(between(0.8, 1.4));
        if (W.random() < 0.6) yield* W.once('Idle_3');
      }
    }
    bowl.state.fill = 0;
    log(`feed: ate ${T.toFixed(1)} s in 3 bouts`);
    yield* W.turnTo(-f);
    yield* W.go(W.pos.x - f * 0.7 * C);
    yield* W.halt();
    yield* W.once('Lick');
    bowl.fadeOut(1 / 1.2, true);
    while (bowl.state.shown) yield;
    log('feed: done, bowl cleared');
  };

  return { learned };
}
