// The skinned body: low-poly tubes round the bones (trunk, neck, head, legs, paws, tail,
// ears), eye balls led wholly by eyeL/eyeR, and, for the built-in cat, whisker cards in
// the texture island the cat page draws as lines. Every vertex keeps its part and bind
// position so that coats can be painted on the surface (texture.mjs).
import * as THREE from 'three';
import { LEGS } from './rig.mjs';
import { clamp } from './util.mjs';

const V = (x = 0, y = 0, z = 0) => new THREE.Vector3(x, y, z);

export const PART = { body: 0, neck: 1, head: 2, ear: 3, legF: 4, legB: 5, paw: 6, tail: 7, eye: 8, whisker: 9 };

// Texture charts [u0, v0, u1, v1]; the island u < 0.09, 0.10 < v < 0.135 holds whiskers only.
export const CHARTS = {
  body: [0.0, 0.14, 0.6, 0.5],
  head: [0.6, 0.14, 1.0, 0.5],
  neck: [0.0, 0.5, 0.3, 0.66],
  tail: [0.3, 0.5, 0.6, 0.6],
  earL: [0.6, 0.5, 0.8, 0.66],
  earR: [0.8, 0.5, 1.0, 0.66],
  pawfL: [0.3, 0.6, 0.375, 0.68],
  pawfR: [0.375, 0.6, 0.45, 0.68],
  pawbL: [0.45, 0.6, 0.525, 0.68],
  pawbR: [0.525, 0.6, 0.6, 0.68],
  legfL: [0.0, 0.68, 0.25, 1.0],
  legfR: [0.25, 0.68, 0.5, 1.0],
  legbL: [0.5, 0.68, 0.75, 1.0],
  legbR: [0.75, 0.68, 1.0, 1.0],
  eye: [0.14, 0.0, 0.26, 0.12],
};
export const WHISKER_ISLAND = [0.0, 0.1, 0.09, 0.135];
const PAD = 0.006; // keeps painted charts from bleeding into each other

// An eye ball's rings from the pupil back, and how many of them the iris spans.
export const EYE_GRID = { rows: 7, segs: 10, iris: 3 };
// The eye's disc on its chart: centre u, centre v and the radius of the ball's back ring (each
// ring lies at its share of the rows of this radius).
export function eyeDisc() {
  const [u0, v0, u1, v1] = CHARTS.eye;
  return [(u0 + u1) / 2, (v0 + v1) / 2, (u1 - u0) / 2 - PAD];
}

export class MeshBuilder {
  constructor() {
    this.pos = [];
    this.uv = [];
    this.wts = [];
    this.part = [];
    this.side = [];
    this.idx = [];
  }
  get count() {
    return this.pos.length;
  }
  vertex(p, uv, weights, part, side = 0) {
    this.pos.push(p.clone());
    this.uv.push(uv);
    this.wts.push(weights);
    this.part.push(part);
    this.side.push(side);
    return this.pos.length - 1;
  }
  tri(a, b, c) {
    this.idx.push(a, b, c);
  }

