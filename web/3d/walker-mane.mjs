// The lion's mane sway: the pack moves the mane as four stiff lumps, so each card of the mane and
// of the tail's tuft trails its tip on a damped spring, bent more toward the tip, never into the
// body (nor, for the mane, into the front legs and the jaw), capped, and added to the card's
// vertices before skinning. With the body still and no breeze nothing changes.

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

// The soft cap: the trail's length taken to cap x tanh(length / cap).
export function softCap(v, cap) {
  const l = Math.hypot(v[0], v[1], v[2]);
  if (!(l > 0) || !(cap > 0)) return [0, 0, 0];
  const k = (cap * Math.tanh(l / cap)) / l;
  return [v[0] * k, v[1] * k, v[2] * k];
}

// ctx: {THREE, model, body, meshes: [{mesh, kind (MANE or TUFT), use (triangle -> bool)}], catPx,
// log}
export function makeMane(THREE, ctx) {
  const { model, body } = ctx;
  const V = () => new THREE.Vector3();
  const tmp = V();
  const tmp2 = V();
  const m4 = new THREE.Matrix4();
  const m3 = new THREE.Matrix3();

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
      c.spring = null;
      c.vel = V();
      c.lastTip = null;
      c.trail = [0, 0, 0];
    }
    groups.push({ mesh, kind, base, pos, cards, legTest: kind === MANE });
  }

  let lastT = null;
  let lastHolder = null;
  const rootW = V();
  const tipW = V();
  const move = V();
  const holderAt = V();

  // The card's own space (its lead bone's skinning, linear part) to the world and back, made
  // once per step for each lead bone.
  let spaces = new Map();
  function space(mesh, lead) {
    let sp = spaces.get(mesh.id * 1024 + lead);
    if (!sp) {
      m4.multiplyMatrices(mesh.skeleton.bones[lead].matrixWorld, mesh.skeleton.boneInverses[lead]);
      m4.premultiply(mesh.bindMatrixInverse).multiply(mesh.bindMatrix).premultiply(mesh.matrixWorld);
      const w = new THREE.Matrix3().setFromMatrix4(m4);
      sp = { w, own: w.clone().invert() };
      spaces.set(mesh.id * 1024 + lead, sp);
    }
    return sp;
  }
  const toOwn = (mesh, lead, v) => v.applyMatrix3(space(mesh, lead).own);
  const toWorld = (mesh, lead, v) => v.applyMatrix3(space(mesh, lead).w);

  // Posed front legs and jaw in the world, in a grid of cells 2 x the mane's cap.
  function legGrid(capW) {
    const size = Math.max(1e-6, 2 * capW);
    const cells = new Map();
    for (const i of leg) {
      body.getVertexPosition(i, tmp).applyMatrix4(body.matrixWorld);
      const k = cellKey(Math.floor(tmp.x / size), Math.floor(tmp.y / size), Math.floor(tmp.z / size));
      if (!cells.has(k)) cells.set(k, []);
      cells.get(k).push(tmp.x, tmp.y, tmp.z);
    }
    return { size, cells };
  }
  // The nearest posed leg point to p within one cell, as its squared distance.
  function legDist(lg, p) {
    const cx = Math.floor(p.x / lg.size);
    const cy = Math.floor(p.y / lg.size);
    const cz = Math.floor(p.z / lg.size);
    let bd = Infinity;
    for (let i = -1; i <= 1; i++)
      for (let j = -1; j <= 1; j++)
        for (let k = -1; k <= 1; k++) {
          const l = lg.cells.get(cellKey(cx + i, cy + j, cz + k));
          if (!l) continue;
          for (let q = 0; q < l.length; q += 3) bd = Math.min(bd, (l[q] - p.x) ** 2 + (l[q + 1] - p.y) ** 2 + (l[q + 2] - p.z) ** 2);
        }
    return bd;
  }

  const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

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
    spaces = new Map();
    for (const g of groups) {
      const { mesh, kind, base, pos } = g;
      mesh.skeleton.update();
      body.skeleton.update();
      const k = (2 * Math.PI * kind.rate) ** 2;
      const c = 2 * kind.ratio * 2 * Math.PI * kind.rate;
      const scale = mesh.matrixWorld.getMaxScaleOnAxis();
      const lg = g.legTest && leg.length ? legGrid(kind.capPx * ctx.catPx) : null;
      const arr = pos.array;
      arr.set(base);
      for (const card of g.cards) {
        mesh.getVertexPosition(card.root, rootW).applyMatrix4(mesh.matrixWorld);
        mesh.getVertexPosition(card.tip, tipW).applyMatrix4(mesh.matrixWorld);
        const lenW = card.length * scale;
        const cap = Math.min(kind.cap * lenW, kind.capPx * ctx.catPx);
        if (!card.spring || card.spring.distanceTo(tipW) > 2 * lenW || dt === 0) {
          card.spring = (card.spring || V()).copy(tipW);
          card.vel.set(0, 0, 0);
          card.lastTip = (card.lastTip || V()).copy(tipW);
        } else {
          card.spring.addScaledVector(move, 1 - kind.drag);
          const n = Math.max(1, Math.ceil(dt / SUB));
          const h = dt / n;
          for (let i = 1; i <= n; i++) {
            const s = t - dt + i * h;
            const f = i / n;
            const bx = kind.breeze * lenW * gust * (Math.sin(2.1 * s + card.phase) + 0.4 * Math.sin(4.7 * s + 1.7 * card.phase));
            const bz = kind.breeze * lenW * gust * 0.6 * Math.sin(1.6 * s + 0.5 * card.phase);
            tmp.lerpVectors(card.lastTip, tipW, f);
            tmp.x += bx;
            tmp.z += bz;
            tmp.sub(card.spring).multiplyScalar(k).addScaledVector(card.vel, -c);
            card.vel.addScaledVector(tmp, h);
            card.spring.addScaledVector(card.vel, h);
          }
          card.lastTip.copy(tipW);
        }
        // The trail: across the card only, never into the body, capped, the tip at its distance.
        const along = tmp2.subVectors(tipW, rootW).normalize();
        let tr = [card.spring.x - tipW.x, card.spring.y - tipW.y, card.spring.z - tipW.z];
        const a = dot(tr, [along.x, along.y, along.z]);
        tr = [tr[0] - a * along.x, tr[1] - a * along.y, tr[2] - a * along.z];
        if (card.rootNormal) {
          const nw = toWorld(mesh, card.lead, tmp.fromArray(card.rootNormal)).normalize();
          const into = dot(tr, [nw.x, nw.y, nw.z]);
          if (into < 0) tr = [tr[0] - into * nw.x, tr[1] - into * nw.y, tr[2] - into * nw.z];
        }
        tr = softCap(tr, cap);
        const keep = () => {
          tmp.set(tipW.x + tr[0] - rootW.x, tipW.y + tr[1] - rootW.y, tipW.z + tr[2] - rootW.z);
          const l = tmp.length();
          if (l > 0) tmp.multiplyScalar(tipW.distanceTo(rootW) / l);
          tr = [rootW.x + tmp.x - tipW.x, rootW.y + tmp.y - tipW.y, rootW.z + tmp.z - tipW.z];
        };
        keep();
        // Into the card's own space, kept out of the body beside it by its limit (two passes).
        let own = toOwn(mesh, card.lead, tmp.fromArray(tr)).toArray();
        for (let pass = 0; pass < 2 && card.limit; pass++) {
          const d = dot(own, card.limit.n);
          if (d < -card.limit.room) {
            const push = -card.limit.room - d;
            own = [own[0] + push * card.limit.n[0], own[1] + push * card.limit.n[1], own[2] + push * card.limit.n[2]];
          }
        }
        // The mane's samples stay out of the front legs and the jaw as posed now: the trail
        // shrinks until no sample comes nearer to them than it is without it.
        if (lg && card.nearLeg && Math.hypot(own[0], own[1], own[2]) > 1e-6) {
          let share = 1;
          // Samples near a leg, with where they are without the trail.
          const near = [];
          for (let q = 0; q < card.samples.length; q++) {
            if (card.sampleBend[q] <= 0) continue;
            const p = mesh.getVertexPosition(card.samples[q], V()).applyMatrix4(mesh.matrixWorld);
            const before = legDist(lg, p);
            if (before < Infinity) near.push([p, before, card.sampleBend[q]]);
          }
          const offW = toWorld(mesh, card.lead, V().fromArray(own));
          for (let tries = 0; tries < 6 && near.length; tries++) {
            let bad = false;
            for (const [p, before, bend] of near) {
              tmp.copy(p).addScaledVector(offW, bend * share);
              if (legDist(lg, tmp) < Math.min(before, (0.25 * lg.size) ** 2)) {
                bad = true;
                break;
              }
            }
            if (!bad) break;
            // Halved five times and still in the way: this card does not sway this frame.
            share = tries < 5 ? share * 0.5 : 0;
          }
          own = own.map((x) => x * share);
        }
        card.trail = toWorld(mesh, card.lead, tmp.fromArray(own)).toArray();
        for (let i = 0; i < card.verts.length; i++) {
          const v = card.verts[i];
          const b = card.bend[i];
          arr[v * 3] += b * own[0];
          arr[v * 3 + 1] += b * own[1];
          arr[v * 3 + 2] += b * own[2];
        }
      }
      pos.needsUpdate = true;
    }
    return true;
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
