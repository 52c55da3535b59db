// The lion's tail through a wall run: a chain of damped springs in the screen's plane swung by the
// tail root's acceleration, the clip's tail swapped for a held shape in the gather, the air, on
// the wall and after landing, kept off the floor and out of the wall's side, and bent inside the
// screen's edge when he runs up it. The springs step at a fixed rate whatever the frame rate, so
// a slow page and a fast one draw the same tail.
//
// Angles are in the screen's plane (x right, y up, counter-clockwise positive). A bone's "line" is
// the direction from its joint to the next; the last bone's line runs along its own axis and the
// tuft reaches `tuft` times the bone before it past its joint.
//
// makeLionTail(model, options) -> {restore(), step(dt, info), keepInside(edge), bones, springs}
// (another family's tail chain gets keepInside only):
// restore() puts back what the last frame turned (call it before the frame's other hooks), step()
// draws this frame's tail (info: {moving, phase, floor, height, G, wallX, d, top}), keepInside() bends
// it inside a screen edge ({x, out (+1: past is x greater), extent (drawn excess of the tail)}).
import * as THREE from './three.module.js';
import { PAW_STYLE, TAIL_STYLE } from './wallrun-style.js';

const TAU = 2 * Math.PI;
const DEG = Math.PI / 180;

export const wrap = (a) => a - TAU * Math.floor((a + Math.PI) / TAU);

// The least turn of point q about p that puts q on the line x = v (axis 'x') or y = v (axis
// 'y'); NaN when q's circle never meets the line.
export function turnOnto(px, py, qx, qy, axis, v) {
  const rx = qx - px;
  const ry = qy - py;
  const r = Math.hypot(rx, ry);
  if (r < 1e-9) return NaN;
  const phi = Math.atan2(ry, rx);
  const c = (v - (axis === 'x' ? px : py)) / r;
  if (c < -1 || c > 1) return NaN;
  const a = axis === 'x' ? Math.acos(c) : Math.asin(c);
  const cands = axis === 'x' ? [a, -a] : [a, Math.PI - a];
  let best = NaN;
  for (const psi of cands) {
    const t = wrap(psi - phi);
    if (!(Math.abs(t) >= Math.abs(best))) best = t;
  }
  return best;
}