  // A tube through rings {c, T (along), X (across, optional), w, top, bot, wts}.
  // wts is a weight list or a function (ring, theta, point) -> weight list.
  tube(rings, segs, chart, part, opts = {}) {
    const [u0, v0, u1, v1] = chart;
    const pu0 = u0 + PAD;
    const pu1 = u1 - PAD;
    const pv0 = v0 + PAD;
    const pv1 = v1 - PAD;
    const side = opts.side ?? 0;
    let X = (opts.X ?? V(1, 0, 0)).clone();
    const first = [];
    const rows = [];
    rings.forEach((r, i) => {
      const T = r.T.clone().normalize();
      if (r.X) X = r.X.clone();
      let Y = V().crossVectors(T, X);
      if (Y.lengthSq() < 1e-10) Y = V().crossVectors(T, V(0, 0, 1));
      Y.normalize();
      X = V().crossVectors(Y, T).normalize();
      const row = [];
      for (let j = 0; j <= segs; j++) {
        const th = (j / segs) * Math.PI * 2;
        const s = Math.sin(th);
        const p = r.c
          .clone()
          .addScaledVector(X, Math.cos(th) * r.w)
          .addScaledVector(Y, s * (s > 0 ? r.top : r.bot));
        const w = typeof r.wts === 'function' ? r.wts(r, th, p) : r.wts;
        const v = rings.length > 1 ? pv0 + (i / (rings.length - 1)) * (pv1 - pv0) : pv0;
        row.push(this.vertex(p, [pu0 + (j / segs) * (pu1 - pu0), v], w, part, side));
      }
      rows.push(row);
      if (i === 0) first.push(T, X, Y);
    });
    for (let i = 0; i < rows.length - 1; i++)
      for (let j = 0; j < segs; j++) {
        const a = rows[i][j];
        const b = rows[i][j + 1];
        const c = rows[i + 1][j];
        const d = rows[i + 1][j + 1];
        this.tri(a, b, c);
        this.tri(b, d, c);
      }
    const cap = (ring, row, start, len) => {
      const T = ring.T.clone().normalize();
      const p = ring.c.clone().addScaledVector(T, start ? -len : len);
      const w = typeof ring.wts === 'function' ? ring.wts(ring, -Math.PI / 2, p) : ring.wts;
      const c = this.vertex(p, [(pu0 + pu1) / 2, start ? pv0 : pv1], w, part, side);
      for (let j = 0; j < segs; j++) {
        if (start) this.tri(c, row[j + 1], row[j]);
        else this.tri(c, row[j], row[j + 1]);
      }
    };
    if (opts.capStart !== undefined) cap(rings[0], rows[0], true, opts.capStart);
    if (opts.capEnd !== undefined) cap(rings[rings.length - 1], rows[rows.length - 1], false, opts.capEnd);
    return rows;
  }
}

// Weights along a chain of bones: a point at arc length s between joint i and i+1 belongs to
// bone i, blended half and half with the neighbour at each joint over `blend` of a segment.
function chainWeights(jointS, bones, blend = 0.35) {
  return (s) => {
    const n = bones.length;
    if (s <= jointS[0]) return [[bones[0], 1]];
    for (let i = 0; i < n; i++) {
      const a = jointS[i];
      const b = jointS[i + 1] ?? Infinity;
      if (s <= b || i === n - 1) {
        const len = (jointS[i + 1] ?? a + 1) - a;
        const toStart = (s - a) / len;
        const toEnd = (b - s) / len;
        if (i > 0 && toStart < blend) {
          const k = 0.5 + 0.5 * (toStart / blend);
          return [
            [bones[i], k],
            [bones[i - 1], 1 - k],
          ];
        }
        if (i < n - 1 && toEnd < blend) {
          const k = 0.5 + 0.5 * (toEnd / blend);
          return [
            [bones[i], k],
            [bones[i + 1], 1 - k],
          ];
        }
        return [[bones[i], 1]];
      }
    }
    return [[bones[n - 1], 1]];
  };
}

const mix = (a, b, t) => {
  const out = new Map();
  for (const [bone, w] of a) out.set(bone, (out.get(bone) || 0) + w * (1 - t));
  for (const [bone, w] of b) out.set(bone, (out.get(bone) || 0) + w * t);
  return [...out.entries()];
};

