// One butterfly: a single skinned mesh (body, legs and four wings) on one picture, with the
// bones the butterfly page moves. Faces +Z, +Y up, its left is +X; the wings lie open and flat,
// the legs hang below the origin, the span is 2 model units. The antennae are bones only: the
// page draws them.
import { Document, NodeIO } from '@gltf-transform/core';
import { WINGS, GLASS_GREY } from './bfly-species.mjs';
import { encodePng } from './image.mjs';
import { clamp, lerp, smooth, makeNoise3, quantize } from './util.mjs';

export const TEX = 256;
const K = 0.46; // picture units per wing unit

// Wing outlines before smoothing, in the wing's own coordinates.
const FORE = [
  [0, 0.05], [0.2, 0.16], [0.45, 0.25], [0.72, 0.3], [0.9, 0.28], [0.98, 0.2], [0.95, 0.05],
  [0.85, -0.12], [0.7, -0.28], [0.52, -0.38], [0.35, -0.36], [0.18, -0.22], [0.05, -0.08], [0, -0.03],
];
const HIND = [
  [0, 0.02], [0.2, 0.02], [0.42, -0.04], [0.6, -0.16], [0.7, -0.32], [0.68, -0.5], [0.58, -0.64],
  [0.42, -0.72], [0.25, -0.7], [0.12, -0.55], [0.04, -0.3], [0, -0.1],
];
// Where each wing's fan of triangles starts (every outline point must be seen from here).
const CENTRE = { fore: [0.42, -0.02], hind: [0.3, -0.3] };
// Wing roots on the body and the outer bones, before scaling.
const ROOT = { fore: [0.045, 0.032, 0.04], hind: [0.04, 0.026, -0.03] };
const OUTER = { fore: [0.5, 0.02], hind: [0.32, -0.3] };
const VEIN_ANGLES = { fore: [-35, -15, 0, 15, 30, 45, 62], hind: [-100, -80, -60, -40, -20, -5] };
const CROSS_RIB = { fore: 0.36, hind: 0.3 };

// The legs' hip, knee and foot per pair, before scaling (left side; the right mirrors x).
const LEGS = [0, 1, 2, 3].map((k) => {
  const z = 0.08 - 0.045 * k;
  const reach = [0.13, 0.03, -0.06, -0.13][k];
  return {
    hip: [0.03, -0.025, z],
    knee: [0.12, -0.02, z + reach * 0.55],
    foot: [0.165, -0.14, z + reach],
    toe: [0.175, -0.165, z + reach * 1.12],
  };
});
const ANT = { root: [0.018, 0.035, 0.165], tip: [0.12, 0.22, 0.47] };

function chaikin(points, times) {
  let p = points;
  for (let t = 0; t < times; t++) {
    const out = [];
    for (let i = 0; i < p.length; i++) {
      const a = p[i];
      const b = p[(i + 1) % p.length];
      out.push([0.75 * a[0] + 0.25 * b[0], 0.75 * a[1] + 0.25 * b[1]], [0.25 * a[0] + 0.75 * b[0], 0.25 * a[1] + 0.75 * b[1]]);
    }
    p = out;
  }
  return p;
}

// The smoothed outline of one wing of a species.
export function outline(part, wing) {
  let pts = (part === 'fore' ? FORE : HIND).map((p) => [...p]);
  const tail = part === 'hind' ? wing.tail || 0 : 0;
  if (tail > 0) {
    // A tail hangs from the outer margin, between the lobe and the inner edge.
    const at = pts.findIndex((p) => p[0] === 0.42 && p[1] === -0.72);
    pts.splice(at + 1, 0, [0.37, -0.74], [0.36, -0.74 - tail], [0.32, -0.76 - tail], [0.3, -0.74]);
  }
  pts = chaikin(pts, 2);
  const [cx, cz] = CENTRE[part];
  // Every point must turn the same way about the centre, or the fan would fold.
  for (let i = 0; i < pts.length; i++) {
    const a = pts[i];
    const b = pts[(i + 1) % pts.length];
    const cross = (a[0] - cx) * (b[1] - cz) - (a[1] - cz) * (b[0] - cx);
    if (!(cross < 0)) throw new Error(`${part} wing outline folds at point ${i}`);
  }
  return pts;
}

const rgb = (h) => [parseInt(h.slice(1, 3), 16), parseInt(h.slice(3, 5), 16), parseInt(h.slice(5, 7), 16)];
const mix = (a, b, t) => [lerp(a[0], b[0], t), lerp(a[1], b[1], t), lerp(a[2], b[2], t)];