// The springs alone, over plain numbers: n bones, each a world-angle offset from its held line,
// driven by the root's acceleration less its slowly changing part.
export function makeTailSprings(style = TAIL_STYLE) {
  const n = style.hz.length;
  const off = new Float64Array(n);
  const vel = new Float64Array(n);
  const w = Float64Array.from(style.hz, (f) => TAU * f);
  const h = 1 / style.rate;
  const slowK = 1 - Math.exp(-h / style.settle);
  let seen = 0; // frames of root positions read since the reset
  let px = 0;
  let py = 0;
  let vx = 0;
  let vy = 0;
  let ax = 0;
  let ay = 0;
  let tx = 0; // the acceleration's trend
  let ty = 0;
  let sx = 0; // the slowly changing part
  let sy = 0;
  let acc = 0;
  const s = {
    off,
    vel,
    steps: 0,
    reset() {
      off.fill(0);
      vel.fill(0);
      seen = 0;
      ax = ay = sx = sy = tx = ty = 0;
      acc = 0;
    },
    // One frame: the root at (x, y), held[i] the world angle of bone i's held line, k the share
    // of the acceleration that swings it, G gravity. Answers the fixed steps taken.
    advance(dt, x, y, held, k = style.throw, G = style.gravity) {
      if (!(dt > 0)) return 0;
      if (seen === 0) {
        vx = vy = 0;
      } else {
        const nvx = (x - px) / dt;
        const nvy = (y - py) / dt;
        // The first velocity read has no acceleration behind it.
        // The second difference is the acceleration a frame ago; the frame's steps run over the
        // last frame, so it is carried on along its trend (else a slow page swings late).
        if (seen >= 2) {
          const nax = (nvx - vx) / dt;
          const nay = (nvy - vy) / dt;
          tx = seen >= 3 ? (nax - ax) / dt : 0;
          ty = seen >= 3 ? (nay - ay) / dt : 0;
          ax = nax;
          ay = nay;
        }
        vx = nvx;
        vy = nvy;
      }
      px = x;
      py = y;
      seen++;
      acc += Math.min(dt, style.longest);
      const g = G > 0 ? G : style.gravity;
      const cap = style.cap * g;
      let steps = 0;
      const span = acc;
      while (acc >= h - 1e-12) {
        acc -= h;
        steps++;
        const ahead = span - acc; // into the frame
        const ux = ax + tx * ahead;
        const uy = ay + ty * ahead;
        sx += (ux - sx) * slowK;
        sy += (uy - sy) * slowK;
        let fx = ux - sx;
        let fy = uy - sy;
        const m = Math.hypot(fx, fy);
        if (m > cap) {
          fx *= cap / m;
          fy *= cap / m;
        }
        for (let i = 0; i < n; i++) {
          // The acceleration across the bone's held line tips it back, as a pendulum of this
          // frequency would be under gravity g.
          const an = -Math.sin(held[i]) * fx + Math.cos(held[i]) * fy;
          const wi = w[i];
          const a = -wi * wi * (off[i] + (k * an) / g) - 2 * style.damp * wi * vel[i];
          vel[i] += a * h;
          off[i] += vel[i] * h;
          if (off[i] > style.most) {
            off[i] = style.most;
            if (vel[i] > 0) vel[i] = 0;
          } else if (off[i] < -style.most) {
            off[i] = -style.most;
            if (vel[i] < 0) vel[i] = 0;
          }
        }
      }
      s.steps += steps;
      return steps;
    },
  };
  return s;
}

// The held shape of a phase: {name, deg, throw} or null (the clip's own tail). Looked up in a
// table made once per style, so a frame makes nothing new.
const shapeTables = new WeakMap();
export function shapeFor(phase, style = TAIL_STYLE) {
  let t = shapeTables.get(style);
  if (!t) {
    t = new Map();
    for (const name of Object.keys(style.shapes)) {
      const sh = style.shapes[name];
      const row = Object.freeze({ name, deg: sh.deg, throw: sh.throw });
      for (const p of sh.phases) if (!t.has(p)) t.set(p, row);
    }
    shapeTables.set(style, t);
  }
  return t.get(phase) || null;
}

const smooth = (u) => {
  const x = Math.min(1, Math.max(0, u));
  return x * x * (3 - 2 * x);
};

// The held line of each bone, as angles off the back toward the belly: the clip's, swapped over
// `swap` seconds into the phase's shape (and from one shape into the next).
export function makeHeld(style = TAIL_STYLE) {
  const n = style.hz.length;
  const from = new Float64Array(n);
  const to = new Float64Array(n);
  const out = new Float64Array(n);
  let shape = null; // the shape's name, or null for the clip's tail
  let u = 1; // the swap's progress
  let weight = 0; // the shape's weight over the clip's tail
  const h = {
    out,
    seen: false, // a shape was held since the move started
    throw: 1,
    reset() {
      shape = null;
      u = 1;
      weight = 0;
      h.seen = false;
      h.throw = 1;
    },
    // clip: the clip's own angles this frame (radians off the back, toward the belly).
    update(dt, phase, clip) {
      const sh = shapeFor(phase, style);
      const name = sh ? sh.name : null;
      if (name !== shape) {
        // The new swap starts from wherever the last one had got to.
        for (let i = 0; i < n; i++) from[i] = shape === null ? clip[i] : out[i];
        if (sh) for (let i = 0; i < n; i++) to[i] = sh.deg[i] * DEG;
        if (sh && shape !== null) u = 0;
        shape = name;
      }
      const step = dt / style.swap;
      if (sh) {
        h.seen = true;
        h.throw = sh.throw;
        weight = Math.min(1, weight + step);
        u = Math.min(1, u + step);
        const e = smooth(u);
        for (let i = 0; i < n; i++) {
          const held = from[i] + (to[i] - from[i]) * e;
          out[i] = clip[i] + (held - clip[i]) * (weight >= 1 ? 1 : smooth(weight));
        }
      } else {
        h.throw = 1;
        weight = Math.max(0, weight - step);
        const e = smooth(weight);
        for (let i = 0; i < n; i++) out[i] = clip[i] + (from[i] - clip[i]) * e;
      }
      return out;
    },
  };
  return h;
}

