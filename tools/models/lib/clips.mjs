// Every clip of a pet, as a function of time returning a pose description. Gaits come
// from gait.mjs; the rest are key poses eased into each other with small live motions on
// top (breath, tail, ears). Names are the ones the pet pages ask for: the built-in cat and
// the pack cats carry the cat names, the dogs the dog names.
import { LEGS } from './rig.mjs';
import { PoseKit, blend, clone } from './poses.mjs';
import { GAIT_SHAPES, gaitPose } from './gait.mjs';
import { smooth } from './util.mjs';

const TAU = Math.PI * 2;
// The pack cats' front paws over the floor as they sit, a share of the front leg; the Donskoy's
// raised hind paw in its crouch, a share of the hind leg.
export const SIT_PAW_LIFT = 0.07;
export const HIND_PAW_LIFT = 0.1;

// Eased key poses: [[time, pose], ...]; times ascending, the first at 0.
export function keys(list, ease = smooth) {
  return (t) => {
    if (t <= list[0][0]) return clone(list[0][1]);
    for (let i = 0; i < list.length - 1; i++) {
      const [t0, a] = list[i];
      const [t1, b] = list[i + 1];
      if (t <= t1) return blend(a, b, ease((t - t0) / (t1 - t0 || 1)));
    }
    return clone(list[list.length - 1][1]);
  };
}
export const hold = (pose) => () => clone(pose);
export const withMod = (fn, mod) => (t) => mod(fn(t), t);
// A bump that rises and falls between a and b (0 outside).
export const bump = (t, a, b) => (t <= a || t >= b ? 0 : Math.sin((Math.PI * (t - a)) / (b - a)) ** 2);

export function breathe(p, t, period, amp = 1) {
  const s = Math.sin((TAU * t) / period);
  p.spine[2][0] += 0.025 * amp * s;
  p.spine[1][0] -= 0.012 * amp * s;
  p.head[0] -= 0.012 * amp * s;
  return p;
}
export function tailWave(p, t, period, amp, pitchAmp = 0) {
  for (let i = 0; i < p.tail.length; i++) {
    p.tail[i][1] += amp * Math.sin((TAU * t) / period - i * 0.7);
    p.tail[i][0] += pitchAmp * Math.sin((TAU * t) / period - i * 0.7 + 1.1);
  }
  return p;
}

// Strides as shares of the hind leg: long enough to read as a stride, short enough that
// the paws reach the ground at both ends of it.
const STRIDE = { walk: 0.6, trot: 0.7, run: 0.72, crouch: 0.55 };
export function resolveGaits(kit, gait) {
  const out = {};
  for (const [name, spec] of Object.entries(gait)) {
    const S = (spec.stride ?? STRIDE[name]) * kit.legB;
    let { v, T } = spec;
    if (T === undefined) T = Math.min(1.5, Math.max(0.28, S / (v * spec.duty)));
    if (v === undefined) v = Math.round((S / (spec.duty * T)) * 1000) / 1000;
    out[name] = { v, T, duty: spec.duty };
  }
  return out;
}

