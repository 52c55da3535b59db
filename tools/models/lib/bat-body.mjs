// The bat's rig and skinned low-poly body, built in its flight pose: head toward +Z, back
// toward +Y, the left wing toward +X, wings spread to a span of exactly one model unit (the
// wing tips at x = +-0.5), shoulders 0.14 apart. Every bone rests unrotated at its joint.
//
// Picture charts (u, v from the top left): fur [0, 0.5] x [0, 0.5] (body and head, u round the
// body, v from back to belly), skin [0.5, 1] x [0, 0.5] (ears, muzzle, arms, legs, feet), the
// wing membranes [0, 1] x [0.5, 1] (left wing on the left half, right wing on the right half).
import { quantize } from './util.mjs';

export const SPAN = 1;
export const SHOULDER_X = 0.07;
export const PART = Object.freeze({ fur: 0, skin: 1, membrane: 2, eye: 3, lid: 4 });
export const CHART = Object.freeze({ fur: [0, 0, 0.5, 0.5], skin: [0.5, 0, 1, 0.5], wingL: [0, 0.5, 0.5, 1], wingR: [0.5, 0.5, 1, 1] });

// [name, parent, position of the left side (right bones mirror x)]; sided bones end in "_L".
const LEFT = [
  ['upperarm_L', 'body', [SHOULDER_X, 0.012, 0.035]],
  ['forearm_L', 'upperarm_L', [0.16, 0.014, -0.01]],
  ['hand_L', 'forearm_L', [0.3, 0.016, 0.055]],
  ['finger2_L', 'hand_L', [0.3, 0.016, 0.055]],
  ['finger2b_L', 'finger2_L', [0.41, 0.016, 0.05]],
  ['finger3_L', 'hand_L', [0.3, 0.016, 0.055]],
  ['finger3b_L', 'finger3_L', [0.38, 0.01, -0.035]],
  ['finger4_L', 'hand_L', [0.3, 0.016, 0.055]],
  ['finger4b_L', 'finger4_L', [0.325, 0.006, -0.09]],
  ['thigh_L', 'body', [0.028, -0.012, -0.05]],
  ['foot_L', 'thigh_L', [0.05, -0.014, -0.122]],
  ['lid_L', 'head', [0.0175, 0.017, 0.107]],
  ['ear_L', 'head', [0.016, 0.026, 0.084]],
];
// Where the wing's digits end (vertices only, no bones).
export const TIPS = { finger2: [0.5, 0.012, 0.03], finger3: [0.45, 0.004, -0.12], finger4: [0.34, 0.0, -0.2], toe: [0.052, -0.014, -0.152] };

const mirror = (p) => [-p[0], p[1], p[2]];
const right = (name) => name.replace(/_L$/, '_R');

export function makeRig() {
  const list = [
    ['body', null, [0, 0, 0]],
    ['head', 'body', [0, 0.006, 0.062]],
    ['tail', 'body', [0, -0.004, -0.07]],
    ...LEFT,
    ...LEFT.map(([n, p, pos]) => [right(n), p.endsWith('_L') ? right(p) : p, mirror(pos)]),
  ];
  const index = new Map(list.map(([n], i) => [n, i]));
  const bones = list.map(([name, parent, pos]) => ({ name, parent: parent === null ? -1 : index.get(parent), pos: [...pos] }));
  return { bones, index };
}

// Vertex store: positions, normals, uvs, up to four bone weights, and a part per vertex.
class Builder {
  constructor(rig) {
    this.rig = rig;
    this.position = [];
    this.normal = [];
    this.uv = [];
    this.joints = [];
    this.weights = [];
    this.part = [];
    this.index = [];
  }

  bone(name) {
    const i = this.rig.index.get(name);
    if (i === undefined) throw new Error(`no bone ${name}`);
    return i;
  }

  // w: [[bone name, weight]...]
  vert(p, n, uv, w, part) {
    const merged = new Map();
    for (const [b, k] of w) if (k > 0) merged.set(this.bone(b), (merged.get(this.bone(b)) || 0) + k);
    const top = [...merged].sort((a, b) => b[1] - a[1] || a[0] - b[0]).slice(0, 4);
    const sum = top.reduce((s, [, k]) => s + k, 0);
    while (top.length < 4) top.push([0, 0]);
    const nl = Math.hypot(...n) || 1;
    this.position.push(...p);
    this.normal.push(n[0] / nl, n[1] / nl, n[2] / nl);
    this.uv.push(...uv);
    this.joints.push(...top.map(([b]) => b));
    this.weights.push(...top.map(([, k]) => k / sum));
    this.part.push(part);
    return this.part.length - 1;
  }

