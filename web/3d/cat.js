// The shared cat page, one page for every pack cat: its folder's pet.json gives the cat's
// measured numbers, the pack's designs.json its body and designs.
import * as THREE from './lib/three.module.js';
import { startWalker } from './walker-page.mjs';
import { catVariant } from './walker-cat.mjs';

startWalker(catVariant(THREE));
