// The gait blend: through a change of gait the move carries the pet itself, so the blended paws of
// two clips cannot drag it backwards. Over a short time its speed changes evenly from vA to vB;
// it is locked and in the "air" pose meanwhile, and the page's foot lock takes over after.

// The blend's length: long enough for the feet to change, never longer than a few tenths.
export const blendTime = (frame, room, vA, vB) => Math.max(frame, Math.min(0.3, (1.6 * room) / Math.max(1, vA + vB)));

// A task step. `S`: the page's accessor (pos, dt, locked, pose, play). Answers the blend's length.
export function* gaitBlend(S, { clip, dir, vA, vB, room, timeScale = 1 }) {
  const fS = blendTime(S.dt || 0, room, vA, vB);
  const was = { locked: S.locked, pose: S.pose };
  S.locked = true;
  S.pose = 'air';
  if (clip) S.play(clip, fS, timeScale);
  let t = 0;
  try {
    while (t < fS) {
      yield;
      const dt = Math.min(S.dt, fS - t);
      const v0 = vA + ((vB - vA) * t) / fS;
      t += dt;
      const v1 = vA + ((vB - vA) * t) / fS;
      S.pos.x += (dir * (v0 + v1) * dt) / 2;
    }
  } finally {
    S.locked = was.locked;
    S.pose = was.pose;
  }
  return fS;
}
