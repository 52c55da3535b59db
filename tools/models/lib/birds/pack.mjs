// One bird pack's files: its pack folder (the shared bird.glb, each bird's two pictures, the
// design list with its one design, and the pack tool's manifest) and its bar face.
import { BIRD_PACKS } from './species.mjs';
import { buildBird } from './body.mjs';
import { writeBirdGlb } from './glb.mjs';
import { paintBody, paintWings, BODY_SIZE, WINGS_SIZE } from './paint.mjs';
import { birdFace } from './face.mjs';
import { encodeWebp } from '../image.mjs';
import { BAR_FACE } from '../pet.mjs';

export const BIRD_MODEL = 'bird.glb';
export const FLOCK_DESIGN = 'flock';
const text = (s) => new TextEncoder().encode(s);
const json = (v) => text(JSON.stringify(v, null, 2) + '\n');

export async function buildBirdPack(id) {
  const pack = BIRD_PACKS[id];
  if (!pack) throw new Error(`not a bird pack: ${id}`);
  const bird = buildBird();
  const files = [];
  const put = (path, bytes) => files.push({ path, bytes });
  put(`packs/${id}/${BIRD_MODEL}`, await writeBirdGlb(bird));
  let face = null;
  for (const [bid, , colours] of pack.birds) {
    const body = paintBody(colours, bid);
    const wings = paintWings(colours, bid);
    put(`packs/${id}/${bid}-body.webp`, encodeWebp(body, BODY_SIZE, BODY_SIZE, { quality: 88 }));
    put(`packs/${id}/${bid}-wings.webp`, encodeWebp(wings, WINGS_SIZE, WINGS_SIZE, { quality: 88 }));
    face ??= birdFace(bird, { body, bodySize: BODY_SIZE, wings, wingsSize: WINGS_SIZE }, BAR_FACE);
  }
  put(`web/bar-${id}.webp`, encodeWebp(face, BAR_FACE, BAR_FACE, { quality: 90 }));
  // Every pack lists a design; a flock has just the one, which holds no files of its own.
  put(`packs/${id}/designs.json`, json({ pet: id, default: FLOCK_DESIGN, model: BIRD_MODEL, designs: [{ id: FLOCK_DESIGN, name: pack.name }] }));
  put(`packs/${id}/pack.json`, json({ first: FLOCK_DESIGN, designs: [[FLOCK_DESIGN, []]] }));
  return files;
}
