// The horse's and the lion's pages as plain data and pure decisions: their rigs' bone names
// taken to the page's, their clip table, the words they turn down, the hoop orders they refuse,
// the split of the lion's Tail, his catch over a window top and the numbers and picture names
// read from a pack's designs.json.
import { safePackPath } from './walker-looks.mjs';

export const FAMILIES = Object.freeze({
  horse: Object.freeze({ prefix: 'bip01_horse_', finger: 'l_finger01', toe: 'l_toe01', neckTop: 'bip01_horse_neck3', floor: 'hoof' }),
  lion: Object.freeze({ prefix: 'bip001_', finger: 'l_finger0', toe: 'l_toe0', neckTop: 'bip001_neck1', floor: 'paw' }),
});

// Rig bone (after the family's prefix) -> page bone; the right side is the left's with "r_" and "R".
const LEFT = [
  ['l_upperarm', 'hip_fL'],
  ['l_forearm', 'leg_fL'],
  ['l_hand', 'foot_fL'],
  ['l_thigh', 'hip_bL'],
  ['l_calf', 'leg_bL'],
  ['l_foot', 'foot_bL'],
];

// The family's whole rename table: rig name -> page name.
export function rigTable(family) {
  const f = FAMILIES[family];
  if (!f) return new Map();
  const p = f.prefix;
  const rows = [
    ['head', 'head'],
    ['neck', 'neck'],
    ['pelvis', 'Spine_base'],
    ['spine1', 'spine_04'],
    ...LEFT,
    [f.finger, 'claw_fL'],
    [f.toe, 'claw_bL'],
  ];
  const out = new Map();
  for (const [rig, page] of rows) {
    out.set(p + rig, page);
    if (rig.startsWith('l_')) out.set(`${p}r_${rig.slice(2)}`, page.slice(0, -1) + 'R');
  }
  const tail = family === 'horse' ? ['tail', 'tail1', 'tail2', 'tail3'].map((n) => p + n) : ['bone003', 'bone004', 'bone005', 'bone006'];
  tail.forEach((n, i) => out.set(n, `tail_0${i + 1}`));
  return out;
}

// Old name -> new name for the bones of a loaded rig: only where no other bone already has the
// page's name (a rig that carries it keeps its own bone under it).
export function rigRename(family, names) {
  const table = rigTable(family);
  const have = new Set(names);
  const out = new Map();
  for (const n of names) {
    const to = table.get(n);
    if (to && !have.has(to)) {
      out.set(n, to);
      have.add(to);
    }
  }
  return out;
}

