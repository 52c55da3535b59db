// The flight measures of the pet's own model, as pet.json carries them (measured at build on the
// written model at a standing height of `px` points), scaled to the pet's height: the fur-height
// profile of each air clip and the flight outlines of the leap and the jump as corner lists.
// Without the measures there are no tables, and so no leaps, springs or jumps.

export const SKIN = 6;

const finite = (v) => typeof v === 'number' && Number.isFinite(v);
const rowsOk = (rows) => Array.isArray(rows) && rows.length > 0 && rows.every((r) => Array.isArray(r) && r.length === 3 && r.every(finite));

// Rows (band, behind, ahead) -> corners {dx, dy} facing right, skin added; and the reach up.
export function outlineOf(rows, band) {
  const corners = [];
  let up = -Infinity;
  for (const [b, behind, ahead] of rows) {
    corners.push({ dx: ahead + SKIN, dy: b }, { dx: ahead + SKIN, dy: b + band }, { dx: behind - SKIN, dy: b }, { dx: behind - SKIN, dy: b + band });
    up = Math.max(up, b + band);
  }
  let lo = Infinity;
  let hi = -Infinity;
  let dyLo = Infinity;
  let dyHi = -Infinity;
  for (const c of corners) {
    lo = Math.min(lo, c.dx);
    hi = Math.max(hi, c.dx);
    dyLo = Math.min(dyLo, c.dy);
    dyHi = Math.max(dyHi, c.dy);
  }
  return { corners, lo, hi, dyLo, dyHi, up };
}

// climb: pet.json's block; C: the pet's height in points. null when the block is missing or bad.
export function readTables(climb, C) {
  if (!climb || typeof climb !== 'object' || !(climb.px > 0) || !(climb.bin > 0) || !(climb.band > 0)) return null;
  const k = C / climb.px;
  const band = climb.band * k;
  const scaleRows = (rows) => rows.map(([b, lo, hi]) => [b * k, lo * k, hi * k]);
  const hf = new Map();
  if (climb.hf && typeof climb.hf === 'object') {
    for (const [clip, list] of Object.entries(climb.hf)) {
      if (!Array.isArray(list) || !list.length || !list.every(finite)) continue;
      const vals = list.map((v) => v * k);
      hf.set(clip, { bin: climb.bin, vals, max: Math.max(...vals) });
    }
  }
  const pair = (r) => (r && rowsOk(r.rise) && rowsOk(r.fall) ? r : null);
  const leap = pair(climb.leapReach);
  const jump = pair(climb.jumpReach);
  if (!leap || !jump || !hf.size) return null;
  const both = (r) => {
    const rise = outlineOf(scaleRows(r.rise), band);
    const fall = outlineOf(scaleRows(r.fall), band);
    return { rise, fall, up: Math.max(rise.up, fall.up) + SKIN };
  };
  return { hf, leap: both(leap), jump: both(jump) };
}

// A profile's value t seconds into the flight: past its end, its largest.
export function profileAt(p, t) {
  const i = Math.floor(t / p.bin);
  return i >= 0 && i < p.vals.length ? p.vals[i] : p.max;
}
