// Everything built for one walking pet: the body with its clips, pet.json, its coats and
// faces, and (for the pack pets) the pack folder's files: designs.json, the body, the design
// pictures and an accessory. The built-in cat's files go to the built-in tree.
import { Document, NodeIO } from '@gltf-transform/core';
import { buildModel } from './model.mjs';
import { FILE_HEIGHT, isBig } from './breeds.mjs';
import { encodeRoar } from './roar.mjs';
import { writeGlb } from './gltf.mjs';
import { loadGlb } from './inspect.mjs';
import { petJson } from './petjson.mjs';
import { coatContext, makeCoat, bakeCoat, resize, hex, irisMask } from './texture.mjs';
import { hairPicture, eyePicture } from './hairpic.mjs';
import { BISCUIT_COATS, BISCUIT_ORDER, DESIGNS } from './coats.mjs';
import { encodePng, encodeWebp } from './image.mjs';
import { petFace } from './faces.mjs';
import { encodeIco } from './ico.mjs';
import { makeNoise3 } from './util.mjs';

const text = (s) => new TextEncoder().encode(s);
export const BUILTIN_CAT = 'cat-biscuit';
export const BUILTIN_CAT_MODEL = 'catsimple_fur.glb';
export const PACK_BODY = 'body.glb';
export const ACCESSORY = 'acc/collar.glb';
// The panther's iris mask and its eyes block in designs.json.
export const IRIS_MASK = 'eyes/mask.png';
const MASK_SIZE = 512;
const PANTHER_EYES = { mask: IRIS_MASK, glint: 0.35, glow: 0.4 };
const BAKE = 512; // built-in coats are painted at this size and enlarged to theirs
const PACK_TEX = 256; // pack designs are painted at this size and stored at twice it
const PACK_OUT = 512;
export const BAR_FACE = 108;
export const STAGE_FACE = 40;
// Bar face file suffixes of the built-in cat's coats (her default coat uses her own face).
export const BISCUIT_BAR = { bw_photo: 'bw', live: 'orange', solidwhite: 'white', solidblack: 'black' };
export const BISCUIT_STAGE = { tuxedo: 'tuxedo', bw_photo: 'bw', live: 'orange', solidwhite: 'white', solidblack: 'black' };

// A surface map: gentle fur streaks, or none at all.
function normalMap(size, fur) {
  const img = new Uint8ClampedArray(size * size * 4);
  const noise = makeNoise3('fur');
  for (let y = 0; y < size; y++)
    for (let x = 0; x < size; x++) {
      let nx = 0;
      let ny = 0;
      if (fur) {
        const u = (x / size) * 180;
        const v = (y / size) * 60;
        nx = (noise(u + 0.7, v, 1.3) - noise(u - 0.7, v, 1.3)) * 0.9;
        ny = (noise(u, v + 0.7, 2.1) - noise(u, v - 0.7, 2.1)) * 0.5;
      }
      const l = Math.hypot(nx, ny, 1);
      const o = (y * size + x) * 4;
      img[o] = 128 + (127 * nx) / l;
      img[o + 1] = 128 + (127 * ny) / l;
      img[o + 2] = 128 + (127 * 1) / l;
      img[o + 3] = 255;
    }
  return img;
}