// Page name -> [horse clip, lion clip].
const JUMP_DIG = [
  'JumpAir_Horiz', 'JumpAir_Up', 'JumpAir_Up_F', 'JumpAir_high_F', 'JumpAir_horiz', 'JumpAir_low_F', 'JumpAir_up',
  'JumpAir_up_F', 'JumpLand', 'JumpLand_F_IP', 'JumpLand_Place', 'JumpRun_IP', 'JumpStart_Down_IP', 'JumpStart_F_IP',
  'JumpStart_Place', 'JumpStart_place_IP', 'JumpUp3_end_IP', 'JumpUp_End_IP', 'Jump_Run_IP', 'Digging_start',
  'Digging_loop', 'Digging_end',
];
const ROWS = [
  [['Idle_1'], 'Idle1', 'Idle'],
  [['Idle_2'], 'idle2', 'Idle_LR'],
  [['Idle_3'], 'Lookaround', 'Idle_LR'],
  [['Idle_4'], 'Idle4', 'Idle'],
  [['Idle_5', 'Idle_5_loop'], 'Stand2', 'Idle_LR'],
  [['Idle_6'], 'Stand7', 'Idle'],
  [['Idle_7'], 'Stand8', 'Idle_LR'],
  [['Walk_F_IP'], 'Walk1', 'Walk'],
  [['Walk_L_IP'], 'RunL', 'Walk_L'],
  [['Walk_R_IP'], 'RunR', 'Walk_R'],
  [['Walk_R_RM'], 'WalkR', 'Walk_R'],
  [['Crouch_F_IP'], 'Walk2', 'Walk'],
  [['Trot_F_IP'], 'Run1', 'Run'],
  [['Run_F_IP'], 'Runfast', 'Run'],
  [['Sit_start'], 'Stand2', 'Idle_LR'],
  [['Sit_loop_1'], 'Idle1', 'Idle'],
  [['Sit_loop_2'], 'Stand7', 'Idle_LR'],
  [['Sit_loop_3', 'Sit_end'], 'Stand8', 'Idle'],
  [['CrouchIdle_start'], 'Stand7', 'Idle'],
  [['CrouchIdle_loop_1', 'CrouchIdle_loop_2'], 'Idle1', 'Idle'],
  [['CrouchIdle_end'], 'Stand8', 'Idle'],
  [['Lie_side_start', 'Lie_belly_start', 'Lie_Sleep_start'], 'Stand2', 'Idle_LR'],
  [['Lie_side_loop_1', 'Lie_belly_loop_1', 'Lie_Sleep_loop'], 'Idle1', 'Idle'],
  [['Lie_side_end', 'Lie_belly_end', 'Lie_Sleep_end'], 'Stand8', 'Idle'],
  [['Eating', 'Drinking'], 'Eat1', 'Idle'],
  [['EatDrink_start'], 'Stand7', 'Idle'],
  [['EatDrink_end'], 'Stand8', 'Idle'],
  [['Bark'], 'Play1', 'Roar'],
  [['Lick'], 'idle2', 'Idle_LR'],
  [['Scratching'], 'Idle4', 'Idle_LR'],
  [['SharpenClaws_Horiz', 'SharpenClaws_Vert'], 'Stand8', 'Idle'],
  [['Attack_F', 'Attack_Crouch_IP', 'Attack_down', 'Attack_J', 'Attack_Bite'], 'Atk', 'Roar'],
  [['Hit_F'], 'Injured1', 'Idle_LR'],
  [['Caress_idle', 'Caress_sit', 'Caress_lie'], 'Idle1', 'Idle'],
  [JUMP_DIG, 'Stand1', 'Idle'],
];

// Page name -> the family's own clip.
export function clipTable(family) {
  const col = family === 'horse' ? 1 : family === 'lion' ? 2 : 0;
  const out = new Map();
  if (!col) return out;
  for (const row of ROWS) for (const page of row[0]) out.set(page, row[col]);
  return out;
}

// The clips the paw floor is taken from: the walks only (the runs and turning canters reach lower).
export function floorClips(family) {
  return family === 'horse' ? ['Walk_F_IP', 'Walk_R_RM', 'Crouch_F_IP'] : ['Walk_F_IP', 'Walk_R_RM'];
}

export const floorLabel = (family) => `${family}: ${FAMILIES[family].floor} floor from the walks `;

const REFUSED_WORDS = new Set(['sit', 'climb', 'jump', 'leap', 'sleep']);
const REFUSED_CLIP = /sleep|lie|lying|die/i;

// A word the horse or the lion will not do: {word, line} for the short answer, or null to let it
// through. s: {quiet, locked, inAir, onFloor, wallLive}. A quiet, locked or airborne pet takes
// every word the page's usual way; climb goes through from the floor while the wall run is live.
export function refusedWord(word, s, family) {
  const [k, a] = String(word).trim().split(/\s+/);
  if (s.quiet || s.locked || s.inAir) return null;
  const refused = REFUSED_WORDS.has(k) || (k === 'clip' && a !== undefined && REFUSED_CLIP.test(a));
  if (!refused) return null;
  if (k === 'climb' && s.onFloor && s.wallLive) return null;
  return { word: k, line: `command: ${k}: not a ${family} move` };
}