// In a move the tail never rises more than `rise` over the back nor hangs more than `hang` past its
// held line (`hangFree` before any shape was held). In place.
export function limitAngles(alpha, held, seen, style = TAIL_STYLE) {
  const lo = -style.rise * DEG;
  const past = (seen ? style.hang : style.hangFree) * DEG;
  for (let i = 0; i < alpha.length; i++) alpha[i] = Math.min(held[i] + past, Math.max(lo, alpha[i]));
  return alpha;
}

// The chain's joints from its root (x0, y0), bone lengths and world angles: joint i + 1 is bone
// i's end. Into jx, jy (length n + 1).
export function chainJoints(x0, y0, len, ang, jx, jy) {
  jx[0] = x0;
  jy[0] = y0;
  for (let i = 0; i < len.length; i++) {
    jx[i + 1] = jx[i] + len[i] * Math.cos(ang[i]);
    jy[i + 1] = jy[i] + len[i] * Math.sin(ang[i]);
  }
}

// No joint under `floor` nor past the wall's side (wallX, the window on side d, up to its top):
// each bone whose end goes through is turned about its joint by the least angle that brings the
// end back. In place on ang; jx, jy hold the joints after.
export function fitChain(x0, y0, len, ang, jx, jy, floor, wallX, d, top = Infinity) {
  chainJoints(x0, y0, len, ang, jx, jy);
  for (let i = 0; i < len.length; i++) {
    let ex = jx[i] + len[i] * Math.cos(ang[i]);
    let ey = jy[i] + len[i] * Math.sin(ang[i]);
    if (Number.isFinite(wallX) && d && ey < top && d * (ex - wallX) > 0 && d * (jx[i] - wallX) <= 1e-6) {
      const t = turnOnto(jx[i], jy[i], ex, ey, 'x', wallX);
      if (Number.isFinite(t)) ang[i] += t;
      ex = jx[i] + len[i] * Math.cos(ang[i]);
      ey = jy[i] + len[i] * Math.sin(ang[i]);
    }
    if (Number.isFinite(floor) && ey < floor && jy[i] >= floor - 1e-6) {
      const t = turnOnto(jx[i], jy[i], ex, ey, 'y', floor);
      if (Number.isFinite(t)) ang[i] += t;
      ex = jx[i] + len[i] * Math.cos(ang[i]);
      ey = jy[i] + len[i] * Math.sin(ang[i]);
    }
    jx[i + 1] = ex;
    jy[i + 1] = ey;
  }
}

// ---- the binding to the model's bones ----

const Z = new THREE.Vector3(0, 0, 1);

