// The climb engine's body work: the three groups between the holder and the model (a lean, a
// squash about the paws, and the offset that puts the squash's pivot on the paws), the key poses
// sampled once at start, the drawn offset of a holder-space point, and the claw reach with its leg
// memory. Lengths are points (the holder's space is in points).
import * as THREE from './three.module.js';

export const ENDS = ['fL', 'fR', 'bL', 'bR'];

// Body bones: every bone but the tail's; rig handles ("root...", "Helper...") are no body.
export const isBodyBone = (name) => !/tail/i.test(name) && !/^(root|Helper)/.test(name);

export function makeBody(S) {
  const bones = new Map();
  let groups = null;
  const v = new THREE.Vector3();
  const q = new THREE.Quaternion();
  const euler = new THREE.Euler();

  function findBones() {
    bones.clear();
    const list = [];
    S.model.traverse((o) => {
      if (o.isBone && !bones.has(o.name)) {
        bones.set(o.name, o);
        if (isBodyBone(o.name)) list.push(o);
      }
    });
    return list;
  }
  let bodyList = [];

  // holder -> pitch -> squash -> offset -> model.
  function insertGroups() {
    if (groups) return groups;
    const { holder, model } = S;
    const pitch = new THREE.Group();
    const squash = new THREE.Group();
    const offset = new THREE.Group();
    pitch.name = 'climb pitch';
    squash.name = 'climb squash';
    offset.name = 'climb offset';
    holder.remove(model);
    holder.add(pitch);
    pitch.add(squash);
    squash.add(offset);
    offset.add(model);
    groups = { pitch, squash, offset };
    return groups;
  }

  // A world point in holder space, the body groups at rest.
  function inHolder(obj, out) {
    obj.getWorldPosition(out);
    return S.holder.worldToLocal(out);
  }

  function readPose() {
    S.holder.updateMatrixWorld(true);
    const at = (name) => {
      const b = bones.get(name);
      return b ? inHolder(b, new THREE.Vector3()) : null;
    };
    return {
      p: ENDS.map((e) => at(`claw_${e}`)),
      head: at('head'),
      spine: at('Spine_base'),
      body: bodyList.map((b) => inHolder(b, new THREE.Vector3())),
    };
  }

  // One clip's pose at time t, read in holder space; every action is left stopped.
  function samplePose(clip, t) {
    const g = groups;
    const saved = g ? [g.pitch.rotation.x, g.squash.scale.clone()] : null;
    if (g) {
      g.pitch.rotation.x = 0;
      g.squash.scale.set(1, 1, 1);
    }
    const mixer = S.mixer;
    if (mixer) mixer.stopAllAction();
    const act = S.act(clip);
    if (act && mixer) {
      act.reset();
      act.setLoop(THREE.LoopOnce, 1);
      act.clampWhenFinished = true;
      act.play();
      act.setEffectiveWeight(1);
      act.time = Math.min(Math.max(0, t), Math.max(0, act.getClip().duration - 1e-4));
      mixer.update(0);
    }
    const pose = readPose();
    if (act) act.stop();
    if (g) {
      g.pitch.rotation.x = saved[0];
      g.squash.scale.copy(saved[1]);
    }
    return pose;
  }

  const mean = (pts) => {
    const ok = pts.filter(Boolean);
    const m = new THREE.Vector3();
    for (const p of ok) m.add(p);
    return ok.length ? m.divideScalar(ok.length) : null;
  };

  // The drawn offset from the feet point of holder-space point p, facing f, leaning q.
  function proj(p, f, q0 = 0) {
    const yaw = f * S.LIFE_YAW;
    euler.set(q0, 0, 0);
    const out = new THREE.Vector3(p.x, p.y, p.z).applyEuler(euler);
    euler.set(S.TILT, yaw, S.levelZ(yaw), 'ZXY');
    return out.applyEuler(euler);
  }

  // Measures the key poses, the cling plane, pullShift and the width; returns the figures.
  function setup() {
    bodyList = findBones();
    const g = insertGroups();
    const duration = (name) => {
      const a = S.act(name);
      return a ? a.getClip().duration : 0;
    };
    const keyPoses = {
      idle: samplePose('Idle_1', 0),
      cling: samplePose('JumpUp3_end_IP', 0.05),
      pullEnd: samplePose('JumpUp3_end_IP', duration('JumpUp3_end_IP')),
      brace: samplePose('SharpenClaws_Vert', 1.2),
      pull08: samplePose('JumpUp3_end_IP', 0.8),
    };
    const idle = S.act('Idle_1');
    if (idle) {
      idle.reset();
      idle.setLoop(THREE.LoopRepeat, Infinity);
      idle.play();
      idle.setEffectiveWeight(1);
      if (S.mixer) S.mixer.update(0);
    }
    const P = mean(keyPoses.cling.p) || mean(keyPoses.idle.p) || new THREE.Vector3();
    g.squash.position.copy(P);
    g.offset.position.copy(P).negate();
    const zOf = (pts) => {
      const m = mean(pts);
      return m ? m.z : 0;
    };
    const pullShift = zOf(keyPoses.pullEnd.p) - zOf(keyPoses.idle.p);
    const pts = [keyPoses.idle.head, keyPoses.idle.spine, ...keyPoses.idle.p].filter(Boolean);
    let lo = Infinity;
    let hi = -Infinity;
    for (const p of pts) {
      const x = proj(p, 1, 0).x;
      lo = Math.min(lo, x);
      hi = Math.max(hi, x);
    }
    const span = pts.length >= 2 ? hi - lo : 0;
    const CAT_W = span + S.CAT_PX * 0.24;
    return { keyPoses, P, pullShift, CAT_W };
  }

  function applyBody(pitch, sqz) {
    if (!groups) return;
    groups.pitch.rotation.x = pitch;
    groups.squash.scale.set(1 + (1 - sqz) * 0.5, 1, sqz);
  }

  // ---- the reach and the leg memory ----
  let lastFrame = new Map(); // bone -> {pre, left}: what the reach did last frame
  let thisFrame = new Map();

  function chainOf(i) {
    const e = ENDS[i];
    return [`foot_${e}`, `leg_${e}`, `hip_${e}`].map((n) => bones.get(n)).filter(Boolean);
  }

  const tipW = new THREE.Vector3();
  const boneW = new THREE.Vector3();
  const toTip = new THREE.Vector3();
  const toT = new THREE.Vector3();
  const parentQ = new THREE.Quaternion();
  const turn = new THREE.Quaternion();

  // Cyclic coordinate descent: each bone in turn turned toward the line to T, at most 0.3 rad a
  // step, 30 rounds at most, done within 0.15 point. Returns the distance left.
  function pawReach(i, T, tip, chain) {
    const end = tip || bones.get(`claw_${ENDS[i]}`);
    if (!end) return Infinity;
    const links = (chain || chainOf(i)).map((b) => (typeof b === 'string' ? bones.get(b) : b)).filter(Boolean);
    const target = new THREE.Vector3(T.x, T.y, T.z || 0);
    for (const b of links) if (!thisFrame.has(b)) thisFrame.set(b, { pre: b.quaternion.clone(), left: null });
    end.updateWorldMatrix(true, false);
    let left = end.getWorldPosition(tipW).distanceTo(target);
    for (let round = 0; round < 30 && left > 0.15; round++) {
      for (const b of links) {
        b.getWorldPosition(boneW);
        end.getWorldPosition(tipW);
        toTip.subVectors(tipW, boneW);
        toT.subVectors(target, boneW);
        if (toTip.lengthSq() < 1e-12 || toT.lengthSq() < 1e-12) continue;
        turn.setFromUnitVectors(toTip.normalize(), toT.normalize());
        const angle = 2 * Math.acos(Math.min(1, Math.abs(turn.w)));
        if (angle > 0.3) turn.slerp(q.identity(), 1 - 0.3 / angle);
        // The world turn moved into the parent's space: L' = P^-1 * turn * P * L.
        if (b.parent) b.parent.getWorldQuaternion(parentQ);
        else parentQ.identity();
        b.quaternion.premultiply(parentQ).premultiply(turn).premultiply(parentQ.invert()).normalize();
        b.updateWorldMatrix(false, true);
      }
      left = end.getWorldPosition(tipW).distanceTo(target);
    }
    return left;
  }

  // Start of a frame: a bone the reach turned last frame whose rotation is still what the reach
  // left (the mixer writes a bone only when its clip's value changed) gets its clip pose back.
  function restoreLegs() {
    for (const [b, m] of lastFrame) {
      if (m.left && b.quaternion.equals(m.left)) b.quaternion.copy(m.pre);
    }
    lastFrame.clear();
  }

  // End of a frame: what the reach left is remembered.
  function rememberLegs() {
    for (const [b, m] of thisFrame) m.left = b.quaternion.clone();
    lastFrame = thisFrame;
    thisFrame = new Map();
  }

  function clawsNow() {
    return ENDS.map((e) => {
      const b = bones.get(`claw_${e}`);
      return b ? b.getWorldPosition(new THREE.Vector3()) : null;
    });
  }

  return {
    setup,
    samplePose,
    proj,
    applyBody,
    pawReach,
    restoreLegs,
    rememberLegs,
    clawsNow,
    bones,
    get groups() {
      return groups;
    },
    get reached() {
      return lastFrame;
    },
  };
}
