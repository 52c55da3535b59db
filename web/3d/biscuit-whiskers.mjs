// Biscuit's whiskers as lines. The model carries them as cards a third of a pixel wide, which
// draw only as dashes: the cards are cut out of the body and each becomes one line from the
// muzzle to the tip, skinned on the processor from the head's bones every time it is drawn.

// The whisker island of the coat coordinates: u < 0.09, 0.10 < v < 0.135.
export const ISLAND = Object.freeze({ u1: 0.09, v0: 0.1, v1: 0.135 });
export const COLOUR = '#dedede';
export const ROOT_OPACITY = 0.55;
export const TIP_SHARE = 0.35;

const inIsland = (u, v) => u < ISLAND.u1 && v > ISLAND.v0 && v < ISLAND.v1;

// Plain arrays in, the cut out: {keep: the body's triangle list without the whisker cards,
// lines: [[vertex, ...] from root to tip]}.
// index: the triangle list; uv: (i) -> [u, v] after the coat placement; furw: (i) -> the fur
// weight (0 when the model has none); pos: (i) -> [x, y, z] at rest; eyeY: the eyes' height at
// rest (null: no brow test).
export function cutWhiskers({ index, count, uv, furw, pos, eyeY }) {
  const isWhisker = new Uint8Array(count);
  for (let i = 0; i < count; i++) {
    const [u, v] = uv(i);
    isWhisker[i] = furw(i) === 0 && inIsland(u, v) ? 1 : 0;
  }
  const keep = [];
  const parent = new Map();
  const find = (a) => {
    while (parent.get(a) !== a) {
      parent.set(a, parent.get(parent.get(a)));
      a = parent.get(a);
    }
    return a;
  };
  const join = (a, b) => {
    const ra = find(a);
    const rb = find(b);
    if (ra !== rb) parent.set(ra, rb);
  };
  for (let t = 0; t + 2 < index.length; t += 3) {
    const tri = [index[t], index[t + 1], index[t + 2]];
    if (!tri.every((i) => isWhisker[i])) {
      keep.push(...tri);
      continue;
    }
    for (const i of tri) if (!parent.has(i)) parent.set(i, i);
    join(tri[0], tri[1]);
    join(tri[1], tri[2]);
  }
  const cards = new Map();
  for (const i of parent.keys()) {
    const r = find(i);
    if (!cards.has(r)) cards.set(r, []);
    cards.get(r).push(i);
  }
  // One line a card: for each column of u, the vertex nearest the column's centre.
  const raw = [];
  for (const verts of cards.values()) {
    const cols = new Map();
    for (const i of verts) {
      const key = Math.round(uv(i)[0] * 10000);
      if (!cols.has(key)) cols.set(key, []);
      cols.get(key).push(i);
    }
    const line = [...cols.keys()]
      .sort((a, b) => a - b)
      .map((key) => {
        const col = cols.get(key);
        const c = [0, 0, 0];
        for (const i of col) for (let k = 0; k < 3; k++) c[k] += pos(i)[k] / col.length;
        let best = col[0];
        let bestD = Infinity;
        for (const i of col) {
          const p = pos(i);
          const d = (p[0] - c[0]) ** 2 + (p[1] - c[1]) ** 2 + (p[2] - c[2]) ** 2;
          if (d < bestD) {
            bestD = d;
            best = i;
          }
        }
        return best;
      });
    if (line.length >= 2) raw.push(line);
  }
  // Each side's whiskers' centre marks its muzzle end; brow whiskers (both ends above the eyes)
  // are dropped.
  const meanX = raw.length ? raw.reduce((s, l) => s + l.reduce((a, i) => a + pos(i)[0], 0) / l.length, 0) / raw.length : 0;
  const sideOf = (l) => (l.reduce((a, i) => a + pos(i)[0], 0) / l.length < meanX ? -1 : 1);
  const centres = new Map();
  for (const s of [-1, 1]) {
    const pts = raw.filter((l) => sideOf(l) === s).flat();
    const c = [0, 0, 0];
    for (const i of pts) for (let k = 0; k < 3; k++) c[k] += pos(i)[k] / pts.length;
    centres.set(s, c);
  }
  const dist = (i, c) => Math.hypot(pos(i)[0] - c[0], pos(i)[1] - c[1], pos(i)[2] - c[2]);
  const lines = [];
  for (const l of raw) {
    const c = centres.get(sideOf(l));
    const line = dist(l[0], c) <= dist(l[l.length - 1], c) ? l : l.slice().reverse();
    if (eyeY !== null && pos(line[0])[1] > eyeY && pos(line[line.length - 1])[1] > eyeY) continue;
    lines.push(line);
  }
  return { keep, lines };
}

