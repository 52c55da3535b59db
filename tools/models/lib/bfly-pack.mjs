// The butterfly packs' files: per pack a folder with each species' model, the dust picture,
// designs.json (one design) and the pack tool's pack.json; and each pack's bar face, drawn
// from its first species' model seen from above.
import { BFLY_PACKS, GLASS_GREY } from './bfly-species.mjs';
import { TEX, buildButterfly, butterflyGlb, picture } from './bfly-model.mjs';
import { encodePng, encodeWebp } from './image.mjs';
import { rasterize, roundPicture } from './faces.mjs';
import { BAR_FACE } from './pet.mjs';
import { clamp } from './util.mjs';

export const SPRITES = 'sprinkle_sprites2.png';
export const SPRITE_CELL = 64;
export const SPRITE_COLS = 4;
export const SPRITE_ROWS = 2;
const DESIGN = 'natural';
const text = (s) => new TextEncoder().encode(s);

// The dust picture: 4 x 2 cells, white on alpha; the top row stars, the bottom row motes.
export function spritePicture() {
  const C = SPRITE_CELL;
  const w = C * SPRITE_COLS;
  const h = C * SPRITE_ROWS;
  const img = new Uint8ClampedArray(w * h * 4);
  const shapes = [
    // Stars: a bright core with thin rays (four, eight with short diagonals, six, a soft cross).
    (x, y) => star(x, y, [0, 90, 180, 270], 0.95, 0.05),
    (x, y) => Math.max(star(x, y, [0, 90, 180, 270], 0.95, 0.045), 0.8 * star(x, y, [45, 135, 225, 315], 0.5, 0.04)),
    (x, y) => star(x, y, [90, 150, 210, 270, 330, 30], 0.85, 0.05),
    (x, y) => star(x, y, [0, 90, 180, 270], 0.7, 0.12),
    // Motes: soft round specks of different softness.
    (x, y) => Math.exp(-(x * x + y * y) / (2 * 0.22 * 0.22)),
    (x, y) => Math.exp(-(x * x + y * y) / (2 * 0.12 * 0.12)) * 0.6 + Math.exp(-(x * x + y * y) / (2 * 0.35 * 0.35)) * 0.4,
    (x, y) => clamp((0.55 - Math.hypot(x, y)) / 0.25, 0, 1) ** 1.5,
    (x, y) => Math.exp(-(x * x + y * y) / (2 * 0.08 * 0.08)) + 0.35 * Math.exp(-(x * x + y * y) / (2 * 0.3 * 0.3)),
  ];
  shapes.forEach((shape, k) => {
    const cx = (k % SPRITE_COLS) * C;
    const cy = Math.floor(k / SPRITE_COLS) * C;
    for (let py = 0; py < C; py++)
      for (let px = 0; px < C; px++) {
        // Cell coordinates from -1 to 1, with a clear rim so neighbours never bleed in.
        const x = ((px + 0.5) / C) * 2 - 1;
        const y = ((py + 0.5) / C) * 2 - 1;
        const a = Math.hypot(x, y) > 0.97 ? 0 : clamp(shape(x, y), 0, 1);
        const o = ((cy + py) * w + cx + px) * 4;
        img[o] = 255;
        img[o + 1] = 255;
        img[o + 2] = 255;
        img[o + 3] = Math.round(a * 255);
      }
  });
  return { img, w, h };
}

function star(x, y, degrees, length, width) {
  const r = Math.hypot(x, y);
  let v = Math.exp(-(r * r) / (2 * 0.1 * 0.1));
  for (const d of degrees) {
    const t = (d * Math.PI) / 180;
    const along = x * Math.cos(t) + y * Math.sin(t);
    const across = -x * Math.sin(t) + y * Math.cos(t);
    if (along <= 0 || along >= length) continue;
    const thin = width * (1 - along / length);
    v = Math.max(v, Math.exp(-(across * across) / (2 * thin * thin + 1e-9)) * (1 - along / length) ** 1.2);
  }
  return v;
}