function segDist(px, pz, ax, az, bx, bz) {
  const dx = bx - ax;
  const dz = bz - az;
  const l2 = dx * dx + dz * dz;
  const t = l2 > 0 ? clamp(((px - ax) * dx + (pz - az) * dz) / l2, 0, 1) : 0;
  return Math.hypot(px - ax - t * dx, pz - az - t * dz);
}

function inside(poly, x, z) {
  let c = false;
  for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
    const [xi, zi] = poly[i];
    const [xj, zj] = poly[j];
    if (zi > z !== zj > z && x < ((xj - xi) * (z - zi)) / (zj - zi) + xi) c = !c;
  }
  return c;
}

// Dots of a row inside the border, spread evenly along the outer part of the outline.
function dotPlaces(poly, dots) {
  const outer = [];
  for (let i = 0; i < poly.length; i++) if (Math.hypot(...poly[i]) > 0.45) outer.push(i);
  const out = [];
  for (let k = 0; k < dots.n; k++) {
    const i = outer[Math.floor(((k + 0.5) / dots.n) * outer.length)];
    const a = poly[(i - 1 + poly.length) % poly.length];
    const b = poly[(i + 1) % poly.length];
    // The outline runs clockwise: inward is to the right of its direction.
    const tx = b[0] - a[0];
    const tz = b[1] - a[1];
    const l = Math.hypot(tx, tz) || 1;
    out.push([poly[i][0] + (tz / l) * dots.inset, poly[i][1] - (tx / l) * dots.inset]);
  }
  return out;
}

// The colour of one point of a wing.
function wingColour(part, layers, poly, dots, x, z, noise) {
  const r = Math.hypot(x, z);
  const g = layers.ground;
  let c = typeof g === 'string' ? rgb(g) : mix(rgb(g[0]), rgb(g[1]), smooth((r - g[2]) / (g[3] - g[2])));
  for (const p of layers.patches || []) {
    const d = Math.hypot((x - p.x) / p.rx, (z - p.z) / p.rz);
    if (d < 1) c = mix(rgb(p.c), c, smooth((d - 0.8) / 0.2));
  }
  const a = (Math.atan2(z, x) * 180) / Math.PI;
  for (const b of layers.bands || []) if (r >= b.r0 && r <= b.r1 && a >= b.a0 && a <= b.a1) c = rgb(b.c);
  for (const s of layers.stripes || []) if (segDist(x, z, s.x0, s.z0, s.x1, s.z1) < s.w / 2) c = rgb(s.c);
  if (layers.veins && r > 0.04) {
    const w = layers.veins.w * (1 - 0.4 * Math.min(1, r));
    let on = Math.abs(r - CROSS_RIB[part]) < w * 0.8;
    for (const deg of VEIN_ANGLES[part]) {
      const t = (deg * Math.PI) / 180;
      const along = x * Math.cos(t) + z * Math.sin(t);
      if (along > 0 && Math.abs(-x * Math.sin(t) + z * Math.cos(t)) < w / 2) on = true;
    }
    if (on) c = rgb(layers.veins.c);
  }
  if (layers.margin && r > 0.3) {
    const w = layers.margin.w;
    let near = !inside(poly, x, z);
    for (let i = 0; i < poly.length && !near; i++) {
      const p = poly[i];
      const q = poly[(i + 1) % poly.length];
      const skip = x < Math.min(p[0], q[0]) - w || x > Math.max(p[0], q[0]) + w || z < Math.min(p[1], q[1]) - w || z > Math.max(p[1], q[1]) + w;
      if (!skip) near = segDist(x, z, p[0], p[1], q[0], q[1]) < w;
    }
    if (near) c = rgb(layers.margin.c);
  }
  for (const [dx, dz] of dots) if (Math.hypot(x - dx, z - dz) < layers.dots.size) c = rgb(layers.dots.c);
  for (const e of layers.eyes || []) {
    const d = Math.hypot(x - e.x, z - e.z);
    if (d < e.r) c = rgb(e.c[d < e.r * 0.45 ? 2 : d < e.r * 0.72 ? 1 : 0]);
  }
  if (noise && !(c[0] === GLASS_GREY[0] && c[1] === GLASS_GREY[1] && c[2] === GLASS_GREY[2])) {
    const k = 0.94 + 0.12 * noise.fbm(x * 24, z * 24, part === 'fore' ? 0.5 : 7.5, 3);
    c = c.map((v) => v * k);
  }
  return c;
}