export function buildMesh(rig, breed) {
  const mb = new MeshBuilder();
  const B = (name) => {
    const i = rig.index.get(name);
    if (i === undefined) throw new Error(`no bone ${name}`);
    return i;
  };
  const bones = rig.bones;
  const pelvis = bones[B('Spine_base')].pos;
  const chest = bones[B('spine_05')].pos;
  const dogish = rig.family === 'dog';
  const segsBody = 14;

  // Trunk: rings along z; the spine bones run near its top.
  const spineY = (z) => {
    const t = clamp((z - pelvis.z) / (chest.z - pelvis.z), 0, 1);
    return rig.spineAt(t).y;
  };
  const rump = breed.rump;
  const waist = breed.waist;
  const ch = breed.chest;
  const bodyBones = ['Spine_base', 'spine_03', 'spine_04', 'spine_05'].map(B);
  const bodyZ = bodyBones.map((i) => bones[i].pos.z);
  const bodyW = chainWeights(bodyZ, bodyBones, 0.5);
  const neckB = B('neck');
  const ringSpec = [
    [pelvis.z - rump[0] * 1.3, rump[0] * 0.4, rump[1] * 0.42, rump[1] * 0.4, 0.35],
    [pelvis.z - rump[0] * 1.05, rump[0] * 0.82, rump[1] * 0.78, rump[1] * 0.78, 0.42],
    [pelvis.z - rump[0] * 0.5, rump[0], rump[1] * 0.95, rump[1], 0.5],
    [pelvis.z + (chest.z - pelvis.z) * 0.2, (rump[0] + waist[0]) / 2, (rump[1] + waist[1]) / 2, (rump[1] + waist[1]) / 2, 0.55],
    [pelvis.z + (chest.z - pelvis.z) * 0.5, waist[0], waist[1], waist[1] + (breed.belly || 0), 0.6],
    [pelvis.z + (chest.z - pelvis.z) * 0.78, (waist[0] + ch[0]) / 2, (waist[1] + ch[1]) / 2, (waist[1] + ch[1]) / 2 * 1.02, 0.62],
    [chest.z, ch[0], ch[1] * 0.9, ch[1], 0.6],
    [chest.z + ch[0] * 0.7, ch[0] * 0.88, ch[1] * 0.8, ch[1] * 0.92, 0.55],
    [chest.z + ch[0] * 1.15, ch[0] * 0.55, ch[1] * 0.5, ch[1] * 0.6, 0.5],
  ];
  const bodyRings = ringSpec.map(([z, w, top, bot, over]) => {
    const yTop = spineY(z) + top * (1 - over) * 0.25;
    const c = V(0, yTop - top * 0.85, z);
    let wts = bodyW(z);
    if (z > chest.z + ch[0] * 0.3) wts = mix(wts, [[neckB, 1]], clamp((z - chest.z - ch[0] * 0.3) / (ch[0] * 2), 0, 0.35));
    return { c, T: V(0, 0, 1), w, top, bot, wts };
  });
  mb.tube(bodyRings, segsBody, CHARTS.body, PART.body, { capStart: rump[0] * 0.25, capEnd: ch[0] * 0.25 });

  // Neck.
  const headB = B('head');
  const s05 = B('spine_05');
  const nroot = rig.neckRoot;
  const hpos = rig.head.pos;
  const ndir = hpos.clone().sub(nroot);
  const nlen = ndir.length();
  ndir.normalize();
  const [nr0, nr1] = breed.neck.r;
  const neckRings = [
    [-0.35, nr0 * 1.15, [[s05, 1]]],
    [0.0, nr0, [
      [s05, 0.5],
      [neckB, 0.5],
    ]],
    [0.45, (nr0 + nr1) / 2, [[neckB, 1]]],
    [0.85, nr1, [
      [neckB, 0.6],
      [headB, 0.4],
    ]],
    [1.12, nr1 * 0.9, [[headB, 1]]],
  ].map(([t, r, wts]) => ({ c: nroot.clone().addScaledVector(ndir, t * nlen), T: ndir, w: r * 0.92, top: r, bot: r * 1.12, wts }));
  mb.tube(neckRings, 10, CHARTS.neck, PART.neck, { capStart: nr0 * 0.3, capEnd: nr1 * 0.3 });

  // Head: rings along the head profile; the lower jaw follows the mouth bone.
  const mouthB = B('mouth');
  const S = rig.head.skull;
  const M = rig.head.muzzle;
  const prof = rig.head.profile;
  const headXs = [];
  for (let i = 0; i < prof.length - 1; i++) {
    headXs.push(prof[i][0]);
    headXs.push((prof[i][0] + prof[i + 1][0]) / 2);
  }
  headXs.push(prof[prof.length - 1][0]);
  const jawStart = S * 0.55;
  const headRings = headXs.map((x) => {
    const [w, top, bot, yc] = rig.head.profileAt(x);
    const wts = (ring, th) => {
      const s = Math.sin(th);
      let base = x < -0.15 * S ? [
        [headB, 0.75],
        [neckB, 0.25],
      ] : [[headB, 1]];
      if (x > jawStart && s < -0.25) {
        const k = clamp((x - jawStart) / (M * 0.5 + S * 0.2), 0, 1) * clamp((-s - 0.25) / 0.4, 0, 1);
        base = mix(base, [[mouthB, 1]], k);
      }
      return base;
    };
    return { c: hpos.clone().add(V(0, yc, x)), T: V(0, 0, 1), w, top, bot, wts };
  });
  mb.tube(headRings, 14, CHARTS.head, PART.head, { capStart: prof[0][1] * 0.4, capEnd: prof[prof.length - 1][1] * 0.5 });

  // Ears: flattened cones (cat and prick), flaps (hang) or bent flaps (fold).
  const ek = breed.ears;
  for (const side of ['L', 'R']) {
    const e = rig.ears[side];
    const e1 = B(`ear_1${side}`);
    const e2 = B(`ear_2${side}`);
    const sx = side === 'L' ? 1 : -1;
    const halfW = ek.w / 2;
    const thick = ek.kind === 'hang' || ek.kind === 'fold' ? halfW * 0.16 : halfW * 0.24;
    let rings;
    if (ek.kind === 'hang') {
      const fold = e.mid;
      const d1 = e.dirs[0];
      const d2 = e.dirs[1];
      const across = V(0, 0, 1);
      rings = [
        { c: e.base.clone().addScaledVector(d1, -halfW * 0.3), T: d1, X: across, w: halfW * 0.8, top: thick, bot: thick, wts: [[headB, 0.5], [e1, 0.5]] },
        { c: fold, T: d1.clone().add(d2).normalize(), X: across, w: halfW, top: thick, bot: thick, wts: [[e1, 0.6], [e2, 0.4]] },
        { c: fold.clone().lerp(e.tip, 0.5), T: d2, X: across, w: halfW * 1.05, top: thick, bot: thick, wts: [[e2, 1]] },
        { c: e.tip, T: d2, X: across, w: halfW * 0.7, top: thick, bot: thick, wts: [[e2, 1]] },
      ];
    } else {
      const d1 = e.dirs[0];
      const d2 = e.dirs[1];
      // The ear's face looks forward and a little out.
      const across = V(sx, 0, 0).addScaledVector(d1, -d1.x * sx).normalize();
      const tipW = ek.kind === 'fold' ? 0.45 : 0.12;
      rings = [
        { c: e.base.clone().addScaledVector(d1, -ek.len * 0.12), T: d1, X: across, w: halfW, top: thick * 1.6, bot: thick, wts: [[headB, 0.5], [e1, 0.5]] },
        { c: e.base.clone().lerp(e.mid, 0.6), T: d1, X: across, w: halfW * 0.82, top: thick * 1.4, bot: thick, wts: [[e1, 0.8], [e2, 0.2]] },
        { c: e.mid, T: d1.clone().add(d2).normalize(), X: across, w: halfW * (ek.kind === 'fold' ? 0.75 : 0.55), top: thick * 1.2, bot: thick, wts: [[e1, 0.4], [e2, 0.6]] },
        { c: e.tip, T: d2, X: across, w: halfW * tipW, top: thick * 0.5, bot: thick * 0.4, wts: [[e2, 1]] },
      ];
    }
    mb.tube(rings, 8, CHARTS[`ear${side}`], PART.ear, { capStart: thick, capEnd: ek.kind === 'hang' || ek.kind === 'fold' ? thick : ek.len * 0.04, side: sx });
  }

  // Eyes: small balls, painted from the eye chart (iris and pupil face forward). A breed whose
  // eyes the head carries keeps eyeL/eyeR as bones that lead no vertex.
  for (const side of ['L', 'R']) {
    const e = rig.eyes[side];
    const eb = breed.eyes.byHead ? B('head') : B(`eye${side}`);
    const [cu, cv, R] = eyeDisc();
    const out = e.out;
    const X = V().crossVectors(V(0, 1, 0), out).normalize();
    const Y = V().crossVectors(out, X).normalize();
    const { rows, segs } = EYE_GRID;
    const grid = [];
    for (let i = 0; i <= rows; i++) {
      const phi = (i / rows) * Math.PI; // 0 at the pupil
      const row = [];
      for (let j = 0; j <= segs; j++) {
        const th = (j / segs) * Math.PI * 2;
        const dir = out
          .clone()
          .multiplyScalar(Math.cos(phi))
          .addScaledVector(X, Math.sin(phi) * Math.cos(th))
          .addScaledVector(Y, Math.sin(phi) * Math.sin(th));
        const rr = (phi / Math.PI) * R;
        const uv = [cu + rr * Math.cos(th) * (side === 'L' ? 1 : -1), cv - rr * Math.sin(th)];
        row.push(mb.vertex(e.centre.clone().addScaledVector(dir, e.r), uv, [[eb, 1]], PART.eye, side === 'L' ? 1 : -1));
      }
      grid.push(row);
    }
    for (let i = 0; i < rows; i++)
      for (let j = 0; j < segs; j++) {
        const a = grid[i][j];
        const b = grid[i][j + 1];
        const c = grid[i + 1][j];
        const d = grid[i + 1][j + 1];
        mb.tri(a, c, b);
        mb.tri(b, c, d);
      }
  }

  // Legs and paws.
  for (const leg of LEGS) {
    const L = rig.legs[leg];
    const ids = L.names.map(B);
    const parentB = L.front ? s05 : B('Spine_base');
    const j = L.joints;
    const n = j.length;
    const [r0, r1, r2] = breed.legR;
    // Arc lengths of the joints along the chain.
    const js = [0];
    for (let i = 1; i < n; i++) js.push(js[i - 1] + j[i].distanceTo(j[i - 1]));
    const start = L.front || !dogish ? 0 : 1; // the dog's pelvis piece carries no skin of its own
    const segBones = ids.slice(start, n - 1);
    const segS = js.slice(start, n);
    const wAt = chainWeights(segS, segBones, 0.3);
    const top = j[start];
    const firstDir = j[start + 1].clone().sub(top).normalize();
    const upDir = V(0, 1, 0);
    const haunch = L.front ? 1.15 : 1.45;
    const rings = [];
    const lateral = V(1, 0, 0);
    // Above the shoulder or hip the leg blends into the trunk.
    rings.push({ c: top.clone().addScaledVector(upDir, r0 * 1.1).add(V(-L.side * r0 * 0.25, 0, 0)), T: firstDir, X: lateral, w: r0 * 0.9, top: r0 * haunch * 0.85, bot: r0 * haunch * 0.85, wts: [[parentB, 0.75], [segBones[0], 0.25]] });
    const radiusAt = (t) => {
      // t: 0 at the top joint, 1 at the paw tip
      const keys = L.front
        ? [[0, r0 * 1.05], [0.22, r0 * 0.9], [0.45, r1 * 1.1], [0.72, r1 * 0.85], [0.86, r2 * 1.05], [1, r2]]
        : [[0, r0 * haunch], [0.2, r0 * 1.15], [0.4, r1 * 1.2], [0.62, r1 * 0.85], [0.8, r2 * 1.05], [1, r2]];
      for (let k = 0; k < keys.length - 1; k++)
        if (t <= keys[k + 1][0]) return keys[k][1] + ((keys[k + 1][1] - keys[k][1]) * (t - keys[k][0])) / (keys[k + 1][0] - keys[k][0]);
      return r2;
    };
    const total = js[n - 1] - js[start];
    const samples = L.front ? [0, 0.12, 0.25, 0.4, 0.5, 0.62, 0.75, 0.86, 0.94, 0.99] : [0, 0.1, 0.22, 0.33, 0.42, 0.52, 0.64, 0.76, 0.86, 0.94, 0.99];
    for (const t of samples) {
      const s = js[start] + t * total;
      let k = start;
      while (k < n - 2 && js[k + 1] < s) k++;
      const f = (s - js[k]) / (js[k + 1] - js[k]);
      const c = j[k].clone().lerp(j[k + 1], f);
      const T = j[k + 1].clone().sub(j[k]).normalize();
      // Never lower than the paw's top half: the sole stays the lowest thing.
      const r = Math.min(radiusAt(t), c.y - rig.clawY * 0.45);
      let wts = wAt(s);
      if (t < 0.12) wts = mix(wts, [[parentB, 1]], 0.35 * (1 - t / 0.12));
      rings.push({ c, T, X: lateral, w: r * 0.85, top: r, bot: r, wts });
    }
    mb.tube(rings, 8, CHARTS[`leg${leg}`], L.front ? PART.legF : PART.legB, { capStart: r0 * 0.3, side: L.side });

    // The paw: a flattened pad whose sole is the lowest thing on the pet.
    const toe = j[n - 1];
    const pawB = ids[n - 2];
    const pr = breed.pawR;
    const cy = rig.clawY;
    // A hoof is a short wide cup round the toe; a paw a long pad reaching back to the heel.
    const pawShape = breed.hoof
      ? [
          [-0.85, 0.7, 0.75],
          [-0.7, 0.95, 1.0],
          [0.0, 1.0, 1.0],
          [0.45, 0.85, 0.95],
          [0.65, 0.5, 0.6],
        ]
      : [
          [-1.75, 0.55, 0.55],
          [-1.3, 0.92, 0.9],
          [-0.55, 1.0, 1.0],
          [0.1, 0.9, 0.92],
          [0.45, 0.55, 0.6],
        ];
    const pawRings = pawShape.map(([dz, kw, kh]) => ({
      c: V(toe.x, cy + pr * 0.1 * (1 - kh), toe.z + dz * pr),
      T: V(0, 0, 1),
      X: lateral,
      w: pr * kw * 0.95,
      top: pr * (breed.hoof ? 1.1 : 0.72) * kh,
      bot: cy * kh,
      wts: [[pawB, 1]],
    }));
    mb.tube(pawRings, 8, CHARTS[`paw${leg}`], PART.paw, { capStart: pr * 0.15, capEnd: pr * 0.2, side: L.side });
  }

  // Tail (a lion's is a mesh of its own; a horse's tube is the dock, its hair the rest).
  if (!breed.tail.none) bodyTail(mb, rig, breed, B);
  addWhiskers(mb, rig, breed, B, hpos, headB, S, M);
  return mb;
}

