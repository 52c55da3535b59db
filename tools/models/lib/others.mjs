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
  ['bfly-garden', 'butterfly', ['#e08a2a', '#2a2222', '#f8f0e0']],
  ['bfly-rainforest', 'butterfly', ['#2a8ad8', '#1a4a8a', '#a0e0f8']],
  ['bfly-tails', 'butterfly', ['#f0d040', '#2a2a2a', '#4a8ad8']],
  ['bfly-electric', 'butterfly', ['#3a5ae8', '#d82a3a', '#f8f8f8']],
];

export function otherFaceFiles() {
  return OTHER_FACES.map(([id, kind, colors]) => ({ path: `web/bar-${id}.webp`, bytes: encodeWebp(shapeFace(kind, colors, BAR_FACE), BAR_FACE, BAR_FACE, { quality: 90 }) }));
}
