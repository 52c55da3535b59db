// Coat pictures painted onto the body's own surface: every texel of the texture atlas is
// found on the mesh (by rasterising the triangles in texture space), and a coat colours it
// from where that point sits on the standing pet (belly, muzzle, socks, spots, stripes...).
import { PART, CHARTS, EYE_GRID, eyeDisc } from './mesh.mjs';
import { makeNoise3, smooth, clamp, lerp } from './util.mjs';

export const hex = (h) => [parseInt(h.slice(1, 3), 16), parseInt(h.slice(3, 5), 16), parseInt(h.slice(5, 7), 16)];
const mixc = (a, b, t) => [lerp(a[0], b[0], t), lerp(a[1], b[1], t), lerp(a[2], b[2], t)];
const shade = (c, k) => [c[0] * k, c[1] * k, c[2] * k];

// Where things are on this pet, for the coat rules.
export function coatContext(model) {
  const rig = model.rig;
  const bone = (n) => rig.bones[rig.index.get(n)].pos;
  const head = rig.head.pos;
  const tail = rig.tail.joints;
  const tailLen = tail.reduce((s, p, i) => (i ? s + p.distanceTo(tail[i - 1]) : 0), 0);
  return {
    family: model.family,
    head,
    skull: rig.head.skull,
    muzzle: rig.head.muzzle,
    eyeY: rig.eyes.L.centre.y,
    eyeZ: rig.eyes.L.centre.z,
    eyeX: rig.eyes.L.centre.x,
    hipY: rig.legs.bL.joints[rig.legs.bL.ikStart].y,
    shY: rig.legs.fL.joints[0].y,
    shZ: rig.legs.fL.joints[0].z,
    hipZ: rig.legs.bL.joints[0].z,
    pelvis: bone('Spine_base'),
    chest: bone('spine_05'),
    neck: rig.neckRoot,
    belly: model.bellyY,
    tail,
    tailLen,
    noseZ: head.z + rig.head.skull + rig.head.muzzle,
  };
}

// Share along the tail from its root, for a point on the tail.
function tailShare(ctx, p) {
  const t = ctx.tail;
  let best = Infinity;
  let at = 0;
  let acc = 0;
  for (let i = 0; i < t.length - 1; i++) {
    const ax = t[i].x;
    const ay = t[i].y;
    const az = t[i].z;
    const bx = t[i + 1].x - ax;
    const by = t[i + 1].y - ay;
    const bz = t[i + 1].z - az;
    const l2 = bx * bx + by * by + bz * bz;
    const u = clamp(((p[0] - ax) * bx + (p[1] - ay) * by + (p[2] - az) * bz) / l2, 0, 1);
    const d = Math.hypot(ax + bx * u - p[0], ay + by * u - p[1], az + bz * u - p[2]);
    const l = Math.sqrt(l2);
    if (d < best) {
      best = d;
      at = acc + u * l;
    }
    acc += l;
  }
  return at / (ctx.tailLen || 1);
}

