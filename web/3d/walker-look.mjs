// Laid over the clips each frame and put back before the next: the look at the user (the neck
// and head turned toward the viewer about the world's up axis) and the ears' spring, which swings
// with whatever turned the head this frame. The numbers are walker-gaze.mjs's and
// walker-ears.mjs's; this is the three.js side.
import * as GZ from './walker-gaze.mjs';
import * as E from './walker-ears.mjs';

const PAWS = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'];

// env: {model, bones (Map), petJson}
export function installLook(THREE, W, env) {
  const { model, bones } = env;
  const pj = env.petJson || {};
  const head = bones.get('head') || null;
  const V = (x = 0, y = 0, z = 0) => new THREE.Vector3(x, y, z);
  const Q = () => new THREE.Quaternion();
  const UP = V(0, 1, 0);

  // The neck: "neck", or when a paw hangs from it, the next bone toward the head without one.
  const carriesPaw = (b) => {
    let found = false;
    b.traverse((o) => {
      if (PAWS.includes(o.name)) found = true;
    });
    return found;
  };
  let neck = bones.get('neck') || null;
  if (neck && head && carriesPaw(neck)) {
    const chain = [];
    for (let b = head.parent; b && b !== neck; b = b.parent) chain.unshift(b);
    neck = chain.find((b) => b.isBone && !carriesPaw(b)) || null;
  }

  const fwd = new Map(); // bone -> model's +z in its frame
  const qa = Q();
  const qb = Q();
  const qc = Q();
  const va = V();
  const vb = V();

  function setWorldQuat(bone, q) {
    bone.parent.getWorldQuaternion(qc).invert();
    bone.quaternion.copy(qc.multiply(q));
    bone.updateMatrixWorld(true);
  }
  function turnUp(bone, angle) {
    qa.setFromAxisAngle(UP, angle);
    setWorldQuat(bone, bone.getWorldQuaternion(qb).premultiply(qa));
  }
  const turnFromViewer = (bone) => {
    bone.getWorldQuaternion(qa);
    va.copy(fwd.get(bone)).applyQuaternion(qa);
    return Math.atan2(va.x, va.z);
  };

  // ---- the ears ----
  const tuning = E.earTuning(pj.ears && typeof pj.ears === 'object' ? pj.ears.kind : undefined);
  const ears = [];
  for (const side of ['L', 'R']) {
    const root = bones.get(`ear_1${side}`);
    const tip = bones.get(`Ear_02${side}`) || bones.get(`ear_2${side}`);
    if (!root || !tip || root.parent !== head || tip.parent !== root) continue;
    ears.push({ side, root, tip, sp: E.springOf(tuning, side), r: E.zeroSpring(), t: E.zeroSpring(), tipLen: V() });
  }
  for (const e of ears) {
    const child = e.tip.children.find((c) => c.isBone);
    e.tipLen.copy(child ? child.position : e.tip.position).normalize();
    e.other = ears.find((o) => o !== e) || null;
  }
  const lastHead = Q();
  let hasLast = false;

  const saved = new Map();
  function save(b) {
    if (b && !saved.has(b)) saved.set(b, b.quaternion.clone());
  }
  function restore() {
    for (const [b, q] of saved) b.quaternion.copy(q);
    saved.clear();
  }

  function setup() {
    model.updateMatrixWorld(true);
    model.getWorldQuaternion(qb);
    for (const b of [neck, head]) {
      if (!b) continue;
      b.getWorldQuaternion(qa).invert();
      fwd.set(b, V(0, 0, 1).applyQuaternion(qb).applyQuaternion(qa).normalize());
    }
  }

  // ---- the look ----
  const g = GZ.makeGaze(W.clock, W.random);
  function look(dt) {
    if (!neck || !head || !fwd.size) return;
    const clip = W.clips.currentName() || '';
    const moving = W.turning || W.clips.moving();
    GZ.gazeTimers(g, W.clock, moving, W.random);
    const gl = W.glance && W.clock < W.glance.until ? W.glance : null;
    const want = GZ.lookWeight(g, { moving, pose: W.carried ? 'air' : W.pose, clip, clock: W.clock, windowGlance: !!gl });
    g.weight = GZ.easeWeight(g.weight, want, dt);
    let aim = 0;
    if (gl) aim = Math.atan2(gl.x - head.getWorldPosition(vb).x, 3 * W.C);
    GZ.gazeTurns(g, turnFromViewer(neck), turnFromViewer(head), aim, dt);
    if (g.weight < 0.01) return;
    save(neck);
    save(head);
    turnUp(neck, g.neck);
    turnUp(head, g.head);
  }

  // ---- the ear spring ----
  const rv = V();
  const toArr = (v) => [v.x, v.y, v.z];
  const qHeadInv = Q();
  const qs = Q();
  const vs = V();
  function rotVec(q, out) {
    // q as a rotation vector (shortest way)
    const w = Math.max(-1, Math.min(1, q.w));
    const s = Math.sqrt(Math.max(0, 1 - w * w));
    let angle = 2 * Math.acos(Math.abs(w));
    const sign = w < 0 ? -1 : 1;
    if (s < 1e-9) return out.set(0, 0, 0);
    if (angle > Math.PI) angle -= 2 * Math.PI;
    return out.set((sign * q.x) / s, (sign * q.y) / s, (sign * q.z) / s).multiplyScalar(angle);
  }
  function fromVec(a, out) {
    vs.set(a[0], a[1], a[2]);
    const n = vs.length();
    if (n < 1e-12) return out.identity();
    return out.setFromAxisAngle(vs.divideScalar(n), n);
  }
  const qr = Q();
  const qt = Q();
  const vd = V();
  // The tip's direction in the head's frame with shares of the swings.
  function tipDir(e, s, out) {
    fromVec(e.t.swing.map((v) => v * s), qt).multiply(e.tip.quaternion);
    fromVec(e.r.swing.map((v) => v * s), qr).multiply(e.root.quaternion);
    return out.copy(e.tipLen).applyQuaternion(qt).applyQuaternion(qr);
  }

  function earSpring(dt) {
    if (!ears.length || !head) return;
    head.getWorldQuaternion(qa);
    if (!hasLast) {
      lastHead.copy(qa);
      hasLast = true;
    }
    qHeadInv.copy(qa).invert();
    qb.copy(qa).multiply(qc.copy(lastHead).invert());
    rotVec(qb, rv);
    const hd = E.headDrive(toArr(rv), dt, tuning.gain);
    if (!hd.keep) lastHead.copy(qa);
    if (hd.reset) {
      for (const e of ears) {
        e.r = E.zeroSpring();
        e.t = E.zeroSpring();
      }
    } else if (hd.drive) {
      const turnH = rv.clone().applyQuaternion(qHeadInv);
      const drive = toArr(vb.set(...hd.drive).applyQuaternion(qHeadInv));
      const up = toArr(UP.clone().applyQuaternion(qHeadInv));
      for (const e of ears) {
        const axis = toArr(vd.copy(e.tip.position).applyQuaternion(e.root.quaternion).normalize());
        const before = e.r.swing;
        e.r = E.springStep(e.r, drive, e.sp, dt, axis, tuning.rootMax);
        // The root's own turn this frame, in its frame, drives the tip.
        vd.set(turnH.x + e.r.swing[0] - before[0], turnH.y + e.r.swing[1] - before[1], turnH.z + e.r.swing[2] - before[2]);
        vd.applyQuaternion(qs.copy(e.root.quaternion).invert());
        const tipAxis = toArr(va.copy(e.tipLen).applyQuaternion(e.tip.quaternion).normalize());
        e.t = E.springStep(e.t, toArr(vd).map((v) => v * tuning.tip), e.sp, dt, tipAxis, tuning.tipMax);
        if (tuning.inward !== null && e.other) {
          const inward = toArr(vb.copy(e.other.root.position).sub(e.root.position).normalize());
          const d0 = toArr(tipDir(e, 0, V()));
          const d = V();
          const k = E.stopShare((s) => E.withinStops(toArr(tipDir(e, s, d)), d0, inward, up, tuning));
          if (k < 1) {
            const scale = (o) => ({ swing: o.swing.map((v) => v * k), rate: o.rate.map((v) => v * k) });
            e.r = scale(e.r);
            e.t = scale(e.t);
          }
        }
      }
    }
    for (const e of ears) {
      save(e.root);
      save(e.tip);
      e.root.quaternion.premultiply(fromVec(e.r.swing, qr));
      e.tip.quaternion.premultiply(fromVec(e.t.swing, qt));
      e.root.updateMatrixWorld(true);
    }
  }

  return {
    setup,
    restore,
    look,
    earSpring,
    neck,
    get gaze() {
      return g;
    },
    get ears() {
      return ears.map((e) => ({ side: e.side, root: e.r.swing.slice(), tip: e.t.swing.slice() }));
    },
  };
}
