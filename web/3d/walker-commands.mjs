// Carries out the command words (the choice itself is walker-words.mjs): the looks, the quiet
// words, the glance, the toy's answer, and the tasks (the meal, sit, nap, go to, follow, climb,
// leap, down, a clip).
import { wordAction, toyRefusal, makeDeferral } from './walker-words.mjs';

// wallMs: epoch milliseconds (the deferral's deadline is wall time, not the page's clock, so a
// stalled page does not keep a stale word alive). own(word, action): a variant page's own reading
// of a pet word, once past the quiet and mid-air gates; true when it took the word.
export function installCommands(W, { dress, post, wallMs = () => Date.now(), own = null }) {
  const C = W.C;
  const deferral = makeDeferral();
  const log = (t) => W.log(t);

  const snapshot = () => ({
    designIds: dress.designIds(),
    worn: dress.worn ? dress.worn.id : null,
    accIds: dress.accIds(),
    offeredAccIds: dress.offeredAccIds(),
    started: W.started,
    quiet: W.quiet,
    locked: W.locked,
    inAir: W.inAir(),
  });

  const standHalt = function* standHalt() {
    yield* W.toStand();
    yield* W.halt();
  };

  // The visible answer when a word has nowhere to go: a look the way she would have gone and a
  // short sit, no new motion.
  W.deadEnd = function* deadEnd(why) {
    yield* standHalt();
    const segs = W.topSegments();
    if (segs.length) {
      let best = null;
      for (const g of segs) {
        const mid = (g.a + g.b) / 2;
        if (!best || Math.abs(mid - W.pos.x) < Math.abs(best - W.pos.x)) best = mid;
      }
      if (best !== null && Math.abs(best - W.pos.x) > 1) yield* W.turnTo(best > W.pos.x ? 1 : -1);
      yield* W.halt();
    }
    yield* W.once('Idle_3');
    W.setPose('sit');
    yield* W.once('Sit_start');
    yield* W.wait(0.8);
    yield* W.toStand();
    log(`${why}: answered with a look and a short sit`);
  };

  const deadEndAs = (label, why = label) => W.run(W.deadEnd(why), label);

  // On a window: the lowest higher top in leap reach. On the floor: a gap to leap up, looking
  // along the floor for a spot the engine likes when there is none where she stands.
  const climbAnywhere = function* climbAnywhere() {
    if (W.onWindow()) {
      const here = W.support.top;
      const ups = (W.climb.leapTargets() || []).filter((g) => g && Number.isFinite(g.top) && g.top > here).sort((p, q) => p.top - q.top);
      if (!ups.length) {
        log('climb: no higher window in reach');
        yield* W.deadEnd('climb');
        return;
      }
      W.lastJump = W.clock;
      yield* W.climb.up(ups[0], 'climb');
      return;
    }
    let g = W.climb.pickGap();
    if (!g && !W.climb.hopeless) {
      const [lo, hi] = W.floorBounds();
      const spots = [];
      for (let x = lo + 0.5 * C; x <= hi - 0.5 * C; x += 2.2 * C) if (Math.abs(x - W.pos.x) > C) spots.push(x);
      spots.sort((p, q) => Math.abs(p - W.pos.x) - Math.abs(q - W.pos.x));
      for (const x of spots.slice(0, 8)) {
        yield* standHalt();
        yield* W.go(x);
        if ((g = W.climb.pickGap())) break;
      }
    }
    if (!g) {
      log('climb: no gap to climb');
      yield* W.deadEnd('climb');
      return;
    }
    W.lastJump = W.clock;
    yield* W.climb.up(g, 'climb');
  };

  const leap = function* leap() {
    W.lastJump = W.clock;
    yield* W.climb.up(W.climb.pickLeap(), 'climb');
  };

  const clipOnce = function* clipOnce(name) {
    yield* W.toStand();
    yield* W.once(name);
  };

  const toyState = () => {
    const p = W.pointer;
    return {
      quiet: W.quiet,
      locked: W.locked,
      inAir: W.inAir(),
      chillRests: W.chillOn() && !W.chill.home,
      away: W.away,
      pressed: W.pressed,
      pointerOver: !!p.over,
      label: W.label(),
      pose: W.pose,
      onWindow: W.onWindow(),
      inFloorZone: W.inFloorZone(),
      dx: p.x - W.pos.x,
      dy: p.y - W.pos.y,
      C,
    };
  };

  function act(word) {
    const a = wordAction(word, snapshot());
    for (const line of a.lines || []) log(line);
    switch (a.act) {
      case 'design':
        dress.setDesign(a.id);
        return;
      case 'designAlready':
        if (!W.locked && !W.inAir() && W.label() === 'life') deadEndAs('cmd design');
        return;
      case 'acc':
        dress.setAcc(a.id, a.how);
        return;
      case 'glance':
        W.glance = { x: a.x, y: a.y, until: W.clock + 1.6 };
        return;
      case 'toy': {
        const why = toyRefusal(toyState());
        if (why) log(`toy refused: ${why}`);
        else W.run(W.pounce('a wiggle'), 'pounce');
        return;
      }
      case 'quiet':
        W.quiet = { phase: a.phase, side: a.side };
        W.away = false;
        W.edgeOpen = null;
        if (W.started && !W.locked && !W.inAir()) W.run(W.life(), 'life');
        return;
      case 'quietNotOut':
        post('quiet', ['back', a.side]);
        return;
      case 'defer':
        for (const line of deferral.offer(word, wallMs())) log(line);
        return;
      default:
    }
    if (a.clearsAway) W.away = false;
    if (own && a.clearsAway && own(word, a)) return;
    if (a.act === 'none' || a.act === 'log') return;
    switch (a.act) {
      case 'pounce':
        deadEndAs('cmd pounce', 'pounce');
        return;
      case 'follow':
        if (!W.inFloorZone()) {
          log('follow: not on the floor near the pointer');
          deadEndAs('follow');
        } else W.run(W.follow(), 'follow');
        return;
      case 'climb':
        W.run(climbAnywhere(), 'climb');
        return;
      case 'leap': {
        const ways = (W.climb.leapTargets() || []).filter((g) => g && g.H > 0);
        if (W.onWindow() && ways.length) W.run(leap(), 'climb');
        else log('leap: no window above in reach');
        return;
      }
      case 'down':
        if (!W.onWindow()) {
          log('down: already on the floor');
          deadEndAs('down');
        } else W.run(W.comeDown('down'), 'down');
        return;
      case 'goto':
        W.run(W.go(a.x), 'cmd goto');
        return;
      case 'sleep':
        W.run(W.nap(a.seconds), 'cmd sleep');
        return;
      case 'sit':
        W.run(W.sitFor(a.seconds), 'cmd sit');
        return;
      case 'clip':
        W.run(clipOnce(a.name), 'cmd clip');
        return;
      case 'feed':
        if (typeof W.feed === 'function') W.run(W.feed(a.food), 'feed');
        return;
      default:
    }
  }

  // The frame loop calls this once the pet is neither locked nor in the air.
  W.hooks.deferred = () => {
    const t = deferral.take(wallMs());
    if (!t) return;
    if (t.dropped) log(t.line);
    else act(t.run);
  };

  return { act, deferral };
}