// A hoop message: "refuse" an order ({op "hoop"} with a whole id of at least 1), "ignore" a hoop
// order with any other id, "pass" anything else (layouts and take-backs) to the hoop engine.
export function hoopAnswer(msg) {
  if (!msg || typeof msg !== 'object' || msg.op !== 'hoop') return 'pass';
  return Number.isInteger(msg.id) && msg.id >= 1 ? 'refuse' : 'ignore';
}

// The lion's Tail split by its vertex runs (alternately tail and tuft, tail first): the triangle
// list reordered tail first, and where the tuft starts. null when the runs do not fit the mesh
// (another vertex count, or a triangle with corners in two runs).
export function tuftSplit(runs, index, vertexCount) {
  const total = runs.reduce((a, b) => a + b, 0);
  if (total !== vertexCount) return null;
  const run = new Int32Array(vertexCount);
  let at = 0;
  runs.forEach((n, r) => {
    run.fill(r, at, at + n);
    at += n;
  });
  const tail = [];
  const tuft = [];
  for (let t = 0; t + 2 < index.length; t += 3) {
    const a = index[t];
    const b = index[t + 1];
    const c = index[t + 2];
    if (!(a < vertexCount && b < vertexCount && c < vertexCount)) return null;
    if (run[a] !== run[b] || run[a] !== run[c]) return null;
    (run[a] % 2 ? tuft : tail).push(a, b, c);
  }
  return { index: Uint32Array.from([...tail, ...tuft]), tuftStart: tail.length, tuftCount: tuft.length };
}

// A keyframe track (times, values, value size and the value at a time) without its first `cut`
// seconds: it starts with its value there, its later keys shifted back.
export function cutTrack(times, values, size, valueAt, cut) {
  const outT = [0];
  const outV = [...valueAt(cut)];
  for (let i = 0; i < times.length; i++) {
    if (times[i] <= cut) continue;
    outT.push(times[i] - cut);
    for (let k = 0; k < size; k++) outV.push(values[i * size + k]);
  }
  return { times: outT, values: outV };
}

export const LANDING_CUT = 0.95;

// "Landing_Over": the lion's "Landing" without its stretch in the air (three.js as an argument).
export function landingOver(THREE, clip) {
  const tracks = clip.tracks.map((t) => {
    const at = t.createInterpolant();
    const { times, values } = cutTrack(t.times, t.values, t.getValueSize(), (s) => Array.from(at.evaluate(s)), LANDING_CUT);
    return new t.constructor(t.name, times, values);
  });
  return new THREE.AnimationClip('Landing_Over', Math.max(0, clip.duration - LANDING_CUT), tracks);
}

// A finite number, else undefined.
export const finite = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);

// A picture name from pack content: a plain name in the pet's folder, else null.
export const pictureName = (v) => (typeof v === 'string' ? safePackPath(v) : null);

const MESH_NUMBERS = ['roughness', 'metalness', 'specularIntensity', 'sheen', 'sheenRoughness'];

// A design's block for one mesh: {albedo, glow, emissive, sheenColor, numbers}, each absent when
// missing or not sound. Refused picture names are listed in `refused`.
export function meshBlock(block) {
  const b = block && typeof block === 'object' ? block : {};
  const out = { albedo: null, glow: null, emissive: null, sheenColor: null, numbers: {}, refused: [] };
  for (const k of ['albedo', 'glow']) {
    if (b[k] === undefined || b[k] === null) continue;
    out[k] = pictureName(b[k]);
    if (out[k] === null) out.refused.push(b[k]);
  }
  const colour = (c) => (Array.isArray(c) && c.length === 3 && c.every((x) => finite(x) !== undefined) ? c.slice() : null);
  out.emissive = colour(b.emissive);
  out.sheenColor = colour(b.sheenColor);
  for (const k of MESH_NUMBERS) if (finite(b[k]) !== undefined) out.numbers[k] = b[k];
  return out;
}