function bodyTail(mb, rig, breed, B) {
  const tj = rig.tail.joints;
  const tb = [];
  for (let i = 1; i <= rig.tail.bones; i++) tb.push(B(`tail_0${i}`));
  const ts = [0];
  for (let i = 1; i < tj.length; i++) ts.push(ts[i - 1] + tj[i].distanceTo(tj[i - 1]));
  const tW = chainWeights(ts.slice(0, tb.length + 1), tb, 0.4);
  const [tr0, tr1] = breed.tail.r;
  const tailRings = [];
  const tailTotal = ts[ts.length - 1];
  const tn = Math.max(4, rig.tail.bones * 2 + 1);
  const reach = breed.tail.dock ?? 0.97;
  for (let i = 0; i <= tn; i++) {
    const s = (i / tn) * tailTotal * reach;
    let k = 0;
    while (k < tj.length - 2 && ts[k + 1] < s) k++;
    const f = (s - ts[k]) / (ts[k + 1] - ts[k]);
    const c = tj[k].clone().lerp(tj[k + 1], f);
    const T = tj[k + 1].clone().sub(tj[k]).normalize();
    const r = tr0 + (tr1 - tr0) * (i / tn);
    let wts = tW(s);
    if (i === 0) wts = mix(wts, [[B('Spine_base'), 1]], 0.4);
    tailRings.push({ c, T, X: V(1, 0, 0), w: r, top: r, bot: r, wts });
  }
  mb.tube(tailRings, 7, CHARTS.tail, PART.tail, { capStart: tr0 * 0.4, capEnd: tr1 * 1.2 });
}

