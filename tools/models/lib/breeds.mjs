// The walking pets we build: proportions, ears, tail, eyes and gait speeds per breed.
// Lengths are in a free unit (about centimetres); every model is scaled afterwards so that
// its standing bind pose is MODEL_HEIGHT tall. Speeds and cycles are in final model units.

export const MODEL_HEIGHT = 0.7;
// The horse's and the lion's files stand taller (their pages scale them down to MODEL_HEIGHT):
// their lengths in the file, the wall run's block among them, are in these units.
export const FILE_HEIGHT = Object.freeze({ horse: 1.6, lion: 1.1 });

const CAT = {
  family: 'cat',
  bodyLen: 25, // hip joint to shoulder joint along z
  hipX: 3.3,
  shX: 3.0,
  legB: [9.2, 10.2, 7.6], // femur, tibia, hock to toe tip
  legF: [8.2, 8.8, 4.2], // humerus, forearm, wrist to toe tip
  // Standing angles of each leg segment from straight down, degrees, + toward the nose.
  angB: [40, -55, 18],
  angF: [-35, 8, 25],
  pawR: 1.5,
  legR: [3.0, 1.85, 1.2], // leg radii top, knee, paw
  rump: [4.3, 5.0],
  waist: [4.0, 5.0],
  chest: [4.3, 6.2],
  belly: 0.3, // extra sag of the belly line
  neck: { len: 4.8, up: 38, r: [3.2, 2.9] },
  head: { skull: 6.0, muzzle: 1.6, w: 4.3, h: 3.8, mw: 1.95, mh: 1.45, cheek: 1.12, stop: 0.6, drop: 0.3 },
  ears: { kind: 'cat', len: 3.7, w: 3.4, spread: 0.6, tilt: 15 },
  eyes: { r: 1.05, x: 1.6, up: 0.55, fwd: 0.12, out: 18, pupil: 'slit' },
  tail: { bones: 5, len: 24, r: [1.5, 0.75], up: -30, curve: 15 },
  whiskers: false,
  tongue: false,
};

const DOG = {
  family: 'dog',
  bodyLen: 34,
  hipX: 4.2,
  shX: 4.0,
  legB: [2.2, 15, 15, 9, 3.6], // pelvis piece, femur, tibia, hock to paw, toes
  legF: [14, 15, 5.2],
  angB: [0, 30, -50, 10, 70],
  angF: [-30, 3, 35],
  pawR: 1.9,
  legR: [4.2, 2.4, 1.45],
  rump: [5.2, 6.0],
  waist: [4.6, 5.6],
  chest: [5.6, 8.2],
  belly: 0,
  neck: { len: 11, up: 45, r: [3.9, 3.2] },
  head: { skull: 9.5, muzzle: 7.5, w: 5.0, h: 4.8, mw: 2.8, mh: 2.7, cheek: 1.0, stop: 0.7, drop: 0.6 },
  ears: { kind: 'prick', len: 6, w: 4, spread: 0.6, tilt: 10 },
  eyes: { r: 0.95, x: 2.0, up: 0.75, fwd: 0.1, out: 28, pupil: 'round' },
  tail: { bones: 5, len: 24, r: [1.5, 0.6], up: -25, curve: 8 },
  whiskers: false,
  tongue: true,
};

function merge(base, over) {
  const out = structuredClone(base);
  for (const [k, v] of Object.entries(over)) {
    if (v && typeof v === 'object' && !Array.isArray(v) && out[k] && typeof out[k] === 'object' && !Array.isArray(out[k]))
      out[k] = merge(out[k], v);
    else out[k] = structuredClone(v);
  }
  return out;
}

const scaleLegs = (b, k) => ({ legB: b.legB.map((x) => x * k), legF: b.legF.map((x) => x * k) });

// Gait speeds (model units per second) and cycles (seconds); duty = share of the cycle a
// paw stands. A cycle left out follows from the speed and a stride fitted to the legs
// (clips.mjs); a crouch speed left out follows from its cycle.
function gaits(walk, trot, run, crouch, cycles = {}) {
  return {
    walk: { v: walk, T: cycles.walk, duty: 0.62 },
    trot: { v: trot, T: cycles.trot, duty: 0.42 },
    run: { v: run, T: cycles.run, duty: 0.3 },
    crouch: { v: crouch, T: cycles.crouch ?? 1.375, duty: 0.66 },
  };
}

