// Reads a written model back and plays it the way the pages do (three.js's animation mixer
// on the file's own joints and clips), for measuring speeds and checking the files.
import { NodeIO } from '@gltf-transform/core';
import * as THREE from 'three';

export async function loadGlb(bytes) {
  const doc = await new NodeIO().readBinary(bytes);
  const root = doc.getRoot();
  const scene = new THREE.Group();
  const byNode = new Map();
  const build = (node, parent) => {
    const o = node.getSkin() || node.getMesh() ? new THREE.Object3D() : new THREE.Bone();
    o.name = node.getName();
    o.position.fromArray(node.getTranslation());
    o.quaternion.fromArray(node.getRotation());
    o.scale.fromArray(node.getScale());
    parent.add(o);
    byNode.set(node, o);
    for (const c of node.listChildren()) build(c, o);
  };
  for (const n of root.listScenes()[0].listChildren()) build(n, scene);
  const skinNode = root.listNodes().find((n) => n.getSkin());
  const skin = skinNode.getSkin();
  const joints = skin.listJoints().map((n) => byNode.get(n));
  const ibmArr = skin.getInverseBindMatrices().getArray();
  const inverseBind = joints.map((_, i) => new THREE.Matrix4().fromArray(ibmArr, i * 16));
  const prim = skinNode.getMesh().listPrimitives()[0];
  const geo = {
    position: prim.getAttribute('POSITION').getArray(),
    joints: prim.getAttribute('JOINTS_0').getArray(),
    weights: prim.getAttribute('WEIGHTS_0').getArray(),
    uv: prim.getAttribute('TEXCOORD_0').getArray(),
    index: prim.getIndices().getArray(),
  };
  const clips = root.listAnimations().map((a) => {
    const tracks = a.listChannels().map((ch) => {
      const o = byNode.get(ch.getTargetNode());
      const s = ch.getSampler();
      const times = s.getInput().getArray();
      const out = s.getOutput();
      let values = out.getArray();
      // Normalized integer keys read as the loader reads them.
      if (out.getNormalized()) {
        const scale = values instanceof Int16Array ? 1 / 32767 : values instanceof Int8Array ? 1 / 127 : values instanceof Uint16Array ? 1 / 65535 : 1 / 255;
        values = Float32Array.from(values, (v) => Math.max(v * scale, -1));
      }
      const path = ch.getTargetPath();
      if (path === 'rotation') return new THREE.QuaternionKeyframeTrack(`${o.name}.quaternion`, times, values);
      if (path === 'translation') return new THREE.VectorKeyframeTrack(`${o.name}.position`, times, values);
      return new THREE.VectorKeyframeTrack(`${o.name}.scale`, times, values);
    });
    return new THREE.AnimationClip(a.getName(), -1, tracks);
  });
  const bones = new Map(joints.map((b) => [b.name, b]));
  const mixer = new THREE.AnimationMixer(scene);
  const model = {
    doc,
    scene,
    joints,
    bones,
    inverseBind,
    geo,
    clips: new Map(clips.map((c) => [c.name, c])),
    // Poses the model at time t of a clip (weight 1, nothing else playing).
    pose(name, t) {
      mixer.stopAllAction();
      const clip = this.clips.get(name);
      if (!clip) throw new Error(`no clip ${name}`);
      const action = mixer.clipAction(clip);
      action.reset().play();
      mixer.setTime(t);
      scene.updateMatrixWorld(true);
      return this;
    },
    rest() {
      mixer.stopAllAction();
      scene.updateMatrixWorld(true);
      return this;
    },
    bonePos(name) {
      return new THREE.Vector3().setFromMatrixPosition(bones.get(name).matrixWorld);
    },
    // Skinned positions of every vertex in the current pose.
    skinned() {
      const n = geo.position.length / 3;
      const out = new Float32Array(n * 3);
      const mats = joints.map((j, i) => new THREE.Matrix4().multiplyMatrices(j.matrixWorld, inverseBind[i]));
      const v = new THREE.Vector3();
      const acc = new THREE.Vector3();
      const tmp = new THREE.Vector3();
      for (let i = 0; i < n; i++) {
        v.fromArray(geo.position, i * 3);
        acc.set(0, 0, 0);
        for (let k = 0; k < 4; k++) {
          const w = geo.weights[i * 4 + k];
          if (!w) continue;
          tmp.copy(v).applyMatrix4(mats[geo.joints[i * 4 + k]]).multiplyScalar(w);
          acc.add(tmp);
        }
        out.set([acc.x, acc.y, acc.z], i * 3);
      }
      return out;
    },
  };
  return model;
}