// The masks a coat is made of, each 0..1, for one surface point.
export function regions(ctx, part, p, n, noise) {
  const [x, y, z] = p;
  // One wobble per point serves every edge (each scaled to its own size).
  const w0 = noise.fbm(x * 16 + 7.1, y * 16, z * 16, 3) - 0.5;
  const wob = (s, k = 1) => w0 * k;
  const onHead = part === PART.head;
  const legLike = part === PART.legF || part === PART.legB || part === PART.paw;
  const face = onHead ? smooth((z - (ctx.head.z + ctx.skull * 0.45)) / (ctx.skull * 0.25)) : 0;
  const muzzle = onHead ? smooth((z - (ctx.head.z + ctx.skull * 0.78)) / (ctx.skull * 0.12)) * smooth((ctx.eyeY - y) / (ctx.skull * 0.12) + 0.3) : 0;
  const chin = onHead ? smooth((ctx.head.y - 0.05 * ctx.skull - y) / (ctx.skull * 0.1)) * face : 0;
  const under =
    part === PART.body || part === PART.neck
      ? smooth((-n[1] - 0.25 + wob(18, 0.5)) / 0.25)
      : part === PART.head
        ? chin
        : 0;
  const chestM =
    part === PART.neck || part === PART.body
      ? smooth((z - ctx.chest.z + wob(15, 0.04)) / (ctx.skull * 0.5)) * smooth((ctx.neck.y + ctx.skull * 0.2 - y) / (ctx.skull * 0.4)) * smooth((n[2] + 0.2) / 0.4)
      : 0;
  const sockH = legLike ? smooth((ctx.hipY * 0.28 + wob(20, 0.03) - y) / (ctx.hipY * 0.08)) : 0;
  const sockHigh = legLike ? smooth((ctx.hipY * 0.55 + wob(20, 0.04) - y) / (ctx.hipY * 0.1)) : 0;
  const tailT = part === PART.tail ? tailShare(ctx, p) : 0;
  const tailTip = part === PART.tail ? smooth((tailT - 0.72) / 0.1) : 0;
  const earM = part === PART.ear ? 1 : 0;
  const inner = part === PART.ear ? smooth((n[2] - 0.1) / 0.3) : 0;
  const nose = onHead
    ? smooth((z - (ctx.noseZ - ctx.muzzle * 0.12 - ctx.skull * 0.04)) / (ctx.skull * 0.04)) *
      smooth((y - (ctx.eyeY - ctx.skull * 0.42)) / (ctx.skull * 0.06)) *
      smooth((ctx.skull * (ctx.family === 'cat' ? 0.1 : 0.16) - Math.abs(x)) / (ctx.skull * 0.04))
    : 0;
  const brows = onHead ? Math.max(0, 1 - Math.hypot((Math.abs(x) - ctx.eyeX * 0.85) / (ctx.skull * 0.14), (y - ctx.eyeY - ctx.skull * 0.22) / (ctx.skull * 0.09), (z - ctx.eyeZ) / (ctx.skull * 0.25))) : 0;
  const cheeks = onHead ? smooth((ctx.eyeY - ctx.skull * 0.1 - y) / (ctx.skull * 0.1)) * face : 0;
  const saddle = part === PART.body ? smooth((n[1] - 0.1 + wob(10, 0.4)) / 0.3) * smooth((z - ctx.hipZ) / (ctx.skull * 0.3)) * smooth((ctx.shZ - z) / (ctx.skull * 0.3)) : 0;
  const pads = part === PART.paw ? smooth((-n[1] - 0.6) / 0.2) : 0;
  const blaze = onHead ? smooth(1 - Math.abs(x) / (ctx.skull * 0.09 + wob(25, 0.01))) * smooth((z - ctx.eyeZ + ctx.skull * 0.1) / (ctx.skull * 0.1)) * smooth((y - ctx.eyeY + ctx.skull * 0.1) / (ctx.skull * 0.1)) : 0;
  const hoof = part === PART.paw ? 1 : 0;
  return { face, muzzle, chin, under, chest: chestM, sock: sockH, sockHigh, tailT, tailTip, ear: earM, inner, nose, brows, cheeks, saddle, pads, hoof, blaze, legLike, onHead };
}

// A coat: base colour plus rules; returns a colour function of (part, p, n).
export function makeCoat(ctx, spec, seed) {
  const noise = makeNoise3(seed);
  const base = hex(spec.base);
  const c = Object.fromEntries(Object.entries(spec.colors || {}).map(([k, v]) => [k, hex(v)]));
  const size = ctx.skull; // pattern scale follows the head
  return (part, p, n) => {
    const r = regions(ctx, part, p, n, noise);
    const [x, y, z] = p;
    let col = base;
    // Pattern on the base.
    if (spec.tabby) {
      const s = Math.sin((z / size) * 9 + noise.fbm(x * 30, y * 30, z * 30) * 5 + (part === PART.legF || part === PART.legB ? y / size * 12 : 0));
      const st = smooth((s - 0.2) / 0.5) * (1 - r.under * 0.8);
      col = mixc(col, c.stripe, st * 0.85);
    }
    if (spec.ticked) col = shade(col, 0.8 + 0.4 * noise(x * 220, y * 220, z * 220));
    if (spec.spots) {
      const [d] = noise.cells((x / size) * spec.spots.scale, (y / size) * spec.spots.scale, (z / size) * spec.spots.scale);
      const k = 1 - smooth((d - spec.spots.r) / 0.08);
      col = mixc(col, c.spot, k * (r.onHead ? 0.6 : 1) * (1 - r.under * (spec.spots.belly ?? 0)));
    }
    if (spec.rosettes) {
      const [d] = noise.cells((x / size) * 5, (y / size) * 5, (z / size) * 5);
      col = mixc(col, c.spot, (1 - smooth(Math.abs(d - 0.32) / 0.08)) * spec.rosettes);
    }
    if (spec.brindle) {
      const s = Math.sin((y / size) * 30 + (z / size) * 6 + noise.fbm(x * 25, y * 12, z * 25) * 8);
      col = mixc(col, c.brindle, smooth((s - 0.3) / 0.4) * spec.brindle);
    }
    if (spec.patches) {
      const v = noise.fbm((x / size) * 1.6 + 3, (y / size) * 1.6, (z / size) * 1.6, 3);
      for (const [k, lim] of spec.patches) col = mixc(col, c[k], smooth((v - lim) / 0.035));
    }
    if (spec.wrinkles) {
      const w = Math.abs(Math.sin((y / size) * 40 + noise(x * 40, y * 40, z * 40) * 3));
      col = shade(col, 1 - spec.wrinkles * (1 - smooth(w / 0.25)) * (r.onHead || part === PART.neck ? 1 : 0.4));
    }
    // Marks laid over everything, in order.
    for (const [region, key, amt = 1] of spec.marks || []) {
      const m = region === 'tailTip' ? r.tailTip : region === 'sock' ? r.sock : r[region];
      if (m) col = mixc(col, c[key] ?? hex(key), clamp(m * amt, 0, 1));
    }
    // Fur shading: a little darker on the back, lighter underneath.
    const k = 1 + (spec.sheen ?? 0.06) * (-n[1]) + 0.05 * (noise(x * 90, y * 90, z * 90) - 0.5);
    col = shade(col, k);
    if (r.inner) col = mixc(col, c.inner ?? hex('#d89a9a'), r.inner * (spec.innerEar ?? 0.7));
    col = mixc(col, c.nose ?? hex('#2a2020'), r.nose);
    if (r.pads) col = mixc(col, c.pads ?? c.nose ?? hex('#2a2020'), r.pads);
    return [clamp(col[0], 0, 255), clamp(col[1], 0, 255), clamp(col[2], 0, 255)];
  };
}

