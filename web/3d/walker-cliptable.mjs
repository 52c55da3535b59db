// The walker page's clip names and how they map onto a pack model's clips, as plain tables and
// pure look-ups: the stand-ins a model may carry, the two-part transitions, the looping clips,
// and the level turn's shape.

// Page name -> the pack clips played in its place, the first the model has.
export const ALIASES = new Map([
  ['Walk_R_IP', ['Walk_R_RM']],
  ['Idle_5', ['Idle_5_loop']],
  ['Sit_start', ['Sitting_start']],
  ['Sit_loop_1', ['Sitting_loop_1']],
  ['Sit_loop_2', ['Sitting_loop_2']],
  ['Sit_loop_3', ['Sitting_loop_1']],
  ['Sit_end', ['Sitting_end']],
  ['Lie_side_start', ['Lie_start']],
  ['Lie_side_loop_1', ['Lie_loop_1']],
  ['Lie_side_end', ['Lie_end']],
  ['CrouchIdle_start', ['Crouch_Idle_start']],
  ['CrouchIdle_loop_1', ['Crouch_Idle_loop_1']],
  ['CrouchIdle_loop_2', ['Crouch_Idle_loop_2']],
  ['CrouchIdle_end', ['Crouch_Idle_end']],
  ['Eating', ['Eat_loop']],
  ['Drinking', ['Drink_loop']],
  ['JumpAir_up', ['JumpAir_Up']],
  ['JumpAir_up_F', ['JumpAir_Up_F']],
  ['JumpAir_horiz', ['JumpAir_Horiz']],
  ['JumpUp3_end_IP', ['JumpUp_End_IP']],
  ['JumpStart_place_IP', ['JumpStart_Place']],
  ['Attack_Crouch_IP', ['Attack_J', 'Attack_F']],
  ['Attack_down', ['Attack_Bite', 'Attack_F']],
  ['Lick', ['Scratching']],
  ['SharpenClaws_Horiz', ['Digging_loop', 'Scratching']],
  ['SharpenClaws_Vert', ['Scratching']],
  ['Caress_idle', ['Idle_1']],
  ['Caress_sit', ['Sitting_loop_1']],
  ['Caress_lie', ['Lie_loop_1']],
]);

// Transitions played as two clips when the model has no clip of the name.
export const CHAINS = new Map([
  ['Trans_Sit_LieSide', ['Sit_end', 'Lie_side_start']],
  ['Trans_Sit_LieBelly', ['Sit_end', 'Lie_belly_start']],
  ['Trans_LieSide_Sit', ['Lie_side_end', 'Sit_start']],
  ['Trans_LieBelly_Sit', ['Lie_belly_end', 'Sit_start']],
]);

export const LOOPING = new Set([
  'Idle_1', 'Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Run_F_IP', 'Crouch_F_IP',
  'CrouchIdle_loop_1', 'CrouchIdle_loop_2', 'Sit_loop_1', 'Lie_side_loop_1', 'Lie_belly_loop_1',
  'Eating', 'Drinking', 'Caress_idle', 'Caress_sit', 'Caress_lie', 'JumpAir_up', 'JumpAir_low_F',
  'JumpAir_high_F', 'Lie_Sleep_loop', 'Digging_loop',
]);

export const STRIKES = new Set(['Attack_Crouch_IP', 'Attack_down', 'Attack_F']);

export const STILL_POSES = Object.freeze([
  'Idle_1', 'Idle_2', 'Idle_3', 'Idle_4', 'Idle_5', 'Idle_5_loop', 'Idle_6', 'Idle_7',
  'CrouchIdle_loop_1', 'CrouchIdle_loop_2',
]);

// A model clip's name is the part after its last "|".
export const baseName = (name) => String(name).slice(String(name).lastIndexOf('|') + 1);

// The model clip a page name plays: the pet's own turn clip, the exact name, the stand-ins, then
// a variant page's own rows. `has` is a Map of the model's clip names; `own` a Map of page name ->
// own clip; `rows` a Map of page name -> clips, the first the model has. null: missing.
export function resolveClip(name, has, own, rows) {
  if (typeof name !== 'string') return null;
  if (own && own.has(name) && has.has(own.get(name))) return own.get(name);
  if (has.has(name)) return name;
  for (const table of [ALIASES, rows]) {
    const alt = table ? table.get(name) : null;
    if (alt) for (const a of alt) if (has.has(a)) return a;
  }
  return null;
}

// The own turn clips of pet.json `turn.clips` {L, R}, as a Map of page names.
export function ownTurns(turn) {
  const own = new Map();
  const clips = turn && typeof turn === 'object' && turn.clips && typeof turn.clips === 'object' ? turn.clips : {};
  if (typeof clips.L === 'string') own.set('Walk_L_IP', clips.L);
  if (typeof clips.R === 'string') own.set('Walk_R_IP', clips.R);
  return own;
}

export function turnRate(turn) {
  const r = turn && typeof turn === 'object' ? turn.rate : undefined;
  return typeof r === 'number' && r >= 0.3 && r <= 4 ? r : 1.45;
}

export function turnStep(turn) {
  const s = turn && typeof turn === 'object' ? turn.step : undefined;
  return typeof s === 'number' && s >= 0.5 && s <= 3 ? s : 1;
}

export const isSitLie = (n) => /^(Sit_|Lie_|Trans_Sit|Trans_Lie|Caress_sit|Caress_lie)/.test(n);
export const isTrotRun = (n) => /^(Trot|Run)/.test(n);

// The roll that levels the paws from the lowest points near the front and hind paws, each
// {x, y}. A pet facing right has a negative x difference: its size is what counts.
export function levelTurn(front, hind) {
  if (!front || !hind) return 0;
  const dx = hind.x - front.x;
  if (!(Math.abs(dx) >= 1e-6)) return 0;
  return -Math.atan((hind.y - front.y) / dx);
}

// How much of the side's turn applies at yaw y: full at the three-quarter yaw, less toward
// side-on, none facing the viewer.
export function levelShape(y, lifeYaw) {
  const s = Math.abs(Math.sin(y));
  const s0 = Math.sin(lifeYaw);
  if (s > s0) return Math.cos(y) / Math.cos(lifeYaw);
  const t = Math.min(1, Math.max(0, (s - 0.5) / (s0 - 0.5)));
  return t * t * (3 - 2 * t);
}
