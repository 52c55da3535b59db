// The shared walker page: the dogs, and the base of every other walking pet's page. Its folder's
// pet.json gives the pet's measured numbers, the pack's designs.json its body, designs and
// accessories; walker-page.mjs wires the modules that make it live.
import { startWalker } from './walker-page.mjs';

startWalker();
