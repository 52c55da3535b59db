// Pets whose files come from builders of their own rather than the walker build, by pet id:
// each builder answers the list of files to write ({path, bytes}), as the walker build does.
import { buildBats } from './bat-pack.mjs';
import { BFLY_PACKS } from './bfly-species.mjs';
import { buildButterflyPack } from './bfly-pack.mjs';
import { BIRD_PACK_IDS } from './birds/species.mjs';
import { buildBirdPack } from './birds/pack.mjs';

export const EXTRA_BUILDS = new Map([
  ['bats-colony', buildBats],
  ...Object.keys(BFLY_PACKS).map((id) => [id, () => buildButterflyPack(id)]),
  ...BIRD_PACK_IDS.map((id) => [id, () => buildBirdPack(id)]),
]);