// A collar round the neck, built in the neck bone's own space (it rests unrotated at the
// neck's root), with a tag at the throat.
async function collarGlb(model) {
  const rig = model.rig;
  const neck = rig.bones[rig.index.get('neck')].pos;
  const head = rig.bones[rig.index.get('head')].pos;
  const dir = head.clone().sub(neck).normalize();
  const r = model.breed.neck.r[0] * model.scale * 1.08;
  const centre = dir.clone().multiplyScalar(neck.distanceTo(head) * 0.28);
  const side = [1, 0, 0];
  const up = [dir.y * side[2] - dir.z * side[1], dir.z * side[0] - dir.x * side[2], dir.x * side[1] - dir.y * side[0]];
  const tube = r * 0.16;
  const seg = 24;
  const ring = 6;
  const pos = [];
  const nrm = [];
  const idx = [];
  for (let i = 0; i <= seg; i++) {
    const a = (i / seg) * Math.PI * 2;
    const ca = Math.cos(a);
    const sa = Math.sin(a);
    const radial = [side[0] * ca + up[0] * sa, side[1] * ca + up[1] * sa * 1.1, side[2] * ca + up[2] * sa];
    for (let j = 0; j <= ring; j++) {
      const b = (j / ring) * Math.PI * 2;
      const cb = Math.cos(b);
      const sb = Math.sin(b);
      const n = [radial[0] * cb + dir.x * sb, radial[1] * cb + dir.y * sb, radial[2] * cb + dir.z * sb];
      pos.push(centre.x + radial[0] * r + n[0] * tube, centre.y + radial[1] * r + n[1] * tube, centre.z + radial[2] * r + n[2] * tube);
      nrm.push(...n);
    }
  }
  for (let i = 0; i < seg; i++)
    for (let j = 0; j < ring; j++) {
      const a = i * (ring + 1) + j;
      const b = a + ring + 1;
      idx.push(a, b, a + 1, a + 1, b, b + 1);
    }
  // The tag: a small flat disc hanging at the front of the collar.
  const tagC = [centre.x - up[0] * r * 1.05, centre.y - up[1] * r * 1.25, centre.z - up[2] * r * 1.05 + r * 0.25];
  const tagR = r * 0.32;
  const tagPos = [];
  const tagN = [];
  const tagI = [];
  tagPos.push(...tagC);
  tagN.push(0, 0, 1);
  for (let i = 0; i < 12; i++) {
    const a = (i / 12) * Math.PI * 2;
    tagPos.push(tagC[0] + Math.cos(a) * tagR, tagC[1] + Math.sin(a) * tagR, tagC[2]);
    tagN.push(0, 0, 1);
    tagI.push(0, 1 + i, 1 + ((i + 1) % 12));
  }
  const doc = new Document();
  const buffer = doc.createBuffer();
  const acc = (type, arr) => doc.createAccessor().setType(type).setArray(arr).setBuffer(buffer);
  const band = doc.createMaterial('collar').setBaseColorFactor([0.62, 0.09, 0.08, 1]).setRoughnessFactor(0.55).setMetallicFactor(0);
  const metal = doc.createMaterial('tag').setBaseColorFactor([0.85, 0.7, 0.3, 1]).setRoughnessFactor(0.3).setMetallicFactor(1).setDoubleSided(true);
  const mesh = doc
    .createMesh('collar')
    .addPrimitive(doc.createPrimitive().setAttribute('POSITION', acc('VEC3', new Float32Array(pos))).setAttribute('NORMAL', acc('VEC3', new Float32Array(nrm))).setIndices(acc('SCALAR', new Uint16Array(idx))).setMaterial(band))
    .addPrimitive(doc.createPrimitive().setAttribute('POSITION', acc('VEC3', new Float32Array(tagPos))).setAttribute('NORMAL', acc('VEC3', new Float32Array(tagN))).setIndices(acc('SCALAR', new Uint16Array(tagI))).setMaterial(metal));
  doc.createScene('Scene').addChild(doc.createNode('collar').setMesh(mesh));
  return new NodeIO().writeBinary(doc);
}

