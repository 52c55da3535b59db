// Gaits in place: each paw stands for `duty` of the cycle and slides straight back at
// exactly the gait's speed on the ground; it swings forward on a curve that leaves and
// meets the ground moving back at that same speed, so the foot lock never sees a skip.
import { LEGS } from './rig.mjs';
import { clone } from './poses.mjs';

export const GAIT_SHAPES = {
  walk: { phase: { bL: 0, fL: 0.25, bR: 0.5, fR: 0.75 }, lift: 0.09, bob: 0.012, pitch: 0.015, sway: 0.035, reachF: 0.0, reachB: -0.02, low: 0.03 },
  crouch: { phase: { bL: 0, fL: 0.25, bR: 0.5, fR: 0.75 }, lift: 0.07, bob: 0.006, pitch: 0.01, sway: 0.04, reachF: 0.04, reachB: 0.0 },
  trot: { phase: { fL: 0, bR: 0, fR: 0.5, bL: 0.5 }, lift: 0.13, bob: 0.018, pitch: 0.02, sway: 0.02, reachF: 0.02, reachB: -0.02, low: 0.04 },
  run: { phase: { bL: 0, bR: 0.1, fL: 0.46, fR: 0.56 }, lift: 0.2, bob: 0.05, pitch: 0.11, sway: 0.01, reachF: 0.06, reachB: 0.04, flex: 0.16, low: 0.1 },
};

const smoothstep = (x) => (x <= 0 ? 0 : x >= 1 ? 1 : x * x * (3 - 2 * x));

// Hermite swing from zBack to zFront, leaving and arriving with velocity -v (per second).
function swingZ(s, zBack, zFront, v, dur) {
  const m = -v * dur;
  const s2 = s * s;
  const s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * zBack + (s3 - 2 * s2 + s) * m + (-2 * s3 + 3 * s2) * zFront + (s3 - s2) * m;
}

// The paw target of one leg at time t: [x, y, z], stance flag.
export function pawAt(kit, base, leg, g, shape, t, turn = 0) {
  const { v, T, duty } = g;
  const S = v * duty * T;
  const q = (((t / T - shape.phase[leg]) % 1) + 1) % 1;
  const front = leg[0] === 'f';
  const len = front ? kit.legF : kit.legB;
  const t0 = base.legs[leg].t;
  // Each paw's stride is centred under its shoulder or hip, less a little.
  const zc = (front ? kit.shoulderZ : kit.hipZ) + (front ? shape.reachF : shape.reachB) * len;
  const y0 = kit.clawY;
  // A turning walk also slides the planted paws across: front ones one way, hind the other.
  const across = (dt) => -turn * (t0[2] - kit.midZ) * dt;
  if (q < duty) {
    const s = q / duty;
    const dt = (s - 0.5) * duty * T;
    return { p: [t0[0] + across(dt), y0, zc + S / 2 - S * s], stance: true, s };
  }
  const s = (q - duty) / (1 - duty);
  const swingDur = (1 - duty) * T;
  const z = swingZ(s, zc - S / 2, zc + S / 2, v, swingDur);
  const lift = shape.lift * len * Math.pow(Math.sin(Math.PI * s), 0.9);
  const halfSt = 0.5 * duty * T;
  const x = t0[0] + across(halfSt) + (across(-halfSt) - across(halfSt)) * (s * s * (3 - 2 * s));
  return { p: [x, y0 + lift, z], stance: false, s };
}

export function gaitPose(kit, base, g, shape, t, turn = 0) {
  const p = clone(base);
  const ph = (t / g.T) * Math.PI * 2;
  const bob = shape.bob * kit.hipY;
  // Two dips a cycle for the symmetric gaits, one big bound for the gallop.
  const dip = shape.flex ? Math.cos(ph) : Math.cos(2 * ph);
  p.root.p[1] += -bob * (0.5 + 0.5 * dip);
  p.root.r[0] += shape.pitch * Math.sin(ph);
  p.root.r[1] += shape.sway * Math.sin(ph) + turn * 0.22;
  p.root.r[2] += shape.sway * 0.4 * Math.cos(ph);
  if (shape.flex) {
    const f = shape.flex * Math.sin(ph + 0.6);
    p.spine = p.spine.map(([a, b, c]) => [a + f / 3, b, c]);
    p.neck[0] += -shape.pitch * 0.6 * Math.sin(ph);
  }
  if (turn) {
    for (let i = 0; i < 3; i++) p.spine[i][1] += turn * 0.09;
    p.neck[1] += turn * 0.18;
    p.head[1] += turn * 0.12;
  }
  p.spine[2][1] -= shape.sway * 0.5 * Math.sin(ph);
  p.head[0] += -shape.pitch * 0.5 * Math.sin(ph) + 0.02 * Math.sin(2 * ph);
  for (let i = 0; i < p.tail.length; i++) p.tail[i][1] += (shape.flex ? 0.05 : 0.12) * Math.sin(ph - i * 0.6);
  if (shape.flex) for (let i = 0; i < p.tail.length; i++) p.tail[i][0] += 0.1 * Math.sin(ph - 0.5 - i * 0.5);
  p.root.p[1] -= (shape.low || 0) * kit.hipY;
  for (const leg of LEGS) {
    const paw = pawAt(kit, base, leg, g, shape, t, turn);
    const spec = p.legs[leg];
    spec.t = paw.p;
    spec.fw = 0;
    // Late in the stance the heel rises over the toes (the wrist or hock comes forward and
    // up), and the paw stays folded through the swing until it reaches forward again.
    const peel = (leg[0] === 'f' ? 0.95 : 0.55) * (paw.stance ? Math.max(0, (paw.s - 0.35) / 0.65) ** 2 : 1 - smoothstep(paw.s / 0.8));
    const fold = paw.stance ? 0 : (leg[0] === 'f' ? 0.5 : 0.3) * Math.sin(Math.PI * Math.min(1, paw.s / 0.8));
    const last = spec.a.length - 1;
    spec.a = spec.a.map((a, i) => (i === 0 ? a - peel - fold : a + (i === last ? 0.35 * peel : 0)));
  }
  return p;
}