// The bar face: the butterfly seen from above, wings open, head toward the upper right.
export function butterflyFace(id, tex, out) {
  const model = buildButterfly(id);
  const me = model.mesh;
  const turn = -0.5;
  const ct = Math.cos(turn);
  const st = Math.sin(turn);
  const ss = 3;
  const big = out * ss;
  const scale = big * 0.44;
  const view = (i) => {
    const x = me.position[i * 3];
    const z = me.position[i * 3 + 2];
    return [big / 2 + (x * ct - z * st) * scale, big / 2 - (x * st + z * ct) * scale - big * 0.02, me.position[i * 3 + 1]];
  };
  const tris = [];
  for (let t = 0; t < me.index.length; t += 3) {
    const ids = [me.index[t], me.index[t + 1], me.index[t + 2]];
    tris.push({ p: ids.map(view), ids });
  }
  // The antennae are the page's to draw; the face draws them as thin strokes.
  const ant = model.bones.filter((b) => b.name.startsWith('ant_'));
  for (const root of ant) {
    const tip = model.bones.find((b) => b.name === `antt_${root.name.slice(-1)}`).pos;
    const p = (q, dx) => [big / 2 + (q[0] * ct - q[2] * st) * scale + dx, big / 2 - (q[0] * st + q[2] * ct) * scale - big * 0.02, 1];
    const w = big * 0.006;
    tris.push({ p: [p(root.pos, -w), p(root.pos, w), p(tip, w)], ant: true }, { p: [p(root.pos, -w), p(tip, w), p(tip, -w)], ant: true });
  }
  const bg = [236, 232, 226];
  const { color, cover } = rasterize(tris, big, big, (t, w0, w1, w2) => {
    if (t.ant) return [40, 32, 28];
    const [a, b, c] = t.ids;
    const u = me.uv[a * 2] * w0 + me.uv[b * 2] * w1 + me.uv[c * 2] * w2;
    const v = me.uv[a * 2 + 1] * w0 + me.uv[b * 2 + 1] * w1 + me.uv[c * 2 + 1] * w2;
    const x = clamp(Math.floor(u * TEX), 0, TEX - 1);
    const y = clamp(Math.floor(v * TEX), 0, TEX - 1);
    const o = (y * TEX + x) * 4;
    const col = [tex[o], tex[o + 1], tex[o + 2]];
    // See-through panels show the disc behind them, a little dimmed.
    if (col[0] === GLASS_GREY[0] && col[1] === GLASS_GREY[1] && col[2] === GLASS_GREY[2]) return bg.map((k) => k * 0.9);
    const body = me.normal[a * 3 + 1] !== 1;
    const k = body ? 0.8 : 1;
    return col.map((q) => q * k);
  });
  return roundPicture(color, cover, ss, out, (x, y) => {
    const k = 1 - 0.18 * Math.hypot(x, y + 0.3);
    return bg.map((q) => q * k);
  });
}

// One butterfly pack's files: its folder and its bar face.
export async function buildButterflyPack(pack) {
  const files = [];
  const put = (path, bytes) => files.push({ path, bytes });
  for (const [i, id] of BFLY_PACKS[pack].entries()) {
    const img = picture(id);
    put(`packs/${pack}/${id}_full.glb`, await butterflyGlb(id, encodePng(img, TEX, TEX)));
    if (i === 0) put(`web/bar-${pack}.webp`, encodeWebp(butterflyFace(id, img, BAR_FACE), BAR_FACE, BAR_FACE, { quality: 90 }));
  }
  const sprites = spritePicture();
  put(`packs/${pack}/${SPRITES}`, encodePng(sprites.img, sprites.w, sprites.h));
  const designs = { pet: pack, default: DESIGN, designs: [{ id: DESIGN, name: 'Natural' }] };
  put(`packs/${pack}/designs.json`, text(JSON.stringify(designs, null, 2) + '\n'));
  put(`packs/${pack}/pack.json`, text(JSON.stringify({ first: DESIGN, designs: [[DESIGN, []]] }, null, 2) + '\n'));
  return files;
}

// Every butterfly pack's files.
export async function butterflyFiles() {
  const files = [];
  for (const pack of Object.keys(BFLY_PACKS)) files.push(...(await buildButterflyPack(pack)));
  return files;
}