// Picture coordinates of wing points: the forewing top left, the hindwing top right, the body
// bottom left.
const wingUv = (part, x, z) => (part === 'fore' ? [0.01 + (x + 0.02) * K, 0.01 + (0.42 - z) * K] : [0.51 + (x + 0.02) * K, 0.01 + (0.1 - z) * K]);
const BODY_Z = [-0.42, 0.18];
const bodyUv = (z, around) => [0.02 + 0.46 * ((z - BODY_Z[0]) / (BODY_Z[1] - BODY_Z[0])), 0.52 + 0.46 * around];
const LEG_UV = [0.005, 0.995];

// The species' picture, TEX x TEX RGBA.
export function picture(id) {
  const spec = WINGS[id];
  const img = new Uint8ClampedArray(TEX * TEX * 4);
  const noise = spec.glass ? null : makeNoise3(`bfly:${id}`);
  const parts = {};
  for (const part of ['fore', 'hind']) {
    const poly = outline(part, spec[part]);
    parts[part] = { poly, dots: spec[part].dots ? dotPlaces(poly, spec[part].dots) : [] };
  }
  const [b0, b1] = spec.body.map(rgb);
  for (let py = 0; py < TEX; py++)
    for (let px = 0; px < TEX; px++) {
      const u = (px + 0.5) / TEX;
      const v = (py + 0.5) / TEX;
      let c;
      if (u < 0.5 && v < 0.5) {
        c = wingColour('fore', spec.fore, parts.fore.poly, parts.fore.dots, (u - 0.01) / K - 0.02, 0.42 - (v - 0.01) / K, noise);
      } else if (u >= 0.5 && v < 0.86) {
        c = wingColour('hind', spec.hind, parts.hind.poly, parts.hind.dots, (u - 0.51) / K - 0.02, 0.1 - (v - 0.01) / K, noise);
      } else if (u < 0.5 && v >= 0.5) {
        // The body: dark, with the species' accent in rings on the abdomen and along its sides.
        const z = BODY_Z[0] + ((u - 0.02) / 0.46) * (BODY_Z[1] - BODY_Z[0]);
        const around = (v - 0.52) / 0.46;
        const side = Math.abs(Math.sin(around * Math.PI * 2));
        const ring = z < -0.08 && Math.sin(z * 70) > 0.55;
        c = ring || (side > 0.85 && z < 0.1) ? mix(b0, b1, 0.7) : b0;
        if (u < 0.02) c = b0;
      } else {
        c = rgb('#141214');
      }
      const o = (py * TEX + px) * 4;
      img[o] = c[0];
      img[o + 1] = c[1];
      img[o + 2] = c[2];
      img[o + 3] = 255;
    }
  return img;
}

// ---- the mesh --------------------------------------------------------------------------

function boneList() {
  const bones = [];
  const add = (name, parent, pos) => bones.push({ name, parent: parent === null ? -1 : bones.findIndex((b) => b.name === parent), pos });
  add('body', null, [0, 0, 0]);
  add('abdomen', 'body', [0, -0.004, -0.07]);
  for (const [s, m] of [['L', 1], ['R', -1]]) {
    for (const part of ['fore', 'hind']) {
      const r = ROOT[part];
      add(`${part}1_${s}`, 'body', [m * r[0], r[1], r[2]]);
      add(`${part}2_${s}`, `${part}1_${s}`, [m * (r[0] + OUTER[part][0]), r[1], r[2] + OUTER[part][1]]);
    }
    add(`ant_${s}`, 'body', [m * ANT.root[0], ANT.root[1], ANT.root[2]]);
    add(`antt_${s}`, `ant_${s}`, [m * ANT.tip[0], ANT.tip[1], ANT.tip[2]]);
    LEGS.forEach((leg, k) => {
      add(`leg${k}1_${s}`, 'body', [m * leg.hip[0], leg.hip[1], leg.hip[2]]);
      add(`leg${k}2_${s}`, `leg${k}1_${s}`, [m * leg.knee[0], leg.knee[1], leg.knee[2]]);
      add(`leg${k}3_${s}`, `leg${k}2_${s}`, [m * leg.foot[0], leg.foot[1], leg.foot[2]]);
    });
  }
  return bones;
}

