// The lion's mane sway: the pack moves the mane as four stiff lumps, so each card of the mane and
// of the tail's tuft trails its tip on a damped spring, bent more toward the tip, never into the
// body (nor, for the mane, into the front legs and the jaw), capped, and added to the card's
// vertices before skinning. With the body still and no breeze nothing changes. A step makes
// nothing new: its scratch is kept, its skinning made once per step for all vertices, and only
// the cards' stretches of the arrays go to the GPU.
import { makeSkin } from './walker-skin.mjs';

export const MANE = Object.freeze({ rate: 1.6, ratio: 0.4, cap: 0.45, capPx: 0.06, breeze: 0.07, drag: 0.5 });
export const TUFT = Object.freeze({ rate: 1.5, ratio: 0.35, cap: 0.5, capPx: 0.08, breeze: 0.07, drag: 0.5 });
const SAMPLES = 16;
const MIN_STEP = 0.002;
const MAX_DT = 0.1;
const SUB = 0.008;
const LEG_BONES = /^(hip_f[LR]|leg_f[LR]|clav_[LR]|.*clavicle.*|bone001)$/;

// Connected pieces of a triangle list, joined at shared or coincident vertices (positions rounded
// to 1/10000); `use(t)` picks the triangles that count.
export function pieces(pos, index, use = () => true) {
  const n = pos.length / 3;
  const up = Int32Array.from({ length: n }, (_, i) => i);
  const find = (i) => {
    while (up[i] !== i) i = up[i] = up[up[i]];
    return i;
  };
  const join = (a, b) => {
    const ra = find(a);
    const rb = find(b);
    if (ra !== rb) up[rb] = ra;
  };
  const seen = new Map();
  const inUse = new Uint8Array(n);
  for (let t = 0; t + 2 < index.length; t += 3) {
    if (!use(t / 3)) continue;
    for (let k = 0; k < 3; k++) inUse[index[t + k]] = 1;
    join(index[t], index[t + 1]);
    join(index[t], index[t + 2]);
  }
  for (let i = 0; i < n; i++) {
    if (!inUse[i]) continue;
    const key = `${Math.round(pos[i * 3] * 1e4)},${Math.round(pos[i * 3 + 1] * 1e4)},${Math.round(pos[i * 3 + 2] * 1e4)}`;
    const other = seen.get(key);
    if (other === undefined) seen.set(key, i);
    else join(other, i);
  }
  const out = new Map();
  for (let i = 0; i < n; i++) {
    if (!inUse[i]) continue;
    const r = find(i);
    if (!out.has(r)) out.set(r, []);
    out.get(r).push(i);
  }
  return [...out.values()];
}

// A number for a grid cell (no strings built in the frame).
const cellKey = (x, y, z) => ((x + 4096) * 8192 + (y + 4096)) * 8192 + (z + 4096);
const d2 = (p, a, b) => (p[a * 3] - p[b * 3]) ** 2 + (p[a * 3 + 1] - p[b * 3 + 1]) ** 2 + (p[a * 3 + 2] - p[b * 3 + 2]) ** 2;