// Whiskers: thin cards, u along the hair, each its own strip.
function addWhiskers(mb, rig, breed, B, hpos, headB, S, M) {
  if (breed.whiskers) {
    const [iu0, iv0, iu1] = WHISKER_ISLAND;
    let k = 0;
    const prof = rig.head.profileAt(S + M * 0.55);
    for (const side of [1, -1]) {
      for (let w = 0; w < 3; w++) {
        const root = hpos.clone().add(V(side * prof[0] * 0.92, prof[3] - prof[2] * (0.05 + 0.22 * w), S + M * 0.55));
        const dir = V(side * 1, 0.12 - 0.16 * w, -0.32).normalize();
        const len = breed.head.w * 1.45;
        const vmid = iv0 + 0.006 + k * 0.0036;
        const cols = 5;
        const rowA = [];
        const rowB = [];
        for (let c = 0; c < cols; c++) {
          const t = c / (cols - 1);
          const p = root.clone().addScaledVector(dir, t * len).add(V(0, -0.18 * len * t * t, 0));
          const uu = iu0 + 0.004 + t * (iu1 - iu0 - 0.01);
          const width = 0.05 * (1 - 0.7 * t);
          rowA.push(mb.vertex(p.clone().add(V(0, width, 0)), [uu, vmid - 0.0012], [[headB, 1]], PART.whisker, side));
          rowB.push(mb.vertex(p.clone().add(V(0, -width, 0)), [uu, vmid + 0.0012], [[headB, 1]], PART.whisker, side));
        }
        for (let c = 0; c < cols - 1; c++) {
          mb.tri(rowA[c], rowB[c], rowA[c + 1]);
          mb.tri(rowA[c + 1], rowB[c], rowB[c + 1]);
        }
        k++;
      }
    }
  }
}