const dog = (over) => merge(DOG, over);
const cat = (over) => merge(CAT, over);

export const BREEDS = {
  'cat-biscuit': cat({
    whiskers: true,
    gait: gaits(0.47, 1.18, 2.406, 0.394, { walk: 1.0, trot: 0.5, run: 0.42, crouch: 1.208 }),
  }),
  'dog-doberman': dog({
    bodyLen: 36, ...scaleLegs(DOG, 1.17), chest: [5.2, 8.8], waist: [4.0, 5.0], rump: [4.8, 5.6],
    neck: { len: 14, up: 50, r: [3.6, 3.0] },
    head: { skull: 9.5, muzzle: 9.5, w: 4.4, h: 4.4, mw: 2.4, mh: 2.5, stop: 0.5, drop: 0.5 },
    ears: { kind: 'prick', len: 8, w: 3.6, spread: 0.5, tilt: 5 },
    tail: { bones: 2, len: 5, r: [1.6, 1.2], up: 20, curve: 0 },
    gait: gaits(0.918, 2.78, 4.9, undefined, { crouch: 1.375 }),
  }),
  'dog-rottweiler': dog({
    bodyLen: 35, chest: [6.6, 9.2], waist: [5.6, 6.6], rump: [6.0, 6.8],
    neck: { len: 10, up: 40, r: [4.8, 4.2] },
    head: { skull: 10, muzzle: 6.2, w: 6.2, h: 5.6, mw: 3.4, mh: 3.2, stop: 0.9, drop: 0.8 },
    ears: { kind: 'fold', len: 5, w: 4.6, spread: 0.62, tilt: 10 },
    tail: { bones: 2, len: 4.5, r: [1.8, 1.4], up: 10, curve: 0 },
    gait: gaits(0.78, 2.3, 4.2, undefined, { crouch: 1.375 }),
  }),
  'dog-dalmatian': dog({
    bodyLen: 36, ...scaleLegs(DOG, 1.1), chest: [5.2, 8.2], waist: [4.2, 5.2],
    neck: { len: 13, up: 45 },
    head: { skull: 9.5, muzzle: 8.5, w: 4.8, h: 4.6, mw: 2.6, mh: 2.6 },
    ears: { kind: 'hang', len: 7, w: 4.6, spread: 0.66, tilt: 0 },
    tail: { bones: 5, len: 27, r: [1.5, 0.5], up: -20, curve: 10 },
    gait: gaits(0.88, 2.55, 4.6, undefined, { crouch: 1.375 }),
  }),
  'dog-pitbull': dog({
    chest: [6.4, 8.6], waist: [5.2, 6.0], rump: [5.8, 6.4], neck: { len: 10, up: 40, r: [4.6, 4.0] },
    head: { skull: 9.5, muzzle: 6.2, w: 6.0, h: 5.2, mw: 3.4, mh: 3.0, cheek: 1.15 },
    ears: { kind: 'fold', len: 4.6, w: 3.8, spread: 0.6, tilt: 20 },
    tail: { bones: 5, len: 20, r: [1.5, 0.5], up: -30, curve: 4 },
    gait: gaits(0.72, 2.1, 4.0, undefined, { crouch: 1.375 }),
  }),
  'dog-bullterrier': dog({
    chest: [6.0, 8.6], waist: [5.0, 6.0], rump: [5.6, 6.2], neck: { len: 11, up: 42, r: [4.4, 3.6] },
    head: { skull: 9, muzzle: 9, w: 5.0, h: 5.2, mw: 3.6, mh: 3.6, stop: 0.05, drop: 1.2, cheek: 1.05 },
    ears: { kind: 'prick', len: 5.4, w: 3.4, spread: 0.45, tilt: 6 },
    tail: { bones: 5, len: 19, r: [1.5, 0.5], up: -30, curve: 4 },
    gait: gaits(0.7, 2.05, 3.9, undefined, { crouch: 1.375 }),
  }),
  'dog-jrterrier': dog({
    bodyLen: 30, ...scaleLegs(DOG, 0.8), chest: [4.8, 7.0], waist: [4.0, 5.2], rump: [4.4, 5.2],
    neck: { len: 9, up: 48, r: [3.4, 2.9] },
    head: { skull: 8.5, muzzle: 6, w: 4.6, h: 4.3, mw: 2.5, mh: 2.4 },
    ears: { kind: 'fold', len: 4.4, w: 3.8, spread: 0.62, tilt: 18 },
    tail: { bones: 5, len: 12, r: [1.4, 0.7], up: 55, curve: 0 },
    gait: gaits(0.52, 1.55, 3.0, undefined, { crouch: 1.375 }),
  }),
  'dog-boxer': dog({
    bodyLen: 33, ...scaleLegs(DOG, 1.05), chest: [6.0, 9.2], waist: [4.6, 5.6], rump: [5.2, 6.0],
    neck: { len: 12, up: 48, r: [4.4, 3.8] },
    head: { skull: 9.5, muzzle: 4.2, w: 5.6, h: 5.6, mw: 4.2, mh: 3.8, stop: 1.2, drop: 0.4, cheek: 1.1 },
    ears: { kind: 'fold', len: 5, w: 4.2, spread: 0.62, tilt: 15 },
    tail: { bones: 2, len: 5, r: [1.6, 1.2], up: 35, curve: 0 },
    gait: gaits(0.8, 2.35, 4.3, undefined, { crouch: 1.375 }),
  }),
  'dog-pug': dog({
    bodyLen: 28, ...scaleLegs(DOG, 0.68), chest: [6.2, 7.6], waist: [5.8, 6.8], rump: [5.8, 6.2],
    neck: { len: 6, up: 38, r: [5.0, 4.6] },
    head: { skull: 9, muzzle: 1.8, w: 6.2, h: 5.8, mw: 4.4, mh: 3.6, stop: 1.3, drop: 0.2, cheek: 1.15 },
    ears: { kind: 'fold', len: 3.8, w: 3.6, spread: 0.7, tilt: 25 },
    eyes: { r: 1.35, x: 2.3, up: 0.5, fwd: 0.2, out: 25 },
    tail: { bones: 5, len: 11, r: [1.6, 0.9], up: 70, curve: 55 },
    gait: gaits(0.42, 1.25, 2.4, undefined, { crouch: 1.375 }),
  }),
  'dog-toyterrier': dog({
    bodyLen: 27, ...scaleLegs(DOG, 1.0), chest: [3.8, 6.0], waist: [3.0, 4.0], rump: [3.6, 4.2],
    legR: [3.0, 1.6, 1.0], pawR: 1.4,
    neck: { len: 10, up: 55, r: [2.7, 2.3] },
    head: { skull: 8, muzzle: 4.6, w: 4.6, h: 4.6, mw: 1.9, mh: 1.8, stop: 1.0, drop: 0.4 },
    ears: { kind: 'prick', len: 7.5, w: 5, spread: 0.7, tilt: 28 },
    eyes: { r: 1.15, x: 2.0, up: 0.55, fwd: 0.15, out: 30 },
    tail: { bones: 5, len: 16, r: [1.0, 0.45], up: -10, curve: 10 },
    gait: gaits(0.315, 0.902, 1.9, undefined, { crouch: 1.375 }),
  }),
  'dog-beagle': dog({
    bodyLen: 32, ...scaleLegs(DOG, 0.9), chest: [5.4, 7.6], waist: [4.6, 5.8], rump: [5.0, 5.8],
    neck: { len: 10, up: 45 },
    head: { skull: 9, muzzle: 6.5, w: 5.0, h: 4.8, mw: 2.9, mh: 2.9, drop: 0.9 },
    ears: { kind: 'hang', len: 9, w: 5, spread: 0.68, tilt: 0 },
    eyes: { r: 1.1 },
    tail: { bones: 5, len: 20, r: [1.5, 0.7], up: 45, curve: -10 },
    gait: gaits(0.62, 1.8, 3.4, undefined, { crouch: 1.375 }),
  }),
  'dog-labrador': dog({
    bodyLen: 37, chest: [6.4, 8.8], waist: [5.8, 7.0], rump: [6.0, 6.8],
    neck: { len: 11, up: 42, r: [4.6, 4.0] },
    head: { skull: 10, muzzle: 7.5, w: 5.8, h: 5.4, mw: 3.2, mh: 3.0, drop: 0.7 },
    ears: { kind: 'hang', len: 6.5, w: 5, spread: 0.66, tilt: 0 },
    tail: { bones: 5, len: 25, r: [2.3, 0.8], up: -15, curve: 4 },
    gait: gaits(0.82, 2.4, 4.4, undefined, { crouch: 1.375 }),
  }),
  'dog-frenchie': dog({
    bodyLen: 26, ...scaleLegs(DOG, 0.7), chest: [6.2, 7.8], waist: [5.0, 6.0], rump: [5.2, 5.8],
    neck: { len: 6, up: 40, r: [5.0, 4.6] },
    head: { skull: 9, muzzle: 2.2, w: 6.6, h: 6.0, mw: 4.6, mh: 3.6, stop: 1.4, drop: 0.3, cheek: 1.15 },
    ears: { kind: 'prick', len: 6.2, w: 5.4, spread: 0.6, tilt: 18 },
    eyes: { r: 1.25, x: 2.5, up: 0.4, fwd: 0.2, out: 28 },
    tail: { bones: 2, len: 3.5, r: [1.5, 1.0], up: -20, curve: 0 },
    gait: gaits(0.45, 1.32, 2.5, undefined, { crouch: 1.375 }),
  }),
  'cat-sphynx': cat({
    rump: [4.1, 4.8], waist: [4.2, 5.4], chest: [4.2, 6.0], legR: [2.6, 1.6, 1.05], belly: 0.6,
    ears: { len: 5.4, w: 4.4, spread: 0.62, tilt: 24 },
    head: { skull: 6.0, muzzle: 1.7, w: 4.0, h: 3.5, cheek: 1.18 },
    eyes: { r: 1.15 }, tail: { len: 23, r: [1.1, 0.4] },
    gait: gaits(0.46, 1.15, 2.35, undefined, { crouch: 1.208 }),
  }),
  'cat-abyssinian': cat({
    ...scaleLegs(CAT, 1.08), waist: [3.6, 4.6], legR: [2.7, 1.7, 1.1], ears: { len: 4.6, w: 3.8, tilt: 14 },
    head: { skull: 6.0, muzzle: 1.9, w: 3.9, h: 3.5 },
    gait: gaits(0.5, 1.25, 2.5, undefined, { crouch: 1.208 }),
  }),
  'cat-mau': cat({
    legB: [10.0, 11.1, 8.2], waist: [3.7, 4.7], ears: { len: 4.0 },
    gait: gaits(0.5, 1.26, 2.55, undefined, { crouch: 1.208 }),
  }),
  'cat-bombay': cat({
    chest: [4.6, 6.2], waist: [4.3, 5.2], head: { w: 4.6, h: 4.0, muzzle: 1.35, cheek: 1.16 },
    ears: { len: 3.3, w: 3.4 }, eyes: { r: 1.15 },
    gait: gaits(0.46, 1.16, 2.38, undefined, { crouch: 1.208 }),
  }),
  'cat-russianblue': cat({
    ...scaleLegs(CAT, 1.05), waist: [3.7, 4.7], ears: { len: 4.1, w: 3.5 },
    gait: gaits(0.48, 1.2, 2.45, undefined, { crouch: 1.208 }),
  }),
  'cat-bobtail': cat({
    ears: { len: 4.0, w: 3.5 },
    tail: { bones: 2, len: 4.5, r: [1.9, 1.8], up: 30, curve: 0 },
    gait: gaits(0.48, 1.2, 2.45, undefined, { crouch: 1.208 }),
  }),
  'cat-panther': cat({
    bodyLen: 34, ...scaleLegs(CAT, 1.15), legR: [3.8, 2.3, 1.6], pawR: 2.0,
    rump: [4.8, 5.8], waist: [4.6, 5.8], chest: [5.2, 7.2],
    neck: { len: 7, up: 24, r: [4.0, 3.6] },
    head: { skull: 7.2, muzzle: 3.0, w: 4.9, h: 4.1, mw: 2.7, mh: 2.1, cheek: 1.08, drop: 0.4 },
    ears: { len: 2.6, w: 3.2, spread: 0.64, tilt: 25 },
    // The head carries its eyes; its page finds the irises by the pack's mask.
    eyes: { r: 0.95, x: 1.8, byHead: true },
    tail: { len: 34, r: [1.9, 0.9], up: -22, curve: 16 },
    gait: gaits(0.55, 1.3, 2.6, undefined, { crouch: 1.3 }),
  }),
  'cat-donskoy': cat({
    bodyLen: 26, waist: [4.0, 5.1], legR: [2.7, 1.65, 1.1], ears: { len: 5.1, w: 4.5, spread: 0.62, tilt: 22 },
    head: { skull: 6.2, muzzle: 1.8, w: 3.9, h: 3.5 },
    tail: { len: 24, r: [1.1, 0.4] },
    gait: gaits(0.47, 1.17, 2.4, undefined, { crouch: 1.208 }),
  }),
  // The two big walkers keep a cat's three-bone legs; their rigs carry their own bone names
  // (big.mjs), their coats several meshes, and their clips their own names.
  'horse-g10': merge(CAT, {
    family: 'horse',
    bodyLen: 92,
    hipX: 12,
    shX: 11,
    legB: [40, 44, 50],
    legF: [30, 40, 40],
    angB: [34, -38, 6],
    angF: [-34, 4, 6],
    pawR: 5.2,
    hoof: true,
    legR: [15, 5.4, 3.8],
    rump: [22, 30],
    waist: [24, 33],
    chest: [22, 34],
    belly: 1.5,
    neck: { len: 62, up: 52, r: [20, 10.5], extra: 3 },
    head: { skull: 22, muzzle: 30, w: 9.5, h: 11, mw: 6.8, mh: 8, cheek: 1.2, stop: 0.1, drop: 1.5 },
    ears: { kind: 'prick', len: 13, w: 6.5, spread: 0.5, tilt: 6 },
    eyes: { r: 2.4, x: 9.5, up: 0.7, fwd: -0.05, out: 62, pupil: 'bar' },
    tail: { bones: 4, len: 78, r: [5.5, 3.5], up: -12, curve: 20, dock: 0.3 },
    clavicles: true,
    headPitch: -0.85,
    tongue: false,
    // Long straight legs take shorter strides for their length than a dog's.
    gait: { walk: { T: 0.8, duty: 0.62, stride: 0.45 }, trot: { T: 0.56, duty: 0.42, stride: 0.42 }, run: { T: 0.42, duty: 0.3, stride: 0.5 }, crouch: { T: 1.0, duty: 0.66, stride: 0.36 } },
  }),
  'lion-c2': merge(CAT, {
    family: 'lion',
    bodyLen: 58,
    hipX: 7.5,
    shX: 7,
    legB: [24, 27, 21],
    legF: [22, 25, 12],
    angB: [40, -52, 16],
    angF: [-32, 6, 24],
    pawR: 4.6,
    legR: [9.5, 5.6, 4.2],
    rump: [11, 13],
    waist: [11, 14],
    chest: [12.5, 17],
    belly: 1.2,
    neck: { len: 16, up: 26, r: [11.5, 10.5], extra: 1 },
    head: { skull: 16, muzzle: 8.5, w: 10, h: 9.5, mw: 6.2, mh: 5.4, cheek: 1.1, stop: 0.5, drop: 1.2 },
    ears: { kind: 'prick', len: 5, w: 6, spread: 0.72, tilt: 30 },
    eyes: { r: 1.7, x: 4.6, up: 0.6, fwd: 0.05, out: 20, pupil: 'round' },
    tail: { bones: 4, len: 54, r: [3.2, 1.9], up: -62, curve: -22, none: true },
    clavicles: true,
    mane: true,
    tongue: false,
    gait: { walk: { v: 0.45, duty: 0.62 }, trot: { v: 1.1, duty: 0.42 }, run: { v: 2.3, duty: 0.3 }, crouch: { v: 0.36, duty: 0.66 } },
  }),
};

// The walkers with our own models, in roster order.
export const WALKERS = Object.keys(BREEDS);
export const DOGS = WALKERS.filter((id) => id.startsWith('dog-'));
export const PACK_CATS = WALKERS.filter((id) => id.startsWith('cat-') && id !== 'cat-biscuit');
// The horse and the lion: rigs, meshes and clips of their own.
export const isBig = (family) => family === 'horse' || family === 'lion';
export const BIG = WALKERS.filter((id) => isBig(BREEDS[id].family));

export function breedOf(id) {
  const b = BREEDS[id];
  if (!b) throw new Error(`no breed ${id}`);
  return b;
}