export async function buildPet(id, toolDigest) {
  const model = buildModel(id);
  const ctx = coatContext(model);
  const files = [];
  const put = (path, bytes) => files.push({ path, bytes });

  if (id === BUILTIN_CAT) {
    const coats = {};
    for (const key of BISCUIT_ORDER) {
      const c = BISCUIT_COATS[key];
      coats[key] = bakeCoat(model.mesh, makeCoat(ctx, c.spec, `${id}:${key}`), c.spec, BAKE, model.family);
      put(`web/3d/${id}/${c.file}`, encodeWebp(coats[key], BAKE, BAKE, { quality: 80, size: c.size, method: 1 }));
      const bar = petFace(model, coats[key], BAKE, BAR_FACE);
      put(key === 'tuxedo' ? `web/bar-${id}.webp` : `web/bar-${id}-${BISCUIT_BAR[key]}.webp`, encodeWebp(bar, BAR_FACE, BAR_FACE, { quality: 90 }));
      put(`web/stage-coat-${BISCUIT_STAGE[key]}.webp`, encodeWebp(petFace(model, coats[key], BAKE, STAGE_FACE), STAGE_FACE, STAGE_FACE, { quality: 90 }));
    }
    // The program's own icon: her face in the sizes a window list or a file browser asks for.
    put('web/favicon.ico', encodeIco([16, 32, 48].map((size) => ({ size, rgba: petFace(model, coats.tuxedo, BAKE, size) }))));
    put(`web/3d/${id}/coats/normal.webp`, encodeWebp(normalMap(512, true), 512, 512, { quality: 80, size: 2048, method: 1 }));
    put(`web/3d/${id}/coats/normal_smooth.webp`, encodeWebp(normalMap(64, false), 64, 64, { quality: 80, size: 2048, method: 1 }));
    // Her model carries its own (smaller) coat picture for the low-detail mode.
    const own = encodePng(coats.tuxedo, BAKE, BAKE, 3);
    const glb = await writeGlb(model, { texture: own });
    const loaded = await loadGlb(glb);
    const { json } = petJson({ id, model, loaded, glb, toolDigest });
    put(`web/3d/${id}/pet.json`, text(JSON.stringify(json, null, 2) + '\n'));
    put(`web/3d/${id}/${BUILTIN_CAT_MODEL}`, glb);
    return files;
  }

  if (isBig(model.family)) return bigPet(id, model, ctx, toolDigest, files, put);
  const glb = await writeGlb(model);
  const loaded = await loadGlb(glb);
  const { json } = petJson({ id, model, loaded, glb, toolDigest });
  put(`web/3d/${id}/pet.json`, text(JSON.stringify(json, null, 2) + '\n'));
  put(`packs/${id}/${PACK_BODY}`, glb);
  const designs = DESIGNS[id];
  const list = [];
  const packDesigns = [];
  for (const [i, [did, name, spec]] of designs.entries()) {
    const img = bakeCoat(model.mesh, makeCoat(ctx, spec, `${id}:${did}`), spec, PACK_TEX, model.family);
    const file = `designs/${did}.webp`;
    put(`packs/${id}/${file}`, encodeWebp(img, PACK_TEX, PACK_TEX, { quality: 85, size: PACK_OUT }));
    list.push({ id: did, name, coat: file, material: { roughness: spec.sheen > 0.1 ? 0.45 : 0.7, metalness: 0, sheen: spec.wrinkles ? 0.1 : 0.5, sheenRoughness: 0.5 } });
    packDesigns.push([did, [file]]);
    if (i === 0) put(`web/bar-${id}.webp`, encodeWebp(petFace(model, img, PACK_TEX, BAR_FACE), BAR_FACE, BAR_FACE, { quality: 90 }));
  }
  put(`packs/${id}/${ACCESSORY}`, await collarGlb(model));
  const tints = {};
  designs.forEach(([did], i) => {
    tints[did] = ['#a3201c', '#2a4f8a', '#2e6b3a'][i % 3];
  });
  const designsJson = {
    pet: id,
    default: designs[0][0],
    model: PACK_BODY,
    designs: list,
    accessories: [{ id: 'collar', file: ACCESSORY, bone: 'neck', offset: [0, 0, 0], rotation: [0, 0, 0], scale: 1, label: 'Collar', tints }],
  };
  if (id === 'cat-panther') {
    put(`packs/${id}/${IRIS_MASK}`, encodePng(irisMask(MASK_SIZE), MASK_SIZE, MASK_SIZE, 3));
    designsJson.eyes = { ...PANTHER_EYES };
  }
  put(`packs/${id}/designs.json`, text(JSON.stringify(designsJson, null, 2) + '\n'));
  // What tools/packs reads to list the designs (not a pack file itself); every other file
  // in the folder is a base file.
  put(`packs/${id}/pack.json`, text(JSON.stringify({ first: designs[0][0], designs: packDesigns }, null, 2) + '\n'));
  return files;
}

