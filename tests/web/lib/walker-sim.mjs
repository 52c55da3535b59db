// A walker without a model, for node tests of its tasks and life: the real state, tasks, life
// loop and frame order, with a stand-in clip layer (clip lengths from a table, moving clips at
// pet.json speeds) and a stand-in foot lock that moves the body along its facing while a moving
// clip plays and turns it at the pet's turn rate. The clock only moves when a test steps frames.
import { createWalker } from '../../../web/3d/walker-state.mjs';
import { installTasks } from '../../../web/3d/walker-tasks.mjs';
import { installLife } from '../../../web/3d/walker-life.mjs';
import { clampStep } from '../../../web/3d/walker-ground.mjs';
import { resolveClip } from '../../../web/3d/walker-cliptable.mjs';
import { seededRandom } from './page.mjs';

export const LIFE_YAW = Math.PI / 2 - 0.35;
export const SPEED = { Walk_F_IP: 0.9155, Walk_L_IP: 0.9157, Walk_R_IP: 0.9154, Trot_F_IP: 2.7763, Crouch_F_IP: 0.3285, Run_F_IP: 4.9039 };

// The generated dog's clips (names and lengths, seconds).
export const DOG_CLIPS = new Map(
  Object.entries({
    Idle_1: 2, Idle_2: 3, Idle_3: 2.5, Idle_4: 3, Idle_5: 3, Idle_6: 2.5, Idle_7: 2.5,
    Walk_F_IP: 1, Walk_L_IP: 1, Walk_R_IP: 1, Trot_F_IP: 0.5, Crouch_F_IP: 1.375, Run_F_IP: 0.28,
    Sit_start: 1.2, Sit_loop_1: 3, Sit_loop_2: 3, Sit_loop_3: 3, Sit_end: 1,
    Lie_belly_start: 1.5, Lie_belly_loop_1: 3, Lie_belly_end: 1.2,
    Lie_side_start: 1.5, Lie_side_loop_1: 3, Lie_side_end: 1.2,
    Lie_Sleep_start: 1, Lie_Sleep_loop: 3, Lie_Sleep_end: 1,
    Crouch_Idle_start: 0.6, Crouch_Idle_loop_1: 2, Crouch_Idle_loop_2: 2, Crouch_Idle_end: 0.6,
    Eat_loop: 2, Drink_loop: 2, Scratching: 2.2, Attack_F: 1, Attack_J: 1, Bark: 1.2,
    Caress_idle: 2, Caress_sit: 2, Caress_lie: 2, Digging_loop: 2, Attack_Bite: 1,
    JumpAir_high_F: 0.5, JumpLand: 0.5,
  }),
);

export function makeSim({ seed = 1, C = 100, screen, U = 142.86, fps = 30 } = {}) {
  const lines = [];
  const posts = [];
  let wallMs = 1_000_000;
  const W = createWalker({
    C,
    G: 2600,
    LIFE_YAW,
    TILT: (8 * Math.PI) / 180,
    SPEED: { ...SPEED },
    random: seededRandom(seed),
    now: () => wallMs,
    log: (t) => lines.push([W.clock, t]),
    post: (name, v) => posts.push([W.clock, name, v]),
    screen: screen || { w: 1440, h: 900, floor: 0, menu: 25, left: 0, right: 1440 },
  });
  W.U = U;
  W.turnStep = 1;
  W.petId = 'dog-doberman';
  installTasks(W);
  installLife(W);
  W.pointerTravel = () => 0;

  // The stand-in clip layer.
  let current = null;
  let runout = null;
  const played = [];
  W.clips = {
    has: (n) => DOG_CLIPS.has(n),
    play(name, fade = 0.3) {
      if (!W.climb.guard(name)) return 0.3;
      const n = resolveClip(name, DOG_CLIPS, new Map());
      if (!n) {
        W.log(`missing clip ${name}`);
        return 0.5;
      }
      // A moving clip replaced fades out over the fade: the body runs on that far.
      if (current && SPEED[current.page] && !SPEED[name]) runout = { page: current.page, at: W.clock, fade };
      else runout = null;
      current = { page: name, at: W.clock, fade };
      played.push([W.clock, name, W.label()]);
      return DOG_CLIPS.get(n);
    },
    act: () => null,
    currentName: () => (current ? current.page : null),
    moving: () => !!current && Object.prototype.hasOwnProperty.call(SPEED, current.page),
    settled: (n) => !!current && current.page === n && W.clock - current.at > current.fade,
    clipName: (n) => resolveClip(n, DOG_CLIPS, new Map()),
  };
  W.levelZ = () => 0;

  // One frame in the page's order, with the stand-in ground.
  function frame(dt = 1 / fps) {
    wallMs += dt * 1000;
    W.dt = dt;
    W.clock += dt;
    W.reactions();
    W.chillReport();
    W.homeCheck();
    W.chillPauseTick();
    if (W.quiet && !W.locked && !W.inAir() && W.label() !== 'life') W.run(W.life(), 'life');
    W.stepTask();
    if (W.turning) {
      const gap = W.yawTo - W.yaw;
      W.yaw += Math.sign(gap) * Math.min(Math.abs(gap), 1.45 * dt);
    } else {
      W.yawTo = W.face * LIFE_YAW;
      W.yaw += (W.yawTo - W.yaw) * Math.min(1, 6 * dt);
    }
    const k = Math.pow(0.002, dt);
    W.ride.x *= k;
    W.ride.y *= k;
    if (!W.inAir() && !W.locked) {
      let pace = 0;
      if (W.clips.moving() && !W.turning) pace = W.speedOf(current.page);
      else if (runout && W.clock - runout.at < runout.fade) pace = W.speedOf(runout.page) * (1 - (W.clock - runout.at) / runout.fade);
      if (pace > 0) {
        const [lo, hi] = W.moveBounds();
        W.pos.x = clampStep(W.pos.x, Math.sin(W.yaw) * pace * dt, lo, hi);
      }
      W.pos.y = W.groundY();
    }
    W.rect = { x0: W.pos.x - 60, x1: W.pos.x + 60, y0: W.pos.y, y1: W.pos.y + 100 };
  }

  function start(x) {
    W.started = true;
    W.pos.x = x;
    W.pos.y = W.scr.floor;
    W.run(W.life(), 'life');
  }

  // Steps frames for s seconds of the page's clock (or until `until` holds).
  function runFor(s, until) {
    const end = W.clock + s;
    while (W.clock < end) {
      frame();
      if (until && until()) return true;
    }
    return false;
  }

  // Runs one task alone until it ends (or s seconds pass); answers its return value.
  function runTask(gen, label = 'test', s = 30) {
    const task = W.run(gen, label);
    let value;
    const orig = task.gen;
    task.gen = (function* wrap() {
      value = yield* orig;
    })();
    runFor(s, () => W.task !== task);
    return value;
  }

  return { W, lines, posts, played, frame, start, runFor, runTask, text: () => lines.map((l) => l[1]) };
}
