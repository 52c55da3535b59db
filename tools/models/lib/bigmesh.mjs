// The horse's and the lion's see-through meshes: hair cards (the horse's mane and tail, the
// lion's mane) and the lion's tail with its end tuft. A card is a strip of vertex pairs from
// a root on the body to a free tip; u runs across the hair picture's strand band, v from the
// root (0) to the tip (1). The hair picture's band u < HAIR_SOLID is solid fur (the lion's
// tail tube lies there).
import * as THREE from 'three';
import { MeshBuilder } from './mesh.mjs';
import { makeRandom, clamp } from './util.mjs';

const V = (x = 0, y = 0, z = 0) => new THREE.Vector3(x, y, z);
export const HAIR_SOLID = 0.2;
const HAIR = 10; // a MeshBuilder part tag of its own

// The lion's Tail mesh in vertex runs, alternately tail and tuft, starting with tail.
export const TUFT_RUNS = [3175, 6, 18, 65, 10, 937, 58, 18, 60, 15, 10, 8, 24, 3328, 16, 6, 2605];

// Piece sizes that make up exactly n vertices: strips of 2 x rows vertices (at most `big`
// vertices each) and, for an odd count, one single triangle.
export function pieces(n, big = 16) {
  if (n < 3 || n === 5) throw new Error(`no cards make ${n} vertices`);
  const out = [];
  if (n % 2) {
    out.push(3);
    n -= 3;
  }
  if (!n) return out;
  let cards = Math.floor(n / big);
  let rest = n - cards * big;
  if (rest === 2) {
    cards--;
    rest += big;
  }
  for (let i = 0; i < cards; i++) out.push(big);
  if (rest) out.push(rest);
  return out;
}

// One card: `count` vertices (3, or an even number of at least 4) from root along a path.
// path(t) gives the centre line at t in 0..1, across the unit width direction, wts(t) the
// skin weights. u0..u1 is its band in the picture.
function card(mb, count, path, across, width, wts, u0, u1) {
  if (count === 3) {
    const r = path(0);
    const a = mb.vertex(r.clone().addScaledVector(across, width / 2), [u0, 0], wts(0), HAIR);
    const b = mb.vertex(r.clone().addScaledVector(across, -width / 2), [u1, 0], wts(0), HAIR);
    const c = mb.vertex(path(1), [(u0 + u1) / 2, 1], wts(1), HAIR);
    mb.tri(a, b, c);
    return;
  }
  const rows = count / 2;
  const first = mb.count;
  for (let i = 0; i < rows; i++) {
    const t = i / (rows - 1);
    const c = path(t);
    const w = (width / 2) * (1 - 0.55 * t);
    mb.vertex(c.clone().addScaledVector(across, w), [u0, t], wts(t), HAIR);
    mb.vertex(c.clone().addScaledVector(across, -w), [u1, t], wts(t), HAIR);
  }
  for (let i = 0; i < rows - 1; i++) {
    const a = first + i * 2;
    mb.tri(a, a + 1, a + 2);
    mb.tri(a + 1, a + 3, a + 2);
  }
}

const band = (rnd) => {
  const w = 0.14;
  const u0 = HAIR_SOLID + 0.02 + rnd() * (1 - HAIR_SOLID - 0.02 - w);
  return [u0, u0 + w];
};

// A unit vector across d (for a card's width), turned by angle a about d.
function acrossOf(d, a) {
  const ref = Math.abs(d.y) < 0.9 ? V(0, 1, 0) : V(1, 0, 0);
  const x = V().crossVectors(d, ref).normalize();
  const y = V().crossVectors(d, x).normalize();
  return x.multiplyScalar(Math.cos(a)).addScaledVector(y, Math.sin(a)).normalize();
}

// A point on a polyline of joints at arc length s, with the direction there.
function alongChain(joints, s) {
  let acc = 0;
  for (let i = 0; i < joints.length - 1; i++) {
    const l = joints[i].distanceTo(joints[i + 1]);
    if (s <= acc + l || i === joints.length - 2) {
      const f = clamp((s - acc) / l, 0, 1.5);
      const d = joints[i + 1].clone().sub(joints[i]).normalize();
      return { p: joints[i].clone().addScaledVector(d, f * l), d };
    }
    acc += l;
  }
  return { p: joints[0].clone(), d: V(0, 0, -1) };
}
const chainLength = (j) => j.reduce((s, p, i) => (i ? s + p.distanceTo(j[i - 1]) : 0), 0);

// Weights along the tail bones at arc length s (each bone leads its own segment).
function tailWeights(rig, tailIds, s) {
  const j = rig.tail.joints;
  let acc = 0;
  for (let i = 0; i < tailIds.length; i++) {
    const l = j[i].distanceTo(j[i + 1]);
    if (s <= acc + l || i === tailIds.length - 1) {
      const f = clamp((s - acc) / l, 0, 1);
      if (i + 1 < tailIds.length && f > 0.7) {
        const k = (f - 0.7) / 0.6;
        return [
          [tailIds[i], 1 - k],
          [tailIds[i + 1], k],
        ];
      }
      if (i > 0 && f < 0.3) {
        const k = (0.3 - f) / 0.6;
        return [
          [tailIds[i], 1 - k],
          [tailIds[i - 1], k],
        ];
      }
      return [[tailIds[i], 1]];
    }
    acc += l;
  }
  return [[tailIds[tailIds.length - 1], 1]];
}