// The horse and the lion: the body with its hair (and the lion's tail) and eye meshes, a
// picture per design for the coat and each hair mesh, one eye picture for every design.
async function bigPet(id, model, ctx, toolDigest, files, put) {
  const designs = DESIGNS[id];
  const lion = model.family === 'lion';
  const HAIR = 256;
  const first = designs[0][2];
  const small = (img) => encodePng(resize(img, HAIR, 128), 128, 128);
  const scale = FILE_HEIGHT[model.family] / model.height;
  const glb = await writeGlb(model, {
    scale,
    pictures: { hair: small(hairPicture(first.hair, `${id}:hair`)), tail: lion ? small(hairPicture(first.tail, `${id}:tail`)) : null, eye: encodePng(eyePicture(model.family, 64), 64, 64) },
  });
  const loaded = await loadGlb(glb);
  const { json } = petJson({ id, model, loaded, glb, toolDigest, scale });
  put(`web/3d/${id}/pet.json`, text(JSON.stringify(json, null, 2) + '\n'));
  put(`packs/${id}/${PACK_BODY}`, glb);
  put(`packs/${id}/eye.webp`, encodeWebp(eyePicture(model.family, 128), 128, 128, { quality: 90 }));
  // The lion roars at the top of a wall run: his page plays this.
  if (lion) put(`web/3d/${id}/roar.m4a`, encodeRoar());
  // One fur surface map that every design names as its own.
  const NORMAL = 'designs/normal.webp';
  put(`packs/${id}/${NORMAL}`, encodeWebp(normalMap(256, true), 256, 256, { quality: 80, size: 2048, method: 1 }));
  const list = [];
  const packDesigns = [];
  const hairBlock = (file) => ({ albedo: file, roughness: 0.75, metalness: 0, sheen: 0.4, sheenRoughness: 0.5 });
  for (const [i, [did, name, spec]] of designs.entries()) {
    const img = bakeCoat(model.mesh, makeCoat(ctx, spec, `${id}:${did}`), spec, PACK_TEX, model.family);
    const coat = `designs/${did}.webp`;
    put(`packs/${id}/${coat}`, encodeWebp(img, PACK_TEX, PACK_TEX, { quality: 85, size: PACK_OUT }));
    const own = [coat];
    const entry = { id: did, name, coat, material: { roughness: 0.7, metalness: 0, sheen: 0.5, sheenRoughness: 0.5 }, textures: { normal: NORMAL } };
    for (const part of lion ? ['hair', 'tail', 'tuft'] : ['hair']) {
      const file = `designs/${did}-${part}.webp`;
      put(`packs/${id}/${file}`, encodeWebp(hairPicture(spec[part], `${id}:${part}`), HAIR, HAIR, { quality: 85 }));
      entry[part] = hairBlock(file);
      own.push(file);
    }
    list.push(entry);
    packDesigns.push([did, own]);
    if (i === 0) {
      const mane = lion ? [{ mesh: model.extra.find((e) => e.name === 'Hair').mesh, color: hex(spec.hair) }] : [];
      put(`web/bar-${id}.webp`, encodeWebp(petFace(model, img, PACK_TEX, BAR_FACE, undefined, mane), BAR_FACE, BAR_FACE, { quality: 90 }));
    }
  }
  const designsJson = {
    pet: id,
    default: designs[0][0],
    model: PACK_BODY,
    maps: { eye: 'eye.webp' },
    eye: { roughness: 0.12, metalness: 0, specularColor: [1, 1, 1] },
    designs: list,
    accessories: [],
  };
  put(`packs/${id}/designs.json`, text(JSON.stringify(designsJson, null, 2) + '\n'));
  put(`packs/${id}/pack.json`, text(JSON.stringify({ first: designs[0][0], designs: packDesigns }, null, 2) + '\n'));
  return files;
}
