// The generated lion as his page holds him, for node: the pack's body.glb (pictures left out),
// bones and clip tracks renamed to the page's names, the model 100 points tall on a holder at
// the origin, the Tail split into tail and tuft, and a mixer playing one of his clips.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { MeshoptDecoder } from 'meshoptimizer';

import { rigRename, tuftSplit } from '../../../web/3d/walker-big-rules.mjs';
import { TUFT_RUNS } from '../../../web/3d/walker-big-coat.mjs';
import { modelsOutput } from '../models-output.mjs';

export const CAT_PX = 100;

function parse(bytes) {
  const loader = new GLTFLoader();
  loader.setMeshoptDecoder(MeshoptDecoder);
  loader.register(() => ({ name: 'no-pictures', loadTexture: () => Promise.resolve(new THREE.Texture()) }));
  const ab = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  return new Promise((resolve, reject) => loader.parse(ab, '', resolve, reject));
}

export async function lionRig() {
  const gltf = await parse(readFileSync(join(await modelsOutput(), 'packs/lion-c2/body.glb')));
  const model = gltf.scene;
  const names = [];
  model.traverse((o) => o.isBone && names.push(o.name));
  const rename = rigRename('lion', names);
  model.traverse((o) => {
    if (o.isBone && rename.has(o.name)) o.name = rename.get(o.name);
  });
  for (const clip of gltf.animations) {
    for (const t of clip.tracks) {
      const dot = t.name.lastIndexOf('.');
      const node = t.name.slice(0, dot);
      if (rename.has(node)) t.name = `${rename.get(node)}${t.name.slice(dot)}`;
    }
  }
  const holder = new THREE.Group();
  holder.add(model);
  model.updateMatrixWorld(true);
  const box = new THREE.Box3().setFromObject(model);
  const s = CAT_PX / (box.max.y - box.min.y);
  model.scale.setScalar(s);
  model.position.set(0, -box.min.y * s, 0);
  holder.updateMatrixWorld(true);
  const meshes = new Map();
  model.traverse((o) => o.isSkinnedMesh && meshes.set(o.name, o));
  const tail = meshes.get('Tail');
  const g = tail.geometry;
  const split = tuftSplit(TUFT_RUNS, g.index.array, g.getAttribute('position').count);
  g.setIndex(new THREE.BufferAttribute(split.index, 1));
  const mixer = new THREE.AnimationMixer(model);
  const play = (name) => {
    mixer.stopAllAction();
    mixer.clipAction(gltf.animations.find((c) => c.name === name)).play();
  };
  return {
    THREE,
    model,
    holder,
    body: meshes.get('body'),
    hair: meshes.get('Hair'),
    tail,
    tuftFrom: split.tuftStart / 3,
    mixer,
    play,
  };
}