// The eye chart: iris round the pupil, a dark rim; slit pupils for cats.
function paintEye(img, size, spec, family) {
  const [u0, v0, u1, v1] = CHARTS.eye;
  const cu = ((u0 + u1) / 2) * size;
  const cv = ((v0 + v1) / 2) * size;
  const R = ((u1 - u0) / 2) * size;
  const iris = hex(spec.eye || '#c9a23a');
  const ring = shade(iris, 0.55);
  const slit = (spec.pupil ?? (family === 'cat' ? 'slit' : 'round')) === 'slit';
  for (let y = Math.floor(cv - R - 2); y <= cv + R + 2; y++)
    for (let x = Math.floor(cu - R - 2); x <= cu + R + 2; x++) {
      if (x < 0 || y < 0 || x >= size || y >= size) continue;
      const dx = (x + 0.5 - cu) / R;
      const dy = (y + 0.5 - cv) / R;
      const r = Math.hypot(dx, dy);
      let col;
      if (r > 0.4) col = [20, 16, 14];
      else {
        col = mixc(iris, ring, smooth((r - 0.2) / 0.2));
        col = mixc(col, shade(iris, 1.25), 0.3 * (1 - smooth(r / 0.12)));
        const pr = slit ? Math.hypot(dx / 0.028, dy / 0.17) : r / 0.12;
        col = mixc(col, [8, 8, 8], 1 - smooth((pr - 0.85) / 0.3));
        const hl = Math.hypot(dx + 0.08, dy + 0.09) / 0.035;
        col = mixc(col, [250, 250, 250], 0.85 * (1 - smooth(hl)));
      }
      const o = (y * size + x) * 4;
      img[o] = col[0];
      img[o + 1] = col[1];
      img[o + 2] = col[2];
      img[o + 3] = 255;
    }
}

// The iris mask: red (and the rest white, opaque) over the eye rings of the iris, halfway out to
// the next ring, black elsewhere; row 0 at v 0.
export function irisMask(size) {
  const img = new Uint8ClampedArray(size * size * 4);
  const [cu, cv, R] = eyeDisc();
  const edge = ((EYE_GRID.iris + 0.5) / EYE_GRID.rows) * R;
  for (let y = 0; y < size; y++)
    for (let x = 0; x < size; x++) {
      const on = Math.hypot((x + 0.5) / size - cu, (y + 0.5) / size - cv) <= edge ? 255 : 0;
      img.set([on, on, on, 255], (y * size + x) * 4);
    }
  return img;
}