// options: {style, bones (another family's tail chain, names root to tip: only kept inside an
// edge), tuft (the last bone's reach past its joint, in bones before it)}.
export function makeLionTail(model, options = {}) {
  const style = options.style || TAIL_STYLE;
  const tuft = options.tuft > 0 ? options.tuft : style.tuft;
  const byName = new Map();
  model.traverse((o) => {
    if (o.isBone && !byName.has(o.name)) byName.set(o.name, o);
  });
  const bones = (options.bones || style.bones).map((n) => byName.get(n) || null);
  const whole = bones.length >= 2 && bones.every(Boolean);
  const springy = whole && bones.length === style.hz.length;
  const n = bones.length;
  const back = [byName.get('neck') || byName.get('spine_04') || null, byName.get('Spine_base') || null];
  const springs = makeTailSprings(style);
  const held = makeHeld(style);
  // Each bone's length axis in its own space: toward its child, the last along its parent's.
  const axis = bones.map((b, i) => (whole ? (i + 1 < n ? bones[i + 1].position : b.position).clone().normalize() : null));
  const pre = bones.map(() => new THREE.Quaternion());
  const post = bones.map(() => new THREE.Quaternion());
  let turned = false;

  const clipAng = new Float64Array(n);
  const alphaClip = new Float64Array(n);
  const alpha = new Float64Array(n);
  const heldAng = new Float64Array(n);
  const ang = new Float64Array(n);
  const len = new Float64Array(n);
  const jx = new Float64Array(n + 1);
  const jy = new Float64Array(n + 1);
  const v = new THREE.Vector3();
  const v2 = new THREE.Vector3();
  const tv = new THREE.Vector3();
  const q = new THREE.Quaternion();
  const pq = new THREE.Quaternion();
  const turn = new THREE.Quaternion();
  let weight = 0; // the move's share over the clip's tail
  const PIVOTS = [0, n >> 1, n - 1]; // the whole chain, its outer half, its tip
  const SIDES = [1, -1];

  // Bone i's line in the screen's plane, its angle.
  function lineAngle(i) {
    bones[i].getWorldQuaternion(q);
    v.copy(axis[i]).applyQuaternion(q);
    return Math.atan2(v.y, v.x);
  }

  // Bone i turned about the screen's normal by t (its children go with it).
  function turnBone(i, t) {
    const b = bones[i];
    if (b.parent) b.parent.getWorldQuaternion(pq);
    else pq.identity();
    turn.setFromAxisAngle(Z, t);
    b.quaternion.premultiply(pq).premultiply(turn).premultiply(pq.invert()).normalize();
    b.updateWorldMatrix(false, true);
  }

  function remember() {
    if (turned) return;
    for (let i = 0; i < n; i++) pre[i].copy(bones[i].quaternion);
    turned = true;
  }

  function seal() {
    for (let i = 0; i < n; i++) post[i].copy(bones[i].quaternion);
  }

  const api = {
    bones,
    springs,
    held,
    whole,
    get weight() {
      return weight;
    },
    // Last frame's turns put back, unless the clip wrote the bone since.
    restore() {
      if (!turned) return;
      for (let i = 0; i < n; i++) if (bones[i].quaternion.equals(post[i])) bones[i].quaternion.copy(pre[i]);
      turned = false;
    },
    // This frame's tail over the clip's. info: {moving, phase, floor, height, G, wallX, d, top}.
    step(dt0, info = {}) {
      if (!springy) return false;
      const dt = Number.isFinite(dt0) && dt0 > 0 ? dt0 : 0;
      weight = info.moving ? Math.min(1, weight + dt / style.on) : Math.max(0, weight - dt / style.on);
      if (weight <= 0 && !info.moving) {
        springs.reset();
        held.reset();
        return false;
      }
      model.updateMatrixWorld(true);
      // The line of the back, pointing back, and which side of it the belly is.
      let beta = Math.PI;
      let sigma = -1;
      if (back[0] && back[1]) {
        back[1].getWorldPosition(v);
        back[0].getWorldPosition(v2);
        beta = Math.atan2(v.y - v2.y, v.x - v2.x);
        v2.set(0, -1, 0).applyQuaternion(model.getWorldQuaternion(q));
        // The belly's side: the perpendicular turned a right angle clockwise or counter-clockwise.
        sigma = -Math.sin(beta) * v2.x + Math.cos(beta) * v2.y >= 0 ? 1 : -1;
      }
      for (let i = 0; i < n; i++) {
        clipAng[i] = lineAngle(i);
        alphaClip[i] = sigma * wrap(clipAng[i] - beta);
        bones[i].getWorldPosition(v);
        if (i + 1 < n) {
          bones[i + 1].getWorldPosition(v2);
          len[i] = Math.hypot(v2.x - v.x, v2.y - v.y);
        }
      }
      len[n - 1] = tuft * len[n - 2];
      bones[0].getWorldPosition(v);
      const x0 = v.x;
      const y0 = v.y;
      const hs = held.update(dt, info.phase, alphaClip);
      for (let i = 0; i < n; i++) heldAng[i] = beta + sigma * hs[i];
      const sh = shapeFor(info.phase, style);
      springs.advance(dt, x0, y0, heldAng, style.throw * (sh ? sh.throw : 1), info.G);
      for (let i = 0; i < n; i++) alpha[i] = hs[i] + sigma * springs.off[i];
      limitAngles(alpha, hs, held.seen, style);
      for (let i = 0; i < n; i++) ang[i] = beta + sigma * alpha[i];
      const carry = style.carryIn.includes(info.phase) ? style.carry * (info.height || 0) : 0;
      const floor = Number.isFinite(info.floor) ? info.floor + carry : NaN;
      fitChain(x0, y0, len, ang, jx, jy, floor, info.wallX, info.d, Number.isFinite(info.top) ? info.top : Infinity);
      remember();
      for (let i = 0; i < n; i++) {
        const want = clipAng[i] + weight * wrap(ang[i] - clipAng[i]);
        const t = wrap(want - lineAngle(i));
        if (Math.abs(t) > 1e-7) turnBone(i, t);
      }
      seal();
      return true;
    },
    // Bends the tail inside a screen edge {x, out (+1: past is x greater), extent()}: its joints
    // first, then its drawn vertices (extent() answers how far they reach past). Answers the
    // excess left.
    keepInside(edge) {
      if (!whole) return 0;
      const { x, out } = edge;
      const stepFirst = edge.step || PAW_STYLE.tailStep;
      const iter = edge.iter || PAW_STYLE.tailIter;
      remember();
      model.updateMatrixWorld(true);
      // The joints, the tuft's end with them: the first one past is turned onto the edge about
      // the joint before it.
      for (let k = 0; k < style.joints; k++) {
        let first = -1;
        for (let i = 1; i <= n && first < 0; i++) {
          const p = i < n ? bones[i].getWorldPosition(v) : tipOf(v);
          if (out * (p.x - x) > 1e-6) first = i;
        }
        if (first < 0) break;
        const p = first < n ? bones[first].getWorldPosition(v) : tipOf(v);
        bones[first - 1].getWorldPosition(v2);
        const t = turnOnto(v2.x, v2.y, p.x, p.y, 'x', x);
        if (!Number.isFinite(t) || Math.abs(t) < 1e-9) break;
        turnBone(first - 1, t);
      }
      // The drawn vertices: the whole chain, its outer half or its tip, either way.
      const extent = typeof edge.extent === 'function' ? edge.extent : null;
      let left = extent ? extent() : 0;
      let step = stepFirst;
      for (let it = 0; extent && left > 0 && it < iter; it++) {
        let best = left;
        let bi = -1;
        let bs = 0;
        for (const i of PIVOTS) {
          for (const s of SIDES) {
            turnBone(i, s * step);
            const e = extent();
            turnBone(i, -s * step);
            if (e < best - 1e-6) {
              best = e;
              bi = i;
              bs = s;
            }
          }
        }
        if (bi < 0) step /= 2;
        else {
          turnBone(bi, bs * step);
          left = best;
        }
      }
      seal();
      return Math.max(0, left);
    },
  };

  // The tuft's end: the last bone's line, the tuft's reach past its joint.
  function tipOf(out) {
    const last = bones[n - 1];
    last.getWorldPosition(out);
    bones[n - 2].getWorldPosition(tv);
    const l = out.distanceTo(tv) * tuft;
    last.getWorldQuaternion(q);
    return out.addScaledVector(tv.copy(axis[n - 1]).applyQuaternion(q), l);
  }

  return api;
}
