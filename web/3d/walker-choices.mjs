// The walker's everyday choices as pure functions of a roll: the life loop's bands by pose and
// the away-life's acts by weight. The bands are the spacing engine's too (its varied draw names
// the same kinds), so they live here once.

export const STAND_BANDS = Object.freeze([
  [0.42, 'walk'],
  [0.58, 'idle1'],
  [0.62, 'idle3'],
  [0.65, 'bark'],
  [0.71, 'lick'],
  [0.75, 'scratch'],
  [0.9, 'sit'],
  [1, 'lie'],
]);
export const SIT_BANDS = Object.freeze([
  [0.5, 'sitloop1'],
  [0.65, 'sitloop2'],
  [0.82, 'tolie'],
  [1, 'tostand'],
]);
export const LIE_BANDS = Object.freeze([
  [0.65, 'lieloop'],
  [1, 'tostand'],
]);

export function band(bands, v) {
  for (const [bound, kind] of bands) if (v < bound) return kind;
  return bands[bands.length - 1][1];
}

export const AWAY_ON_WINDOW = Object.freeze([
  ['explore', 2],
  ['perch', 4],
  ['groom', 1.5],
  ['bat', 1],
  ['look', 1.5],
  ['climb', 2],
  ['nap', 1.5],
]);
export const AWAY_ON_FLOOR = Object.freeze([
  ['explore', 2.5],
  ['trot', 1.5],
  ['climb', 5],
  ['groom', 1.5],
  ['claws', 1.5],
  ['bat', 1.5],
  ['look', 1],
  ['perch', 1],
  ['nap', 2.5],
  ['bark', 0.6],
]);

// An away act by weight, never one of the last three chosen (`recent`, newest last). tables:
// {onWindow, onFloor} in place of the shared weights.
export function pickAway(onWindow, recent, random, tables) {
  const last = new Set(recent.slice(-3));
  const t = tables || { onWindow: AWAY_ON_WINDOW, onFloor: AWAY_ON_FLOOR };
  const pool = (onWindow ? t.onWindow : t.onFloor).filter(([k]) => !last.has(k));
  const total = pool.reduce((s, [, w]) => s + w, 0);
  let r = random() * total;
  for (const [k, w] of pool) {
    if (r < w) return k;
    r -= w;
  }
  return pool[pool.length - 1][0];
}

// A uniform number in [a, b) and a uniform pick.
export const chance = (random, a, b) => a + (b - a) * random();
export const pickOne = (random, list) => list[Math.min(list.length - 1, Math.floor(random() * list.length))];
