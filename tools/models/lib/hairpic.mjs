// Pictures of the see-through meshes: hair (strands with alpha along v, solid fur in the
// band u < HAIR_SOLID) and the eye (iris and pupil round the middle of the picture).
import { HAIR_SOLID } from './bigmesh.mjs';
import { hex } from './texture.mjs';
import { makeNoise3, smooth, clamp } from './util.mjs';

export function hairPicture(color, seed, size = 256) {
  const img = new Uint8ClampedArray(size * size * 4);
  const noise = makeNoise3(`hair:${seed}`);
  const c = hex(color);
  for (let y = 0; y < size; y++) {
    const v = (y + 0.5) / size;
    for (let x = 0; x < size; x++) {
      const u = (x + 0.5) / size;
      const streak = noise(u * 90, v * 3, 0.5);
      const o = (y * size + x) * 4;
      let a;
      let k;
      if (u < HAIR_SOLID) {
        a = 1;
        k = 0.85 + 0.3 * streak;
      } else {
        const strand = smooth((noise(u * 70, v * 1.5, 2.5) - 0.32) / 0.2);
        const tip = 1 - smooth((v - 0.5 - 0.3 * noise(u * 40, 1.7, 3.3)) / 0.35);
        a = clamp(strand * tip + (1 - smooth(v / 0.12)) * 0.8, 0, 1);
        k = (0.7 + 0.5 * streak) * (0.85 + 0.2 * v);
      }
      img[o] = c[0] * k;
      img[o + 1] = c[1] * k;
      img[o + 2] = c[2] * k;
      img[o + 3] = 255 * a;
    }
  }
  return img;
}

export function eyePicture(family, size = 128) {
  const img = new Uint8ClampedArray(size * size * 4);
  const iris = hex(family === 'lion' ? '#b88a30' : '#3a2414');
  const white = hex(family === 'lion' ? '#d8c8a0' : '#2a1c16');
  const noise = makeNoise3(`eye:${family}`);
  for (let y = 0; y < size; y++)
    for (let x = 0; x < size; x++) {
      const dx = (x + 0.5) / size - 0.5;
      const dy = (y + 0.5) / size - 0.5;
      const r = Math.hypot(dx, dy);
      // A horse's pupil is a wide bar; a lion's round.
      const pr = family === 'horse' ? Math.hypot(dx / 1.8, dy / 0.8) : r;
      const ring = 0.85 + 0.3 * noise(Math.atan2(dy, dx) * 8, r * 30, 1);
      let col = r < 0.3 ? iris.map((v) => v * ring * (0.7 + r)) : white;
      if (r > 0.27 && r < 0.31) col = col.map((v) => v * 0.5);
      if (pr < 0.12) col = [12, 10, 10];
      const o = (y * size + x) * 4;
      img[o] = col[0];
      img[o + 1] = col[1];
      img[o + 2] = col[2];
      img[o + 3] = 255;
    }
  return img;
}
