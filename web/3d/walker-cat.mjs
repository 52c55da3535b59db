// The shared cat page: the walker page with the cat models' clip names, the sit reach and (where
// pet.json names its clips) the planted hind paw. The panther's page builds on it.
import { CAT_ROWS, plantClips } from './walker-cattable.mjs';
import { makeCatReach } from './walker-catreach.mjs';

// plantHind false: the hind paws are left as drawn (the panther). three.js comes in as an
// argument, so node tests run this without a page.
export function catVariant(THREE, { plantHind = true } = {}) {
  return {
    rows: CAT_ROWS,
    // The rows give two names one clip (Digging_start and Digging_loop both claw): the looping
    // name asked while the other holds the clip takes it over and loops it.
    shareLoops: true,
    extend(W, parts, { petJson } = {}) {
      const reach = makeCatReach(THREE, {
        model: W.model,
        bones: parts.bones,
        clips: parts.clips,
        plant: plantHind ? plantClips(petJson) : null,
      });
      const before = parts.restore;
      parts.restore = () => {
        if (before) before();
        reach.restore();
      };
      parts.afterClips = () => reach.apply();
      // The standing poses measured at start wear the planted paw too.
      if (reach.canPlant) parts.clips.onPose = () => reach.posed();
      W.catReach = reach;
    },
  };
}