// Cards of a mesh (pieces of at least 3 vertices): root (the end of its longest span nearer the
// body), tip, length, each vertex's bend share, the sample vertices and its phase.
// nearBody(x, y, z) -> distance to the body.
export function makeCards(pos, list, nearBody) {
  const cards = [];
  for (const verts of list) {
    if (verts.length < 3) continue;
    let a = verts[0];
    let b = verts[0];
    let far = -1;
    for (let i = 0; i < verts.length; i++)
      for (let j = i + 1; j < verts.length; j++) {
        const d = d2(pos, verts[i], verts[j]);
        if (d > far) {
          far = d;
          a = verts[i];
          b = verts[j];
        }
      }
    const near = (v) => nearBody(pos[v * 3], pos[v * 3 + 1], pos[v * 3 + 2]);
    const [root, tip] = near(a) <= near(b) ? [a, b] : [b, a];
    const length = Math.sqrt(far);
    if (!(length > 0)) continue;
    const dir = [0, 1, 2].map((k) => (pos[tip * 3 + k] - pos[root * 3 + k]) / length);
    const bend = new Float32Array(verts.length);
    verts.forEach((v, i) => {
      let s = 0;
      for (let k = 0; k < 3; k++) s += (pos[v * 3 + k] - pos[root * 3 + k]) * dir[k];
      bend[i] = Math.min(1, Math.max(0, s / length)) ** 1.5;
    });
    // Samples spread over the card: each next the furthest from those taken.
    const samples = [tip];
    const best = verts.map((v) => d2(pos, v, tip));
    while (samples.length < Math.min(SAMPLES, verts.length)) {
      let k = 0;
      for (let i = 1; i < verts.length; i++) if (best[i] > best[k]) k = i;
      if (best[k] <= 0) break;
      samples.push(verts[k]);
      verts.forEach((v, i) => (best[i] = Math.min(best[i], d2(pos, v, verts[k]))));
    }
    cards.push({ verts: Int32Array.from(verts), root, tip, length, bend, samples, phase: cards.length * 2.399 });
  }
  return cards;
}

// How far x lies outside [lo, hi].
const outside = (x, lo, hi) => (x < lo ? lo - x : x > hi ? x - hi : 0);

// The soft cap, on v in place: its length taken to cap x tanh(length / cap).
function softCap(v, cap) {
  const l = Math.hypot(v[0], v[1], v[2]);
  const k = !(l > 0) || !(cap > 0) ? 0 : (cap * Math.tanh(l / cap)) / l;
  v[0] *= k;
  v[1] *= k;
  v[2] *= k;
}

// The stretches of a position array (start and count, in numbers) that the cards' vertices
// fill, near ones joined; the whole array when they fill most of it.
export function updateRanges(cards, count, gap = 32) {
  const used = new Uint8Array(count);
  for (const c of cards) for (const v of c.verts) used[v] = 1;
  const runs = [];
  for (let i = 0; i < count; i++) {
    if (!used[i]) continue;
    const last = runs[runs.length - 1];
    if (last && i - last[1] <= gap) last[1] = i + 1;
    else runs.push([i, i + 1]);
  }
  const filled = runs.reduce((n, [a, b]) => n + b - a, 0);
  if (filled >= 0.8 * count) return [[0, count * 3]];
  return runs.map(([a, b]) => [a * 3, (b - a) * 3]);
}