  tri(a, b, c) {
    this.index.push(a, b, c);
  }

  mesh() {
    return {
      position: quantize(Float32Array.from(this.position)),
      normal: quantize(Float32Array.from(this.normal)),
      uv: quantize(Float32Array.from(this.uv)),
      joints: Uint16Array.from(this.joints),
      weights: quantize(Float32Array.from(this.weights)),
      index: Uint32Array.from(this.index),
      part: Uint8Array.from(this.part),
      count: this.part.length,
    };
  }
}

const inChart = (chart, u, v) => [chart[0] + (chart[2] - chart[0]) * u, chart[1] + (chart[3] - chart[1]) * v];
const add = (a, b) => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const scale = (a, k) => [a[0] * k, a[1] * k, a[2] * k];
const mix = (a, b, t) => [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const norm = (a) => scale(a, 1 / (Math.hypot(...a) || 1));

// An ellipsoid: `weightAt(p)` gives the bones of a point, uvs wrap the chart (u round the
// long axis z, v from the back (+y) to the belly). Lat-long rings with poles on z.
function ellipsoid(b, centre, radii, { rings = 8, segs = 12, chart, part, weightAt }) {
  const rows = [];
  for (let i = 0; i <= rings; i++) {
    const lat = (i / rings) * Math.PI; // 0 at the front pole (+z)
    const row = [];
    for (let j = 0; j <= segs; j++) {
      const lon = (j / segs) * Math.PI * 2; // 0 on the back
      const d = [Math.sin(lat) * Math.sin(lon), Math.sin(lat) * Math.cos(lon), Math.cos(lat)];
      const p = add(centre, [d[0] * radii[0], d[1] * radii[1], d[2] * radii[2]]);
      const n = [d[0] / radii[0], d[1] / radii[1], d[2] / radii[2]];
      const v = Math.acos(Math.max(-1, Math.min(1, d[1]))) / Math.PI;
      row.push(b.vert(p, n, inChart(chart, j / segs, v), weightAt(p), part));
    }
    rows.push(row);
  }
  for (let i = 0; i < rings; i++)
    for (let j = 0; j < segs; j++) {
      const a = rows[i][j];
      const c = rows[i + 1][j];
      const d = rows[i + 1][j + 1];
      const e = rows[i][j + 1];
      if (i > 0) b.tri(a, c, e);
      if (i < rings - 1) b.tri(e, c, d);
    }
}

// A tube along a polyline of [point, weights] with radii per point; skin chart.
function tube(b, pts, radii, part = PART.skin, sides = 5) {
  const rows = [];
  for (let i = 0; i < pts.length; i++) {
    const p = pts[i][0];
    const dir = norm(sub(pts[Math.min(i + 1, pts.length - 1)][0], pts[Math.max(i - 1, 0)][0]));
    const side = norm(Math.abs(dir[1]) < 0.9 ? cross(dir, [0, 1, 0]) : cross(dir, [1, 0, 0]));
    const up = cross(side, dir);
    const row = [];
    for (let k = 0; k <= sides; k++) {
      const a = (k / sides) * Math.PI * 2;
      const n = add(scale(side, Math.cos(a)), scale(up, Math.sin(a)));
      row.push(b.vert(add(p, scale(n, radii[i])), n, inChart(CHART.skin, 0.1 + 0.8 * (k / sides), 0.55 + 0.4 * (i / (pts.length - 1))), pts[i][1], part));
    }
    rows.push(row);
  }
  for (let i = 0; i + 1 < rows.length; i++)
    for (let k = 0; k < sides; k++) {
      b.tri(rows[i][k], rows[i + 1][k], rows[i][k + 1]);
      b.tri(rows[i][k + 1], rows[i + 1][k], rows[i + 1][k + 1]);
    }
  // A cap at the far end, so a digit does not show as an open pipe.
  const end = rows[rows.length - 1];
  const tip = b.vert(pts[pts.length - 1][0], sub(pts[pts.length - 1][0], pts[pts.length - 2][0]), inChart(CHART.skin, 0.5, 0.97), pts[pts.length - 1][1], part);
  for (let k = 0; k < sides; k++) b.tri(end[k], tip, end[k + 1]);
}

// A polyline of [point, weights] sampled at t in [0, 1] by length.
function along(chain, t) {
  const lens = [0];
  for (let i = 1; i < chain.length; i++) lens.push(lens[i - 1] + Math.hypot(...sub(chain[i][0], chain[i - 1][0])));
  const at = t * lens[lens.length - 1];
  let i = 1;
  while (i < chain.length - 1 && lens[i] < at) i++;
  const k = (at - lens[i - 1]) / (lens[i] - lens[i - 1] || 1);
  const w = new Map();
  for (const [n, x] of chain[i - 1][1]) w.set(n, (w.get(n) || 0) + x * (1 - k));
  for (const [n, x] of chain[i][1]) w.set(n, (w.get(n) || 0) + x * k);
  return [mix(chain[i - 1][0], chain[i][0], k), [...w]];
}

// A membrane panel between two chains, as a grid; both faces share it (drawn double-sided).
// uvAt(p) places a point in the membrane chart.
function panel(b, chainA, chainB, { along: na = 6, across: nc = 4, uvAt, sag = 0 }) {
  const rows = [];
  for (let i = 0; i <= na; i++) {
    const [pa, wa] = along(chainA, i / na);
    const [pb, wb] = along(chainB, i / na);
    const row = [];
    for (let j = 0; j <= nc; j++) {
      const s = j / nc;
      let p = mix(pa, pb, s);
      // The skin between the digits bellies down a little.
      p = add(p, [0, -sag * 4 * s * (1 - s), 0]);
      const w = [...wa.map(([n, x]) => [n, x * (1 - s)]), ...wb.map(([n, x]) => [n, x * s])];
      row.push(b.vert(p, [0, 1, 0], uvAt(p), w, PART.membrane));
    }
    rows.push(row);
  }
  for (let i = 0; i < na; i++)
    for (let j = 0; j < nc; j++) {
      b.tri(rows[i][j], rows[i][j + 1], rows[i + 1][j]);
      b.tri(rows[i][j + 1], rows[i + 1][j + 1], rows[i + 1][j]);
    }
}

// The membrane chart of one wing: planar from above, x in [0, 0.5] and z in [-0.25, 0.12].
const wingUv = (chart) => (p) => inChart(chart, Math.min(1, Math.abs(p[0]) / 0.5), Math.max(0, Math.min(1, (0.12 - p[2]) / 0.37)));

function wing(b, side) {
  const s = side === 'L' ? 1 : -1;
  const X = (p) => [p[0] * s, p[1], p[2]];
  const pos = (name) => {
    const bone = b.rig.bones[b.bone(`${name}_${side}`)];
    return bone.pos;
  };
  const one = (name) => [[`${name}_${side}`, 1]];
  const S = pos('upperarm');
  const E = pos('forearm');
  const W = pos('hand');
  const F = pos('foot');
  const H = pos('thigh');
  const M2 = pos('finger2b');
  const M3 = pos('finger3b');
  const M4 = pos('finger4b');
  const T2 = X(TIPS.finger2);
  const T3 = X(TIPS.finger3);
  const T4 = X(TIPS.finger4);
  const uvAt = wingUv(side === 'L' ? CHART.wingL : CHART.wingR);
  const d2 = [[W, one('finger2')], [M2, one('finger2b')], [T2, one('finger2b')]];
  const d3 = [[W, one('finger3')], [M3, one('finger3b')], [T3, one('finger3b')]];
  const d4 = [[W, one('finger4')], [M4, one('finger4b')], [T4, one('finger4b')]];
  // Where the trailing edge meets the body: the side, the knee, the ankle.
  const flank = X([0.03, -0.004, 0.03]);
  const knee = X([0.085, -0.008, -0.1]);
  const bodyEdge = [
    [E, one('forearm')],
    [knee, [[`thigh_${side}`, 0.5], [`forearm_${side}`, 0.2], ['body', 0.3]]],
    [F, one('foot')],
  ];
  panel(b, d2, d3, { uvAt, sag: 0.004 });
  panel(b, d3, d4, { uvAt, sag: 0.005 });
  panel(b, d4, bodyEdge, { uvAt, sag: 0.006, along: 6, across: 5 });
  panel(b, [[S, one('upperarm')], [E, one('forearm')]], [[flank, [['body', 1]]], [H, [['body', 0.6], [`thigh_${side}`, 0.4]]], [knee, [[`thigh_${side}`, 0.5], ['body', 0.5]]]], { uvAt, along: 4, across: 3 });
  // The thin skin in front of the arm, from the shoulder to the wrist.
  const front = (p, k) => add(p, [0, 0.002, k]);
  panel(b, [[S, one('upperarm')], [E, one('forearm')], [W, one('hand')]], [[front(S, 0.012), one('upperarm')], [front(mix(E, W, 0.3), 0.016), one('forearm')], [front(W, 0.004), one('hand')]], { uvAt, along: 4, across: 1 });
  // Bones under the skin: arm, forearm and digits, and the legs with their toes.
  tube(b, [[S, one('upperarm')], [E, one('forearm')], [W, one('hand')]], [0.0075, 0.005, 0.004]);
  tube(b, [[W, one('finger2')], [M2, one('finger2b')], [T2, one('finger2b')]], [0.003, 0.0025, 0.0012]);
  tube(b, [[W, one('finger3')], [M3, one('finger3b')], [T3, one('finger3b')]], [0.003, 0.0022, 0.001]);
  tube(b, [[W, one('finger4')], [M4, one('finger4b')], [T4, one('finger4b')]], [0.003, 0.0022, 0.001]);
  // The thumb's claw, forward of the wrist.
  tube(b, [[W, one('hand')], [add(W, X([0.008, 0.004, 0.022])), one('hand')]], [0.0032, 0.0012], PART.skin, 4);
  tube(b, [[H, [['body', 0.5], [`thigh_${side}`, 0.5]]], [F, one('foot')], [X(TIPS.toe), one('foot')]], [0.006, 0.0042, 0.002]);
  // Toes: three hooked claws.
  for (const dx of [-0.005, 0, 0.005]) {
    const base = add(F, X([dx, 0, -0.012]));
    tube(b, [[base, one('foot')], [add(base, [0, -0.002, -0.02]), one('foot')], [add(base, [0, -0.007, -0.026]), one('foot')]], [0.0022, 0.0016, 0.0006], PART.skin, 4);
  }
}

// The tail membrane between the legs and the tail.
function tailSkin(b) {
  const tailBase = b.rig.bones[b.bone('tail')].pos;
  const tailTip = [0, -0.006, -0.17];
  const uvAt = (p) => inChart(CHART.wingL, 0.05 + Math.abs(p[0]) * 2, Math.max(0, Math.min(1, (0.12 - p[2]) / 0.37)));
  for (const side of ['L', 'R']) {
    const H = b.rig.bones[b.bone(`thigh_${side}`)].pos;
    const F = b.rig.bones[b.bone(`foot_${side}`)].pos;
    panel(b, [[H, [['body', 0.5], [`thigh_${side}`, 0.5]]], [F, [[`foot_${side}`, 1]]]], [[tailBase, [['tail', 1]]], [tailTip, [['tail', 1]]]], { uvAt, along: 3, across: 2, sag: 0.004 });
  }
  tube(b, [[tailBase, [['tail', 1]]], [tailTip, [['tail', 1]]]], [0.004, 0.0012]);
}

function head(b) {
  const h = b.rig.bones[b.bone('head')].pos;
  const headW = () => [['head', 1]];
  ellipsoid(b, add(h, [0, 0.004, 0.022]), [0.03, 0.029, 0.034], { chart: CHART.fur, part: PART.fur, weightAt: headW, rings: 7, segs: 12 });
  // The muzzle and its dark nose pad.
  ellipsoid(b, add(h, [0, -0.004, 0.05]), [0.015, 0.013, 0.017], { chart: CHART.fur, part: PART.fur, weightAt: headW, rings: 5, segs: 8 });
  ellipsoid(b, add(h, [0, -0.001, 0.066]), [0.008, 0.006, 0.004], { chart: [0.75, 0.05, 0.95, 0.2], part: PART.skin, weightAt: headW, rings: 4, segs: 6 });
  // Ears: tall rounded cones, leaning out.
  for (const side of ['L', 'R']) {
    const s = side === 'L' ? 1 : -1;
    const base = b.rig.bones[b.bone(`ear_${side}`)].pos;
    const tip = add(base, [0.018 * s, 0.05, -0.006]);
    const n = 6;
    const ring = [];
    for (let k = 0; k < n; k++) {
      const a = (k / n) * Math.PI * 2;
      // Flattened front to back, opening toward the front.
      const off = [Math.cos(a) * 0.013, 0, Math.sin(a) * 0.007];
      ring.push(b.vert(add(base, off), [Math.cos(a) * s, 0.2, Math.sin(a)], inChart(CHART.skin, 0.1 + 0.3 * (k / n), 0.1), [[`ear_${side}`, 1]], PART.skin));
    }
    const mid = [];
    for (let k = 0; k < n; k++) {
      const a = (k / n) * Math.PI * 2;
      const off = [Math.cos(a) * 0.009, 0, Math.sin(a) * 0.004];
      mid.push(b.vert(add(mix(base, tip, 0.55), off), [Math.cos(a) * s, 0.3, Math.sin(a)], inChart(CHART.skin, 0.1 + 0.3 * (k / n), 0.25), [[`ear_${side}`, 1]], PART.skin));
    }
    const t = b.vert(tip, [0, 1, 0], inChart(CHART.skin, 0.25, 0.4), [[`ear_${side}`, 1]], PART.skin);
    for (let k = 0; k < n; k++) {
      const k1 = (k + 1) % n;
      b.tri(ring[k], mid[k], ring[k1]);
      b.tri(ring[k1], mid[k], mid[k1]);
      b.tri(mid[k], t, mid[k1]);
    }
  }
}

// Eyes (their own material) and the lids over them: each lid a cap that rests tucked up and
// back inside the head and turns forward and down over the eye to blink.
export const EYE_R = 0.0072;
function eyes(b) {
  for (const side of ['L', 'R']) {
    const c = b.rig.bones[b.bone(`lid_${side}`)].pos;
    ellipsoid(b, c, [EYE_R, EYE_R, EYE_R], { chart: [0.9, 0.4, 0.95, 0.45], part: PART.eye, weightAt: () => [['head', 1]], rings: 5, segs: 8 });
    const r = EYE_R * 1.22;
    const rows = [];
    const R = 5;
    const C = 8;
    // Cap centred on the direction (0, 0.8, -0.6), reaching 85 degrees from it.
    const axis = norm([0, 0.8, -0.6]);
    const u1 = [1, 0, 0];
    const u2 = cross(axis, u1);
    for (let i = 0; i <= R; i++) {
      const th = (i / R) * (85 * Math.PI) / 180;
      const row = [];
      for (let j = 0; j <= C; j++) {
        const ph = (j / C) * Math.PI * 2;
        const d = add(scale(axis, Math.cos(th)), add(scale(u1, Math.sin(th) * Math.cos(ph)), scale(u2, Math.sin(th) * Math.sin(ph))));
        row.push(b.vert(add(c, scale(d, r)), d, inChart(CHART.fur, 0.5 + 0.02 * (j / C), 0.2), [[`lid_${side}`, 1]], PART.lid));
      }
      rows.push(row);
    }
    for (let i = 0; i < R; i++)
      for (let j = 0; j < C; j++) {
        b.tri(rows[i][j], rows[i + 1][j], rows[i][j + 1]);
        b.tri(rows[i][j + 1], rows[i + 1][j], rows[i + 1][j + 1]);
      }
  }
}

// The lid turn that closes an eye (about x, in radians): the cap's centre comes round to the
// front of the eye.
export const LID_CLOSED = Math.atan2(0.6, 0.8) + Math.PI / 2;

export function buildBat() {
  const rig = makeRig();
  const b = new Builder(rig);
  // The body: chest and belly, blending into the head at the neck and the tail at the rump.
  ellipsoid(b, [0, 0, -0.008], [0.036, 0.033, 0.07], {
    chart: CHART.fur,
    part: PART.fur,
    rings: 9,
    segs: 14,
    weightAt: (p) => {
      const toHead = Math.max(0, Math.min(1, (p[2] - 0.03) / 0.03));
      const toTail = Math.max(0, Math.min(1, (-0.05 - p[2]) / 0.03));
      const sideK = Math.max(0, Math.min(1, (Math.abs(p[0]) - 0.02) / 0.02)) * Math.max(0, Math.min(1, (p[2] + 0.01) / 0.04));
      const arm = p[0] >= 0 ? 'upperarm_L' : 'upperarm_R';
      return [['body', Math.max(0.05, 1 - toHead - toTail - 0.35 * sideK)], ['head', toHead * 0.8], ['tail', toTail * 0.6], [arm, 0.35 * sideK]];
    },
  });
  head(b);
  eyes(b);
  wing(b, 'L');
  wing(b, 'R');
  tailSkin(b);
  return { rig, mesh: b.mesh() };
}
