// Round face pictures (the bar's pet faces, the stage menu's coat faces): a small software
// renderer draws the pet's standing head in three-quarter view with its coat, lit from the
// upper left, on a soft disc; outside the disc is transparent.
import { PART } from './mesh.mjs';
import { clamp } from './util.mjs';

// Draws triangles (positions already in view space: x right, y up, z toward the viewer).
export function rasterize(tris, w, h, shadeFn) {
  const color = new Float32Array(w * h * 3);
  const cover = new Uint8Array(w * h);
  const depth = new Float32Array(w * h).fill(-Infinity);
  for (const t of tris) {
    const [a, b, c] = t.p;
    const area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    if (Math.abs(area) < 1e-12) continue;
    const x0 = Math.max(0, Math.floor(Math.min(a[0], b[0], c[0])));
    const x1 = Math.min(w - 1, Math.ceil(Math.max(a[0], b[0], c[0])));
    const y0 = Math.max(0, Math.floor(Math.min(a[1], b[1], c[1])));
    const y1 = Math.min(h - 1, Math.ceil(Math.max(a[1], b[1], c[1])));
    for (let y = y0; y <= y1; y++)
      for (let x = x0; x <= x1; x++) {
        const px = x + 0.5;
        const py = y + 0.5;
        const w0 = ((b[0] - px) * (c[1] - py) - (c[0] - px) * (b[1] - py)) / area;
        const w1 = ((c[0] - px) * (a[1] - py) - (a[0] - px) * (c[1] - py)) / area;
        const w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const z = a[2] * w0 + b[2] * w1 + c[2] * w2;
        const i = y * w + x;
        if (z <= depth[i]) continue;
        depth[i] = z;
        const col = shadeFn(t, w0, w1, w2);
        color.set(col, i * 3);
        cover[i] = 1;
      }
  }
  return { color, cover };
}

function sample(tex, size, u, v) {
  const x = clamp(Math.floor(u * size), 0, size - 1);
  const y = clamp(Math.floor(v * size), 0, size - 1);
  const o = (y * size + x) * 4;
  return [tex[o], tex[o + 1], tex[o + 2]];
}

// Turns a supersampled colour + cover buffer into a round RGBA picture.
export function roundPicture(color, cover, ss, out, bg) {
  const big = out * ss;
  const img = new Uint8ClampedArray(out * out * 4);
  const r = out / 2;
  for (let y = 0; y < out; y++)
    for (let x = 0; x < out; x++) {
      let cr = 0;
      let cg = 0;
      let cb = 0;
      let inside = 0;
      for (let sy = 0; sy < ss; sy++)
        for (let sx = 0; sx < ss; sx++) {
          const X = x * ss + sx;
          const Y = y * ss + sy;
          const fx = (X + 0.5) / ss - r;
          const fy = (Y + 0.5) / ss - r;
          if (Math.hypot(fx, fy) > r - 0.5) continue;
          inside++;
          const i = Y * big + X;
          const c = cover[i] ? [color[i * 3], color[i * 3 + 1], color[i * 3 + 2]] : bg(fx / r, fy / r);
          cr += c[0];
          cg += c[1];
          cb += c[2];
        }
      const o = (y * out + x) * 4;
      const k = ss * ss;
      if (inside) {
        img[o] = cr / inside;
        img[o + 1] = cg / inside;
        img[o + 2] = cb / inside;
      }
      img[o + 3] = (255 * inside) / k;
    }
  return img;
}

const discBg = (tint) => (x, y) => {
  const k = 1 - 0.18 * Math.hypot(x, y + 0.3);
  return [tint[0] * k, tint[1] * k, tint[2] * k];
};

