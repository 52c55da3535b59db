// The frame loop: one timer per frame whose callback is named `frame` (the host shim paces those
// by name), 30 frames a second or 20 while the away-life runs, each frame inside a guard that
// logs at most one error line every 5 s. `frameOnce` steps everything in a fixed order and ends
// with the body box posted as "rect" ten times a second.
import { bodyBox, nextView, patchOf } from './walker-patch.mjs';

export const FPS = 30;
export const AWAY_FPS = 20;
export const RECT_EVERY = 0.1;
export const ERROR_GAP_MS = 5000;

// parts: {clips, ground, boxPoints () -> [{x, y}], draw ({view, changed}) , now () -> ms}
export function makeFrames(W, parts) {
  const st = {
    last: null,
    rectIn: 0,
    view: { view: null, tooBig: 0 },
    errors: 0,
    errorAt: -Infinity,
    frames: 0,
  };

  function frameOnce() {
    const now = parts.now();
    const dt = st.last === null ? 0 : Math.min(0.1, Math.max(0, (now - st.last) / 1000));
    st.last = now;
    st.frames++;
    W.dt = dt;
    W.clock += dt;
    // 2: what was laid over the last pose goes back before the clips run.
    if (parts.restore) parts.restore();
    if (parts.ground.restore) parts.ground.restore();
    // 3: the pointer.
    W.reactions();
    // 4: Chill.
    W.chillReport();
    W.homeCheck();
    W.chillPauseTick();
    // 5: a quiet word that came mid-air is picked up now.
    if (W.quiet && !W.locked && !W.inAir() && !W.pressed && !W.carried && W.label() !== 'life' && W.label() !== 'carried') {
      W.run(W.life(), 'life');
    }
    // 6: a deferred command.
    if (W.hooks.deferred && !W.locked && !W.inAir()) W.hooks.deferred();
    // 7: the task.
    W.stepTask();
    // 8: the body's yaw, then the climb engine's.
    parts.ground.turnBody(dt);
    const yaw = W.climb.yawFor(W.yaw);
    W.climb.applyBody();
    // 9: the ride eases a sudden change of place.
    const k = Math.pow(0.002, dt);
    W.ride.x *= k;
    W.ride.y *= k;
    if (Math.abs(W.ride.x) < 0.01) W.ride.x = 0;
    if (Math.abs(W.ride.y) < 0.01) W.ride.y = 0;
    // 10: the clips.
    parts.clips.update(dt);
    parts.ground.easeLevel(dt);
    if (parts.ground.scratchReach) {
      parts.ground.place(yaw);
      parts.ground.scratchReach(dt);
    }
    if (parts.afterClips) parts.afterClips(dt);
    // 11: ground motion, pins and the rest on the line.
    parts.ground.footLock(dt, yaw);
    if (parts.ground.pawPins) parts.ground.pawPins(dt);
    parts.ground.onLine(dt);
    // 12 to 14: the carry, the bowl, the look and the ears join here.
    if (parts.overlays) parts.overlays(dt);
    // 15: the bowl's bits, then the climb engine's after-frame step.
    if (parts.bits) parts.bits(dt);
    W.climb.afterFrame();
    // 16: the body box.
    const box = bodyBox(parts.boxPoints(), W.C);
    if (box) W.rect = box;
    // 17, 18: the patch and the drawing.
    if (W.rect) {
      const patch = patchOf(W.rect, W.C, parts.bowlPatch ? parts.bowlPatch() : null);
      const next = nextView(st.view, patch, W.scr, W.C);
      st.view = next;
      parts.draw(next.view, next.changed);
    }
    if (typeof W.climb.afterDraw === 'function') W.climb.afterDraw();
    // 19: the body box ten times a second.
    st.rectIn -= dt;
    if (st.rectIn <= 0 && W.rect) {
      st.rectIn += RECT_EVERY;
      if (st.rectIn <= 0) st.rectIn = RECT_EVERY;
      const r = W.rect;
      W.post('rect', [r.x0, r.x1, r.y0, r.y1]);
      if (W.apart && typeof W.apart.mine === 'function') W.apart.mine([r.x0, r.x1, r.y0, r.y1], W.pos.x, W.pos.y);
    }
  }

  function guarded() {
    try {
      frameOnce();
    } catch (e) {
      st.errors++;
      const now = parts.now();
      if (now - st.errorAt >= ERROR_GAP_MS) {
        st.errorAt = now;
        const stack = String((e && e.stack) || '').split('\n').slice(0, 2).join(' | ');
        W.log(`error in a frame (${st.errors} so far): ${e && e.message ? e.message : String(e)} ${stack}`);
      }
    }
  }

  // Starts the loop: `frame` is handed to the page's timer function as itself.
  function start(setTimer) {
    function frame() {
      const began = parts.now();
      guarded();
      const fps = W.away ? AWAY_FPS : FPS;
      setTimer(frame, Math.max(1, 1000 / fps - (parts.now() - began)));
    }
    setTimer(frame, 0);
  }

  return { frameOnce, guarded, start, state: st };
}
