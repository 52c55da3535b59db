// The horse's and the lion's clips under their own names: idles, gaits in place (gait.mjs),
// the horse's grazing, rear and leap, the lion's roar and his one leap clip, "Landing",
// whose first LION_AIR seconds are the stretch in the air and the rest the landing.
import { LEGS } from './rig.mjs';
import { PoseKit, blend, clone } from './poses.mjs';
import { GAIT_SHAPES, gaitPose } from './gait.mjs';
import { breathe as breatheBy, bump, hold, keys, resolveGaits, tailWave, withMod } from './clips.mjs';

const TAU = Math.PI * 2;
export const LION_AIR = 0.95;

// The big animals breathe shallower than the dogs and cats.
const breathe = (p, t, period) => breatheBy(p, t, period, 0.8);

export function buildBigClips(model) {
  const kit = new PoseKit(model);
  const g = resolveGaits(kit, model.breed.gait);
  model.gaits = g;
  const clips = [];
  const add = (name, dur, fn, loop = false) => clips.push({ name, dur, fn, loop });
  const gait = (name, base, spec, shape, turn = 0) => {
    add(name, spec.T, (t) => gaitPose(kit, base, spec, GAIT_SHAPES[shape], t, turn), true);
    clips[clips.length - 1].fps = Math.max(60, Math.min(150, spec.v / 0.016));
  };
  if (model.family === 'horse') horseClips(kit, model, g, add, gait);
  else lionClips(kit, model, g, add, gait);
  return clips;
}

function looks(kit, stand, amount = 1) {
  const L = clone(stand);
  L.neck = [stand.neck[0] + 0.05, 0.5 * amount, 0];
  L.head = [stand.head[0], 0.4 * amount, 0.1];
  const R = clone(stand);
  R.neck = [stand.neck[0] + 0.05, -0.5 * amount, 0];
  R.head = [stand.head[0], -0.4 * amount, -0.1];
  const up = clone(stand);
  up.neck = [stand.neck[0] + 0.25, 0.1, 0];
  up.head = [stand.head[0] + 0.25, 0.15, 0.15];
  return { L, R, up };
}