function meshBuilder(bones) {
  const m = { position: [], normal: [], uv: [], joints: [], weights: [], index: [], count: 0 };
  const bi = (name) => bones.findIndex((b) => b.name === name);
  m.vertex = (p, n, uv, ws) => {
    m.position.push(...p);
    m.normal.push(...n);
    m.uv.push(...uv);
    const j = [0, 0, 0, 0];
    const w = [0, 0, 0, 0];
    ws.slice(0, 4).forEach(([name, weight], i) => {
      j[i] = bi(name);
      w[i] = weight;
    });
    const sum = w.reduce((a, b) => a + b, 0);
    m.joints.push(...j);
    m.weights.push(...w.map((x) => x / sum));
    return m.count++;
  };
  return m;
}

function addWing(m, part, wing, side) {
  const mx = side === 'L' ? 1 : -1;
  const poly = outline(part, wing);
  const root = ROOT[part];
  const [ox, oz] = OUTER[part];
  const reach = Math.hypot(ox, oz);
  const place = (x, z) => {
    const d = Math.hypot(x, z);
    const outer = smooth((d - reach * 0.5) / (reach * 0.7));
    const ws = [[`${part}1_${side}`, 1 - outer], [`${part}2_${side}`, outer]].filter(([, w]) => w > 0);
    return m.vertex([mx * (root[0] + x), root[1], root[2] + z], [0, 1, 0], wingUv(part, x, z), ws);
  };
  const [cx, cz] = CENTRE[part];
  const RINGS = [0.34, 0.67, 1];
  const centre = place(cx, cz);
  const rings = poly.map(([x, z]) => RINGS.map((t) => place(lerp(cx, x, t), lerp(cz, z, t))));
  const tri = (a, b, c) => (mx > 0 ? m.index.push(a, c, b) : m.index.push(a, b, c));
  for (let i = 0; i < poly.length; i++) {
    const a = rings[i];
    const b = rings[(i + 1) % poly.length];
    tri(centre, a[0], b[0]);
    for (let k = 0; k + 1 < RINGS.length; k++) {
      tri(a[k], a[k + 1], b[k + 1]);
      tri(a[k], b[k + 1], b[k]);
    }
  }
}

// An ellipsoid round the body's axis; weights by z.
function addEllipsoid(m, c, rad, weightsAt, lat = 8, lon = 12) {
  const rows = [];
  for (let i = 0; i <= lat; i++) {
    const t = (i / lat) * Math.PI;
    const row = [];
    for (let j = 0; j <= lon; j++) {
      const f = j / lon;
      const p = f * Math.PI * 2;
      const n = [Math.sin(t) * Math.cos(p), Math.sin(t) * Math.sin(p), -Math.cos(t)];
      const pos = [c[0] + n[0] * rad[0], c[1] + n[1] * rad[1], c[2] + n[2] * rad[2]];
      const nn = [n[0] / rad[0], n[1] / rad[1], n[2] / rad[2]];
      const l = Math.hypot(...nn);
      row.push(m.vertex(pos, nn.map((v) => v / l), bodyUv(pos[2], f), weightsAt(pos[2])));
    }
    rows.push(row);
  }
  for (let i = 0; i < lat; i++)
    for (let j = 0; j < lon; j++) {
      const a = rows[i][j];
      const b = rows[i][j + 1];
      const cc = rows[i + 1][j];
      const d = rows[i + 1][j + 1];
      m.index.push(a, cc, b, b, cc, d);
    }
}

function addTube(m, a, b, r, bone) {
  const dir = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
  const l = Math.hypot(...dir);
  const d = dir.map((v) => v / l);
  const ref = Math.abs(d[1]) < 0.9 ? [0, 1, 0] : [1, 0, 0];
  const u = [d[1] * ref[2] - d[2] * ref[1], d[2] * ref[0] - d[0] * ref[2], d[0] * ref[1] - d[1] * ref[0]];
  const ul = Math.hypot(...u);
  const e1 = u.map((v) => v / ul);
  const e2 = [d[1] * e1[2] - d[2] * e1[1], d[2] * e1[0] - d[0] * e1[2], d[0] * e1[1] - d[1] * e1[0]];
  const N = 5;
  const ring = (p, rr) =>
    Array.from({ length: N }, (_, i) => {
      const t = (i / N) * Math.PI * 2;
      const n = [0, 1, 2].map((k) => e1[k] * Math.cos(t) + e2[k] * Math.sin(t));
      return m.vertex([0, 1, 2].map((k) => p[k] + n[k] * rr), n, LEG_UV, [[bone, 1]]);
    });
  const ra = ring(a, r);
  const rb = ring(b, r * 0.8);
  for (let i = 0; i < N; i++) {
    const j = (i + 1) % N;
    m.index.push(ra[i], ra[j], rb[j], ra[i], rb[j], rb[i]);
  }
}

