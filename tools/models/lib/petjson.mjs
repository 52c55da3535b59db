// pet.json of a walking pet: speeds measured on its own clips, ear kind, the jaw hold where
// a page needs one, and the wall run's block measured on its rig.
import { createHash } from 'node:crypto';
import { gaitMeasure, wallrunBlock, STANCE_EPS } from './measure.mjs';
import { climbMeasures } from './climbmeasure.mjs';
import { hoopMeasures } from './hoopmeasure.mjs';
import { round } from './util.mjs';
import { isBig } from './breeds.mjs';
import { pageView } from './bigmeasure.mjs';
import { TURNS } from './bignames.mjs';
import { LION_AIR } from './bigclips.mjs';

export const GAITS = ['Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Crouch_F_IP', 'Run_F_IP'];
// The date the measuring rules below last changed (the block notes it; nothing reads it).
const FITTED = '2025-01-06';

const rounded = (o, d = 4) => {
  if (typeof o === 'number') return round(o, d);
  if (Array.isArray(o)) return o.map((v) => rounded(v, d));
  if (o && typeof o === 'object') return Object.fromEntries(Object.entries(o).map(([k, v]) => [k, rounded(v, d)]));
  return o;
};

// The horse's catch is the end of its rear; the lion's the touch-down of his leap.
const BIG_CATCH = { horse: { catch: 'BackStand' }, lion: { catch: 'Landing', catchAt: LION_AIR + 0.05 } };

// `scale`: the file's lengths over the model's (the horse's and the lion's files stand taller);
// speeds are written in model units, the wall run's block in the file's.
export function petJson({ id, model, loaded, glb, toolDigest, scale = 1 }) {
  const family = model.family;
  const big = isBig(family);
  if (big) pageView(loaded, family);
  const speed = {};
  const gaits = {};
  for (const name of GAITS) {
    const g = gaitMeasure(loaded, name, STANCE_EPS * scale);
    gaits[name] = g;
    speed[name] = round(g.speed / scale, 4);
  }
  const run = gaits.Run_F_IP;
  const cycle = run.cycle;
  const runBlock = {
    clip: 'Run_F_IP',
    cycle: round(cycle, 4),
    speed: round(run.speed, 4),
    stride: round(round(run.speed, 4) * cycle, 4),
    footfalls: run.footfalls,
    ground: rounded(run.ground, 4),
  };
  const names = BIG_CATCH[family] ?? { catch: family === 'cat' ? 'JumpUp3_end_IP' : 'JumpUp_End_IP' };
  const block = rounded(wallrunBlock(loaded, family, runBlock, names), 4);
  block.fitted = FITTED;
  block.model = createHash('sha256').update(glb).digest('hex');
  block.tool = toolDigest;
  const out = {
    pet: id,
    speed,
    crouchCycle: round(gaits.Crouch_F_IP.cycle, 4),
    measured: 'ground speed of the planted paws (claw bones) over every stance of each clip, 240 samples a cycle, on this file',
    accessories: [],
    props: [],
    ears: { kind: model.breed.ears.kind },
  };
  if (id === 'dog-bullterrier') {
    out.mouth = {
      bone: 'mouth',
      shut: 'Crouch_Idle_loop_1',
      open: ['Bark', 'Eat_loop', 'Eat_tear', 'Drink_loop', 'Attack_Bite', 'Attack_Bite_IP'],
      still: ['tongue_1', 'tongue_2', 'tongue_3', 'tongue_4'],
      measured: 'the jaw as built, shut in Crouch_Idle_loop_1',
    };
  }
  if (id === 'cat-donskoy') out.plantHind = ['CrouchIdle_loop_1', 'CrouchIdle_loop_2'];
  if (big) {
    const t = TURNS[family];
    out.turn = { rate: t.rate, step: t.step, clips: { ...t.clips } };
    if (t.calm) out.turn.calm = structuredClone(t.calm);
    out.turn.measured =
      family === 'horse'
        ? 'turns on its own walk both ways; Walk_L_IP and Walk_R_IP speeds measured on Walk1'
        : 'turns on his bounding runs, calmed toward the first pose of Walk; Walk_L_IP and Walk_R_IP speeds measured on the calmed runs';
    if (family === 'lion') out.mouth = { bone: 'bone001', shut: 'Walk', open: ['Roar'], still: [], measured: 'the jaw as built, shut in Walk' };
  }
  // The leaps, springs and jumps of the climb engine are a cat's.
  if (family === 'cat') out.climb = climbMeasures(loaded);
  // The hoop's body box where the running jump passes a ring.
  const hoop = big ? null : hoopMeasures(loaded, family);
  if (hoop) out.hoop = hoop;
  out.wallrun = block;
  out.wallrunLive = true;
  return { json: out, gaits };
}