function horseClips(kit, model, g, add, gait) {
  const hp = 0; // the head hangs as built
  const stand = clone(kit.stand);
  stand.head = [hp, 0, 0];
  kit.tailShape(stand, 0.05, 0.02);
  const { L, R, up } = looks(kit, stand, 0.9);
  const ears = (p, a) => kit.ears(p, a, 0.1);

  add('Idle1', 4, withMod(hold(stand), (p, t) => tailWave(breathe(p, t, 2), t, 4, 0.06, 0.02)), true);
  add('idle2', 4, withMod(keys([[0, stand], [0.7, L], [1.6, L], [2.4, R], [3.3, R], [4, stand]]), (p, t) => tailWave(breathe(p, t, 2), t, 2, 0.12)), true);
  add('Lookaround', 3.5, withMod(keys([[0, stand], [0.7, up], [1.5, up], [2.2, R], [2.8, R], [3.5, stand]]), (p, t) => breathe(p, t, 1.75)), true);
  {
    // Pawing the ground with the right fore.
    const paw = clone(stand);
    paw.neck = [-0.25, 0, 0];
    paw.head = [hp + 0.1, 0, 0];
    const mod = (p, t) => {
      const k = bump(t, 0.6, 3.4) > 0 ? 1 : 0;
      const q = (t * 1.6) % 1;
      const f = kit.toe0.fR;
      p.legs.fR = { t: [f[0], kit.clawY + k * 0.14 * kit.legF * Math.sin(Math.PI * q) ** 2, f[2] + k * 0.12 * kit.legF * Math.sin(TAU * q)], a: [...stand.legs.fR.a], pole: [0, 0, -1], fw: 0 };
      return breathe(p, t, 2);
    };
    add('Idle4', 4, withMod(keys([[0, stand], [0.6, paw], [3.4, paw], [4, stand]]), mod), true);
  }
  add('Stand1', 2, withMod(hold(stand), (p, t) => breathe(p, t, 2)), true);
  {
    const low = clone(stand);
    low.neck = [-0.7, 0.15, 0];
    low.head = [hp + 0.35, 0.1, 0];
    add('Stand2', 4, withMod(keys([[0, stand], [1, low], [3, low], [4, stand]]), (p, t) => breathe(p, t, 2)), true);
  }
  {
    // Resting a hind leg: the hip drops on that side, the hoof tips on its toe.
    const rest = clone(stand);
    rest.root.r = [0, 0, -0.04];
    const h = kit.toe0.bR;
    rest.legs.bR = { t: [h[0], kit.clawY + 0.05 * kit.legB, h[2] + 0.06 * kit.legB], a: [0.5], pole: [0, 0, 1], fw: 0 };
    add('Stand7', 4, withMod(keys([[0, stand], [0.8, rest], [3.2, rest], [4, stand]]), (p, t) => tailWave(p, t, 2, 0.1)), true);
  }
  {
    // A shake of the head and neck.
    const shake = clone(stand);
    shake.neck = [0.1, 0, 0];
    add('Stand8', 3, withMod(keys([[0, stand], [0.5, shake], [2.4, shake], [3, stand]]), (p, t) => {
      const k = bump(t, 0.5, 2.4);
      p.neck[1] += 0.35 * k * Math.sin(TAU * 3 * t);
      p.head[2] += 0.4 * k * Math.sin(TAU * 3 * t + 0.5);
      ears(p, -0.2 * k);
      return p;
    }), true);
  }

  const walkBase = clone(stand);
  walkBase.neck = [-0.1, 0, 0];
  gait('Walk1', walkBase, g.walk, 'walk');
  gait('Walk2', walkBase, { ...g.crouch }, 'walk');
  gait('WalkR', walkBase, g.walk, 'walk', -0.6);
  const runBase = clone(stand);
  runBase.neck = [-0.3, 0, 0];
  runBase.head = [hp + 0.2, 0, 0];
  kit.tailShape(runBase, 0.3, 0.05);
  gait('RunL', runBase, g.trot, 'trot', 0.6);
  gait('RunR', runBase, g.trot, 'trot', -0.6);
  gait('Run1', runBase, g.trot, 'trot');
  const fast = clone(runBase);
  fast.neck = [-0.45, 0, 0];
  kit.tailShape(fast, 0.5, 0.05);
  gait('Runfast', fast, g.run, 'run');

  {
    const graze = clone(stand);
    graze.root.r = [-0.05, 0, 0];
    graze.neck = [-1.45, 0, 0];
    graze.head = [0.85, 0, 0];
    for (const leg of LEGS) kit.plant(graze, leg, kit.toe0[leg][0], kit.toe0[leg][2]);
    add('Eat1', 3, withMod(hold(graze), (p, t) => {
      p.jaw = 0.12 * (0.5 - 0.5 * Math.cos(TAU * 2 * t));
      p.head[1] += 0.08 * Math.sin((TAU * t) / 3);
      return tailWave(p, t, 3, 0.1);
    }), true);
  }
  {
    // A call: head up, mouth open, a toss.
    const call = clone(stand);
    call.neck = [0.3, 0, 0];
    call.head = [hp + 0.5, 0, 0];
    add('Play1', 2, withMod(keys([[0, stand], [0.4, call], [1.5, call], [2, stand]]), (p, t) => {
      p.jaw = 0.35 * bump(t, 0.4, 1.5);
      p.head[2] += 0.15 * Math.sin(TAU * 4 * t) * bump(t, 0.4, 1.5);
      return p;
    }));
  }
  const rear = horseRear(kit, stand, 1);
  {
    // A strike: a short rear, the forelegs beating, down again.
    const beat = clone(rear);
    add('Atk', 1.6, withMod(keys([[0, stand], [0.45, rear], [1.05, beat], [1.6, stand]]), (p, t) => {
      const k = bump(t, 0.45, 1.1);
      p.legs.fL.t[2] += 0.18 * kit.legF * k * Math.sin(TAU * 3 * t);
      p.legs.fR.t[2] += 0.18 * kit.legF * k * Math.sin(TAU * 3 * t + Math.PI);
      p.jaw = 0.2 * k;
      return p;
    }));
  }
  {
    const flinch = clone(stand);
    flinch.root.p = [0, -0.03 * kit.hipY, -0.05 * kit.bodyL];
    flinch.root.r = [0.06, -0.1, 0];
    flinch.neck = [0.2, -0.3, 0];
    for (const leg of LEGS) kit.plant(flinch, leg, kit.toe0[leg][0], kit.toe0[leg][2]);
    add('Injured1', 1.0, keys([[0, stand], [0.2, flinch], [0.5, flinch], [1.0, stand]]));
  }
  {
    // The rear's end: high on the hind legs, the forelegs coming down onto the ground ahead
    // (a window top for the wall run), the hind legs following.
    const shift = 0.45 * kit.bodyL;
    const high = horseRear(kit, stand, 1.25);
    const down = clone(stand);
    down.root.p = [0, -0.06 * kit.hipY, shift * 0.6];
    down.root.r = [0.18, 0, 0];
    for (const leg of ['fL', 'fR']) kit.plant(down, leg, kit.toe0[leg][0], kit.toe0[leg][2] + shift);
    for (const leg of ['bL', 'bR']) kit.plant(down, leg, kit.toe0[leg][0], kit.toe0[leg][2] + 0.1 * shift);
    const end = clone(stand);
    end.root.p = [0, 0, shift];
    for (const leg of LEGS) kit.plant(end, leg, kit.toe0[leg][0], kit.toe0[leg][2] + shift);
    add('BackStand', 1.8, withMod(keys([[0, high], [0.15, high], [0.55, rear], [1.0, down], [1.45, blend(down, end, 0.7)], [1.8, end]]), (p, t) => {
      for (const leg of ['bL', 'bR']) p.legs[leg].t[1] += 0.1 * kit.legB * bump(t, leg === 'bL' ? 1.05 : 1.25, leg === 'bL' ? 1.4 : 1.6);
      return p;
    }));
  }
  {
    // The leap: gathered, then pushing off the hind legs; and the stretch in the air.
    const gather = clone(stand);
    gather.root.p = [0, -0.12 * kit.hipY, -0.04 * kit.bodyL];
    gather.root.r = [0.08, 0, 0];
    for (const leg of LEGS) kit.plant(gather, leg, kit.toe0[leg][0], kit.toe0[leg][2]);
    const push = clone(stand);
    push.root.r = [0.45, 0, 0];
    push.root.p = [0, 0.05 * kit.hipY, 0.08 * kit.bodyL];
    for (const leg of ['bL', 'bR']) kit.plant(push, leg, kit.toe0[leg][0], kit.toe0[leg][2] - 0.1 * kit.legB);
    for (const leg of ['fL', 'fR']) kit.limb(push, leg, 0.45, 0.45, 0);
    add('Jump2', 0.7, keys([[0, stand], [0.35, gather], [0.7, push]]));
    const air = kit.air(0.05, [0.55, 0.6], [0.7, -0.55]);
    air.head = [hp + 0.3, 0, 0];
    kit.tailShape(air, 0.5, 0.05);
    add('Jump4', 0.8, withMod(hold(air), (p, t) => {
      p.tail[0][0] += 0.1 * Math.sin((TAU * t) / 0.8);
      return p;
    }), true);
  }
}

