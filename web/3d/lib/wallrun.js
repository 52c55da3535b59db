// The wall run on a walking pet's page: installed after the climb engine, the move rules and the
// hoop, it wraps their hooks. What is here: the read handles every page carries, the liveness of
// the move (pet.json's measured block and its switch), the clip measures at setup, the clip guard
// and the running permission while a move owns the pet, its release, and the planning for the
// page (a plan up for a window, a plan down off the window the pet stands on, the busy list).
// The run up a window's side is wallrun-up.js; its ways are offered to the page from the floor.
// The plain jump onto a low top is wallrun-jump.js, offered where the move rules took the page's
// own jumps away; the kick off a screen's edge is wallrun-kickoff.js, offered where no side of a
// window works and the kick does.
// The way down (wallrun-descend.js) is offered off a window's free side when `down` is set; the
// earlier ways down stay for everything else.
import { busyWalls, planDown, planUp, petIn, whole } from './wallrun-plan.js';
import { hopelessAfter, makeTurnedDown } from './wallrun-checks.js';
import { FAMILY_CLIPS } from './wallrun-measure.js';
import { measureClips } from './wallrun-sample.js';
import { FAMILIES, JUMP_PHASES, RETRY_MOVED, STYLE } from './wallrun-style.js';
import { makeRunUp } from './wallrun-up.js';
import { makePaws } from './wallrun-paws.js';
import { makeBodyWork } from './wallrun-body.js';
import { makeJump, measureStand } from './wallrun-jump.js';
import { makeKickOff } from './wallrun-kickoff.js';
import { edgeWallX, kick } from './wallrun-kick.js';
import { makeRunDown } from './wallrun-descend.js';

const EMPTY = Object.freeze([]);

// The first length of the block (or of its run) that is missing, zero or not finite, or null.
const NEEDED = ['height', 'body', 'shoulder', 'hip', 'legFront', 'legHind', 'catchReach', 'tallest', 'runUp'];
export function badField(block) {
  const pos = (v) => Number.isFinite(Number(v)) && Number(v) > 0;
  for (const k of NEEDED) if (!pos(block[k])) return k;
  const run = block.run && typeof block.run === 'object' ? block.run : {};
  for (const k of ['speed', 'stride', 'cycle']) if (!pos(run[k])) return `run.${k}`;
  return null;
}