// The opacity along a line of n points: ROOT_OPACITY at the root fading to TIP_SHARE of it.
export function opacityAt(k, n) {
  const t = n > 1 ? k / (n - 1) : 0;
  return ROOT_OPACITY * (1 - (1 - TIP_SHARE) * t);
}

// Cuts the cards out of `body` (a skinned mesh with an index) and makes the lines drawn in their
// place. {lines: a LineSegments in world space (null without whiskers), count, update(): skins
// the lines from the body's bones as they stand now}.
export function makeWhiskers(THREE, body) {
  const g = body.geometry;
  const position = g.getAttribute('position');
  const uvAttr = g.getAttribute('uv');
  const fur = g.getAttribute('_furw');
  const none = { lines: null, count: 0, update() {} };
  if (!position || !uvAttr || !g.index) return none;
  const m = body.material && body.material.map ? body.material.map : null;
  const tm = new THREE.Matrix3();
  if (m) {
    m.updateMatrix();
    tm.copy(m.matrix);
  }
  const v2 = new THREE.Vector2();
  const uv = (i) => {
    v2.fromBufferAttribute(uvAttr, i).applyMatrix3(tm);
    return [v2.x, v2.y];
  };
  const pos = (i) => [position.getX(i), position.getY(i), position.getZ(i)];
  const bones = body.skeleton.bones;
  const eyeIdx = new Set(bones.map((b, i) => (b.name === 'eyeL' || b.name === 'eyeR' ? i : -1)).filter((i) => i >= 0));
  const si = g.getAttribute('skinIndex');
  const sw = g.getAttribute('skinWeight');
  let eyeSum = 0;
  let eyeN = 0;
  for (let i = 0; i < position.count && si && sw; i++) {
    let best = -1;
    let bone = -1;
    for (let k = 0; k < si.itemSize; k++) {
      if (sw.getComponent(i, k) > best) {
        best = sw.getComponent(i, k);
        bone = si.getComponent(i, k);
      }
    }
    if (best > 0 && eyeIdx.has(bone)) {
      eyeSum += position.getY(i);
      eyeN++;
    }
  }
  const cut = cutWhiskers({
    index: g.index.array,
    count: position.count,
    uv,
    furw: (i) => (fur ? fur.getX(i) : 0),
    pos,
    eyeY: eyeN ? eyeSum / eyeN : null,
  });
  if (!cut.lines.length) return none;
  g.setIndex(cut.keep);

  const pairs = [];
  const alpha = [];
  for (const line of cut.lines) {
    for (let k = 0; k + 1 < line.length; k++) {
      pairs.push(line[k], line[k + 1]);
      alpha.push(opacityAt(k, line.length), opacityAt(k + 1, line.length));
    }
  }
  const geo = new THREE.BufferGeometry();
  const where = new Float32Array(pairs.length * 3);
  const colour = new Float32Array(pairs.length * 4);
  const c = new THREE.Color(COLOUR).convertSRGBToLinear();
  for (let k = 0; k < pairs.length; k++) colour.set([c.r, c.g, c.b, alpha[k]], k * 4);
  geo.setAttribute('position', new THREE.BufferAttribute(where, 3).setUsage(THREE.DynamicDrawUsage));
  geo.setAttribute('color', new THREE.BufferAttribute(colour, 4));
  const material = new THREE.LineBasicMaterial({ vertexColors: true, transparent: true, depthWrite: false, toneMapped: false });
  const lines = new THREE.LineSegments(geo, material);
  lines.frustumCulled = false;
  lines.name = 'whiskers';
  const v = new THREE.Vector3();
  const attr = geo.getAttribute('position');
  const update = () => {
    for (let k = 0; k < pairs.length; k++) {
      body.getVertexPosition(pairs[k], v);
      v.applyMatrix4(body.matrixWorld);
      attr.setXYZ(k, v.x, v.y, v.z);
    }
    attr.needsUpdate = true;
  };
  return {
    lines,
    count: cut.lines.length,
    update,
  };
}