// Reared on the hind legs, forelegs folded, at a share of the full pitch.
function horseRear(kit, stand, k) {
  const p = clone(stand);
  p.root.r = [0.75 * k, 0, 0];
  p.root.p = [0, -kit.hipY * 0.08 * k, -0.1 * kit.bodyL];
  p.neck = [-0.45 * k, 0, 0];
  p.head = [stand.head[0] + 0.2, 0, 0];
  for (const leg of ['bL', 'bR']) kit.plant(p, leg, kit.toe0[leg][0], kit.toe0[leg][2] + 0.05 * kit.legB);
  for (const leg of ['fL', 'fR']) kit.limb(p, leg, 0.55, 0.3, 0, [1.6], [0, 0, -1]);
  kit.tailShape(p, -0.3, 0.05);
  return p;
}

function lionClips(kit, model, g, add, gait) {
  const stand = clone(kit.stand);
  kit.tailShape(stand, -0.05, 0.12);
  const { L, R } = looks(kit, stand, 1);
  add('Idle', 4, withMod(hold(stand), (p, t) => tailWave(breathe(p, t, 2.2), t, 4, 0.08, 0.04)), true);
  add('Idle_LR', 4, withMod(keys([[0, stand], [0.7, L], [1.6, L], [2.4, R], [3.3, R], [4, stand]]), (p, t) => tailWave(breathe(p, t, 2), t, 2, 0.15)), true);

  const walkBase = clone(stand);
  walkBase.neck = [-0.15, 0, 0];
  kit.levelHead(walkBase, -0.05);
  kit.tailShape(walkBase, 0.0, 0.1);
  gait('Walk', walkBase, g.walk, 'walk');
  gait('Walk_L', walkBase, g.walk, 'walk', 0.6);
  gait('Walk_R', walkBase, g.walk, 'walk', -0.6);
  const runBase = clone(stand);
  runBase.root.p = [0, -0.05 * kit.hipY, 0];
  runBase.neck = [-0.3, 0, 0];
  kit.levelHead(runBase, 0);
  kit.tailShape(runBase, 0.15, 0.04);
  gait('Run', runBase, g.run, 'run');
  gait('Run_L', runBase, g.run, 'run', 0.6);
  gait('Run_R', runBase, g.run, 'run', -0.6);

  {
    const roar = clone(stand);
    roar.root.p = [0, -0.04 * kit.hipY, -0.03 * kit.bodyL];
    roar.neck = [0.05, 0, 0];
    roar.head = [0.3, 0, 0];
    for (const leg of LEGS) kit.plant(roar, leg, kit.toe0[leg][0], kit.toe0[leg][2]);
    const draw = clone(roar);
    draw.neck = [-0.25, 0, 0];
    draw.head = [-0.05, 0, 0];
    add('Roar', 2.6, withMod(keys([[0, stand], [0.45, draw], [0.8, roar], [2.0, roar], [2.6, stand]]), (p, t) => {
      p.jaw = 0.62 * bump(t, 0.55, 2.25);
      p.head[0] += 0.05 * Math.sin(TAU * 6 * t) * bump(t, 0.8, 2.0);
      return p;
    }));
  }
  {
    // The stretch in the air until LION_AIR, the forepaws coming down then (on a window
    // top when the wall run uses it, his hind paws still below), the hind paws drawn up
    // after them, and standing.
    const stretch = kit.air(0.3, [0.35, 0.8], [0.6, -0.6]);
    const reach = kit.air(0.75, [0.55, 0.6], [0.75, -0.3]);
    const touch = kit.air(1.0, [0.5, 0.6], [0.8, -0.15]);
    const sh = kit.jointAt(touch, 'hip_fL');
    for (const leg of ['fL', 'fR']) kit.plant(touch, leg, kit.toe0[leg][0], sh.z + 0.45 * kit.legF, [0.6], [0, 0, -1], sh.y - 0.3 * kit.legF);
    const pull = kit.crouch(0.35);
    pull.root.r = [0.2, 0, 0];
    for (const leg of ['fL', 'fR']) kit.plant(pull, leg, kit.toe0[leg][0], kit.toe0[leg][2] + 0.1 * kit.legF);
    const A = LION_AIR;
    add('Landing', A + 1.0, withMod(keys([[0, stretch], [A * 0.7, reach], [A, touch], [A + 0.35, pull], [A + 1.0, stand]]), (p, t) => {
      for (let i = 0; i < p.tail.length; i++) p.tail[i][0] += 0.15 * Math.sin((TAU * t) / 0.9 - i * 0.6) * (t < A ? 1 : 0);
      return p;
    }));
  }
}
