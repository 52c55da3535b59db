// Up the screen's edge nothing of the pet is drawn past it: paws whose drawn toes reach past are
// reached back in by the excess, a held hind leg drawn past is turned about its hip-to-ankle line
// until it is in (its claw put back on its spot). The drawn extent is read from the skinned
// vertices themselves: the lists of vertices each paw, leg and the tail lead are found once per
// model, and only every `tailPick`-th vertex of a leg or the tail is read; the `stray` outermost
// vertices and the hairs (`strand` bones) are left out.
//
// An edge is {x, out}: out +1 when past it is x greater (the right edge), -1 for the left.
import * as THREE from './three.module.js';
import { PAW_STYLE } from './wallrun-style.js';

export const ENDS = Object.freeze(['fL', 'fR', 'bL', 'bR']);

// Each vertex's lead bone: the index of its largest skin weight (-1 when it has none).
export function leadBones(mesh) {
  const g = mesh.geometry;
  const si = g.getAttribute('skinIndex');
  const sw = g.getAttribute('skinWeight');
  const out = new Int32Array(si ? si.count : 0).fill(-1);
  if (!si || !sw) return out;
  for (let i = 0; i < si.count; i++) {
    let most = 0;
    for (let k = 0; k < si.itemSize; k++) {
      const w = sw.getComponent(i, k);
      if (w > most) {
        most = w;
        out[i] = si.getComponent(i, k);
      }
    }
  }
  return out;
}

// The nearest of `names` at or above bone b, or null.
function under(b, names) {
  for (let o = b; o && o.isBone; o = o.parent) if (names.has(o.name)) return o.name;
  return null;
}

// The vertex lists, once per model: paws[i] (led by the foot and below, every vertex), legs[i]
// (led by the hip and below, every `pick`-th) and tail (led by the tail's first bone and below,
// every `pick`-th). Each list is [{mesh, idx}]. Vertices led by a hair (`strand`) are left out.
export function findDrawn(model, style = PAW_STYLE, tailRoot = 'tail_01') {
  const pick = Math.max(1, style.tailPick | 0);
  const strand = style.strand;
  const feet = new Set(ENDS.map((e) => `foot_${e}`));
  const hips = new Set(ENDS.map((e) => `hip_${e}`));
  const tails = new Set([tailRoot]);
  const drawn = { paws: ENDS.map(() => []), legs: ENDS.map(() => []), tail: [] };
  const meshes = [];
  model.traverse((o) => {
    if (o.isSkinnedMesh && o.skeleton) meshes.push(o);
  });
  for (const mesh of meshes) {
    const bones = mesh.skeleton.bones;
    // Per bone: which paw, leg or tail it draws, and whether it is a hair.
    const paw = bones.map((b) => ENDS.indexOf(String(under(b, feet) || '').slice(5)));
    const leg = bones.map((b) => ENDS.indexOf(String(under(b, hips) || '').slice(4)));
    const tail = bones.map((b) => !!under(b, tails));
    const hair = bones.map((b) => strand.test(b.name));
    const lead = leadBones(mesh);
    const lists = { paws: ENDS.map(() => []), legs: ENDS.map(() => []), tail: [] };
    const seen = { legs: [0, 0, 0, 0], tail: 0 };
    for (let i = 0; i < lead.length; i++) {
      const b = lead[i];
      if (b < 0 || b >= bones.length || hair[b]) continue;
      if (paw[b] >= 0) lists.paws[paw[b]].push(i);
      if (leg[b] >= 0 && seen.legs[leg[b]]++ % pick === 0) lists.legs[leg[b]].push(i);
      if (tail[b] && seen.tail++ % pick === 0) lists.tail.push(i);
    }
    ENDS.forEach((e, k) => {
      if (lists.paws[k].length) drawn.paws[k].push({ mesh, idx: Uint32Array.from(lists.paws[k]) });
      if (lists.legs[k].length) drawn.legs[k].push({ mesh, idx: Uint32Array.from(lists.legs[k]) });
    });
    if (lists.tail.length) drawn.tail.push({ mesh, idx: Uint32Array.from(lists.tail) });
  }
  return drawn;
}

// How far a list of drawn vertices reaches past an edge, leaving out the `stray` outermost: the
// (stray + 1)-th largest excess (negative when inside; -Infinity with too few vertices). The
// skinned positions are read from the bones' world matrices as they stand.
export function makeExtent(stray = PAW_STYLE.stray) {
  const top = new Float64Array(stray + 1);
  const v = new THREE.Vector3();
  return (lists, edge) => {
    top.fill(-Infinity);
    for (const { mesh, idx } of lists) {
      const m = mesh.matrixWorld;
      for (let j = 0; j < idx.length; j++) {
        mesh.getVertexPosition(idx[j], v).applyMatrix4(m);
        const e = edge.out * (v.x - edge.x);
        if (e <= top[stray]) continue;
        // Kept in falling order: the new one slides in where it belongs.
        let k = stray;
        while (k > 0 && top[k - 1] < e) {
          top[k] = top[k - 1];
          k--;
        }
        top[k] = e;
      }
    }
    return top[stray];
  };
}