// ctx: {THREE, model, body, meshes: [{mesh, kind (MANE or TUFT), use (triangle -> bool)}], catPx,
// log}
export function makeMane(THREE, ctx) {
  const { model, body } = ctx;
  const V = () => new THREE.Vector3();
  const tmp = V();
  const tmp2 = V();
  const m4 = new THREE.Matrix4();

  // The body at rest: positions and normals (mesh space), for roots and limits.
  const bp = body.geometry.getAttribute('position');
  const bn = body.geometry.getAttribute('normal');
  const cell = 0.02;
  const grid = new Map();
  const key = (x, y, z) => cellKey(Math.floor(x / cell), Math.floor(y / cell), Math.floor(z / cell));
  for (let i = 0; i < bp.count; i++) {
    const k = key(bp.getX(i), bp.getY(i), bp.getZ(i));
    if (!grid.has(k)) grid.set(k, []);
    grid.get(k).push(i);
  }
  // The nearest body vertex (searched outward ring by ring), or -1.
  function nearest(x, y, z, rings = 6) {
    const cx = Math.floor(x / cell);
    const cy = Math.floor(y / cell);
    const cz = Math.floor(z / cell);
    let best = -1;
    let bd = Infinity;
    for (let r = 0; r <= rings; r++) {
      for (let i = -r; i <= r; i++)
        for (let j = -r; j <= r; j++)
          for (let k = -r; k <= r; k++) {
            if (Math.max(Math.abs(i), Math.abs(j), Math.abs(k)) !== r) continue;
            const list = grid.get(cellKey(cx + i, cy + j, cz + k));
            if (!list) continue;
            for (const v of list) {
              const d = (bp.getX(v) - x) ** 2 + (bp.getY(v) - y) ** 2 + (bp.getZ(v) - z) ** 2;
              if (d < bd) {
                bd = d;
                best = v;
              }
            }
          }
      if (best >= 0 && Math.sqrt(bd) < r * cell) break;
    }
    return best;
  }
  const nearBody = (x, y, z) => {
    const v = nearest(x, y, z);
    return v < 0 ? Infinity : Math.hypot(bp.getX(v) - x, bp.getY(v) - y, bp.getZ(v) - z);
  };

  // The front legs and the jaw: body vertices led by those bones.
  const bones = body.skeleton.bones;
  const legIdx = new Set(bones.map((b, i) => (LEG_BONES.test(b.name) ? i : -1)).filter((i) => i >= 0));
  const si = body.geometry.getAttribute('skinIndex');
  const sw = body.geometry.getAttribute('skinWeight');
  const leg = [];
  for (let i = 0; i < si.count; i++) {
    let lead = -1;
    let most = 0;
    for (let k = 0; k < 4; k++)
      if (sw.getComponent(i, k) > most) {
        most = sw.getComponent(i, k);
        lead = si.getComponent(i, k);
      }
    if (legIdx.has(lead)) leg.push(i);
  }

  const groups = [];
  for (const { mesh, kind, use } of ctx.meshes) {
    const g = mesh.geometry;
    // Its own plain position array (a packed file may interleave it with other attributes).
    const packed = g.getAttribute('position');
    const base = new Float32Array(packed.count * 3);
    for (let i = 0; i < packed.count; i++) {
      base[i * 3] = packed.getX(i);
      base[i * 3 + 1] = packed.getY(i);
      base[i * 3 + 2] = packed.getZ(i);
    }
    const pos = new THREE.BufferAttribute(Float32Array.from(base), 3);
    pos.setUsage(THREE.DynamicDrawUsage);
    g.setAttribute('position', pos);
    const index = g.index ? g.index.array : Uint32Array.from({ length: pos.count }, (_, i) => i);
    const cards = makeCards(base, pieces(base, index, use || (() => true)), nearBody);
    const msi = g.getAttribute('skinIndex');
    const msw = g.getAttribute('skinWeight');
    for (const c of cards) {
      let lead = 0;
      let most = 0;
      for (let k = 0; k < 4; k++)
        if (msw.getComponent(c.root, k) > most) {
          most = msw.getComponent(c.root, k);
          lead = msi.getComponent(c.root, k);
        }
      c.lead = lead;
      // The limit: the body's normal and the room to it at the tip, where the tip could reach it.
      const b = nearest(base[c.tip * 3], base[c.tip * 3 + 1], base[c.tip * 3 + 2]);
      c.limit = null;
      if (b >= 0) {
        const n = [bn.getX(b), bn.getY(b), bn.getZ(b)];
        const room = (base[c.tip * 3] - bp.getX(b)) * n[0] + (base[c.tip * 3 + 1] - bp.getY(b)) * n[1] + (base[c.tip * 3 + 2] - bp.getZ(b)) * n[2];
        if (room < c.length) c.limit = { n, room: Math.max(0, room) };
      }
      const r = nearest(base[c.root * 3], base[c.root * 3 + 1], base[c.root * 3 + 2]);
      c.rootNormal = r >= 0 ? [bn.getX(r), bn.getY(r), bn.getZ(r)] : null;
      // Only cards that could reach a front leg or the jaw take the leg test.
      c.nearLeg = false;
      const reach = (1.5 * c.length + 0.12) ** 2;
      for (const i of leg) {
        if ((bp.getX(i) - base[c.root * 3]) ** 2 + (bp.getY(i) - base[c.root * 3 + 1]) ** 2 + (bp.getZ(i) - base[c.root * 3 + 2]) ** 2 < reach) {
          c.nearLeg = true;
          break;
        }
      }
      c.sampleBend = c.samples.map((sv) => c.bend[Array.prototype.indexOf.call(c.verts, sv)]);
      // The breeze's phases: sine and cosine of phase, 1.7 x phase and 0.5 x phase.
      c.phases = Float64Array.of(Math.sin(c.phase), Math.cos(c.phase), Math.sin(1.7 * c.phase), Math.cos(1.7 * c.phase), Math.sin(0.5 * c.phase), Math.cos(0.5 * c.phase));
      c.spring = null;
      c.vel = V();
      c.lastTip = null;
      c.trail = [0, 0, 0];
    }
    groups.push({ mesh, kind, base, pos, cards, legTest: kind === MANE, ranges: updateRanges(cards, pos.count), spaces: [] });
  }

  const bodyRest = new Float32Array(bp.count * 3);
  for (let i = 0; i < bp.count; i++) {
    bodyRest[i * 3] = bp.getX(i);
    bodyRest[i * 3 + 1] = bp.getY(i);
    bodyRest[i * 3 + 2] = bp.getZ(i);
  }
  const bodySkin = makeSkin(THREE, body, bodyRest);
  for (const g of groups) g.skin = makeSkin(THREE, g.mesh, g.base);

  let lastT = null;
  let lastHolder = null;
  const rootW = V();
  const tipW = V();
  const move = V();
  const holderAt = V();
  const v3 = V();
  let stamp = 0;

  // The card's own space (its lead bone's skinning, linear part) to the world and back, made
  // once per step for each lead bone of each mesh.
  function space(g, lead) {
    let sp = g.spaces[lead];
    if (!sp) sp = g.spaces[lead] = { stamp: -1, w: new THREE.Matrix3(), own: new THREE.Matrix3() };
    if (sp.stamp !== stamp) {
      m4.multiplyMatrices(g.skin.toWorld, g.skin.bones[lead]).multiply(g.mesh.bindMatrix);
      sp.w.setFromMatrix4(m4);
      sp.own.copy(sp.w).invert();
      sp.stamp = stamp;
    }
    return sp;
  }
  // m times (x, y, z), into out[0..2].
  const mul3 = (m, x, y, z, out) => {
    const e = m.elements;
    out[0] = e[0] * x + e[3] * y + e[6] * z;
    out[1] = e[1] * x + e[4] * y + e[7] * z;
    out[2] = e[2] * x + e[5] * y + e[8] * z;
  };

  // Posed front legs and jaw in the world, counted into a box of cells no smaller than the
  // distance the test asks about, so the 27 cells around a point hold every leg point that near.
  const lg = { reach: 0, cell: 1, min: [0, 0, 0], n: [0, 0, 0], pts: new Float64Array(leg.length * 3), sorted: new Float64Array(leg.length * 3), starts: new Int32Array(1), cellOf: new Int32Array(leg.length) };
  function legGrid(capW) {
    lg.reach = 0.25 * Math.max(1e-6, 2 * capW);
    const p = lg.pts;
    let lo0 = Infinity, lo1 = Infinity, lo2 = Infinity, hi0 = -Infinity, hi1 = -Infinity, hi2 = -Infinity;
    for (let j = 0; j < leg.length; j++) {
      bodySkin.at(leg[j], v3);
      p[j * 3] = v3.x;
      p[j * 3 + 1] = v3.y;
      p[j * 3 + 2] = v3.z;
      lo0 = Math.min(lo0, v3.x), hi0 = Math.max(hi0, v3.x);
      lo1 = Math.min(lo1, v3.y), hi1 = Math.max(hi1, v3.y);
      lo2 = Math.min(lo2, v3.z), hi2 = Math.max(hi2, v3.z);
    }
    let cell = lg.reach;
    const cells = (c) => (Math.floor((hi0 - lo0) / c) + 1) * (Math.floor((hi1 - lo1) / c) + 1) * (Math.floor((hi2 - lo2) / c) + 1);
    while (cells(cell) > 65536) cell *= 2;
    lg.cell = cell;
    lg.min[0] = lo0, lg.min[1] = lo1, lg.min[2] = lo2;
    const n = lg.n;
    n[0] = Math.floor((hi0 - lo0) / cell) + 1, n[1] = Math.floor((hi1 - lo1) / cell) + 1, n[2] = Math.floor((hi2 - lo2) / cell) + 1;
    const count = n[0] * n[1] * n[2];
    if (lg.starts.length < count + 1) lg.starts = new Int32Array(count + 1);
    const st = lg.starts;
    st.fill(0, 0, count + 1);
    for (let j = 0; j < leg.length; j++) {
      const c = (Math.floor((p[j * 3] - lo0) / cell) * n[1] + Math.floor((p[j * 3 + 1] - lo1) / cell)) * n[2] + Math.floor((p[j * 3 + 2] - lo2) / cell);
      lg.cellOf[j] = c;
      st[c + 1]++;
    }
    for (let c = 0; c < count; c++) st[c + 1] += st[c];
    // Each cell's points together, in leg order, the starts shifted back after the fill.
    for (let j = 0; j < leg.length; j++) {
      const at = st[lg.cellOf[j]]++;
      lg.sorted[at * 3] = p[j * 3];
      lg.sorted[at * 3 + 1] = p[j * 3 + 1];
      lg.sorted[at * 3 + 2] = p[j * 3 + 2];
    }
    for (let c = count; c > 0; c--) st[c] = st[c - 1];
    st[0] = 0;
    return lg;
  }
  // The squared distance from (x, y, z) to the nearest posed leg point in the 27 cells around
  // it, or Infinity; stops at the first one nearer than `below`.
  function legDist(x, y, z, below = 0) {
    const { cell, min, n, starts, sorted } = lg;
    const cx = Math.floor((x - min[0]) / cell);
    const cy = Math.floor((y - min[1]) / cell);
    const cz = Math.floor((z - min[2]) / cell);
    let bd = Infinity;
    for (let i = Math.max(0, cx - 1); i <= Math.min(n[0] - 1, cx + 1); i++)
      for (let j = Math.max(0, cy - 1); j <= Math.min(n[1] - 1, cy + 1); j++) {
        const row = (i * n[1] + j) * n[2];
        const a = starts[row + Math.max(0, cz - 1)];
        const b = starts[row + Math.min(n[2] - 1, cz + 1) + 1];
        for (let q = a; q < b; q++) {
          const d = (sorted[q * 3] - x) ** 2 + (sorted[q * 3 + 1] - y) ** 2 + (sorted[q * 3 + 2] - z) ** 2;
          if (d < bd) {
            bd = d;
            if (bd < below) return bd;
          }
        }
      }
    return bd;
  }

  const wave = new Float64Array((Math.ceil(MAX_DT / SUB) + 2) * 6);
  // Scratch for one card (no allocation in the step).
  const tr = new Float64Array(3);
  const own = new Float64Array(3);
  const off = new Float64Array(3);
  const nw = new Float64Array(3);
  const sx = new Float64Array(SAMPLES);
  const sy = new Float64Array(SAMPLES);
  const sz = new Float64Array(SAMPLES);
  const sLim = new Float64Array(SAMPLES);
  const sBend = new Float64Array(SAMPLES);

  // One step at time t (seconds); the holder is the pet's own place in the world.
  function step(t, holder) {
    if (lastT !== null && t - lastT < MIN_STEP) return false;
    const dt = lastT === null ? 0 : Math.min(MAX_DT, t - lastT);
    lastT = t;
    model.updateMatrixWorld(true);
    holder.getWorldPosition(holderAt);
    if (lastHolder) move.subVectors(holderAt, lastHolder);
    else move.set(0, 0, 0);
    lastHolder = (lastHolder || V()).copy(holderAt);
    const gust = 0.6 + 0.4 * Math.sin(0.37 * t) * Math.sin(0.23 * t + 1);
    stamp++;
    // The spring's substeps and the breeze's sines and cosines at each, shared by every card.
    const subN = Math.max(1, Math.ceil(dt / SUB));
    const subH = dt / subN;
    for (let i = 1; i <= subN; i++) {
      const s = t - dt + i * subH;
      wave[i * 6] = Math.sin(2.1 * s);
      wave[i * 6 + 1] = Math.cos(2.1 * s);
      wave[i * 6 + 2] = Math.sin(4.7 * s);
      wave[i * 6 + 3] = Math.cos(4.7 * s);
      wave[i * 6 + 4] = Math.sin(1.6 * s);
      wave[i * 6 + 5] = Math.cos(1.6 * s);
    }
    for (const g of groups) {
      const { mesh, kind, base, pos } = g;
      g.skin.pose();
      const k = (2 * Math.PI * kind.rate) ** 2;
      const c = 2 * kind.ratio * 2 * Math.PI * kind.rate;
      const scale = mesh.matrixWorld.getMaxScaleOnAxis();
      if (g.legTest && leg.length) bodySkin.pose();
      const legs = g.legTest && leg.length ? legGrid(kind.capPx * ctx.catPx) : null;
      // The cards are found on the mesh at rest (the skinning reads this array).
      const arr = pos.array;
      arr.set(base);
      for (const card of g.cards) {
        g.skin.at(card.root, rootW);
        g.skin.at(card.tip, tipW);
        const lenW = card.length * scale;
        const cap = Math.min(kind.cap * lenW, kind.capPx * ctx.catPx);
        if (!card.spring || card.spring.distanceTo(tipW) > 2 * lenW || dt === 0) {
          card.spring = (card.spring || V()).copy(tipW);
          card.vel.set(0, 0, 0);
          card.lastTip = (card.lastTip || V()).copy(tipW);
        } else {
          card.spring.addScaledVector(move, 1 - kind.drag);
          const amp = kind.breeze * lenW * gust;
          const ph = card.phases;
          for (let i = 1; i <= subN; i++) {
            const f = i / subN;
            // sin(a + b) from the step's own sines and the card's phase.
            const bx = amp * (wave[i * 6] * ph[1] + wave[i * 6 + 1] * ph[0] + 0.4 * (wave[i * 6 + 2] * ph[3] + wave[i * 6 + 3] * ph[2]));
            const bz = amp * 0.6 * (wave[i * 6 + 4] * ph[5] + wave[i * 6 + 5] * ph[4]);
            tmp.lerpVectors(card.lastTip, tipW, f);
            tmp.x += bx;
            tmp.z += bz;
            tmp.sub(card.spring).multiplyScalar(k).addScaledVector(card.vel, -c);
            card.vel.addScaledVector(tmp, subH);
            card.spring.addScaledVector(card.vel, subH);
          }
          card.lastTip.copy(tipW);
        }
        // The trail: across the card only, never into the body, capped, the tip at its distance.
        const along = tmp2.subVectors(tipW, rootW).normalize();
        tr[0] = card.spring.x - tipW.x;
        tr[1] = card.spring.y - tipW.y;
        tr[2] = card.spring.z - tipW.z;
        const a = tr[0] * along.x + tr[1] * along.y + tr[2] * along.z;
        tr[0] -= a * along.x;
        tr[1] -= a * along.y;
        tr[2] -= a * along.z;
        if (card.rootNormal) {
          const rn = card.rootNormal;
          mul3(space(g, card.lead).w, rn[0], rn[1], rn[2], nw);
          const l = Math.hypot(nw[0], nw[1], nw[2]) || 1;
          nw[0] /= l;
          nw[1] /= l;
          nw[2] /= l;
          const into = tr[0] * nw[0] + tr[1] * nw[1] + tr[2] * nw[2];
          if (into < 0) {
            tr[0] -= into * nw[0];
            tr[1] -= into * nw[1];
            tr[2] -= into * nw[2];
          }
        }
        softCap(tr, cap);
        // The tip kept at its distance from the root.
        {
          const x = tipW.x + tr[0] - rootW.x;
          const y = tipW.y + tr[1] - rootW.y;
          const z = tipW.z + tr[2] - rootW.z;
          const l = Math.hypot(x, y, z);
          const m = l > 0 ? tipW.distanceTo(rootW) / l : 1;
          tr[0] = rootW.x + x * m - tipW.x;
          tr[1] = rootW.y + y * m - tipW.y;
          tr[2] = rootW.z + z * m - tipW.z;
        }
        // Into the card's own space, kept out of the body beside it by its limit (two passes).
        mul3(space(g, card.lead).own, tr[0], tr[1], tr[2], own);
        for (let pass = 0; pass < 2 && card.limit; pass++) {
          const ln = card.limit.n;
          const d = own[0] * ln[0] + own[1] * ln[1] + own[2] * ln[2];
          if (d < -card.limit.room) {
            const push = -card.limit.room - d;
            own[0] += push * ln[0];
            own[1] += push * ln[1];
            own[2] += push * ln[2];
          }
        }
        // The mane's samples stay out of the front legs and the jaw as posed now: the trail
        // shrinks until no sample comes nearer to them than it is without it.
        if (legs && card.nearLeg && Math.hypot(own[0], own[1], own[2]) > 1e-6) {
          let share = 1;
          mul3(space(g, card.lead).w, own[0], own[1], own[2], off);
          const offL = Math.hypot(off[0], off[1], off[2]);
          const reach2 = legs.reach ** 2;
          // Samples that could come that near, with the distance each must keep.
          let near = 0;
          for (let q = 0; q < card.samples.length; q++) {
            const bend = card.sampleBend[q];
            if (bend <= 0) continue;
            g.skin.at(card.samples[q], v3);
            const before = legDist(v3.x, v3.y, v3.z);
            if (before === Infinity && !mayReach(v3, legs.reach + bend * offL)) continue;
            sx[near] = v3.x;
            sy[near] = v3.y;
            sz[near] = v3.z;
            sLim[near] = Math.min(before, reach2);
            sBend[near] = bend;
            near++;
          }
          for (let tries = 0; tries < 6 && near; tries++) {
            let bad = false;
            for (let q = 0; q < near && !bad; q++) {
              const m = sBend[q] * share;
              bad = legDist(sx[q] + off[0] * m, sy[q] + off[1] * m, sz[q] + off[2] * m, sLim[q]) < sLim[q];
            }
            if (!bad) break;
            // Halved five times and still in the way: this card does not sway this frame.
            share = tries < 5 ? share * 0.5 : 0;
          }
          own[0] *= share;
          own[1] *= share;
          own[2] *= share;
        }
        mul3(space(g, card.lead).w, own[0], own[1], own[2], card.trail);
        const { verts, bend } = card;
        for (let i = 0; i < verts.length; i++) {
          const v = verts[i] * 3;
          const b = bend[i];
          arr[v] = base[v] + b * own[0];
          arr[v + 1] = base[v + 1] + b * own[1];
          arr[v + 2] = base[v + 2] + b * own[2];
        }
      }
      // Only the cards' vertices change: only their stretches go to the GPU.
      pos.clearUpdateRanges();
      for (const [from, count] of g.ranges) pos.addUpdateRange(from, count);
      pos.needsUpdate = true;
    }
    return true;
  }

  // Whether a point lies within `r` of the box of the posed leg points.
  function mayReach(p, r) {
    const { min, n, cell } = lg;
    const dx = outside(p.x, min[0], min[0] + n[0] * cell);
    const dy = outside(p.y, min[1], min[1] + n[1] * cell);
    const dz = outside(p.z, min[2], min[2] + n[2] * cell);
    return dx * dx + dy * dy + dz * dz <= r * r;
  }

  // Every spring seated on its tip again, at rest.
  function reset() {
    lastT = null;
    lastHolder = null;
    for (const g of groups) for (const c of g.cards) c.spring = null;
  }

  return {
    step,
    reset,
    groups,
    get cards() {
      return groups.reduce((n, g) => n + g.cards.length, 0);
    },
    // For tests: the largest trail now, in world units, and the cap it had.
    most: () => {
      let m = 0;
      for (const g of groups) for (const c of g.cards) m = Math.max(m, Math.hypot(...c.trail));
      return m;
    },
    legVertices: () => leg.slice(),
  };
}
