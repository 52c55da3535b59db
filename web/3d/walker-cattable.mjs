// The cat pages' own decisions as plain tables and pure functions: the cat models' clips for the
// page names they lack, which clips sit and which set the higher hind paw down, the eyes block of
// the panther's designs.json and the iris mask's test of a triangle.

// Page name -> the cat models' clips played in its place (after the page's own stand-ins): the
// cats bark with a look round, nap as the dogs do, dig with their claws and fall in a low leap.
export const CAT_ROWS = new Map([
  ['Bark', ['Idle_2']],
  ['Lie_Sleep_start', ['Lie_side_sleep_start']],
  ['Lie_Sleep_loop', ['Lie_side_sleep']],
  ['Lie_Sleep_end', ['Lie_side_sleep_end']],
  ['Digging_start', ['SharpenClaws_Horiz']],
  ['Digging_loop', ['SharpenClaws_Horiz']],
  ['Digging_end', ['Idle_1']],
  ['Fall', ['JumpAir_low']],
]);

// The clips whose weight moves the front paws down to the hind paws' floor.
export const isSitClip = (name) => typeof name === 'string' && (name.startsWith('Sit_') || name.startsWith('Caress_sit'));

// pet.json `plantHind`: the clips in which the higher hind paw is set down.
export function plantClips(petJson) {
  const list = petJson && typeof petJson === 'object' && Array.isArray(petJson.plantHind) ? petJson.plantHind : [];
  return new Set(list.filter((n) => typeof n === 'string' && n !== ''));
}

// A hind paw this much higher than the other, as a share of the hind leg, is set down.
export const PLANT_SHARE = 0.04;

// Which hind paw to set down and by how much: heights of the left and right paw tips, the hind
// leg's length, the plant clips' weight. null: neither.
export function plantDrop(left, right, leg, w) {
  const k = Math.min(1, w);
  if (!(k > 0) || !(leg > 0)) return null;
  const diff = Math.abs(left - right);
  if (!(diff > PLANT_SHARE * leg)) return null;
  return { side: left > right ? 'L' : 'R', by: diff * k };
}

const finite = (x) => typeof x === 'number' && Number.isFinite(x);

// designs.json `eyes`: {mask, glint, glintStrength, glow}. A number counts only when finite (the
// glint also only within 0..1); anything else is absent (null), the strength 1.5.
export function eyesOf(dj) {
  const e = dj && typeof dj === 'object' && dj.eyes && typeof dj.eyes === 'object' && !Array.isArray(dj.eyes) ? dj.eyes : {};
  return {
    mask: typeof e.mask === 'string' && e.mask !== '' ? e.mask : null,
    glint: finite(e.glint) && e.glint >= 0 && e.glint <= 1 ? e.glint : null,
    glintStrength: finite(e.glintStrength) ? e.glintStrength : 1.5,
    glow: finite(e.glow) ? e.glow : null,
  };
}

// Whether a texture coordinate falls on a mask pixel whose red value exceeds 128. The mask is
// {width, height, data} with four bytes a pixel, row 0 at v 0; only the fractional parts of u and
// v count, and a coordinate on the far edge falls on the last row or column.
export function onMask(mask, u, v) {
  const fu = u - Math.floor(u);
  const fv = v - Math.floor(v);
  if (!Number.isFinite(fu) || !Number.isFinite(fv)) return false;
  const col = Math.min(mask.width - 1, Math.floor(fu * mask.width));
  const row = Math.min(mask.height - 1, Math.floor(fv * mask.height));
  return mask.data[(row * mask.width + col) * 4] > 128;
}

// The eye test of a triangle's corners (vertex indices) against the mask: all three on it.
export function maskEyeTest(mask, uv) {
  const on = (i) => onMask(mask, uv[i * 2], uv[i * 2 + 1]);
  return (a, b, c) => on(a) && on(b) && on(c);
}
