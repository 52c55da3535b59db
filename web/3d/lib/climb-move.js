// The moves' common lifecycle: start, the per-frame check around a move's steps, the fall a
// check turns into once she has left her spot, the end, the ballistic arc the leaps and the hop
// share, and the events every step records. Installed onto the engine object `climb`.

export const KEEP = 500; // diagnostics lists keep the newest this many
export const FALL_EASE = 0.25; // seconds the lean and the yaw take to ease out in a fall

export const keep = (list, item) => {
  list.push(item);
  if (list.length > KEEP) list.splice(0, list.length - KEEP);
};

export function installMoves(climb, S) {
  // One event: recorded, and logged as "climb: <k> <details as JSON>".
  climb.event = (k, details = {}) => {
    keep(climb.events, { k, t: Math.round(S.clock * 1000) / 1000, details });
    let text;
    try {
      text = JSON.stringify(details);
    } catch (e) {
      text = '{}';
    }
    S.log(`climb: ${k} ${text}`);
  };

  // phase: "before" (she has not left her spot), "air", "cling", "after" (landed, walking on).
  climb.phase = 'none';
  climb.clinging = false;
  climb.grip = false;
  climb.step = null; // the running move's own per-frame step, run in afterFrame
  climb.hopping = false;

  climb.begin = (state, details = {}) => {
    climb.state = state;
    climb.phase = 'before';
    climb.hopping = state === 'over';
    S.locked = true;
    S.post('poll', true);
    climb.event('start', { move: state, ...details });
  };

  climb.end = (why) => {
    if (climb.hopping && S.apart && typeof S.apart.release === 'function') S.apart.release();
    climb.hopping = false;
    climb.state = 'none';
    climb.phase = 'none';
    climb.clinging = false;
    climb.grip = false;
    for (const name of ['SharpenClaws_Vert', 'JumpUp3_end_IP']) {
      const a = S.act(name);
      if (a) a.paused = false;
    }
    climb.yaw = null;
    climb.pitch = 0;
    climb.sqz = 1;
    climb.bounds = null;
    climb.step = null;
    S.locked = false;
    S.post('poll', !!S.support && S.support.kind === 'win');
    climb.event('end', { why });
  };

  // Runs a move's steps (a generator), asking `check` for a reason to stop before each frame.
  // Answers "done", "gone" (ended before take-off) or "dropped" (fell).
  climb.watch = function* watch(check, steps) {
    try {
      for (;;) {
        const why = check ? check() : null;
        if (why) {
          if (climb.phase === 'before') {
            climb.end(`gone before take-off: ${why}`);
            return 'gone';
          }
          if (climb.phase === 'air' || climb.phase === 'cling') {
            steps.return();
            yield* climb.fallOut(why);
            return 'dropped';
          }
          // Landed and walking on: the move no longer depends on its target.
        }
        const r = steps.next();
        if (r.done) return 'done';
        yield;
      }
    } finally {
      steps.return();
    }
  };

  // A failed check in the air or on a wall: she lets go and falls, the lean and the yaw easing out.
  climb.fallOut = function* fallOut(why) {
    climb.event('abort', { why });
    climb.clinging = false;
    climb.grip = false;
    const pitch0 = climb.pitch;
    const yaw0 = climb.yaw;
    const t0 = S.clock;
    climb.step = () => {
      const k = Math.min(1, (S.clock - t0) / FALL_EASE);
      climb.pitch = pitch0 * (1 - k);
      if (yaw0 !== null) climb.yaw = yaw0 + (S.face * S.LIFE_YAW - yaw0) * k;
    };
    yield* S.drop(0.25 * S.U, false);
    climb.end(`dropped: ${why}`);
    yield* S.once('Idle_3', 0.3);
  };

  // The ballistic arc from (x0, y0) to (x1, y1) in T seconds, facing f, in an air clip.
  climb.arc = function* arc(x0, y0, x1, y1, T, f, clip, fade = 0.1) {
    const G = S.G;
    const vy = T > 0 ? (y1 - y0 + (G * T * T) / 2) / T : 0;
    S.pose = 'air';
    S.face = f;
    climb.phase = 'air';
    climb.yaw = f * S.LIFE_YAW;
    if (clip) S.play(clip, fade);
    let t = 0;
    while (t < T) {
      yield;
      t = Math.min(T, t + S.dt);
      S.pos.x = x0 + ((x1 - x0) * t) / T;
      S.pos.y = y0 + vy * t - (G * t * t) / 2;
    }
    S.pos.x = x1;
    S.pos.y = y1;
    return { vy, vImp: Math.max(0, G * T - vy) };
  };
}