// Packs the builder's vertices into typed arrays: up to four influences per vertex.
export function finishMesh(mb) {
  const n = mb.count;
  const position = new Float32Array(n * 3);
  const uv = new Float32Array(n * 2);
  const joints = new Uint16Array(n * 4);
  const weights = new Float32Array(n * 4);
  for (let i = 0; i < n; i++) {
    const p = mb.pos[i];
    position.set([p.x, p.y, p.z], i * 3);
    uv.set(mb.uv[i], i * 2);
    const merged = new Map();
    for (const [b, w] of mb.wts[i]) if (w > 1e-4) merged.set(b, (merged.get(b) || 0) + w);
    const list = [...merged.entries()].sort((a, b) => b[1] - a[1] || a[0] - b[0]).slice(0, 4);
    const sum = list.reduce((s, [, w]) => s + w, 0);
    list.forEach(([b, w], k) => {
      joints[i * 4 + k] = b;
      weights[i * 4 + k] = Math.round((w / sum) * 1e5) / 1e5;
    });
    // Exact sums: the remainder goes to the strongest influence.
    let s = 0;
    for (let k = 0; k < 4; k++) s += weights[i * 4 + k];
    weights[i * 4] += 1 - s;
  }
  const index = new Uint32Array(mb.idx);
  const normal = computeNormals(position, index);
  return { position, normal, uv, joints, weights, index, part: Uint8Array.from(mb.part), side: Int8Array.from(mb.side), count: n };
}