// The species' model parts, scaled to a span of 2.
export function buildButterfly(id) {
  const spec = WINGS[id];
  if (!spec) throw new Error(`no such butterfly: ${id}`);
  const bones = boneList();
  const m = meshBuilder(bones);
  for (const side of ['L', 'R']) for (const part of ['fore', 'hind']) addWing(m, part, spec[part], side);
  const bodyW = () => [['body', 1]];
  addEllipsoid(m, [0, 0, 0.01], [0.05, 0.05, 0.095], bodyW);
  addEllipsoid(m, [0, 0.006, 0.13], [0.042, 0.04, 0.042], bodyW, 6, 10);
  addEllipsoid(m, [0, -0.006, -0.21], [0.036, 0.034, 0.2], (z) => {
    const t = smooth((-0.05 - z) / 0.08);
    return t >= 1 ? [['abdomen', 1]] : [['abdomen', t], ['body', 1 - t]];
  });
  for (const [s, mx] of [['L', 1], ['R', -1]])
    LEGS.forEach((leg, k) => {
      const f = (p) => [mx * p[0], p[1], p[2]];
      addTube(m, f(leg.hip), f(leg.knee), 0.009, `leg${k}1_${s}`);
      addTube(m, f(leg.knee), f(leg.foot), 0.007, `leg${k}2_${s}`);
      addTube(m, f(leg.foot), f(leg.toe), 0.005, `leg${k}3_${s}`);
    });
  let half = 0;
  for (let i = 0; i < m.position.length; i += 3) half = Math.max(half, Math.abs(m.position[i]));
  const scale = 1 / half;
  const position = quantize(Float32Array.from(m.position, (v) => v * scale));
  for (const b of bones) b.pos = b.pos.map((v) => v * scale);
  return {
    id,
    bones,
    mesh: {
      position,
      normal: quantize(Float32Array.from(m.normal)),
      uv: quantize(Float32Array.from(m.uv)),
      joints: Uint8Array.from(m.joints),
      weights: quantize(Float32Array.from(m.weights)),
      index: Uint16Array.from(m.index),
      count: m.count,
    },
  };
}

// The species' model file: "<id>_full.glb".
export async function butterflyGlb(id, png = encodePng(picture(id), TEX, TEX)) {
  const model = buildButterfly(id);
  const doc = new Document();
  const buffer = doc.createBuffer();
  const acc = (type, array) => doc.createAccessor().setType(type).setArray(array).setBuffer(buffer);
  const nodes = model.bones.map((b) => {
    const parent = b.parent < 0 ? [0, 0, 0] : model.bones[b.parent].pos;
    return doc.createNode(b.name).setTranslation([0, 1, 2].map((k) => Math.fround(b.pos[k] - parent[k])));
  });
  model.bones.forEach((b, i) => {
    if (b.parent >= 0) nodes[b.parent].addChild(nodes[i]);
  });
  const ibm = new Float32Array(model.bones.length * 16);
  model.bones.forEach((b, i) => ibm.set([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -b.pos[0], -b.pos[1], -b.pos[2], 1], i * 16));
  const skin = doc.createSkin('skin').setInverseBindMatrices(acc('MAT4', ibm)).setSkeleton(nodes[0]);
  for (const n of nodes) skin.addJoint(n);
  const tex = doc.createTexture(id).setImage(png).setMimeType('image/png').setURI(`${id}.png`);
  const material = doc.createMaterial(id).setBaseColorTexture(tex).setRoughnessFactor(0.8).setMetallicFactor(0).setDoubleSided(true);
  const me = model.mesh;
  const prim = doc
    .createPrimitive()
    .setAttribute('POSITION', acc('VEC3', me.position))
    .setAttribute('NORMAL', acc('VEC3', me.normal))
    .setAttribute('TEXCOORD_0', acc('VEC2', me.uv))
    .setAttribute('JOINTS_0', acc('VEC4', me.joints))
    .setAttribute('WEIGHTS_0', acc('VEC4', me.weights))
    .setIndices(acc('SCALAR', me.index))
    .setMaterial(material);
  const meshNode = doc.createNode(id).setMesh(doc.createMesh(id).addPrimitive(prim)).setSkin(skin);
  doc.createScene('Scene').addChild(doc.createNode('Armature').addChild(nodes[0]).addChild(meshNode));
  return new NodeIO().writeBinary(doc);
}