export function installWallRun(climb, S, options = {}) {
  const pj = options.pet || options.petJson || {};
  const down = options.down !== false;
  const block = pj && typeof pj.wallrun === 'object' ? pj.wallrun : null;
  const bad = block ? badField(block) : null;
  const live = !!block && FAMILIES.includes(block.family) && pj.wallrunLive === true && !bad;
  // A block whose lengths or run speed cannot be divided by would give NaN paths: not live.
  if (block && pj.wallrunLive === true && FAMILIES.includes(block.family) && bad) S.log(`wall run: not live (${bad} is not a length)`);
  const unit = Number.isFinite(Number(pj.wallrunUnit)) && Number(pj.wallrunUnit) > 0 ? Number(pj.wallrunUnit) : 1;
  const wins = () => (typeof options.wins === 'function' ? options.wins() || EMPTY : S.wins ? S.wins() : EMPTY);
  const events = [];
  let move = null; // {task, plan, phase, screen0}
  let lastWhy = null;
  let lastOff = false; // the last move up had left the floor when it ended
  let measures = null;
  const turnedDown = makeTurnedDown();
  // The body modules the paw hook calls (see wallrun-paws.js); the paw hook itself, when live.
  const extras = [];
  let paws = null;
  let bodyWork = null;

  const px = () => S.U * unit;
  const pet = () => (block ? petIn(block, px()) : null);
  const screen = () => S.scr;
  const owns = () => !!move && S.task === move.task;
  const phase = () => (move ? move.phase : 'none');

  const note = (k, why) => {
    events.push({ k, t: S.clock, why: why || null });
    if (events.length > 200) events.shift();
    S.log(`wall run: ${k}${why ? ` (${why})` : ''}`);
  };

  function release(why) {
    if (!move) return;
    const m = move;
    move = null;
    const spacing = S.apart || globalThis.apart;
    if (m.claimed && spacing && typeof spacing.release === 'function') spacing.release();
    if (climb.pawHook === m.hook) climb.pawHook = null;
    if (paws) paws.release(m);
    climb.pitch = 0;
    climb.sqz = 1;
    climb.yaw = null;
    S.locked = false;
    // Never left hanging: a pet still in the air stands on what holds her.
    if (S.pose === 'air') {
      const w = S.support && S.support.kind === 'win' ? wins().find((o) => o && o.id === S.support.id) : null;
      S.pos.y = w ? w.top : S.scr.floor;
      if (!w) S.support = { kind: 'floor' };
      S.pose = 'stand';
    }
    note('release', why);
  }

  climb.wallOwns = owns;
  climb.wallInfo = () =>
    Object.freeze({
      live,
      phase: phase(),
      plan: move ? move.plan : null,
      why: lastWhy,
      down,
      pet: pet(),
      measured: !!(measures && measures.ok),
      tail: bodyWork && bodyWork.tail ? bodyWork.tail.weight : null, // the tail chain's share over the clip
      body: move && move.path && move.path.pelvis ? { ...move.path.pelvis } : null,
      leap: move && move.leap ? { ...move.leap } : null,
      hop: move && move.hop ? { ...move.hop } : null, // the hop onto the wall: its pelvis start, Rx, Ry, d and u
    });

  const handle = {
    events,
    owns,
    phase,
    release,
    plan: () => (move ? move.plan : null),
    planFor: () => null,
    planOff: () => null,
  };
  if (!live) return handle;

  const clips = FAMILY_CLIPS[block.family];
  const spacing = () => S.apart || globalThis.apart || null;
  paws = makePaws({ S, climb, move: () => move, owns, pet, block, clips, px, measures: () => measures, extras, wins });
  // The tail chain, the screen-edge keeping and the horse's and lion's jumps.
  bodyWork = makeBodyWork({ S, climb, pet, family: block.family, block, px, move: () => move, owns, clips });
  extras.push(...bodyWork.extras);

  // The busy list: walls held by the other pets, and the sides this move turned down.
  function busy() {
    const a = spacing();
    const peers = a && typeof a.live === 'function' ? a.live() : [];
    const asked = !!(S.task && S.task.label === 'climb');
    const p = pet();
    return [...busyWalls({ pet: p, wins: wins(), screen: screen(), peers, asked }), ...turnedDown.list(wins(), screen())];
  }

  const onFloor = () => !S.support || S.support.kind === 'floor';

  // Low tops are jumped plainly only where the move rules took the page's own jumps away.
  const lowH = () => (climb.wallWaysOnly === true ? STYLE.low * pet().height : 0);

  // A plan up onto window id: a side's run, a low top's jump, or the kick off a screen's edge,
  // kept only when the kick works out (else refused with its reason).
  function planFor(id) {
    if (!onFloor()) return { ok: false, why: 'not-on-floor' };
    const r = planUp({ pet: pet(), pos: S.pos, wins: wins(), screen: screen(), busy: busy(), target: id, lowH: lowH() });
    if (r.ok && r.kind === 'edge') {
      const k = edgeKick(r);
      if (!k.ok) return { ok: false, why: k.why, reasons: [k.why], busyWins: [] };
    }
    return r;
  }

  // The kick an edge plan would take, from the pet's sizes as the window and screen stand now.
  function edgeKick(plan) {
    const p = pet();
    const wallX = edgeWallX(plan.side, screen(), p.family, p.height, Number.isFinite(block.edgeIn) ? block.edgeIn : undefined);
    const d = plan.side === 'L' ? -1 : 1;
    const w = wins().find((o) => o && o.id === plan.winId);
    if (!w) return { ok: false, why: 'window-closed' };
    return kick({ shape: jumper.shape(), top: w.top, gap: -d * (plan.fromX - wallX), len: Math.abs(plan.farX - plan.fromX), screen: screen(), G: S.G || 2600 });
  }

  // The way down off the window the pet stands on: a side's run only. Where the move rules took
  // the page's own jumps away, a low top is left by a plain leap.
  function planOff() {
    if (!down) return { ok: false, why: 'stay' };
    if (!S.support || S.support.kind !== 'win') return { ok: false, why: 'not-on-window' };
    const w = wins().find((o) => o && o.id === S.support.id);
    if (!whole(w)) return { ok: false, why: 'stay' };
    const r = planDown({ pet: pet(), pos: S.pos, win: w, wins: wins(), screen: screen(), busy: busy(), lowH: lowH() });
    return r.ok && r.kind !== 'side' ? { ok: false, why: 'stay' } : r;
  }

  // Whether any window has a way up from here; sets `hopeless` when walking elsewhere would not
  // help (no window refused only as busy).
  function anyWay() {
    const all = wins().filter(whole);
    let hopeless = true;
    for (const w of all) {
      const r = planFor(w.id);
      if (r.ok) {
        climb.hopeless = false;
        return r;
      }
      if (!hopelessAfter(r)) hopeless = false;
    }
    climb.hopeless = hopeless;
    return null;
  }

  handle.planFor = planFor;
  handle.planOff = planOff;
  handle.anyWay = anyWay;
  handle.busy = busy;
  // A side the move itself turned down reads as taken for good ("full"), not as held by a peer
  // ("busy"): walking elsewhere would not free it, so it leaves her hopeless.
  handle.turnDown = (w, side) => turnedDown.add(w, `${w.id}:${side}:full`, screen());

  const earlier = {
    setup: climb.setup,
    jumpAllowed: climb.jumpAllowed,
    guard: climb.guard,
    runOk: climb.runOk,
    cleanup: climb.cleanup,
    afterFrame: climb.afterFrame,
  };

  climb.setup = (...args) => {
    const r = earlier.setup ? earlier.setup.apply(climb, args) : undefined;
    try {
      measures = measureClips(climb, S, pet(), block, px());
      measures.stand = measureStand(climb, S, clips.idle);
      bodyWork.setup();
      S.log(`wall run setup: ${measures.ok ? 'measured' : 'no catch clip'} (sink ${measures.sink.toFixed(2)})`);
    } catch (e) {
      measures = null;
      S.log(`wall run setup: not measured (${e && e.message ? e.message : e})`);
    }
    return r;
  };

  const ownClip = (name, list) => list.filter(Boolean).some((c) => c === name || (typeof S.clipName === 'function' && S.clipName(c) === name));

  climb.jumpAllowed = (name) => {
    if (owns()) {
      if (ownClip(name, [clips.catch])) return true;
      if (JUMP_PHASES.includes(move.phase) && ownClip(name, [clips.start, clips.air, clips.airUp, clips.airTop, clips.airDown])) return true;
    }
    return earlier.jumpAllowed(name);
  };

  climb.guard = (name) => {
    if (owns()) {
      if ((move.phase === 'catch' || move.phase === 'push') && ownClip(name, [clips.catch])) return true;
      if (JUMP_PHASES.includes(move.phase) && ownClip(name, [clips.start, clips.air, clips.airUp, clips.airTop, clips.airDown])) return true;
    }
    return earlier.guard(name);
  };

  const earlierRunOk = earlier.runOk;
  climb.runOk = () => owns() || (typeof earlierRunOk === 'function' && earlierRunOk() === true);

  climb.cleanup = (...args) => {
    release('replaced');
    return earlier.cleanup ? earlier.cleanup.apply(climb, args) : undefined;
  };

  climb.afterFrame = (...args) => {
    if (move && S.task !== move.task) release('another task has her');
    bodyWork.before();
    const r = earlier.afterFrame ? earlier.afterFrame.apply(climb, args) : undefined;
    bodyWork.after();
    return r;
  };

  // ---- the move up, and the ways it offers the page from the floor ----
  const env = {
    S,
    climb,
    pet,
    block,
    clips,
    measures: () => measures,
    wins,
    note,
    spacing,
    owns,
    begin(plan) {
      if (move) release('restarted');
      move = { task: S.task, plan, phase: 'see', claimed: false, hook: paws.hook, paws };
      climb.pawHook = paws.hook;
      return move;
    },
    release: (why) => {
      if (move && move.why) lastWhy = move.why;
      lastOff = !!(move && move.off);
      release(why);
    },
    // The end of every move, however it ended: a pet still drawn in the air whose move was
    // taken from her stands on what holds her, and the move lets go.
    end(m) {
      climb.pitch = 0;
      if (S.pose === 'air' && !owns()) {
        S.pose = 'stand';
        S.pos.y = S.support && S.support.kind === 'win' ? m.plan.topY : S.scr.floor;
      }
      env.release('end');
    },
  };
  const runner = makeRunUp(env);
  const jumper = makeJump({ ...env, runner, turnDown: handle.turnDown });
  const kicker = makeKickOff({ ...env, runner, jump: jumper });
  const runPlan = (p) => (p.kind === 'edge' ? kicker.up(p) : p.hop ? jumper.hop(p) : runner.up(p));
  const downRunner = makeRunDown({ ...env, runUp: runner, turnDown: handle.turnDown });

  const earlierWays = {
    leapUpTargets: climb.leapUpTargets,
    pickGap: climb.pickGap,
    up: climb.up,
    upTo: climb.upTo,
  };
  const isWall = (g) => !!g && g.kind === 'wallrun';
  const wayOf = (plan) => ({ kind: 'wallrun', mode: 'wallrun', on: plan.winId, id: plan.winId, lx: plan.landX, top: plan.topY, H: plan.topY - screen().floor, plan });
  const refused = new Set();
  const layoutKey = () => `${wins().map((w) => [w.id, w.x0, w.x1, w.top, w.bottom].join(',')).join(';')}|${screen().w},${screen().h},${screen().floor}`;

  // On the floor: the page's own low jumps as they are, then a wall run onto every window with a
  // way up and no such jump. An aimed call keeps only the page's own jumps.
  climb.leapUpTargets = (aim) => {
    const own = typeof earlierWays.leapUpTargets === 'function' ? earlierWays.leapUpTargets(aim) || [] : [];
    if (!onFloor() || aim) return own;
    const jumped = new Set(own.map((g) => g && (g.on !== undefined ? g.on : g.id)));
    const out = own.slice();
    for (const w of wins().filter(whole)) {
      if (jumped.has(w.id)) continue;
      const r = planFor(w.id);
      if (r.ok) out.push(wayOf(r));
    }
    return out;
  };

  climb.pickGap = () => {
    if (!onFloor()) return typeof earlierWays.pickGap === 'function' ? earlierWays.pickGap() : null;
    const all = climb.leapUpTargets();
    // Of each window's low jumps only the one whose take-off is nearest her.
    const byWin = new Map();
    for (const g of all) {
      const id = g.on !== undefined ? g.on : g.id;
      const from = Number.isFinite(g.x0) ? g.x0 : Number.isFinite(g.lx) ? g.lx : S.pos.x;
      const prev = byWin.get(id);
      if (!prev || isWall(prev) || Math.abs(from - S.pos.x) < prev.dist) byWin.set(id, { g, dist: Math.abs(from - S.pos.x) });
    }
    const list = [...byWin.values()].map((e) => e.g);
    if (list.length) {
      climb.hopeless = false;
      return list[Math.floor(S.random() * list.length)];
    }
    if (!anyWay() && wins().some(whole)) {
      const r = planUp({ pet: pet(), pos: S.pos, wins: wins(), screen: screen(), busy: busy(), target: null, lowH: lowH() });
      const k = `${layoutKey()}#${r.why}`;
      if (!r.ok && !refused.has(k)) {
        if (refused.size > 64) refused.clear();
        refused.add(k);
        note('refuse', r.why);
      }
    }
    return null;
  };

  // A wall run way runs the move, planned again from where she stands when the window moved
  // under her on the floor.
  function* runWay(plan) {
    let p = plan;
    for (let tries = 0; ; tries++) {
      const ok = yield* runPlan(p);
      if (ok) return true;
      const why = lastWhy || '';
      const moved = /^(window-moved|top-moved|wall-moved)/.test(why);
      // A give-up off the floor (a let-go fall) is not planned again.
      if (!moved || lastOff || tries >= RETRY_MOVED || !onFloor() || S.locked || S.pose === 'air') return false;
      const again = planFor(p.winId);
      if (!again.ok) {
        note('refuse', `${again.why}, moved`);
        return false;
      }
      note('replan');
      p = again;
    }
  }

  climb.up = function* up(g, ...rest) {
    if (isWall(g)) {
      lastWhy = null;
      return yield* runWay(g.plan);
    }
    return typeof earlierWays.up === 'function' ? yield* earlierWays.up(g, ...rest) : false;
  };

  climb.upTo = function* upTo(id, x, ...rest) {
    if (!onFloor()) return typeof earlierWays.upTo === 'function' ? yield* earlierWays.upTo(id, x, ...rest) : false;
    const own = typeof earlierWays.leapUpTargets === 'function' ? earlierWays.leapUpTargets({ id, x }) || [] : [];
    if (own.some((g) => g && (g.on === id || g.id === id))) return yield* earlierWays.upTo(id, x, ...rest);
    const r = planFor(id);
    climb.noWay = !r.ok;
    if (!r.ok) {
      note('refuse', r.why);
      return false;
    }
    lastWhy = null;
    yield* runWay(r);
    return !!S.support && S.support.kind === 'win' && S.support.id === id;
  };

  // For the hoop's way round: where a run up window id would land her, or null.
  climb.wallUpTo = (id) => {
    const keep = { x: S.pos.x, y: S.pos.y, support: S.support };
    try {
      S.pos.y = screen().floor;
      S.support = { kind: 'floor' };
      const r = planFor(id);
      return r.ok ? { x: r.landX, side: r.side } : null;
    } finally {
      S.pos.x = keep.x;
      S.pos.y = keep.y;
      S.support = keep.support;
    }
  };

  // ---- the way down: off the window she stands on by its own free side, the nearer first ----
  if (down) {
    const earlierDown = { gapFor: climb.gapFor, forcedFloorJump: climb.forcedFloorJump, down: climb.down };
    const downWay = () => {
      const r = planOff();
      return r.ok ? { kind: 'wallrun', mode: 'wallrun-down', down: true, on: 'floor', from: r.winId, lx: r.mark, H: -1, target: { kind: 'floor' }, plan: r } : null;
    };
    climb.gapFor = (id, ...rest) => {
      const here = !!S.support && S.support.kind === 'win' && (id === undefined || id === null || id === S.support.id);
      const g = here ? downWay() : null;
      return g || (typeof earlierDown.gapFor === 'function' ? earlierDown.gapFor(id, ...rest) : null);
    };
    climb.forcedFloorJump = (...rest) => downWay() || (typeof earlierDown.forcedFloorJump === 'function' ? earlierDown.forcedFloorJump(...rest) : null);
    climb.down = function* wayDown(g, ...rest) {
      if (isWall(g) && g.down) {
        lastWhy = null;
        return yield* downRunner.down(g.plan);
      }
      return typeof earlierDown.down === 'function' ? yield* earlierDown.down(g, ...rest) : false;
    };
  }

  handle.style = STYLE;
  handle.paws = paws;
  handle.extras = extras;
  handle.body = bodyWork;
  handle.measures = () => measures;
  handle.up = (plan) => runPlan(plan);
  return handle;
}