export function computeNormals(position, index) {
  const n = position.length / 3;
  const acc = new Float64Array(n * 3);
  const a = V();
  const b = V();
  const c = V();
  for (let t = 0; t < index.length; t += 3) {
    const i0 = index[t];
    const i1 = index[t + 1];
    const i2 = index[t + 2];
    a.fromArray(position, i0 * 3);
    b.fromArray(position, i1 * 3).sub(a);
    c.fromArray(position, i2 * 3).sub(a);
    const f = V().crossVectors(b, c);
    for (const i of [i0, i1, i2]) {
      acc[i * 3] += f.x;
      acc[i * 3 + 1] += f.y;
      acc[i * 3 + 2] += f.z;
    }
  }
  // Seam copies of one point share one normal.
  const key = (i) => `${position[i * 3].toFixed(5)},${position[i * 3 + 1].toFixed(5)},${position[i * 3 + 2].toFixed(5)}`;
  const groups = new Map();
  for (let i = 0; i < n; i++) {
    const k = key(i);
    if (!groups.has(k)) groups.set(k, []);
    groups.get(k).push(i);
  }
  const out = new Float32Array(n * 3);
  for (const list of groups.values()) {
    let x = 0;
    let y = 0;
    let z = 0;
    for (const i of list) {
      x += acc[i * 3];
      y += acc[i * 3 + 1];
      z += acc[i * 3 + 2];
    }
    const l = Math.hypot(x, y, z) || 1;
    for (const i of list) out.set([x / l, y / l, z / l], i * 3);
  }
  return out;
}
