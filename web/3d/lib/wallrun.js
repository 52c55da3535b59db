// The wall run on a walking pet's page: installed after the climb engine, the move rules and the
// hoop, it wraps their hooks. What is here: the read handles every page carries, the liveness of
// the move (pet.json's measured block and its switch), the clip measures at setup, the clip guard
// and the running permission while a move owns the pet, its release, and the planning for the
// page (a plan up for a window, a plan down off the window the pet stands on, the busy list).
// The move itself is not run yet, so no way of its own is offered to the page: the earlier ways
// stay as they are.
import { busyWalls, planDown, planUp, petIn, whole } from './wallrun-plan.js';
import { hopelessAfter, makeTurnedDown } from './wallrun-checks.js';
import { FAMILY_CLIPS } from './wallrun-measure.js';
import { measureClips } from './wallrun-sample.js';
import { FAMILIES, JUMP_PHASES, STYLE } from './wallrun-style.js';

const EMPTY = Object.freeze([]);

export function installWallRun(climb, S, options = {}) {
  const pj = options.pet || options.petJson || {};
  const down = options.down !== false;
  const block = pj && typeof pj.wallrun === 'object' ? pj.wallrun : null;
  const live = !!block && FAMILIES.includes(block.family) && pj.wallrunLive === true;
  const unit = Number.isFinite(Number(pj.wallrunUnit)) && Number(pj.wallrunUnit) > 0 ? Number(pj.wallrunUnit) : 1;
  const wins = () => (typeof options.wins === 'function' ? options.wins() || EMPTY : S.wins ? S.wins() : EMPTY);
  const events = [];
  let move = null; // {task, plan, phase, screen0}
  let lastWhy = null;
  let measures = null;
  const turnedDown = makeTurnedDown();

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
    climb.pitch = 0;
    climb.sqz = 1;
    climb.yaw = null;
    S.locked = false;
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

  // The busy list: walls held by the other pets, and the sides this move turned down.
  function busy() {
    const a = spacing();
    const peers = a && typeof a.live === 'function' ? a.live() : [];
    const asked = !!(S.task && S.task.label === 'climb');
    const p = pet();
    return [...busyWalls({ pet: p, wins: wins(), screen: screen(), peers, asked }), ...turnedDown.list(wins(), screen())];
  }

  const onFloor = () => !S.support || S.support.kind === 'floor';

  // A plan up onto window id. The kick off a screen's edge and the low-top jump are not run here
  // yet, so only a side's run is planned.
  function planFor(id) {
    if (!onFloor()) return { ok: false, why: 'not-on-floor' };
    const r = planUp({ pet: pet(), pos: S.pos, wins: wins(), screen: screen(), busy: busy(), target: id, lowH: 0 });
    if (r.ok && r.kind === 'edge') return { ok: false, why: 'no-free-side', reasons: ['no-free-side'], busyWins: [] };
    return r;
  }

  // The way down off the window the pet stands on: a side's run only.
  function planOff() {
    if (!down || !S.support || S.support.kind !== 'win') return { ok: false, why: 'stay' };
    const w = wins().find((o) => o && o.id === S.support.id);
    if (!whole(w)) return { ok: false, why: 'stay' };
    const r = planDown({ pet: pet(), pos: S.pos, win: w, wins: wins(), screen: screen(), busy: busy() });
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
  handle.turnDown = (w, side) => turnedDown.add(w, `${w.id}:${side}`, screen());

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
    return earlier.afterFrame ? earlier.afterFrame.apply(climb, args) : undefined;
  };

  handle.style = STYLE;
  handle.measures = () => measures;
  return handle;
}
