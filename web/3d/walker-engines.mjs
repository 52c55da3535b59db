// The engine seam. Every hook the movement engines wrap is a plain member of one object, the
// climb engine's `climb`; without the climb engine the page keeps this stand-in, which lets every
// clip pass, falls in a tucked crouch, and knows no way up, down, across or over.
import { makeMoveS, makeS } from './walker-state.mjs';

// eslint-disable-next-line require-yield
function* nothing() {
  return false;
}

export function noEngine() {
  return {
    state: 'none',
    pitch: 0,
    sqz: 1,
    yaw: null,
    bounds: null,
    CAT_W: 0,
    noWay: false,
    hopeless: false,
    violations: [],
    jumpPlays: [],
    events: [],
    pawHook: null,
    runOk: null,
    keyPoses: null,
    hoopWall: null,
    hoopOwns: false,
    setup() {},
    guard: () => true,
    jumpAllowed: (name) => !String(name).startsWith('Jump'),
    fallClips: () => ['CrouchIdle_loop_1', 'CrouchIdle_end'],
    applyBody() {},
    yawFor: (y) => y,
    afterFrame() {},
    afterDraw: null,
    cleanup() {},
    pickGap: () => null,
    pickLeap: () => null,
    gapFor: () => null,
    leapUpTargets: () => [],
    leapTargets: () => [],
    jumpPlan: () => null,
    forcedFloorJump: () => null,
    hopPlan: () => null,
    up: nothing,
    down: nothing,
    upTo: nothing,
    over: nothing,
    bail: null,
  };
}

// Loads an engine module when its file is there; a missing engine is no error.
export async function optional(path, name) {
  try {
    const m = await import(path);
    return m && typeof m[name] === 'function' ? m[name] : null;
  } catch (e) {
    return null;
  }
}

// Installs what is present, in this order, each wrapping what the one before set: the climb
// engine, the move rules (then running clips are refused), the hoop, a variant's own ways, the
// wall run.
// `found`: {installClimb, installMoveRules, installHoop, installWallRun} (each may be null).
// wallRunDown false: the wall run takes no way down (the pet keeps its own jumps down).
export function installEngines(W, found, petJson, { moveRules = true, ways = null, wallRunDown = true } = {}) {
  const S = makeS(W);
  const MOVE_S = makeMoveS(W);
  const installed = [];
  if (found.installClimb) {
    const climb = found.installClimb(S, { petJson });
    if (climb && typeof climb === 'object') {
      W.climb = climb;
      installed.push('climb');
    }
  }
  if (moveRules && found.installMoveRules) {
    W.moves = found.installMoveRules(W.climb, MOVE_S) || null;
    W.climb.runOk = () => false;
    installed.push('move rules');
  }
  if (found.installHoop) {
    W.hoop = found.installHoop(W.climb, MOVE_S, { petJson }) || null;
    installed.push('hoop');
  }
  if (ways) ways(W.climb, W);
  if (found.installWallRun) {
    W.wallRun = found.installWallRun(W.climb, MOVE_S, { wins: () => W.wins, petJson, down: wallRunDown }) || null;
    installed.push('wall run');
  }
  return { S, MOVE_S, installed };
}