export function buildClips(model) {
  const kit = new PoseKit(model);
  const cat = model.family === 'cat';
  const id = model.id;
  const S = kit.stand;
  const g = resolveGaits(kit, model.breed.gait);
  model.gaits = g;
  const clips = [];
  const add = (name, dur, fn, loop = false) => clips.push({ name, dur, fn, loop });
  const N = (catName, dogName) => (cat ? catName : dogName);

  // ---- key poses (measured once per model) ----
  const stand = clone(S);
  if (cat) kit.tailShape(stand, -0.3, 0.14);
  const crouch = kit.crouch(0.3);
  const deep = kit.crouch(0.45);
  const sit = kit.sit();
  const belly = kit.lieBelly();
  const side = kit.lieSide(false);
  const sleep = kit.lieSide(true);
  kit.ears(sleep, -0.15, 0.2, -0.1);
  const bowl = kit.bowl();
  const lookL = clone(stand);
  lookL.neck = [0.1, 0.55, 0];
  lookL.head = [-0.05, 0.45, 0.12];
  const lookR = clone(stand);
  lookR.neck = [0.1, -0.55, 0];
  lookR.head = [-0.05, -0.45, -0.12];
  const lookUp = clone(stand);
  lookUp.neck = [0.3, 0.1, 0];
  lookUp.head = [0.2, 0.15, 0.25];

  // ---- standing ----
  add('Idle_1', 4, withMod(hold(stand), (p, t) => tailWave(breathe(p, t, 2), t, 4, 0.07, 0.03)), true);
  add('Idle_2', 4, withMod(keys([[0, stand], [0.7, lookL], [1.6, lookL], [2.4, lookR], [3.3, lookR], [4, stand]]), (p, t) => tailWave(breathe(p, t, 2), t, 2, cat ? 0.1 : 0.25)));
  add('Idle_3', 3, withMod(keys([[0, stand], [0.6, lookUp], [1.4, lookUp], [2.0, lookR], [2.4, lookR], [3, stand]]), (p, t) => breathe(p, t, 1.5)));
  {
    const bow = clone(stand);
    bow.root.p = [0, -0.18 * kit.hipY, -0.06 * kit.bodyL];
    bow.root.r = [-0.32, 0, 0];
    bow.neck = [0.25, 0, 0];
    kit.levelHead(bow, 0.15);
    kit.plant(bow, 'fL', kit.toe0.fL[0], kit.toe0.fL[2] + 0.32 * kit.legF, [1.1]);
    kit.plant(bow, 'fR', kit.toe0.fR[0], kit.toe0.fR[2] + 0.3 * kit.legF, [1.1]);
    kit.tailShape(bow, 0.4, 0.1);
    const bowMid = clone(bow);
    bowMid.legs.fL.t[2] = kit.toe0.fL[2] + 0.15 * kit.legF;
    bowMid.legs.fL.t[1] += 0.05 * kit.legF;
    add('Idle_4', 4, withMod(keys([[0, stand], [0.5, bowMid], [1.0, bow], [2.8, bow], [3.5, stand], [4, stand]]), (p, t) => {
      if (t > 1 && t < 2.8) p.jaw = 0.45 * bump(t, 1.2, 2.4);
      return p;
    }));
  }
  {
    const sniff = clone(stand);
    sniff.root.r = [-0.06, 0, 0];
    sniff.neck = [-0.8, 0.3, 0];
    sniff.head = [0.25, 0.2, 0.1];
    const sniff2 = clone(sniff);
    sniff2.neck = [-0.85, -0.25, 0];
    sniff2.head = [0.3, -0.2, -0.1];
    add('Idle_5', 3.5, withMod(keys([[0, stand], [0.7, sniff], [1.7, sniff2], [2.6, sniff], [3.5, stand]]), (p, t) => {
      p.head[0] += 0.04 * Math.sin(TAU * 5 * t) * bump(t, 0.6, 2.9);
      return p;
    }));
  }
  {
    const shift = clone(stand);
    shift.root.p = [0.02 * kit.hipY, -0.02 * kit.hipY, 0];
    shift.root.r = [0, 0.08, -0.04];
    shift.neck = [0.05, -0.2, 0];
    add('Idle_6', 3, withMod(keys([[0, stand], [0.8, shift], [2.2, shift], [3, stand]]), (p, t) => {
      tailWave(p, t, cat ? 1.5 : 0.375, cat ? 0.22 : 0.45, cat ? 0.08 : 0);
      if (!cat) p.jaw = 0.12 + 0.05 * Math.sin(TAU * 3 * t);
      return breathe(p, t, 1.5);
    }));
  }
  {
    const yawn = clone(stand);
    yawn.neck = [0.35, 0, 0];
    yawn.head = [0.35, 0, 0];
    kit.ears(yawn, -0.3, 0.3);
    add('Idle_7', 3, withMod(keys([[0, stand], [0.8, yawn], [1.9, yawn], [3, stand]]), (p, t) => {
      p.jaw = (cat ? 0.75 : 0.6) * bump(t, 0.5, 2.4);
      if (p.tongue !== undefined) p.tongue = 0.5 * bump(t, 0.8, 2.2);
      return p;
    }));
  }

  // ---- gaits ----
  const gait = (name, base, spec, shape, turn = 0) => {
    add(name, spec.T, (t) => gaitPose(kit, base, spec, GAIT_SHAPES[shape], t, turn), true);
    clips[clips.length - 1].fps = Math.max(60, Math.min(150, spec.v / 0.016));
  };
  const walkBase = clone(stand);
  if (cat) kit.tailShape(walkBase, 0.1, 0.12);
  gait('Walk_F_IP', walkBase, g.walk, 'walk');
  gait('Walk_L_IP', walkBase, g.walk, 'walk', 0.6);
  gait('Walk_R_IP', walkBase, g.walk, 'walk', -0.6);
  const trotBase = clone(stand);
  trotBase.neck[0] -= 0.12;
  kit.levelHead(trotBase, 0);
  gait('Trot_F_IP', trotBase, g.trot, 'trot');
  const stalk = clone(crouch);
  stalk.neck = [-0.45, 0, 0];
  kit.levelHead(stalk, 0.08);
  gait('Crouch_F_IP', stalk, g.crouch, 'crouch');
  const runBase = clone(stand);
  runBase.root.p = [0, -0.05 * kit.hipY, 0];
  runBase.neck = [-0.35, 0, 0];
  kit.levelHead(runBase, 0);
  kit.tailShape(runBase, 0.05, 0.04);
  if (cat) kit.ears(runBase, -0.3, 0.15);
  gait('Run_F_IP', runBase, g.run, 'run');

  // ---- sitting ----
  // The pack cats sit with their front paws held a little above the hind paws' floor (their page
  // brings them down as the sit fades in); they sit without grooming, a raised paw would be
  // brought down with them.
  const packCat = cat && id !== 'cat-biscuit';
  const sitting = clone(sit);
  if (packCat) for (const leg of ['fL', 'fR']) sitting.legs[leg].t[1] += SIT_PAW_LIFT * kit.legF;
  const sitGroom = clone(sitting);
  {
    const paw = kit.jointAt(sit, 'mouth');
    sitGroom.legs.fL = { t: [paw.x + 0.02, paw.y - 0.05 * kit.legF, paw.z - 0.03], a: [-1.6], pole: [0, -0.5, -1], fw: 0 };
    sitGroom.neck = [sit.neck[0] - 0.2, 0.25, 0];
    sitGroom.head = [sit.head[0] - 0.25, 0.2, 0.15];
  }
  const sitL = clone(sitting);
  sitL.neck = [sit.neck[0], 0.5, 0];
  sitL.head = [sit.head[0], 0.35, 0.1];
  const sitR = clone(sitting);
  sitR.neck = [sit.neck[0], -0.5, 0];
  sitR.head = [sit.head[0], -0.35, -0.1];
  const sitUp = clone(sitting);
  sitUp.neck = [sit.neck[0] + 0.25, 0.15, 0];
  sitUp.head = [sit.head[0] + 0.2, 0.1, 0.2];
  const half = blend(stand, sitting, 0.5);
  half.legs.fL = clone(stand.legs.fL);
  half.legs.fR = clone(stand.legs.fR);
  add('Sit_start', 1.0, keys([[0, stand], [0.45, half], [1.0, sitting]]));
  add('Sit_loop_1', 4, withMod(hold(sitting), (p, t) => tailWave(breathe(p, t, 2), t, 4, 0.1)), true);
  add('Sit_loop_2', 4, withMod(keys([[0, sitting], [0.7, sitL], [1.6, sitL], [2.4, sitR], [3.3, sitR], [4, sitting]]), (p, t) => breathe(p, t, 2)), true);
  if (packCat) {
    add('Sit_loop_3', 4, withMod(keys([[0, sitting], [0.8, sitUp], [3.2, sitUp], [4, sitting]]), (p, t) => tailWave(breathe(p, t, 2), t, 2, 0.15)), true);
  } else {
    add('Sit_loop_3', 4, withMod(keys([[0, sit], [0.8, sitGroom], [3.2, sitGroom], [4, sit]]), (p, t) => {
      p.head[0] += 0.12 * Math.sin(TAU * 2.5 * t) * bump(t, 0.8, 3.2);
      p.jaw = 0.15 * bump(t, 0.9, 3.1) * (0.5 + 0.5 * Math.sin(TAU * 5 * t));
      return p;
    }), true);
  }
  add('Sit_end', 0.8, keys([[0, sitting], [0.4, half], [0.8, stand]]));

  // ---- lying ----
  add('Lie_belly_start', 1.3, keys([[0, stand], [0.5, crouch], [1.3, belly]]));
  add('Lie_belly_loop_1', 4, withMod(hold(belly), (p, t) => tailWave(breathe(p, t, 2.5), t, 4, 0.12)), true);
  add('Lie_belly_end', 1.0, keys([[0, belly], [0.5, crouch], [1.0, stand]]));
  add('Lie_side_start', 1.7, keys([[0, stand], [0.5, crouch], [1.0, belly], [1.7, side]]));
  add('Lie_side_loop_1', 4, withMod(hold(side), (p, t) => tailWave(breathe(p, t, 2.5, 1.3), t, 4, 0.1)), true);
  add('Lie_side_end', 1.4, keys([[0, side], [0.6, belly], [1.0, crouch], [1.4, stand]]));
  const sleepStart = cat ? 'Lie_side_sleep_start' : 'Lie_Sleep_start';
  const sleepLoop = cat ? 'Lie_side_sleep' : 'Lie_Sleep_loop';
  const sleepEnd = cat ? 'Lie_side_sleep_end' : 'Lie_Sleep_end';
  if (id !== 'cat-biscuit') {
    add(sleepStart, 2.0, keys([[0, stand], [0.5, crouch], [1.1, belly], [2.0, sleep]]));
    add(sleepLoop, 5, withMod(hold(sleep), (p, t) => breathe(p, t, 2.5, 1.6)), true);
    add(sleepEnd, 1.6, keys([[0, sleep], [0.4, side], [0.9, belly], [1.3, crouch], [1.6, stand]]));
  }
  if (cat) {
    add('Trans_Sit_LieSide', 1.4, keys([[0, sit], [0.7, belly], [1.4, side]]));
    add('Trans_Sit_LieBelly', 1.0, keys([[0, sit], [1.0, belly]]));
    add('Trans_LieSide_Sit', 1.3, keys([[0, side], [0.6, belly], [1.3, sit]]));
    add('Trans_LieBelly_Sit', 0.9, keys([[0, belly], [0.9, sit]]));
  }

  // ---- crouching ----
  const wiggle = (p, t) => {
    const s = Math.sin(TAU * 3 * t);
    p.root.p[0] += 0.012 * kit.hipY * s;
    p.root.r[1] += 0.07 * s;
    p.root.r[2] -= 0.04 * s;
    p.tail[0][1] -= 0.2 * s;
    if (p.tail.length > 2) p.tail[p.tail.length - 1][1] += 0.35 * Math.sin(TAU * 3 * t + 1);
    return p;
  };
  add(N('CrouchIdle_start', 'Crouch_Idle_start'), 0.5, keys([[0, stand], [0.5, crouch]]));
  // The Donskoy crouches with its left hind paw held up; its page sets it down.
  const crouchLoop = clone(crouch);
  if (id === 'cat-donskoy') crouchLoop.legs.bL.t[1] += HIND_PAW_LIFT * kit.legB;
  add(N('CrouchIdle_loop_1', 'Crouch_Idle_loop_1'), 2, withMod(hold(crouchLoop), (p, t) => tailWave(breathe(p, t, 1), t, 2, 0.15)), true);
  add(N('CrouchIdle_loop_2', 'Crouch_Idle_loop_2'), 1, withMod(hold(crouchLoop), wiggle), true);
  add(N('CrouchIdle_end', 'Crouch_Idle_end'), 0.5, keys([[0, crouch], [0.5, stand]]));

  // ---- the bowl ----
  add('EatDrink_start', 0.7, keys([[0, stand], [0.7, bowl]]));
  add(N('Eating', 'Eat_loop'), 2, withMod(hold(bowl), (p, t) => {
    p.jaw = 0.22 * (0.5 - 0.5 * Math.cos(TAU * 3 * t));
    p.head[0] += 0.05 * Math.sin(TAU * 1.5 * t);
    return p;
  }), true);
  add(N('Drinking', 'Drink_loop'), 1.2, withMod(hold(bowl), (p, t) => {
    p.jaw = 0.1 * (0.5 - 0.5 * Math.cos(TAU * 5 * t));
    p.head[0] += 0.05 * Math.sin(TAU * 5 * t);
    if (p.tongue !== undefined) p.tongue = 0.4 * (0.5 - 0.5 * Math.cos(TAU * 5 * t));
    return p;
  }), true);
  add('EatDrink_end', 0.7, keys([[0, bowl], [0.7, stand]]));
  if (id === 'dog-bullterrier') {
    add('Eat_tear', 1.6, withMod(hold(bowl), (p, t) => {
      p.head[1] += 0.4 * Math.sin(TAU * 2.5 * t);
      p.neck[1] += 0.2 * Math.sin(TAU * 2.5 * t);
      p.jaw = 0.3;
      return p;
    }), true);
  }

  // ---- grooming and claws ----
  {
    // Scratching: sit, the left hind paw scratches at the left ear.
    const scr = clone(sit);
    scr.neck = [sit.neck[0] - 0.15, 0.35, 0.35];
    scr.head = [sit.head[0] - 0.1, 0.25, 0.45];
    const ear = kit.jointAt(scr, 'ear_1L');
    const L = model.rig.legs.bL;
    const hip = kit.jointAt(scr, L.names[L.ikStart]);
    const aim = [hip.x + (ear.x - hip.x) * 0.75 + 0.06 * kit.legB, hip.y + (ear.y - hip.y) * 0.7, hip.z + (ear.z - hip.z) * 0.75];
    scr.legs.bL = { t: aim, a: new Array(kit.hindDistal).fill(2.0), pole: [0.5, 0.2, 1], fw: 0 };
    const sc = (p, t) => {
      const k = bump(t, 0.9, 2.9) > 0 ? 1 : 0;
      p.legs.bL.t[1] += k * 0.035 * kit.legB * Math.sin(TAU * 7 * t);
      p.legs.bL.t[2] -= k * 0.02 * kit.legB * Math.sin(TAU * 7 * t);
      return p;
    };
    add('Scratching', 3.6, withMod(keys([[0, stand], [0.6, sit], [0.9, scr], [2.9, scr], [3.2, sit], [3.6, stand]]), sc));
  }
  if (cat) {
    const lick = clone(stand);
    lick.neck = [-0.25, 1.0, 0.1];
    lick.head = [-0.45, 0.75, 0.3];
    lick.root.r = [0, 0.12, 0.04];
    add('Lick', 3, withMod(keys([[0, stand], [0.6, lick], [2.4, lick], [3, stand]]), (p, t) => {
      p.head[0] += 0.1 * Math.sin(TAU * 3 * t) * bump(t, 0.6, 2.4);
      p.jaw = 0.12 * bump(t, 0.6, 2.4);
      return p;
    }));
    // SharpenClaws_Horiz: low in front, the front paws rake the ground in turn.
    const rake = clone(stand);
    rake.root.r = [-0.25, 0, 0];
    rake.root.p = [0, -0.1 * kit.hipY, -0.04 * kit.bodyL];
    rake.neck = [0.2, 0, 0];
    kit.levelHead(rake, 0.1);
    kit.tailShape(rake, 0.5, 0.1);
    const fz = kit.toe0.fL[2] + 0.28 * kit.legF;
    kit.plant(rake, 'fL', kit.toe0.fL[0], fz, [1.1]);
    kit.plant(rake, 'fR', kit.toe0.fR[0], fz, [1.1]);
    const rakeMod = (p, t) => {
      const k = bump(t, 0.5, 2.7) > 0 ? 1 : 0;
      for (const [leg, off] of [['fL', 0], ['fR', 0.5]]) {
        const q = (((t * 2.5 - off) % 1) + 1) % 1;
        const dz = q < 0.6 ? 0.5 - q / 0.6 : -0.5 + (q - 0.6) / 0.4;
        const lift = q < 0.6 ? 0 : Math.sin((Math.PI * (q - 0.6)) / 0.4);
        p.legs[leg].t[2] += k * dz * 0.16 * kit.legF;
        p.legs[leg].t[1] += k * lift * 0.06 * kit.legF;
      }
      return p;
    };
    add('SharpenClaws_Horiz', 3.2, withMod(keys([[0, stand], [0.5, rake], [2.7, rake], [3.2, stand]]), rakeMod));
    // SharpenClaws_Vert: rear up against a wall; between 0.8 s and 4.0 s the front paws pull
    // down the wall in turn, four strokes each, so that stretch loops.
    const rear = kit.rear(1);
    const rearMod = (p, t) => {
      if (t < 0.8 || t > 4.0) return p;
      for (const [leg, off] of [['fL', 0], ['fR', 0.5]]) {
        const q = (((t - 0.8) / 0.8 - off) % 1 + 1) % 1;
        // Pull down for 60% of the stroke, then reach up again off the wall.
        const dy = q < 0.6 ? 0.5 - q / 0.6 : -0.5 + (q - 0.6) / 0.4;
        const off2 = q < 0.6 ? 0 : Math.sin((Math.PI * (q - 0.6)) / 0.4);
        p.legs[leg].t[1] += dy * 0.16 * kit.legF;
        p.legs[leg].t[2] -= off2 * 0.07 * kit.legF;
      }
      return p;
    };
    add('SharpenClaws_Vert', 4.6, withMod(keys([[0, stand], [0.35, crouch], [0.8, rear], [4.0, rear], [4.6, stand]]), rearMod));
  }

  // ---- strikes ----
  {
    const swat = clone(stand);
    swat.root.p = [0, -0.04 * kit.hipY, -0.03 * kit.bodyL];
    swat.root.r = [0.12, 0, 0];
    kit.levelHead(swat, 0);
    const s = kit.jointAt(swat, 'hip_fL');
    const up = clone(swat);
    up.legs.fL = { t: [s.x, s.y + 0.05 * kit.legF, s.z + 0.55 * kit.legF], a: [0.9], pole: [0, -1, -0.3], fw: 0 };
    const out = clone(swat);
    out.legs.fL = { t: [s.x - 0.1 * kit.legF, s.y - 0.4 * kit.legF, s.z + 0.7 * kit.legF], a: [1.2], pole: [0, -1, -0.3], fw: 0 };
    if (cat) {
      kit.ears(up, -0.4, 0.5);
      kit.ears(out, -0.4, 0.5);
    }
    add('Attack_F', 0.9, keys([[0, stand], [0.25, up], [0.42, out], [0.6, up], [0.9, stand]]));
    const high = clone(swat);
    high.root.r = [0.3, 0, 0];
    high.legs.fL = { t: [s.x, s.y + 0.25 * kit.legF, s.z + 0.3 * kit.legF], a: [0.5], pole: [0, -1, -0.3], fw: 0 };
    const slam = clone(stand);
    slam.root.r = [-0.1, 0, 0];
    slam.root.p = [0, -0.06 * kit.hipY, 0];
    kit.plant(slam, 'fL', kit.toe0.fL[0], kit.toe0.fL[2] + 0.32 * kit.legF, [0.9]);
    slam.neck = [-0.4, 0, 0];
    kit.levelHead(slam, 0.1);
    if (cat) add('Attack_down', 0.9, keys([[0, stand], [0.3, high], [0.45, slam], [0.7, slam], [0.9, stand]]));

    // The lunge from the crouch: hind paws drive back (the body goes forward over them),
    // the front paws land ahead, then the hind paws step up.
    const lungeName = N('Attack_Crouch_IP', 'Attack_J');
    const push = clone(deep);
    push.root.r = [0.25, 0, 0];
    push.root.p = [0, -0.15 * kit.hipY, 0.05 * kit.bodyL];
    for (const leg of ['bL', 'bR']) kit.plant(push, leg, kit.toe0[leg][0], kit.toe0[leg][2] - 0.28 * kit.legB);
    for (const leg of ['fL', 'fR']) kit.limb(push, leg, 0.55, 0.5, 0);
    const land = clone(crouch);
    land.root.r = [-0.12, 0, 0];
    for (const leg of ['fL', 'fR']) kit.plant(land, leg, kit.toe0[leg][0], kit.toe0[leg][2] + 0.35 * kit.legF, [0.8]);
    for (const leg of ['bL', 'bR']) kit.plant(land, leg, kit.toe0[leg][0], kit.toe0[leg][2] - 0.2 * kit.legB);
    land.neck = [-0.5, 0, 0];
    kit.levelHead(land, 0.2);
    const settle = clone(stand);
    const lungeMod = (p, t) => {
      for (const leg of ['bL', 'bR']) p.legs[leg].t[1] += 0.08 * kit.legB * bump(t, 0.62, 0.9);
      for (const leg of ['fL', 'fR']) if (t > 0.3 && t < 0.5) p.legs[leg].fw = 1;
      if (!cat) p.jaw = 0.5 * bump(t, 0.3, 0.7);
      return p;
    };
    add(lungeName, 1.2, withMod(keys([[0, deep], [0.3, push], [0.5, land], [0.9, settle], [1.2, stand]]), lungeMod));

    const hit = clone(stand);
    hit.root.p = [0, -0.04 * kit.hipY, -0.08 * kit.bodyL];
    hit.root.r = [0.12, -0.1, 0];
    hit.neck = [0.25, -0.3, 0];
    hit.head = [-0.1, -0.2, -0.2];
    kit.ears(hit, -0.5, 0.6);
    for (const leg of LEGS) kit.plant(hit, leg, kit.toe0[leg][0], kit.toe0[leg][2]);
    add('Hit_F', 0.8, keys([[0, stand], [0.15, hit], [0.4, hit], [0.8, stand]]));
  }

  // ---- petted ----
  add('Caress_idle', 3, withMod(hold(lookUp), (p, t) => {
    p.head[2] += 0.2 * Math.sin((TAU * t) / 1.5);
    p.neck[1] += 0.15 * Math.sin((TAU * t) / 3);
    kit.tailShape(p, 0.9, 0.08);
    return tailWave(breathe(p, t, 1.5), t, 3, 0.08);
  }), true);
  add('Caress_sit', 3, withMod(hold(sitting), (p, t) => {
    p.head[2] += 0.22 * Math.sin((TAU * t) / 1.5);
    p.head[0] += 0.15;
    return breathe(p, t, 1.5);
  }), true);
  add('Caress_lie', 3, withMod(hold(side), (p, t) => {
    const s = Math.sin((TAU * t) / 3);
    p.head[2] += 0.15 * s;
    p.legs.fL.t[2] += 0.04 * kit.legF * s;
    p.legs.fR.t[2] += 0.03 * kit.legF * s;
    return breathe(p, t, 1.5);
  }), true);

  // ---- dog-only calls and digs ----
  if (!cat) {
    const bark = clone(stand);
    bark.neck = [0.2, 0, 0];
    bark.head = [0.1, 0, 0];
    bark.root.p = [0, -0.03 * kit.hipY, 0];
    kit.ears(bark, 0.15, -0.05);
    add('Bark', 1.0, withMod(keys([[0, stand], [0.15, bark], [0.8, bark], [1.0, stand]]), (p, t) => {
      const k = bump(t, 0.12, 0.38) + bump(t, 0.45, 0.72);
      p.jaw = 0.5 * k;
      p.root.r[0] += 0.02 * k;
      return p;
    }));
    const dig = clone(stand);
    dig.root.r = [-0.22, 0, 0];
    dig.root.p = [0, -0.08 * kit.hipY, 0];
    dig.neck = [-0.3, 0, 0];
    kit.levelHead(dig, -0.3);
    kit.tailShape(dig, 0.5, 0.05);
    for (const leg of ['fL', 'fR']) kit.plant(dig, leg, kit.toe0[leg][0], kit.toe0[leg][2] + 0.15 * kit.legF, [0.8]);
    const digMod = (p, t) => {
      for (const [leg, off] of [['fL', 0], ['fR', 0.5]]) {
        const q = (((t * 2 - off) % 1) + 1) % 1;
        const dz = q < 0.5 ? 0.5 - q / 0.5 : -0.5 + (q - 0.5) / 0.5;
        const lift = q < 0.5 ? 0 : Math.sin((Math.PI * (q - 0.5)) / 0.5);
        p.legs[leg].t[2] += dz * 0.2 * kit.legF;
        p.legs[leg].t[1] += lift * 0.12 * kit.legF;
      }
      return p;
    };
    add('Digging_start', 0.5, keys([[0, stand], [0.5, dig]]));
    add('Digging_loop', 1.0, withMod(hold(dig), digMod), true);
    add('Digging_end', 0.5, keys([[0, dig], [0.5, stand]]));
    const bite = clone(stand);
    bite.root.p = [0, -0.05 * kit.hipY, 0.06 * kit.bodyL];
    bite.root.r = [-0.06, 0, 0];
    bite.neck = [-0.25, 0, 0];
    bite.head = [0.05, 0, 0];
    for (const leg of LEGS) kit.plant(bite, leg, kit.toe0[leg][0], kit.toe0[leg][2]);
    const biteMod = (p, t) => {
      p.jaw = 0.55 * bump(t, 0.1, 0.45);
      return p;
    };
    add('Attack_Bite', 0.9, withMod(keys([[0, stand], [0.35, bite], [0.55, bite], [0.9, stand]]), biteMod));
    if (id === 'dog-bullterrier') add('Attack_Bite_IP', 0.9, withMod(keys([[0, stand], [0.35, bite], [0.55, bite], [0.9, stand]]), biteMod));
  }

  addJumps(kit, model, add, N, { stand, crouch, deep });
  return clips;
}