// The keeper for one model. options: {style, tailRoot (the tail's first bone), reach(i, target, chain) (the climb engine's claw
// reach: answers the distance left; chain, when given, the bones it may turn)}. Every bone it
// turns goes through that reach first, so the climb engine puts it back at the next frame.
export function makeEdgeKeeper(model, options = {}) {
  const style = options.style || PAW_STYLE;
  const reach = options.reach;
  const drawn = findDrawn(model, style, options.tailRoot || 'tail_01');
  const extent = makeExtent(style.stray);
  const bones = new Map();
  model.traverse((o) => {
    if (o.isBone && !bones.has(o.name)) bones.set(o.name, o);
  });
  const bone = (k, e) => bones.get(`${k}_${e}`) || null;
  // Each paw's knee and hip, the bones that move it whole; and the answers, made once.
  const uppers = ENDS.map((e) => [bone('leg', e), bone('hip', e)].filter(Boolean));
  const pawLeft = [0, 0, 0, 0];
  const legLeft = [0, 0, 0, 0];
  const HIND = [2, 3];
  const SIDES = [1, -1];
  const claw = new THREE.Vector3();
  const target = new THREE.Vector3();
  const hipW = new THREE.Vector3();
  const axis = new THREE.Vector3();
  const pq = new THREE.Quaternion();
  const turn = new THREE.Quaternion();

  // The hip bone turned about the world axis through its joint (its leg goes with it).
  function turnAbout(b, ax, a) {
    if (b.parent) b.parent.getWorldQuaternion(pq);
    else pq.identity();
    turn.setFromAxisAngle(ax, a);
    b.quaternion.premultiply(pq).premultiply(turn).premultiply(pq.invert()).normalize();
    b.updateWorldMatrix(false, true);
  }

  const keeper = {
    drawn,
    // The drawn excess past the edge of paw i's toes ('paw'), its whole leg ('leg') or the tail.
    excess(kind, i, edge) {
      const lists = kind === 'tail' ? drawn.tail : kind === 'leg' ? drawn.legs[i] : drawn.paws[i];
      return lists.length ? extent(lists, edge) : -Infinity;
    },
    // Paws reached back inside the edge. opts: {held: [4 booleans], jump (a jump phase: the whole
    // leg counted, `cutHold` allowed)}. Answers each paw's excess left over its allowance.
    keepPaws(edge, opts = {}) {
      const held = opts.held || [];
      const left = pawLeft.fill(0);
      model.updateMatrixWorld(true);
      for (let i = 0; i < 4; i++) {
        const c = bone('claw', ENDS[i]);
        if (!c || typeof reach !== 'function') continue;
        // The paw moved whole by the knee and the hip, the foot kept as the clip set it: turning
        // the foot alone would swing the claw and leave the toes by the ankle where they were.
        const upper = uppers[i];
        const kind = opts.jump ? 'leg' : 'paw';
        const allow = opts.jump ? style.cutHold : held[i] ? style.holdGap : 0;
        for (let pass = 0; pass < 3; pass++) {
          const over = keeper.excess(kind, i, edge) - allow;
          left[i] = Math.max(0, over);
          if (!(over > 0.01)) break;
          c.getWorldPosition(claw);
          target.copy(claw);
          target.x -= edge.out * over;
          reach(i, target, upper);
          model.updateMatrixWorld(true);
        }
        left[i] = Math.max(0, keeper.excess(kind, i, edge) - allow);
      }
      return left;
    },
    // Held hind legs drawn more than `legSlack` past the edge: turned about the hip-to-ankle line
    // by the least angle (in `legStep` steps up to `legMax`, either way) that brings them in, else
    // the best tried; the claw put back. Answers each leg's excess past the slack left.
    turnLegs(edge, opts = {}) {
      const held = opts.held || [];
      const left = legLeft.fill(0);
      model.updateMatrixWorld(true);
      for (const i of HIND) {
        const e = ENDS[i];
        const hip = bone('hip', e);
        const ankle = bone('foot', e);
        const c = bone('claw', e);
        if (!held[i] || !hip || !ankle) continue;
        let worst = keeper.excess('leg', i, edge);
        if (!(worst > style.legSlack)) continue;
        if (c) c.getWorldPosition(claw);
        hip.getWorldPosition(hipW);
        ankle.getWorldPosition(axis);
        axis.sub(hipW);
        if (axis.lengthSq() < 1e-12) continue;
        axis.normalize();
        // A reach to where the claw already is: the climb engine now remembers the hip as it
        // stands and gives the clip's rotation back next frame.
        if (c && typeof reach === 'function') reach(i, claw, [hip]);
        let best = 0;
        const n = Math.round(style.legMax / style.legStep);
        for (let k = 1; k <= n && worst > style.legSlack; k++) {
          for (const s of SIDES) {
            const a = s * k * style.legStep;
            turnAbout(hip, axis, a);
            const got = keeper.excess('leg', i, edge);
            turnAbout(hip, axis, -a);
            if (got < worst) {
              worst = got;
              best = a;
              if (got <= style.legSlack) break;
            }
          }
        }
        if (best) {
          turnAbout(hip, axis, best);
          // The claw back on its spot: the foot alone turns (the ankle stayed on the line).
          if (c && typeof reach === 'function') reach(i, claw, [ankle]);
        }
        left[i] = Math.max(0, worst - style.legSlack);
      }
      return left;
    },
  };
  return keeper;
}
