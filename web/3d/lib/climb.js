// The climb engine: everything about a walking pet that is not ordinary walking and standing.
// The clip guard (jump, run and pounce clips only inside the moves that may play them), the extra
// body transforms (a lean, a squash about the paws, a yaw override), a claw reach, the per-frame
// hook where moves fix up the drawn pose, and the moves' common lifecycle. Every hook is a plain
// member of the returned object: the engines installed later wrap them, keeping the earlier one.
import { makeBody } from './climb-body.js';
import { installMoves, keep } from './climb-move.js';
import { installWays } from './climb-ways.js';
import { installPlans } from './climb-plan.js';
import { installLeap } from './climb-leap.js';
import { installJump } from './climb-jump.js';
import { installCatch } from './climb-catch.js';

export const SKIN = 6; // the fur beyond the bones, points
export const MOVE_STATES = Object.freeze(['leap', 'front', 'jumpdown', 'over']);

// Running clips; the running jump comes spelled both ways across the packs.
export const isJumpRun = (name) => /^(JumpRun|Jump_Run)/.test(name);
export const isRunning = (name) => /^(Run|RunFast)/.test(name) || isJumpRun(name);

// options: {petJson (the flight measures), now (ms, the searches' clock)}.
export function installClimb(S, options = {}) {
  const random = typeof S.random === 'function' ? S.random : Math.random;
  const body = makeBody(S);
  const label = () => (S.task && typeof S.task.label === 'string' ? S.task.label : '');

  const climb = {
    SKIN,
    state: 'none',
    pitch: 0,
    sqz: 1,
    yaw: null,
    bounds: null,
    CAT_W: S.CAT_PX * 1.2,
    noWay: false,
    hopeless: false,
    violations: [],
    jumpPlays: [],
    events: [],
    pawHook: null,
    runOk: null,
    keyPoses: null,
    pullShift: 0,
    pawPlane: null,
    airtime: { now: 0, longest: 0 },
  };

  const refuse = (name) => keep(climb.violations, { clip: name, state: climb.state, task: label(), t: S.clock });

  climb.jumpAllowed = (name) => !String(name).startsWith('Jump') || MOVE_STATES.includes(climb.state);

  climb.guard = (name) => {
    const n = String(name);
    if (isRunning(n) && !(typeof climb.runOk === 'function' && climb.runOk() && !isJumpRun(n))) {
      refuse(n);
      S.log(`guard: refused ${n}, no running`);
      return false;
    }
    if (climb.jumpAllowed(n)) {
      if (n.startsWith('Jump')) keep(climb.jumpPlays, { clip: n, state: climb.state, task: label(), t: S.clock });
      return true;
    }
    refuse(n);
    S.log(`guard: refused ${n} outside a climb jump (state ${climb.state}, task ${label()})`);
    return false;
  };

  // A plain fall shows no jump outside a move: a tucked crouch instead.
  climb.fallClips = () =>
    climb.jumpAllowed('JumpAir_high_F') ? ['JumpAir_high_F', 'JumpLand'] : ['CrouchIdle_loop_1', 'CrouchIdle_end'];

  climb.setup = () => {
    const m = body.setup();
    climb.keyPoses = m.keyPoses;
    climb.pullShift = m.pullShift;
    climb.pawPlane = m.P;
    climb.CAT_W = m.CAT_W;
    const f = (v) => v.toFixed(1);
    S.log(`climb setup: CAT_W ${f(m.CAT_W)} paw plane ${f(m.P.x)},${f(m.P.y)},${f(m.P.z)} pullShift ${f(m.pullShift)}`);
  };

  climb.applyBody = () => body.applyBody(climb.pitch, climb.sqz);
  climb.yawFor = (y) => (climb.yaw !== null && climb.yaw !== undefined ? climb.yaw : y);
  climb.samplePose = (clip, t) => body.samplePose(clip, t);
  climb.proj = (p, f, q) => body.proj(p, f, q);
  climb.pawReach = (i, target, tip, bones) => body.pawReach(i, target, tip, bones);
  climb.clawsNow = () => body.clawsNow();
  climb.body = body;

  climb.afterFrame = () => {
    const air = climb.airtime;
    if (S.pose === 'air' && !climb.clinging) {
      air.now += S.dt;
      air.longest = Math.max(air.longest, air.now);
    } else air.now = 0;
    body.restoreLegs();
    if (typeof climb.step === 'function') climb.step();
    if (typeof climb.pawHook === 'function') climb.pawHook();
    body.rememberLegs();
  };

  climb.cleanup = () => {
    if (climb.state !== 'none' || climb.yaw !== null || climb.pitch !== 0) climb.end('replaced');
  };

  installMoves(climb, S);
  installWays(climb, S, random);
  installPlans(climb, S, options);
  installLeap(climb, S);
  installJump(climb, S);
  installCatch(climb, S);
  return climb;
}
