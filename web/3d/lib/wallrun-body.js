// The wall run's own body work on the paw hook (wallrun-paws.js): the lion's tail chain, paws,
// legs and tail (every family's) kept inside the screen's edge on a run up it, and the horse's and the lion's
// jumps. The tail runs on the climb engine's after-frame step (it eases on as a move starts and
// back to the clip after one, also in the phases the paw hook leaves alone); the rest are the paw
// hook's body modules.
//
// makeBodyWork(env) -> {extras, setup(), before(), after()}: extras for the paw hook's list,
// setup() after the clip measures, before() and after() around the climb engine's after-frame.
// env: {S, climb, pet () (sizes in points), family, block (pet.json's wallrun), px () (points a
// model unit), move () -> the move or null, owns (), clips (the family's)}.
import { makeEdgeKeeper } from './wallrun-edge.js';
import { makeHorseBody } from './wallrun-horse.js';
import { PAWS } from './wallrun-measure.js';
import { rigOf } from './wallrun-paws.js';
import { makeLionTail } from './wallrun-tail.js';
import { JUMP_PHASES } from './wallrun-style.js';

// The screen edge a plan runs up, {x, out}, or null for any other plan.
export function edgeOfPlan(plan) {
  if (!plan || plan.kind !== 'edge' || !Number.isFinite(plan.wallX)) return null;
  return { x: plan.wallX, out: plan.side === 'L' ? -1 : 1 };
}

export function makeBodyWork(env) {
  const { S, climb } = env;
  const family = env.family;
  const ground = (i) => {
    const g = env.block && env.block.run && env.block.run.ground ? Number(env.block.run.ground[PAWS[i]]) : 0;
    return Number.isFinite(g) ? g * env.px() : 0;
  };
  let model = null;
  let tail = null; // the lion's springy chain, or another family's tail bent only at the edge
  let keeper = null;
  // Found again only when the page swaps its model.
  const parts = () => {
    if (S.model !== model) {
      model = S.model || null;
      const chain = model ? rigOf(model).tail : [];
      if (!model) tail = null;
      else if (family === 'lion') tail = makeLionTail(model);
      else tail = chain.length >= 2 ? makeLionTail(model, { bones: chain.map((b) => b.name), tuft: 1 }) : null;
      const tailRoot = family === 'lion' ? 'tail_01' : chain.length ? chain[0].name : 'tail_01';
      keeper = model ? makeEdgeKeeper(model, { tailRoot, reach: (i, t, chain) => climb.pawReach(i, t, null, chain) }) : null;
    }
    return model;
  };
  const jumps = family === 'horse' || family === 'lion' ? makeHorseBody({ S, climb, pet: env.pet, family, ground, idle: env.clips && env.clips.idle }) : null;

  // Up the screen's edge: paws reached back in, a held hind leg turned in.
  const edgeWork = {
    paws(ctx) {
      const edge = edgeOfPlan(ctx.m.plan);
      if (!edge || !parts() || !keeper) return;
      const held = ctx.paws.map((p) => !!p.hold);
      keeper.keepPaws(edge, { held, jump: JUMP_PHASES.includes(ctx.phase) });
      keeper.turnLegs(edge, { held });
    },
  };

  const extras = jumps ? [jumps, edgeWork] : [edgeWork];

  return {
    extras,
    setup() {
      if (!parts() || !jumps) return null;
      return jumps.setup(rigOf(model));
    },
    // The tail's turns of the last frame put back before the clips' bones are read again.
    before() {
      if (tail) tail.restore();
    },
    after() {
      if (!parts() || !tail) return;
      const m = env.move();
      const moving = !!m && env.owns();
      const plan = m && m.plan;
      const side = plan && plan.kind === 'side';
      const pet = env.pet();
      tail.step(S.dt, {
        moving,
        phase: m ? m.phase : 'none',
        floor: S.scr.floor,
        height: pet ? pet.height : 0,
        G: S.G,
        wallX: side ? plan.wallX : NaN,
        d: side ? m.inward || m.d || 0 : 0,
        top: side ? plan.topY : NaN,
      });
      const edge = moving ? edgeOfPlan(plan) : null;
      if (edge && keeper) tail.keepInside({ ...edge, extent: () => keeper.excess('tail', 0, edge) });
    },
    get tail() {
      return tail;
    },
    get keeper() {
      return keeper;
    },
    jumps,
  };
}
