// Small deterministic helpers: a seeded random source, value noise and easing.
// Nothing here reads the clock or Math.random, so every build gives the same bytes.

export function hashString(text) {
  let h = 2166136261 >>> 0;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h >>> 0;
}

export function makeRandom(seed) {
  let a = (typeof seed === 'string' ? hashString(seed) : seed) >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const clamp = (x, lo, hi) => (x < lo ? lo : x > hi ? hi : x);
export const lerp = (a, b, t) => a + (b - a) * t;
export const smooth = (t) => {
  const x = clamp(t, 0, 1);
  return x * x * (3 - 2 * x);
};
export const smoother = (t) => {
  const x = clamp(t, 0, 1);
  return x * x * x * (x * (x * 6 - 15) + 10);
};
export const DEG = Math.PI / 180;

// Lattice value noise in 3D with a per-pattern seed; smooth and cheap enough to bake
// a few million texels per build.
export function makeNoise3(seed) {
  const rnd = makeRandom(seed);
  const perm = new Uint8Array(512);
  const vals = new Float32Array(256);
  for (let i = 0; i < 256; i++) {
    perm[i] = i;
    vals[i] = rnd();
  }
  for (let i = 255; i > 0; i--) {
    const j = Math.floor(rnd() * (i + 1));
    const t = perm[i];
    perm[i] = perm[j];
    perm[j] = t;
  }
  for (let i = 0; i < 256; i++) perm[i + 256] = perm[i];
  const v = (x, y, z) => vals[perm[perm[perm[x & 255] + (y & 255)] + (z & 255)]];
  const f = (t) => t * t * (3 - 2 * t);
  const noise = (x, y, z) => {
    const xi = Math.floor(x);
    const yi = Math.floor(y);
    const zi = Math.floor(z);
    const xf = f(x - xi);
    const yf = f(y - yi);
    const zf = f(z - zi);
    const x00 = lerp(v(xi, yi, zi), v(xi + 1, yi, zi), xf);
    const x10 = lerp(v(xi, yi + 1, zi), v(xi + 1, yi + 1, zi), xf);
    const x01 = lerp(v(xi, yi, zi + 1), v(xi + 1, yi, zi + 1), xf);
    const x11 = lerp(v(xi, yi + 1, zi + 1), v(xi + 1, yi + 1, zi + 1), xf);
    return lerp(lerp(x00, x10, yf), lerp(x01, x11, yf), zf);
  };
  noise.fbm = (x, y, z, octaves = 4) => {
    let sum = 0;
    let amp = 0.5;
    let norm = 0;
    for (let o = 0; o < octaves; o++) {
      sum += amp * noise(x, y, z);
      norm += amp;
      x *= 2.03;
      y *= 2.03;
      z *= 2.03;
      amp *= 0.5;
    }
    return sum / norm;
  };
  // Distance to the nearest of jittered cell points (spots), and that point's own value.
  noise.cells = (x, y, z) => {
    const xi = Math.floor(x);
    const yi = Math.floor(y);
    const zi = Math.floor(z);
    let best = 9;
    let id = 0;
    for (let dz = -1; dz <= 1; dz++)
      for (let dy = -1; dy <= 1; dy++)
        for (let dx = -1; dx <= 1; dx++) {
          const cx = xi + dx;
          const cy = yi + dy;
          const cz = zi + dz;
          const h = perm[perm[perm[cx & 255] + (cy & 255)] + (cz & 255)];
          const px = cx + vals[h];
          const py = cy + vals[(h + 71) & 255];
          const pz = cz + vals[(h + 143) & 255];
          const d = Math.hypot(px - x, py - y, pz - z);
          if (d < best) {
            best = d;
            id = vals[(h + 37) & 255];
          }
        }
    return [best, id];
  };
  return noise;
}

// Rounds a float array to a fixed number of decimals so that tiny platform differences in
// transcendental functions never reach the written bytes.
export function quantize(arr, step = 1e-6) {
  const inv = 1 / step;
  for (let i = 0; i < arr.length; i++) {
    const r = Math.round(arr[i] * inv) / inv;
    arr[i] = Object.is(r, -0) ? 0 : r;
  }
  return arr;
}

export function round(x, digits = 4) {
  const k = 10 ** digits;
  const r = Math.round(x * k) / k;
  return Object.is(r, -0) ? 0 : r;
}
