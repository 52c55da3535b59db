// The two pictures of each bird, painted from its species' colours onto the body's charts
// (body.mjs), and the feather normal picture all birds share. Chart coordinates: a runs
// round a part from its underside (0) by its left (pi / 2) to its top (pi); b along it from
// the front (0) to the back (1).
import { CHARTS } from './body.mjs';
import { fullColours } from './species.mjs';
import { makeNoise3, clamp, smooth } from '../util.mjs';
import { hex } from '../texture.mjs';

export const BODY_SIZE = 256;
export const WINGS_SIZE = 128;
export const NORMAL_SIZE = 128;

const mixC = (a, b, k) => [a[0] + (b[0] - a[0]) * k, a[1] + (b[1] - a[1]) * k, a[2] + (b[2] - a[2]) * k];
const shade = (c, k) => [c[0] * k, c[1] * k, c[2] * k];
const band = (x, lo, hi, soft = 0.04) => smooth((x - lo) / soft) * (1 - smooth((x - hi) / soft));

function colours(spec) {
  const c = fullColours(spec);
  const out = {};
  for (const [k, v] of Object.entries(c)) out[k] = v ? hex(v) : null;
  return out;
}

// Each part's colour at (a, b); up runs from -1 (underside) to 1 (top), side from -1 (right)
// to 1 (left).
function bodyColour(c, a, b, n) {
  const up = -Math.cos(a);
  const front = 1 - b;
  // Underside from breast to vent, back above, a soft line between them along the flank.
  const line = -0.05 + 0.25 * b + (n - 0.5) * 0.12;
  const under = mixC(c.belly, c.breast, smooth((front - 0.45) / 0.25));
  let col = mixC(under, c.back, smooth((up - line) / 0.18));
  if (c.border) col = mixC(col, c.border, band(up, line - 0.02, line + 0.1) * smooth((front - 0.55) / 0.1));
  if (c.streaks && up < line + 0.1) col = mixC(col, c.streaks, 0.75 * band(Math.sin(a * 22 + n * 3), 0.75, 1.2, 0.15) * smooth((front - 0.35) / 0.2));
  if (c.spots && up < line + 0.15) col = mixC(col, c.spots, 0.85 * smooth((n - 0.62) / 0.05) * smooth((front - 0.2) / 0.2));
  if (c.sheen) col = mixC(col, c.sheen, 0.35 * band(Math.sin(a * 3 + b * 5), 0.6, 1.2, 0.3));
  if (c.shoulder) col = mixC(col, c.shoulder, band(up, 0.35, 0.8, 0.1) * band(b, 0.2, 0.42, 0.06));
  return shade(col, 0.92 + 0.16 * n);
}

function headColour(c, a, b, n) {
  const up = -Math.cos(a);
  const side = Math.abs(Math.sin(a));
  // The eye sits on each side a third of the way back, a little above the middle.
  const eye = Math.hypot((b - 0.32) * 2.2, up - 0.18);
  let col = c.head;
  col = mixC(col, c.face, smooth((0.6 - b) / 0.2) * smooth((up + 0.3) / 0.2) * (1 - smooth((up - 0.55) / 0.2)));
  col = mixC(col, c.throat, smooth((-up - 0.25) / 0.2) * smooth((0.75 - b) / 0.2));
  col = mixC(col, c.cap, smooth((up - 0.5) / 0.12));
  if (c.stripe) col = mixC(col, c.stripe, band(up - 0.18 + 0.25 * (b - 0.32), -0.09, 0.09, 0.03) * smooth((b - 0.05) / 0.05) * side);
  if (c.eyeRing) col = mixC(col, c.eyeRing, 1 - smooth((eye - 0.16) / 0.04));
  if (c.spots) col = mixC(col, c.spots, 0.6 * smooth((n - 0.66) / 0.05) * smooth((-up) / 0.2));
  col = shade(col, 0.94 + 0.12 * n);
  // The eye itself: dark with a glint.
  const dark = 1 - smooth((eye - 0.1) / 0.025);
  col = mixC(col, [18, 14, 12], dark);
  const glint = 1 - smooth((Math.hypot((b - 0.3) * 2.2, up - 0.24) - 0.025) / 0.015);
  return mixC(col, [240, 240, 235], glint * dark);
}

function neckColour(c, a, b, n) {
  const up = -Math.cos(a);
  const col = mixC(c.throat, mixC(c.head, c.back, b), smooth((up + 0.1) / 0.35));
  return shade(col, 0.94 + 0.12 * n);
}

function tailColour(c, a, b, n) {
  const col = mixC(c.tail, shade(c.tail, 0.7), smooth((b - 0.6) / 0.3));
  return shade(col, 0.9 + 0.2 * n * band(Math.sin(a * 8), 0, 1.2, 0.3));
}