// The horse's Hair: the mane along the crest falling to the right, the forelock, and the
// tail hair hanging from the dock.
export function horseHair(rig, breed, B) {
  const mb = new MeshBuilder();
  const rnd = makeRandom('horse-hair');
  const nroot = rig.neckRoot;
  const hpos = rig.head.pos;
  const ndir = hpos.clone().sub(nroot).normalize();
  const up = V().crossVectors(ndir, V(1, 0, 0)).normalize(); // the crest side of the neck
  const [r0, r1] = breed.neck.r;
  const neckB = B('neck');
  const headB = B('head');
  const s05 = B('spine_05');
  const neckW = (t) => (t < 0.05 ? [[s05, 0.5], [neckB, 0.5]] : t < 0.88 ? [[neckB, 1]] : [[neckB, 0.4], [headB, 0.6]]);
  const len = nroot.distanceTo(hpos);
  const cards = 70;
  for (let i = 0; i < cards; i++) {
    const t = -0.05 + (i / (cards - 1)) * 0.98 + (rnd() - 0.5) * 0.012;
    const r = r0 + (r1 - r0) * clamp(t, 0, 1);
    const centre = nroot.clone().addScaledVector(ndir, t * len);
    const side = rnd() < 0.82 ? -1 : 1;
    // It falls over the crest and down the neck's side, a little off the coat.
    const fall = (1.3 + 0.5 * Math.sin(Math.PI * clamp(t, 0, 1))) * (0.85 + 0.3 * rnd());
    const path = (s) => {
      const th = Math.PI / 2 - fall * s;
      return centre
        .clone()
        .addScaledVector(V(side, 0, 0), Math.cos(th) * r * (1.04 + 0.12 * s))
        .addScaledVector(up, Math.sin(th) * r * (1.04 + 0.12 * s))
        .addScaledVector(ndir, -0.12 * r * s);
    };
    const across = ndir.clone();
    card(mb, 12, path, across, len * 0.055, () => neckW(t), ...band(rnd));
  }
  // The forelock over the brow.
  const poll = rig.head.surface(0.12 * rig.head.skull, Math.PI / 2);
  for (let i = 0; i < 6; i++) {
    const side = (i - 2.5) / 2.5;
    const root = poll.clone().add(V(side * breed.head.w * 0.25, 0, 0));
    const path = (s) => root.clone().add(V(side * 1.2 * s, 0.8 * s - 3.5 * s * s, 7.5 * s));
    card(mb, 10, path, V(1, 0, 0), breed.head.w * 0.32, () => [[headB, 1]], ...band(rnd));
  }
  // The tail: long cards from the dock along the tail bones, fanning out toward the end.
  const tj = rig.tail.joints;
  const total = chainLength(tj);
  const tailIds = [];
  for (let i = 1; i <= rig.tail.bones; i++) tailIds.push(B(`tail_0${i}`));
  const tr = breed.tail.r[0];
  for (let i = 0; i < 46; i++) {
    const a = rnd() * Math.PI * 2;
    const s0 = total * (0.02 + 0.22 * rnd());
    const end = total * (1.0 + 0.12 * rnd());
    const spread = tr * (0.5 + 0.9 * rnd());
    const path = (s) => {
      const at = alongChain(tj, s0 + (end - s0) * s);
      const off = acrossOf(at.d, a).multiplyScalar(tr * 0.7 + spread * s);
      return at.p.add(off);
    };
    const wts = (s) => tailWeights(rig, tailIds, s0 + (end - s0) * s);
    card(mb, 16, path, acrossOf(alongChain(tj, s0).d, a + Math.PI / 2), tr * 1.5, wts, ...band(rnd));
  }
  return mb;
}