// Paints a coat into an RGBA atlas of size x size.
export function bakeCoat(mesh, coat, spec, size, family) {
  const img = new Uint8ClampedArray(size * size * 4);
  const filled = new Uint8Array(size * size);
  const P = mesh.paint ? mesh.paint.position : mesh.position;
  const N = mesh.paint ? mesh.paint.normal : mesh.normal;
  const U = mesh.uv;
  const idx = mesh.index;
  const p = [0, 0, 0];
  const n = [0, 0, 0];
  for (let t = 0; t < idx.length; t += 3) {
    const a = idx[t];
    const b = idx[t + 1];
    const c = idx[t + 2];
    const part = mesh.part[a];
    if (part === PART.eye) continue;
    const ax = U[a * 2] * size;
    const ay = U[a * 2 + 1] * size;
    const bx = U[b * 2] * size;
    const by = U[b * 2 + 1] * size;
    const cx = U[c * 2] * size;
    const cy = U[c * 2 + 1] * size;
    const area = (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
    if (Math.abs(area) < 1e-9) continue;
    const x0 = Math.max(0, Math.floor(Math.min(ax, bx, cx)));
    const x1 = Math.min(size - 1, Math.ceil(Math.max(ax, bx, cx)));
    const y0 = Math.max(0, Math.floor(Math.min(ay, by, cy)));
    const y1 = Math.min(size - 1, Math.ceil(Math.max(ay, by, cy)));
    for (let y = y0; y <= y1; y++)
      for (let x = x0; x <= x1; x++) {
        const px = x + 0.5;
        const py = y + 0.5;
        const w0 = ((bx - px) * (cy - py) - (cx - px) * (by - py)) / area;
        const w1 = ((cx - px) * (ay - py) - (ax - px) * (cy - py)) / area;
        const w2 = 1 - w0 - w1;
        if (w0 < -1e-6 || w1 < -1e-6 || w2 < -1e-6) continue;
        for (let k = 0; k < 3; k++) {
          p[k] = P[a * 3 + k] * w0 + P[b * 3 + k] * w1 + P[c * 3 + k] * w2;
          n[k] = N[a * 3 + k] * w0 + N[b * 3 + k] * w1 + N[c * 3 + k] * w2;
        }
        const l = Math.hypot(n[0], n[1], n[2]) || 1;
        n[0] /= l;
        n[1] /= l;
        n[2] /= l;
        const col = part === PART.whisker ? [236, 236, 236] : coat(part, p, n);
        const o = (y * size + x) * 4;
        img[o] = col[0];
        img[o + 1] = col[1];
        img[o + 2] = col[2];
        img[o + 3] = 255;
        filled[y * size + x] = 1;
      }
  }
  // Bleed painted texels outward so filtering at chart edges never picks up the gaps.
  for (let pass = 0; pass < 4; pass++) {
    const add = [];
    for (let y = 0; y < size; y++)
      for (let x = 0; x < size; x++) {
        if (filled[y * size + x]) continue;
        let r = 0;
        let g = 0;
        let b = 0;
        let k = 0;
        for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
          const xx = x + dx;
          const yy = y + dy;
          if (xx < 0 || yy < 0 || xx >= size || yy >= size || !filled[yy * size + xx]) continue;
          const o = (yy * size + xx) * 4;
          r += img[o];
          g += img[o + 1];
          b += img[o + 2];
          k++;
        }
        if (k) add.push([y * size + x, r / k, g / k, b / k]);
      }
    for (const [i, r, g, b] of add) {
      img.set([r, g, b, 255], i * 4);
      filled[i] = 1;
    }
  }
  for (let i = 0; i < size * size; i++) if (!filled[i]) img.set([128, 128, 128, 255], i * 4);
  paintEye(img, size, spec, family);
  return img;
}

// Bilinear resize of an RGBA picture (used to give the built-in coats their sizes).
export function resize(img, size, to) {
  const out = new Uint8ClampedArray(to * to * 4);
  const k = size / to;
  for (let y = 0; y < to; y++) {
    const sy = Math.min(size - 1, Math.max(0, (y + 0.5) * k - 0.5));
    const y0 = Math.floor(sy);
    const y1 = Math.min(size - 1, y0 + 1);
    const fy = sy - y0;
    for (let x = 0; x < to; x++) {
      const sx = Math.min(size - 1, Math.max(0, (x + 0.5) * k - 0.5));
      const x0 = Math.floor(sx);
      const x1 = Math.min(size - 1, x0 + 1);
      const fx = sx - x0;
      for (let c = 0; c < 4; c++) {
        const a = img[(y0 * size + x0) * 4 + c] * (1 - fx) + img[(y0 * size + x1) * 4 + c] * fx;
        const b = img[(y1 * size + x0) * 4 + c] * (1 - fx) + img[(y1 * size + x1) * 4 + c] * fx;
        out[(y * to + x) * 4 + c] = a * (1 - fy) + b * fy;
      }
    }
  }
  return out;
}