// The blocks each mesh part wears: the horse's hair; the lion's hair, tail (else hair) and tuft
// (else tail, else hair).
export function partBlocks(design, family) {
  const d = design && typeof design === 'object' ? design : {};
  const has = (k) => d[k] && typeof d[k] === 'object';
  const pick = (...ks) => {
    for (const k of ks) if (has(k)) return d[k];
    return null;
  };
  if (family !== 'lion') return { hair: pick('hair') };
  return { hair: pick('hair'), tail: pick('tail', 'hair'), tuft: pick('tuft', 'tail', 'hair') };
}

// The design's own surface map for the body, else the list's; a refused name counts as none.
export function normalFile(design) {
  const own = design && design.textures && typeof design.textures === 'object' ? design.textures.normal : undefined;
  if (own !== undefined && own !== null) return { file: pictureName(own), refused: pictureName(own) === null ? own : null };
  return { file: null, refused: null };
}

export const ROAR = Object.freeze({ file: 'roar.m4a', volume: 0.6 });

// The ways: no way of the climb engine's own between the floor and the window tops; the wall run,
// installed next, is their one way up and down.
// eslint-disable-next-line require-yield
function* noWay() {
  return false;
}
export function closeWays(climb) {
  climb.pickGap = () => null;
  climb.pickLeap = () => null;
  climb.gapFor = () => null;
  climb.leapTargets = () => [];
  climb.leapUpTargets = () => [];
  climb.upTo = noWay;
}

// The hoop: orders refused at once, other messages to the engine.
export function refuseHoops(target, family, log, post) {
  const engine = target.hoopOrder;
  if (typeof engine !== 'function') return false;
  target.hoopOrder = (msg) => {
    const a = hoopAnswer(msg);
    if (a === 'refuse') {
      log(`hoop: refused, the ${family} stays out of the hoop`);
      post('hoop', [msg.id, 'refused']);
      return undefined;
    }
    if (a === 'ignore') return undefined;
    return engine(msg);
  };
  return true;
}

// The web view's media player reads no file of the app's own scheme, only blob: (and web)
// addresses: the sound is fetched once and played from a blob of its bytes.
export function blobSource(fetchFn, urls) {
  return async (file) => {
    const r = await fetchFn(file);
    if (!r.ok) throw new Error(`${file}: HTTP ${r.status}`);
    return urls.createObjectURL(await r.blob());
  };
}

const why = (e) => (e && e.name && e.name !== 'Error' ? e.name : e && e.message ? e.message : String(e));

// The lion's roar: the sound once at its volume; a failure is silence, logged as "no sound" with
// its reason. `makeAudio()` makes a media element; `source(file)` answers (a promise of) the
// address it plays, asked once and again only after a failure.
export function makeRoar(makeAudio, log, source = async (file) => file) {
  let src = null;
  return (name) => {
    if (name !== 'Bark') return false;
    let a;
    try {
      a = makeAudio();
      a.volume = ROAR.volume;
      a.addEventListener('ended', () => log('roar: ended'));
      // The media error's code and text say why (a missing decoder, a file it cannot read).
      a.addEventListener('error', () => {
        const e = a.error;
        log(`roar: no sound (media error ${e && e.code ? e.code : '?'}${e && e.message ? `: ${e.message}` : ''})`);
      });
    } catch (e) {
      log(`roar: no sound (${why(e)})`);
      return false;
    }
    if (!src) src = Promise.resolve().then(() => source(ROAR.file));
    const mine = src;
    mine.then(
      (url) => {
        a.src = url;
        const p = a.play();
        if (p && typeof p.catch === 'function') p.catch((e) => log(`roar: no sound (${why(e)})`));
      },
      (e) => {
        if (src === mine) src = null;
        log(`roar: no sound (${why(e)})`);
      },
    ).catch((e) => log(`roar: no sound (${why(e)})`));
    log('roar: playing');
    return true;
  };
}