// The lion's Hair: the mane round the face, the neck and over the withers, each card led by
// its nearest mane lump.
export function lionMane(rig, breed, B) {
  const mb = new MeshBuilder();
  const rnd = makeRandom('lion-mane');
  const nroot = rig.neckRoot;
  const hpos = rig.head.pos;
  const ndir = hpos.clone().sub(nroot).normalize();
  const X = V(1, 0, 0);
  const Y = V().crossVectors(ndir, X).normalize();
  const lumps = rig.mane.map((m) => ({ id: B(m.name), pos: m.pos }));
  const nearest = (p) => {
    let best = lumps[0];
    for (const l of lumps) if (l.pos.distanceTo(p) < best.pos.distanceTo(p)) best = l;
    return [[best.id, 1]];
  };
  const len = nroot.distanceTo(hpos);
  const [r0, r1] = breed.neck.r;
  const S = rig.head.skull;
  const n = 230;
  for (let i = 0; i < n; i++) {
    // Up the neck from behind the shoulders to the back of the skull (the ruff round the face).
    const t = -0.45 + 1.6 * ((i + rnd() * 0.7) / n);
    const a = (i * 2.39996) % (Math.PI * 2);
    const onHead = t > 1.0;
    let centre;
    let r;
    if (onHead) {
      const x = -0.3 * S + (t - 1.0) * 0.6 * S;
      const [w, top, bot, yc] = rig.head.profileAt(x);
      centre = hpos.clone().add(V(0, yc, x));
      r = Math.max(w, (top + bot) / 2) * 0.95;
    } else {
      centre = nroot.clone().addScaledVector(ndir, Math.max(t, -0.45) * len);
      r = (r0 + (r1 - r0) * clamp(t, 0, 1)) * 0.95;
    }
    // Under the throat the mane is thinner; over the withers it lies back along the back.
    const sa = Math.sin(a);
    if (t < 0 && sa < -0.2) continue;
    const radial = X.clone().multiplyScalar(Math.cos(a)).addScaledVector(Y, sa).normalize();
    const root = centre.clone().addScaledVector(radial, r);
    const long = (onHead ? 1.0 : 1.25) * (0.75 + 0.5 * rnd()) * r0 * (sa < -0.2 ? 0.7 : 1);
    const dir = radial.clone().multiplyScalar(0.85).addScaledVector(ndir, onHead ? -0.25 : -0.55).add(V(0, -0.25, 0)).normalize();
    const path = (s) => root.clone().addScaledVector(dir, long * s).add(V(0, -0.25 * long * s * s, 0));
    const across = V().crossVectors(dir, radial).normalize();
    card(mb, 12, path, across.lengthSq() > 0.1 ? across : ndir.clone(), r0 * 0.55, () => nearest(root), ...band(rnd));
  }
  return mb;
}

// The lion's Tail: the tube, fur lying along it and the tuft at its end, laid out in
// TUFT_RUNS so every run is made of whole pieces.
export function lionTail(rig, breed, B) {
  const mb = new MeshBuilder();
  const rnd = makeRandom('lion-tail');
  const tj = rig.tail.joints;
  const total = chainLength(tj);
  const tailIds = [];
  for (let i = 1; i <= rig.tail.bones; i++) tailIds.push(B(`tail_0${i}`));
  const [tr0, tr1] = breed.tail.r;
  const radius = (s) => tr0 + (tr1 - tr0) * clamp(s / total, 0, 1);
  const pelvisB = B('Spine_base');

  // The tube first: it opens the first tail run.
  const rings = [];
  const tn = 13;
  for (let i = 0; i <= tn; i++) {
    const s = (i / tn) * total * 0.985;
    const at = alongChain(tj, s);
    const r = radius(s);
    let wts = tailWeights(rig, tailIds, s);
    if (i === 0) wts = [...wts.map(([b, w]) => [b, w * 0.6]), [pelvisB, 0.4]];
    rings.push({ c: at.p, T: at.d, X: V(1, 0, 0), w: r, top: r, bot: r, wts });
  }
  const before = mb.count;
  mb.tube(rings, 8, [0, 0, HAIR_SOLID, 1], HAIR, { capStart: tr0 * 0.4, capEnd: tr1 * 0.8 });
  const tube = mb.count - before;

  // Fur along the tail (tail runs) and the tuft's cards (tuft runs).
  const fur = (count) => {
    const s = total * (0.04 + 0.86 * rnd());
    const a = rnd() * Math.PI * 2;
    const at = alongChain(tj, s);
    const out = acrossOf(at.d, a);
    const r = radius(s);
    const root = at.p.clone().addScaledVector(out, r * 0.92);
    const l = 2.2 + 2.5 * rnd();
    const path = (t) => root.clone().addScaledVector(at.d, l * t).addScaledVector(out, 0.25 * r * t);
    card(mb, count, path, acrossOf(at.d, a + Math.PI / 2), r * 0.9, (t) => tailWeights(rig, tailIds, s + l * t), ...band(rnd));
  };
  const tipId = tailIds[tailIds.length - 1];
  const tuft = (count) => {
    const s = total * (0.88 + 0.115 * rnd());
    const a = rnd() * Math.PI * 2;
    const at = alongChain(tj, s);
    const out = acrossOf(at.d, a);
    const root = at.p.clone().addScaledVector(out, radius(s) * 0.6);
    const l = 4.5 + 4.5 * rnd();
    const dir = at.d.clone().multiplyScalar(0.55 + 0.3 * rnd()).addScaledVector(out, 0.75).normalize();
    const path = (t) => root.clone().addScaledVector(dir, l * t).addScaledVector(at.d, 1.2 * t * t);
    card(mb, count, path, acrossOf(dir, a + Math.PI / 2), 2.6, () => [[tipId, 1]], ...band(rnd));
  };
  TUFT_RUNS.forEach((n, i) => {
    const start = mb.count;
    const left = i === 0 ? n - tube : n;
    for (const size of pieces(left, 20)) (i % 2 ? tuft : fur)(size);
    if (mb.count - start !== left) throw new Error(`tail run ${i}: ${mb.count - start} vertices`);
  });
  if (mb.count !== TUFT_RUNS.reduce((a, b) => a + b, 0)) throw new Error(`the Tail has ${mb.count} vertices`);
  return mb;
}
