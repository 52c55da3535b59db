// Bar faces of the pets whose models are not made here (the flocks): drawn shapes in each
// one's colours.
import { shapeFace } from './faces.mjs';
import { encodeWebp } from './image.mjs';
import { BAR_FACE } from './pet.mjs';

export const OTHER_FACES = [
  ['birds-bluebirds', 'bird', ['#3a6ad0', '#2a4aa0', '#d88a4a']],
  ['birds-backyard', 'bird', ['#c23a2a', '#8a2a22', '#c23a2a']],
  ['birds-bright', 'bird', ['#f0c020', '#2a8a4a', '#e04a2a']],
  ['birds-europe', 'bird', ['#8a7a5a', '#6a5a40', '#e06a30']],
];

export function otherFaceFiles() {
  return OTHER_FACES.map(([id, kind, colors]) => ({ path: `web/bar-${id}.webp`, bytes: encodeWebp(shapeFace(kind, colors, BAR_FACE), BAR_FACE, BAR_FACE, { quality: 90 }) }));
}