// The face of a walking pet with a baked coat.
// `hair`: see-through meshes drawn in one colour each ([{mesh, color}], the lion's mane).
export function petFace(model, tex, texSize, out, tint = [236, 232, 226], hair = []) {
  const m = model.mesh;
  const P = m.position;
  const N = m.normal;
  const headParts = new Set([PART.head, PART.ear, PART.eye, PART.neck, PART.whisker]);
  const yaw = 0.55;
  const pitch = -0.18;
  const cy = Math.cos(yaw);
  const sy = Math.sin(yaw);
  const cp = Math.cos(pitch);
  const sp = Math.sin(pitch);
  // View: turn the pet so its face looks toward the viewer's right, then tip it down a little.
  const view = (x, y, z) => {
    const x1 = x * cy + z * sy;
    const z1 = -x * sy + z * cy;
    const y2 = y * cp - z1 * sp;
    const z2 = y * sp + z1 * cp;
    return [x1, y2, z2];
  };
  const head = model.rig.head.pos;
  let x0 = Infinity;
  let x1 = -Infinity;
  let y0 = Infinity;
  let y1 = -Infinity;
  for (let i = 0; i < m.count; i++) {
    if (!headParts.has(m.part[i])) continue;
    if (m.part[i] === PART.neck && P[i * 3 + 1] < head.y - model.rig.head.skull * 0.9) continue;
    const v = view(P[i * 3], P[i * 3 + 1], P[i * 3 + 2]);
    x0 = Math.min(x0, v[0]);
    x1 = Math.max(x1, v[0]);
    y0 = Math.min(y0, v[1]);
    y1 = Math.max(y1, v[1]);
  }
  const ss = 2;
  const big = out * ss;
  const span = Math.max(x1 - x0, (y1 - y0) * 1.05) * 1.12;
  const scale = big / span;
  const cxv = (x0 + x1) / 2;
  const cyv = y0 + (y1 - y0) * 0.5 - span * 0.04;
  const L = [-0.45, 0.65, 0.62];
  const ll = Math.hypot(...L);
  const tris = [];
  const idx = m.index;
  for (let t = 0; t < idx.length; t += 3) {
    const ids = [idx[t], idx[t + 1], idx[t + 2]];
    const p = ids.map((i) => {
      const v = view(P[i * 3], P[i * 3 + 1], P[i * 3 + 2]);
      return [(v[0] - cxv) * scale + big / 2, big / 2 - (v[1] - cyv) * scale, v[2]];
    });
    tris.push({ p, ids });
  }
  for (const { mesh: hm, color: hc } of hair) {
    const hp = hm.position;
    for (let t = 0; t < hm.index.length; t += 3) {
      const ids = [hm.index[t], hm.index[t + 1], hm.index[t + 2]];
      const p = ids.map((i) => {
        const v = view(hp[i * 3], hp[i * 3 + 1], hp[i * 3 + 2]);
        return [(v[0] - cxv) * scale + big / 2, big / 2 - (v[1] - cyv) * scale, v[2]];
      });
      // Flat shaded by the card's own facing: strands catch the light unevenly.
      const e1 = [p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]];
      const e2 = [p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]];
      const n = [e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]];
      const k = 0.55 + 0.6 * Math.abs((n[0] * L[0] - n[1] * L[1] + n[2] * L[2]) / ((Math.hypot(...n) || 1) * ll));
      tris.push({ p, ids, hair: hc.map((x) => x * k) });
    }
  }
  const { color, cover } = rasterize(tris, big, big, (t, w0, w1, w2) => {
    if (t.hair) return t.hair;
    const [a, b, c] = t.ids;
    const u = m.uv[a * 2] * w0 + m.uv[b * 2] * w1 + m.uv[c * 2] * w2;
    const v = m.uv[a * 2 + 1] * w0 + m.uv[b * 2 + 1] * w1 + m.uv[c * 2 + 1] * w2;
    const nx = N[a * 3] * w0 + N[b * 3] * w1 + N[c * 3] * w2;
    const ny = N[a * 3 + 1] * w0 + N[b * 3 + 1] * w1 + N[c * 3 + 1] * w2;
    const nz = N[a * 3 + 2] * w0 + N[b * 3 + 2] * w1 + N[c * 3 + 2] * w2;
    const n = view(nx, ny, nz);
    const nl = Math.hypot(...n) || 1;
    const d = Math.max(0, (n[0] * L[0] + n[1] * L[1] + n[2] * L[2]) / (nl * ll));
    const eye = m.part[a] === PART.eye;
    const k = eye ? 0.95 : 0.42 + 0.75 * d;
    const col = sample(tex, texSize, u, v);
    // A soft highlight and rim so that dark coats still show their shape.
    const glint = eye ? 0 : 34 * d ** 6 + 46 * (1 - Math.abs(n[2] / nl)) ** 3;
    return [col[0] * k + glint, col[1] * k + glint, col[2] * k + glint * 1.05];
  });
  return roundPicture(color, cover, ss, out, discBg(tint));
}
