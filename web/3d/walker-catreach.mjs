// The cats' bends laid over their clips each frame: the sit reach (the pack's sitting clips hold
// the front paws above the hind paws' floor: the chest dips and the front legs reach down as the
// sit fades in) and the planted hind paw (in the clips pet.json names, a hind paw held higher than
// the other is set down). Heights are in the model's own space. The bones moved are put back to
// the clip's pose at the start of the next frame, where nothing else changed them.
// three.js comes in as an argument, so node tests run this without a page.
import { isSitClip, plantDrop } from './walker-cattable.mjs';

const SPINE = ['spine_03', 'spine_04', 'spine_05'];
const FRONT = ['fL', 'fR'];
const HIND = ['bL', 'bR'];
const TURNS = 12;

// env: {model, bones (Map of name -> bone), clips, plant (Set of clip names; empty: no planting)}
export function makeCatReach(THREE, env) {
  const { model, bones, clips } = env;
  const plant = env.plant || new Set();
  const bone = (n) => bones.get(n) || null;
  const leg = (x) => ({ hip: bone(`hip_${x}`), leg: bone(`leg_${x}`), foot: bone(`foot_${x}`), claw: bone(`claw_${x}`) });
  const front = FRONT.map(leg);
  const hind = HIND.map(leg);
  const spine = SPINE.map(bone);
  const neck = bone('neck');
  const whole = (l) => l.hip && l.leg && l.foot && l.claw;
  const canSit = spine.every(Boolean) && !!neck && front.every(whole) && hind.every((l) => !!l.claw);
  const canPlant = plant.size > 0 && hind.every(whole);

  // Reused every frame.
  const inv = new THREE.Matrix4();
  const v = new THREE.Vector3();
  const va = new THREE.Vector3();
  const vb = new THREE.Vector3();
  const vj = new THREE.Vector3();
  const goal = new THREE.Vector3();
  const side = new THREE.Vector3();
  const qa = new THREE.Quaternion();
  const qb = new THREE.Quaternion();
  const qc = new THREE.Quaternion();
  const qModel = new THREE.Quaternion();
  const neckQ = new THREE.Quaternion();
  const footQ = new THREE.Quaternion();
  const X = new THREE.Vector3(1, 0, 0);

  // bone -> {clip, set}: its clip pose and what was left on it.
  const records = new Map();
  const moved = new Set();
  function remember(b) {
    let r = records.get(b);
    if (!r) {
      r = { clip: new THREE.Quaternion(), set: new THREE.Quaternion() };
      records.set(b, r);
    }
    if (!moved.has(b)) {
      r.clip.copy(b.quaternion);
      moved.add(b);
    }
    return r;
  }
  function seal() {
    for (const b of moved) records.get(b).set.copy(b.quaternion);
  }

  // Puts the bones moved last time back to their clip pose, unless something else changed them.
  function restore() {
    for (const b of moved) {
      const r = records.get(b);
      if (b.quaternion.equals(r.set)) b.quaternion.copy(r.clip);
    }
    moved.clear();
  }

  const height = (b) => b.getWorldPosition(v).applyMatrix4(inv).y;

  // Sets a bone's world rotation, its parent as it stands.
  function setWorld(b, q) {
    b.parent.getWorldQuaternion(qc);
    b.quaternion.copy(qc.invert().multiply(q));
    b.updateMatrixWorld(true);
  }

  // Turns the leg and then the hip bone, TURNS times over, so that the paw tip reaches `target`
  // (world); the foot keeps its own turn in the world.
  function reach(l, target) {
    remember(l.hip);
    remember(l.leg);
    remember(l.foot);
    l.foot.getWorldQuaternion(footQ);
    for (let i = 0; i < TURNS; i++) {
      for (const j of [l.leg, l.hip]) {
        setWorld(l.foot, footQ);
        // Where the foot must be for its tip to be on the target.
        l.claw.getWorldPosition(va);
        l.foot.getWorldPosition(vb);
        goal.copy(target).sub(va).add(vb);
        j.getWorldPosition(vj);
        va.subVectors(vb, vj);
        vb.subVectors(goal, vj);
        if (va.lengthSq() < 1e-12 || vb.lengthSq() < 1e-12) continue;
        qa.setFromUnitVectors(va.normalize(), vb.normalize());
        j.getWorldQuaternion(qb);
        setWorld(j, qa.multiply(qb));
      }
    }
    setWorld(l.foot, footQ);
  }

  // The target `by` lower than the paw tip now, in the model's own up.
  function below(claw, by) {
    claw.getWorldPosition(v).applyMatrix4(inv);
    v.y -= by;
    return v.applyMatrix4(model.matrixWorld);
  }
  const target = new THREE.Vector3();

  let hindLen = 0;
  function plantHind() {
    if (!canPlant) return;
    const w = clips.weightWhere((n) => plant.has(n));
    if (w <= 0) return;
    if (!hindLen) {
      const l = hind[0];
      hindLen =
        l.hip.getWorldPosition(va).distanceTo(l.leg.getWorldPosition(vb)) +
        vb.distanceTo(l.foot.getWorldPosition(va)) +
        va.distanceTo(l.claw.getWorldPosition(vb));
      hindLen /= model.matrixWorld.getMaxScaleOnAxis();
    }
    const drop = plantDrop(height(hind[0].claw), height(hind[1].claw), hindLen, w);
    if (!drop) return;
    const l = hind[drop.side === 'L' ? 0 : 1];
    reach(l, target.copy(below(l.claw, drop.by)));
  }

  // The front paws' mean height now.
  const frontMean = () => (height(front[0].claw) + height(front[1].claw)) / 2;

  // The chest turned by `a` about the body's side axis, the same for each spine bone.
  function turnChest(a) {
    model.getWorldQuaternion(qModel);
    for (const b of spine) {
      const r = records.get(b);
      side.copy(X).applyQuaternion(qModel);
      b.parent.getWorldQuaternion(qc);
      side.applyQuaternion(qc.invert());
      qa.setFromAxisAngle(side, a);
      b.quaternion.copy(qa).multiply(r.clip);
      b.updateMatrixWorld(true);
    }
    setWorld(neck, neckQ);
  }

  function sitReach() {
    if (!canSit) return;
    const w = Math.min(1, clips.weightWhere(isSitClip));
    if (w < 0.01) return;
    const floor = Math.min(height(hind[0].claw), height(hind[1].claw));
    const gap = frontMean() - floor;
    if (!(gap > 0)) return;
    // 1: the chest dips so the front paws end half the gap x w lower; the head keeps its turn.
    for (const b of spine) remember(b);
    remember(neck);
    neck.getWorldQuaternion(neckQ);
    const want = frontMean() - 0.5 * gap * w;
    let lo = -0.3;
    let hi = 0.3;
    turnChest(lo);
    const atLo = frontMean();
    turnChest(hi);
    const rising = frontMean() > atLo;
    for (let i = 0; i < 16; i++) {
      const mid = (lo + hi) / 2;
      turnChest(mid);
      if (frontMean() > want === rising) hi = mid;
      else lo = mid;
    }
    turnChest((lo + hi) / 2);
    // 2: each front paw still above floor + gap x (1 - w) reaches down to there.
    const level = floor + gap * (1 - w);
    for (const l of front) {
      const h = height(l.claw);
      if (h > level) reach(l, target.copy(below(l.claw, h - level)));
    }
  }

  function begin() {
    model.updateWorldMatrix(true, true);
    inv.copy(model.matrixWorld).invert();
  }

  return {
    canSit,
    canPlant,
    restore,
    // Each frame, once the clips are applied.
    apply() {
      begin();
      plantHind();
      sitReach();
      seal();
    },
    // After each pose the start-up measures: the planted hind paw only.
    posed() {
      restore();
      begin();
      plantHind();
      seal();
    },
  };
}
