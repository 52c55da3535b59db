// The panther's page: the shared cat page with its eyes drawn from the pack's iris mask, a wet
// glint and their own glow.
import * as THREE from './lib/three.module.js';
import { startWalker } from './walker-page.mjs';
import { pantherVariant } from './walker-panther.mjs';

startWalker(pantherVariant(THREE));