function beakColour(c, a, b) {
  return shade(c.beak, 0.8 + 0.3 * (1 - b) + 0.1 * -Math.cos(a));
}

export function paintBody(spec, seed) {
  const c = colours(spec);
  const noise = makeNoise3(`bird-body:${seed}`);
  const S = BODY_SIZE;
  const img = new Uint8ClampedArray(S * S * 4);
  const parts = [
    [CHARTS.body, bodyColour],
    [CHARTS.head, headColour],
    [CHARTS.neck, neckColour],
    [CHARTS.tail, tailColour],
    [CHARTS.beak, beakColour],
    [CHARTS.legs, (cc) => cc.legs],
  ];
  for (let y = 0; y < S; y++)
    for (let x = 0; x < S; x++) {
      const u = (x + 0.5) / S;
      const v = (y + 0.5) / S;
      const part = parts.find(([[u0, v0, u1, v1]]) => u >= u0 && u < u1 && v >= v0 && v < v1);
      let col = [128, 128, 128];
      if (part) {
        const [[u0, v0, u1, v1], paint] = part;
        const su = (u - u0) / (u1 - u0);
        const sv = (v - v0) / (v1 - v0);
        // Feather noise, seamless round the part.
        const a = su * Math.PI * 2;
        const n = noise.fbm(Math.cos(a) * 3 + 11, Math.sin(a) * 3, sv * 9, 3);
        col = paint(c, a, sv, n);
      }
      const o = (y * S + x) * 4;
      img[o] = clamp(Math.round(col[0]), 0, 255);
      img[o + 1] = clamp(Math.round(col[1]), 0, 255);
      img[o + 2] = clamp(Math.round(col[2]), 0, 255);
      img[o + 3] = 255;
    }
  return img;
}

// The wings' picture: u along the span from the shoulder, v across from the leading edge.
export function paintWings(spec, seed) {
  const c = colours(spec);
  const noise = makeNoise3(`bird-wings:${seed}`);
  const S = WINGS_SIZE;
  const img = new Uint8ClampedArray(S * S * 4);
  for (let y = 0; y < S; y++)
    for (let x = 0; x < S; x++) {
      const u = (x + 0.5) / S;
      const v = (y + 0.5) / S;
      // Coverts near the leading edge, long flight feathers behind them, darker to the tip.
      let col = mixC(c.wing, c.wingtip, smooth((u - 0.55) / 0.3));
      col = mixC(col, shade(col, 0.78), smooth((v - 0.45) / 0.1));
      if (c.shoulder) col = mixC(col, c.shoulder, band(u, -1, 0.32, 0.05) * band(v, -1, 0.35, 0.05));
      if (c.wingbar) {
        col = mixC(col, c.wingbar, band(v, 0.36, 0.44, 0.02) * band(u, 0.05, 0.6, 0.05));
        col = mixC(col, c.wingbar, 0.8 * band(v, 0.52, 0.57, 0.02) * band(u, 0.08, 0.45, 0.05));
      }
      // Feather edges: fine lines along the chord in the trailing half.
      const feather = band(Math.sin(u * 60 + v * 4), 0.85, 1.2, 0.1) * smooth((v - 0.5) / 0.1);
      col = shade(col, 1 - 0.12 * feather);
      col = shade(col, 0.92 + 0.16 * noise.fbm(u * 14, v * 10, 3.7, 3));
      const o = (y * S + x) * 4;
      img[o] = clamp(Math.round(col[0]), 0, 255);
      img[o + 1] = clamp(Math.round(col[1]), 0, 255);
      img[o + 2] = clamp(Math.round(col[2]), 0, 255);
      img[o + 3] = 255;
    }
  return img;
}

// Soft feather ripples, the same for every bird (the pages keep the model's own).
export function paintNormal() {
  const S = NORMAL_SIZE;
  const noise = makeNoise3('bird-normal');
  const img = new Uint8ClampedArray(S * S * 4);
  for (let y = 0; y < S; y++)
    for (let x = 0; x < S; x++) {
      const u = x / S;
      const v = y / S;
      const h = (a, b) => 0.5 * Math.sin((a * 40 + noise(a * 8, b * 8, 0.5) * 3) * Math.PI) * Math.sin(b * 30 * Math.PI);
      const nx = (h(u + 1 / S, v) - h(u - 1 / S, v)) * 0.35;
      const ny = (h(u, v + 1 / S) - h(u, v - 1 / S)) * 0.35;
      const l = Math.hypot(nx, ny, 1);
      const o = (y * S + x) * 4;
      img[o] = Math.round(128 + (127 * nx) / l);
      img[o + 1] = Math.round(128 + (127 * ny) / l);
      img[o + 2] = Math.round(128 + 127 / l);
      img[o + 3] = 255;
    }
  return img;
}
