// Tasks: everything the walker does runs as one generator at a time, stepped once per frame by
// the frame loop (each `yield` is one frame). This module has `run` and the building blocks the
// life loop and the engines share: waits, clips played through, standing up, crouching in,
// halting, turning, walking to a mark, making room and the walks' purposes.
import * as P from './walker-places.mjs';
import { CHAINS } from './walker-cliptable.mjs';

const MOVING = (W) => W.clips.moving();

export function installTasks(W) {
  const C = W.C;
  const r0 = (v) => Math.round(v);

  // The only way to start a task.
  W.run = (task, label) => {
    try {
      W.climb.cleanup();
    } catch (e) {
      W.log(`climb: cleanup failed: ${e && e.message}`);
    }
    if (label !== 'feed' && W.hooks.bowlFade) W.hooks.bowlFade();
    // The away-life's flag goes with it, whoever replaces it (a fall, a hoop order).
    if (W.task && W.task.label === 'away' && label !== 'away') W.away = false;
    const gen = typeof task === 'function' ? task() : task;
    W.task = { gen, label };
    W.locked = false;
    W.turning = false;
    W.footHold = false;
    W.post('poll', W.support.kind === 'win');
    return W.task;
  };

  // Steps the current task once; a finished task that is still current falls back to life.
  W.stepTask = () => {
    const t = W.task;
    if (!t) return;
    let done = false;
    try {
      done = t.gen.next().done;
    } catch (e) {
      if (W.task === t) W.run(W.life(), 'life');
      throw e;
    }
    if (done && W.task === t) W.run(W.life(), 'life');
  };

  W.wait = function* wait(t) {
    const end = W.clock + t;
    while (W.clock < end) yield;
  };

  W.waitHeld = function* waitHeld(t) {
    const end = W.clock + t;
    W.footHold = true;
    try {
      while (W.clock < end) yield;
    } finally {
      W.footHold = false;
    }
  };

  // Plays a clip through: its length less the fade's overlap, at least 0.05 s. A transition the
  // model lacks plays as its two halves (not on a page that plays only the model's own names).
  W.once = function* once(name, fade = 0.3) {
    const halves = !W.clips.has(name) && !W.clips.plain && CHAINS.get(name);
    if (halves) {
      for (const h of halves) yield* W.once(h, fade);
      return;
    }
    const len = W.clips.play(name, fade);
    yield* W.wait(Math.max(0.05, len - Math.min(fade, 0.25)));
  };

  W.toStand = function* toStand() {
    if (W.sleeping) {
      W.sleeping = false;
      yield* W.once('Lie_Sleep_end');
    }
    const since = W.clock - (W.poseAt || 0);
    if ((W.pose === 'sit' || (W.pose === 'lie' && !W.lieBelly)) && since < 0.2) {
      W.clips.play('Idle_1', 0.2);
      W.pose = 'stand';
      return;
    }
    if (W.pose === 'lie' && W.lieBelly) {
      yield* W.once('Trans_LieBelly_Sit');
      W.lieBelly = false;
      W.setPose('sit');
    }
    if (W.pose === 'lie') {
      yield* W.once('Lie_side_end');
      W.setPose('stand');
    } else if (W.pose === 'sit') {
      yield* W.once('Sit_end');
      W.setPose('stand');
    } else if (W.pose === 'crouch') {
      yield* W.once('CrouchIdle_end');
      W.setPose('stand');
    }
  };

  W.setPose = (p) => {
    if (p !== W.pose) W.poseAt = W.clock;
    W.pose = p;
  };

  W.crouchIn = function* crouchIn() {
    const end = W.clock + 0.6;
    let settled = W.clips.settled('Idle_1');
    while (!settled && W.clock < end) {
      yield;
      settled = W.clips.settled('Idle_1');
    }
    W.clips.play('CrouchIdle_start', settled ? 0.08 : 0.3);
    W.setPose('crouch');
  };

  W.halt = function* halt() {
    if (MOVING(W)) {
      W.clips.play('Idle_1', 0.3);
      yield* W.wait(0.3);
    } else if (W.pose === 'stand' && W.clips.currentName() !== 'Idle_1') {
      W.clips.play('Idle_1', 0.3);
    }
  };

  W.turnTo = function* turnTo(f) {
    if (f !== 1 && f !== -1) return;
    if (W.face === f && !W.turning) return;
    yield* W.toStand();
    const target = f * W.LIFE_YAW;
    W.clips.play(target < W.yaw ? 'Walk_R_IP' : 'Walk_L_IP', 0.45, W.turnStep);
    W.yawTo = target;
    W.turning = true;
    while (Math.abs(W.yaw - target) > 0.01) yield;
    W.turning = false;
    W.face = f;
    W.log(`turned to face ${f > 0 ? 'right' : 'left'} at x ${r0(W.pos.x)}`);
  };

  // Walks to tx with a gait; `until` may stop it early; `hopOk` lets it hop a pet on the way.
  W.walkTo = function* walkTo(tx, gait = 'Walk_F_IP', until = null, hopOk = false) {
    const goal = P.walkGoal(W.pos.x, tx, W.moveBounds(), W.bounds());
    if (goal === null) return false;
    if (Math.abs(goal - W.pos.x) <= 6) return true;
    yield* W.toStand();
    const f = goal > W.pos.x ? 1 : -1;
    const turned = W.face !== f;
    yield* W.turnTo(f);
    W.clips.play(gait, turned ? 0.5 : 0.3);
    let best = Math.abs(goal - W.pos.x);
    let bestAt = W.clock;
    for (;;) {
      yield;
      if (until && until()) break;
      if (hopOk) {
        const plan = W.hopPlan();
        if (plan) {
          const answer = yield* W.climb.over(plan);
          if (answer === 'passed') {
            W.clips.play(gait, 0.3);
            best = Math.abs(goal - W.pos.x);
            bestAt = W.clock;
          }
          continue;
        }
      }
      const left = (goal - W.pos.x) * W.face;
      if (left <= P.stopDistance(W.SPEED[gait], W.U, W.yaw)) break;
      if (left < best - 0.5) {
        best = left;
        bestAt = W.clock;
      } else if (W.clock - bestAt > 1) {
        W.log(`walk: held at x ${r0(W.pos.x)}, ${r0(left)} short of ${r0(goal)}; ends`);
        break;
      }
    }
    yield* W.halt();
    return true;
  };

  // Walks, after making room when another pet was here first.
  W.go = function* go(tx, gait, until, hopOk) {
    if (W.apart && typeof W.apart.crowded === 'function' && W.apart.crowded()) yield* W.apartRoom();
    return yield* W.walkTo(tx, gait, until, hopOk);
  };

  // Makes room for the pet that was here first.
  W.apartRoom = function* apartRoom() {
    const a = W.apart;
    if (!a) return;
    const other = typeof a.crowded === 'function' ? a.crowded() : null;
    const [lo, hi] = W.bounds();
    const y = W.pos.y;
    let target = typeof a.spot === 'function' ? a.spot(W.pos.x, y, lo, hi) : W.pos.x;
    let offHim = false;
    if (other && other.rect && typeof a.touching === 'function' && a.touching().includes(other.name)) {
      const [x0, x1] = other.rect;
      if (W.pos.x > x0 && W.pos.x < x1) {
        offHim = true;
        const env = a.env || [20, 20, 0, 40];
        const half = Math.max(env[0] || 0, env[1] || 0, 20);
        const from = W.face > 0 ? x1 + (a.M || 16) + half : x0 - (a.M || 16) - half;
        const [slo, shi] = W.face > 0 ? [from, hi] : [lo, from];
        const off = slo <= shi && typeof a.spot === 'function' ? a.spot(from, y, slo, shi) : null;
        // No room on the side it faces: the nearest free spot, else it would stay on him for good.
        if (off !== null) target = off;
      }
    }
    W.log(`apart: ${other ? other.name : '?'} was here first, the cat makes room${offHim ? ' (off him)' : ''}`);
    if (typeof target === 'number' && Number.isFinite(target) && Math.abs(target - W.pos.x) > 6) {
      yield* W.walkTo(target, offHim && !W.onWindow() ? 'Trot_F_IP' : 'Walk_F_IP');
      yield* W.wait(0.3);
    } else if (W.onWindow() && W.climb.gapFor(W.support.id)) {
      yield* W.climb.down(W.climb.gapFor(W.support.id));
    } else {
      yield* W.wait(0.5);
    }
  };

  // The purpose of a walk: the pointer to see, else a pet to sniff; null: no walk.
  W.walkPurpose = () => {
    const p = W.pointer;
    const gy = W.groundY();
    const [lo, hi] = W.surfaceRange();
    if (
      W.clock - p.movedAt <= 3 &&
      Math.abs(p.y - gy) <= 2 * C &&
      p.x > lo &&
      p.x < hi &&
      Math.abs(p.x - W.pos.x) > 1.5 * C
    ) {
      return { x: p.x - Math.sign(p.x - W.pos.x) * 0.8 * C, why: 'to see the pointer' };
    }
    const a = W.apart;
    if (!a) return null;
    const pool = typeof a.sniffable === 'function' ? a.sniffable() : typeof a.live === 'function' ? a.live() : [];
    for (const o of pool || []) {
      if (!o || !Array.isArray(o.rect)) continue;
      const cx = (o.rect[0] + o.rect[1]) / 2;
      if (Math.abs(o.rect[2] - gy) > 0.6 * C || !(cx > lo && cx < hi) || Math.abs(cx - W.pos.x) <= 2.5 * C) continue;
      if (typeof a.sniffed === 'function') a.sniffed(o.name);
      return { x: cx - Math.sign(cx - W.pos.x) * 1.4 * C, why: `to sniff ${o.name}` };
    }
    return null;
  };

  // A purposeful walk; false when there was no purpose.
  W.purposefulWalk = function* purposefulWalk(gait = 'Walk_F_IP') {
    const p = W.walkPurpose();
    if (!p) return false;
    W.log(`walk: ${p.why}`);
    yield* W.go(p.x, gait, null, true);
    return true;
  };

  // The hop over a pet standing still ahead: rarely, and never without the engine's plan.
  W.hopPlan = () => {
    const a = W.apart;
    if (!a || W.pose !== 'stand' || W.climb.state !== 'none' || W.clock < W.nextHop) return null;
    const peers = typeof a.live === 'function' ? a.live() : [];
    for (const o of peers || []) {
      if (!o || !Array.isArray(o.rect)) continue;
      const near = W.face > 0 ? o.rect[0] - W.pos.x : W.pos.x - o.rect[1];
      if (near < 0.6 * C || near > 2.2 * C) continue;
      if (!(W.now() - (o.since || 0) >= (a.QUIET || 1500))) continue;
      const last = W.hopRolls.get(o.name);
      if (last !== undefined && W.clock - last < 8) continue;
      W.hopRolls.set(o.name, W.clock);
      if (W.random() >= 1 / 6) continue;
      const plan = W.climb.hopPlan(o);
      if (plan) {
        W.nextHop = W.clock + 45;
        return plan;
      }
    }
    return null;
  };
}