function addJumps(kit, model, add, N, { stand, crouch, deep }) {
  const cat = model.family === 'cat';
  const air = {
    up: kit.air(0.75, [0.5, 0.55], [0.85, -0.25]),
    upF: kit.air(0.42, [0.55, 0.55], [0.75, -0.35]),
    horiz: kit.air(0.0, [0.6, 0.6], [0.62, -0.5]),
    lowF: kit.air(-0.3, [0.88, 0.4], [0.6, 0.35]),
    highF: kit.air(-0.12, [0.92, 0.22], [0.86, 0.15]),
    low: kit.air(0.0, [0.92, 0.08], [0.88, 0.04]),
  };
  const airMod = (p, t, period) => {
    const s = Math.sin((TAU * t) / period);
    p.tail[0][0] += 0.12 * s;
    p.root.r[0] += 0.03 * s;
    return p;
  };
  // Take-offs: gather, then the hind legs extend with the paws still on the ground.
  const push = clone(stand);
  push.root.r = [0.38, 0, 0];
  push.root.p = [0, 0.02 * kit.hipY, 0.05 * kit.bodyL];
  for (const leg of ['bL', 'bR']) kit.plant(push, leg, kit.toe0[leg][0], kit.toe0[leg][2] - 0.22 * kit.legB, null, null);
  for (const leg of ['fL', 'fR']) kit.limb(push, leg, 0.55, 0.45, 0);
  const pushUp = clone(push);
  pushUp.root.r = [0.8, 0, 0];
  for (const leg of ['bL', 'bR']) kit.plant(pushUp, leg, kit.toe0[leg][0], kit.toe0[leg][2] - 0.05 * kit.legB);
  for (const leg of ['fL', 'fR']) kit.limb(pushUp, leg, 0.5, 0.55, 0);
  add('JumpStart_F_IP', 0.45, keys([[0, stand], [0.25, deep], [0.45, push]]));
  add(N('JumpStart_place_IP', 'JumpStart_Place'), 0.45, keys([[0, stand], [0.25, deep], [0.45, pushUp]]));
  add(N('JumpAir_up', 'JumpAir_Up'), 0.6, withMod(hold(air.up), (p, t) => airMod(p, t, 0.6)), true);
  add(N('JumpAir_up_F', 'JumpAir_Up_F'), 0.5, keys([[0, air.up], [0.5, air.upF]]));
  add(N('JumpAir_horiz', 'JumpAir_Horiz'), 0.5, keys([[0, air.upF], [0.3, air.horiz], [0.5, air.horiz]]));
  add('JumpAir_low_F', 0.5, withMod(hold(air.lowF), (p, t) => airMod(p, t, 0.5)), true);
  add('JumpAir_high_F', 0.6, withMod(hold(air.highF), (p, t) => airMod(p, t, 0.6)), true);
  if (cat && model.id !== 'cat-biscuit') add('JumpAir_low', 0.5, withMod(hold(air.low), (p, t) => airMod(p, t, 0.5)), true);

  // Landings: the front paws touch first, the body gives, then stands.
  const touch = clone(stand);
  touch.root.r = [-0.22, 0, 0];
  touch.root.p = [0, 0.04 * kit.hipY, -0.05 * kit.bodyL];
  for (const leg of ['fL', 'fR']) kit.plant(touch, leg, kit.toe0[leg][0], kit.toe0[leg][2] + 0.12 * kit.legF, [0.5]);
  for (const leg of ['bL', 'bR']) kit.limb(touch, leg, 0.62, 0.2, 0);
  const give = clone(deep);
  add('JumpLand', 0.6, keys([[0, air.highF], [0.12, touch], [0.3, give], [0.6, stand]]));
  add('JumpLand_F_IP', 0.5, keys([[0, air.lowF], [0.1, touch], [0.26, crouch], [0.5, stand]]));
  add('JumpLand_Place', 0.5, keys([[0, air.low], [0.12, crouch], [0.28, deep], [0.5, stand]]));

  // The pull-up over a ledge: hanging by the front paws from the top (y = 0 there), the
  // body pulled up and over, standing at the end `shift` further on.
  const shift = 0.55 * kit.bodyL;
  const edgeZ = kit.toe0.fL[2] - 0.12 * kit.legF;
  const hang = clone(stand);
  hang.root.r = [1.3, 0, 0];
  hang.neck = [-0.5, 0, 0];
  kit.levelHead(hang, 0.2);
  kit.placeJoint(hang, 'hip_fL', [kit.toe0.fL[0], -0.25 * kit.legF, edgeZ - 0.2 * kit.legF]);
  for (const leg of ['fL', 'fR']) kit.plant(hang, leg, kit.toe0[leg][0], edgeZ + 0.08 * kit.legF, [1.2], [0, -1, -0.6]);
  for (const leg of ['bL', 'bR']) {
    const L = model.rig.legs[leg];
    const hip = kit.jointAt(hang, L.names[L.ikStart]);
    hang.legs[leg] = { t: [hip.x, hip.y - 0.5 * kit.legB, edgeZ - 0.02 * kit.legB], a: new Array(kit.hindDistal).fill(0.2), pole: [0, 0.3, 1], fw: 0 };
  }
  kit.tailShape(hang, -0.2, 0.05);
  const chin = clone(hang);
  chin.root.r = [0.9, 0, 0];
  kit.placeJoint(chin, 'hip_fL', [kit.toe0.fL[0], 0.12 * kit.legF, edgeZ - 0.02 * kit.legF]);
  for (const leg of ['bL', 'bR']) {
    const L = model.rig.legs[leg];
    const hip = kit.jointAt(chin, L.names[L.ikStart]);
    chin.legs[leg].t = [hip.x, hip.y - 0.55 * kit.legB, edgeZ - 0.02 * kit.legB];
  }
  const over = clone(stand);
  const overZ = edgeZ + 0.04 * kit.legB - kit.toe0.bL[2];
  over.root.r = [0.1, 0, 0];
  over.root.p = [0, -0.12 * kit.hipY, overZ];
  for (const leg of ['fL', 'fR']) kit.plant(over, leg, kit.toe0[leg][0], kit.toe0[leg][2] + overZ);
  for (const leg of ['bL', 'bR']) kit.plant(over, leg, kit.toe0[leg][0], kit.toe0[leg][2] + overZ);
  const end = clone(stand);
  end.root.p = [0, 0, shift];
  for (const leg of LEGS) kit.plant(end, leg, kit.toe0[leg][0], kit.toe0[leg][2] + shift);
  const step = blend(over, end, 0.55);
  const pullMod = (p, t) => {
    for (const leg of ['fL', 'fR']) p.legs[leg].t[1] += 0.1 * kit.legF * bump(t, leg === 'fL' ? 0.58 : 0.66, leg === 'fL' ? 0.8 : 0.88);
    for (const leg of ['bL', 'bR']) {
      p.legs[leg].t[2] -= 0.08 * kit.legB * bump(t, 0.36, 0.56);
      p.legs[leg].t[1] += 0.06 * kit.legB * bump(t, 0.68, 0.92);
    }
    return p;
  };
  add(N('JumpUp3_end_IP', 'JumpUp_End_IP'), 1.0, withMod(keys([[0, hang], [0.05, hang], [0.35, chin], [0.56, over], [0.8, step], [1.0, end]]), pullMod));

  // The running jump: a stride into the take-off, the hind paws last on the ground at
  // `lift`, the flight, the front paws back down at `touch`.
  const J = cat ? { name: 'JumpRun_IP', lift: 0.333, touch: 1.258, end: 1.5 } : { name: 'Jump_Run_IP', lift: 0.417, touch: 1.325, end: 1.583 };
  const reach = clone(stand);
  reach.root.r = [-0.05, 0, 0];
  reach.neck = [-0.3, 0, 0];
  kit.levelHead(reach, 0);
  for (const leg of ['fL', 'fR']) kit.limb(reach, leg, 0.72, 0.4, 0);
  for (const leg of ['bL', 'bR']) kit.plant(reach, leg, kit.toe0[leg][0], kit.toe0[leg][2] - 0.12 * kit.legB);
  const plantF = clone(reach);
  for (const leg of ['fL', 'fR']) kit.plant(plantF, leg, kit.toe0[leg][0], kit.toe0[leg][2] + 0.25 * kit.legF);
  for (const leg of ['bL', 'bR']) kit.limb(plantF, leg, 0.7, 0.15, 0);
  const gather = clone(plantF);
  gather.root.r = [-0.12, 0, 0];
  gather.root.p = [0, -0.08 * kit.hipY, 0];
  gather.spine = [[-0.08, 0, 0], [-0.08, 0, 0], [-0.05, 0, 0]];
  for (const leg of ['fL', 'fR']) kit.plant(gather, leg, kit.toe0[leg][0], kit.toe0[leg][2] + 0.05 * kit.legF);
  for (const leg of ['bL', 'bR']) kit.plant(gather, leg, kit.toe0[leg][0], kit.toe0[leg][2] + 0.22 * kit.legB);
  const drive = clone(push);
  for (const leg of ['bL', 'bR']) kit.plant(drive, leg, kit.toe0[leg][0], kit.toe0[leg][2] - 0.25 * kit.legB);
  const reachDown = kit.air(-0.22, [0.85, 0.42], [0.5, 0.3]);
  const touchDown = clone(reachDown);
  for (const leg of ['fL', 'fR']) kit.plant(touchDown, leg, kit.toe0[leg][0], kit.toe0[leg][2] + 0.3 * kit.legF, [0.5]);
  const absorb = clone(crouch);
  absorb.root.r = [-0.1, 0, 0];
  for (const leg of ['fL', 'fR']) kit.plant(absorb, leg, kit.toe0[leg][0], kit.toe0[leg][2] + 0.05 * kit.legF);
  for (const leg of ['bL', 'bR']) kit.plant(absorb, leg, kit.toe0[leg][0], kit.toe0[leg][2] + 0.12 * kit.legB);
  const { lift, touch: tt, end: te } = J;
  const runFn = keys([
    [0, reach],
    [0.08 * (lift / 0.333), plantF],
    [lift * 0.55, gather],
    [lift, drive],
    [lift + (tt - lift) * 0.3, air.upF],
    [lift + (tt - lift) * 0.62, air.horiz],
    [tt - 0.1, reachDown],
    [tt, touchDown],
    [tt + (te - tt) * 0.5, absorb],
    [te, stand],
  ]);
  // Paws: the hind ones leave the ground only after `lift`, the front ones come down only
  // at `touch`; in between every paw is clear of the ground.
  const runMod = (p, t) => {
    if (t > lift) {
      const up = kit.clawY + 0.06 * kit.legB * Math.min(1, (t - lift) / 0.05) * Math.min(1, Math.max(0, (te - t) / (te - tt)));
      if (t < tt + (te - tt) * 0.5) for (const leg of ['bL', 'bR']) p.legs[leg].t[1] = Math.max(p.legs[leg].t[1], up);
    }
    if (t > lift && t < tt) {
      const clear = kit.clawY + 0.06 * kit.legF * Math.min(1, (tt - t) / 0.08) * Math.min(1, (t - lift) / 0.05);
      for (const leg of ['fL', 'fR']) p.legs[leg].t[1] = Math.max(p.legs[leg].t[1], clear);
    }
    return p;
  };
  add(J.name, J.end, withMod(runFn, runMod));
}
