// The hoop's body box, taken on the written model as the page plays it: where the running jump's
// body passes a ring (the middle tenth of the flight, between take-off and touch-down), the body's
// centre over the feet line and half its height, as shares of the standing height. The body is
// every vertex whose strongest bone is neither the tail nor a leg's lower bones (tucked or
// stretched paws pass under or beside the rim), so the box is the trunk and head as skinned.
import { JUMP } from '../../../web/3d/lib/hoop-plan.js';
import { round } from './util.mjs';

const NOT_BODY = /^(leg|shin|foot|claw)_|tail|^(root|Helper)/i;
const SHARES = [0.45, 0.5, 0.55]; // of the flight, from `lift` to `touch`

// null when the model has no running jump of its kind.
export function hoopMeasures(m, family) {
  const J = family === 'cat' || family === 'dog' ? JUMP[family] : null;
  const clip = J && m.clips.get(J.clip);
  if (!clip) return null;
  const rest = m.rest().skinned();
  let foot = Infinity;
  let top = -Infinity;
  for (let i = 1; i < rest.length; i += 3) {
    foot = Math.min(foot, rest[i]);
    top = Math.max(top, rest[i]);
  }
  const H = top - foot;
  const { joints, weights } = m.geo;
  const body = [];
  for (let v = 0; v < weights.length / 4; v++) {
    let best = 0;
    for (let k = 1; k < 4; k++) if (weights[v * 4 + k] > weights[v * 4 + best]) best = k;
    if (!NOT_BODY.test(m.joints[joints[v * 4 + best]].name)) body.push(v);
  }
  let lo = Infinity;
  let hi = -Infinity;
  for (const s of SHARES) {
    const t = Math.min(J.lift + s * (J.touch - J.lift), clip.duration - 1e-6);
    const p = m.pose(J.clip, t).skinned();
    for (const v of body) {
      lo = Math.min(lo, p[v * 3 + 1]);
      hi = Math.max(hi, p[v * 3 + 1]);
    }
  }
  return {
    fit: [round(((hi + lo) / 2 - foot) / H, 3), round((hi - lo) / 2 / H, 3)],
    clip: J.clip,
    measured: 'the skinned trunk and head (no tail, no lower legs) over the feet line in the middle tenth of the running jump\'s flight, as shares of the standing height, on this file',
  };
}
