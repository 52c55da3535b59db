// The wall run's paw hook: after the pose each frame (the climb engine's `pawHook`) it makes the
// drawn body agree with the path a wall-run move gives. Paws are held where they touch down on the
// floor, the wall or the top, reached with the whole leg, let go at full stretch and never drawn
// inside the window's corner or under the floor; the head dips in the run-up and the tail and
// head lag behind the body through a jump. Nothing here decides where the pet goes.
//
// How a move drives it (the seam). One hook is made per page (`makePaws`) and put on the climb
// engine when a move begins; each frame it reads the move object `m` (env.move()):
//   m.phase   the phase name. "runup": the head dip and the gather's low only. "plant", "wall",
//             "over", "descend": the stride (paws down by the run clip's footfalls). "catch",
//             "push": paws free, kept out of the solid. "drop": no paw held. "coil", "spring",
//             "flight", "touch": the paws of a jump and the lag nod. Anything else: nothing but
//             the bones put back.
//   m.d       the facing (+1 toward +x). m.plan.wallX / m.plan.topY: the window's side and top.
//   m.inward  optional: the direction from the wall line into the window (default m.d).
//   m.wall    optional {x, inward, top}: the corner the solid is, in place of the plan's side,
//             `inward` and top (a jump landing on a window other than the wall it left).
//   m.runup   optional {share (0..1 of the run-up done), low (points the gather lowers the
//             body), halted (the run stopped: the low eases out over `fade`)}.
//   m.hopping true while the turn onto the wall is a hop: only hind paws near the floor come
//             down, and each pushes once; the gather's low (m.runup.low) still lowers the body.
//   m.path    optional {pelvis: {x, y} (stage points), share (0..1, default 1: how much of the
//             pelvis's place is still the path's, not yet handed back to the gait)}. In "touch"
//             only the pelvis's x is taken.
//   m.kicked  optional: a jump kicked off the screen's edge (a window top past the wall line
//             starts the landing once the body is past the top of its path, `m.pastTop`); in
//             "flight" and "touch" the corner is then the window's side facing the edge (`inward`
//             pointing into it), its top the plan's.
// A move may also set a paw's step (`paws.step(i, to, dur, lift, off)`): a smoothstep from where
// the paw is to `to` with a half-sine lift (up, or off the wall with off true), then held there.
//
// Extras: body modules the hook calls, each an object with any of these members, called in this
// order each frame with one ctx (below): `air(ctx)` in the jump phases after the lag nod (a leg
// fold, a head reach); `body(ctx)` after the pelvis is put on the path (a body line steered, a
// forehand propped); `paws(ctx)` after the paws are placed (paws, legs and tail kept inside the
// screen's edge); `end(ctx)` last (a tail chain stepped). `release(ctx)` when the move ends.
// Add one with `paws.add(extra)` (wallrun.js holds the page's list).
// ctx: {S, climb, m, phase, family, pet (sizes in points), d, wall {x, inward, top}, floor,
//   edge {left, right} (the screen's edges, points), dt, clock, rig {bones (Map name -> bone),
//   claws[4], legs[4] (foot to hip), tail[], neck, head, pelvis}, paws[4] (FL, FR, HL, HR:
//   {hold {x, y, wall} | null, step, ease, spent, pushed, slide (last frame's: the drawn claw's
//   distance from its hold), gap (last frame's: its distance out from the wall line, negative
//   past it)}), pelvis (the path's pelvis or null), claw(i) (a claw's world point, fresh),
//   bend(bone, angle, axis) (turn a bone about an axis of the body's frame, by default its side:
//   nose down positive; put back next frame), reach(i, point)
//   (the whole-leg reach; the distance left), outOf(i, point) (a point moved out of the solid)}.
import * as THREE from './three.module.js';
import { PAW_STYLE, PAWS, byFamily } from './wallrun-measure.js';
import { headDip, smoothstep } from './wallrun-path.js';
import { JUMP_PHASES, STYLE } from './wallrun-style.js';

export const STRIDE_PHASES = Object.freeze(['plant', 'wall', 'over', 'descend']);
export const HOOK_PHASES = Object.freeze(['plant', 'wall', 'catch', 'push', 'drop', 'over', 'descend', ...JUMP_PHASES]);
const ENDS = ['fL', 'fR', 'bL', 'bR'];
const HIND = [2, 3];

// ---- pure parts ----

// Whether a paw is down at `share` of the cycle for its footfall [touch-down, lift-off); a
// footfall whose lift-off comes before its touch-down wraps past the cycle's end.
export function footDown(share, ff) {
  if (!Array.isArray(ff) || ff.length < 2) return false;
  const [on, off] = ff.map(Number);
  if (!Number.isFinite(on) || !Number.isFinite(off)) return false;
  const s = ((share % 1) + 1) % 1;
  return on <= off ? s >= on && s < off : s >= on || s < off;
}

// The share of the cycle a clip time is at.
export const cycleShare = (t, cycle) => (cycle > 0 ? (((t / cycle) % 1) + 1) % 1 : 0);

// The solid: the floor and the window's corner. solid: {floor, tol, wall: {x, inward, top} or
// null}; ground: the claw's height over what it stands on. A claw more than tol under the floor
// (plus its ground height) is lifted onto it; one past the wall line and more than tol under the
// top (plus 2, the feet point's own lift, plus its ground height) goes out the shorter way: back
// to the wall line or up onto the top. Answers {x, y, moved, on ('floor', 'wall', 'top', null)}.
export function outOfSolid(p, solid, ground = 0) {
  let { x, y } = p;
  let on = null;
  const floorY = solid.floor + ground;
  if (y < floorY - solid.tol) {
    y = floorY;
    on = 'floor';
  }
  const w = solid.wall;
  if (w) {
    const lineX = w.x - w.inward * ground;
    const past = w.inward * (x - lineX);
    const topY = w.top + 2 + ground;
    if (past > 0 && y < topY - solid.tol) {
      const up = topY - y;
      if (past <= up) {
        x = lineX;
        on = 'wall';
      } else {
        y = topY;
        on = 'top';
      }
    }
  }
  return { x, y, moved: x !== p.x || y !== p.y, on };
}

// The other way out of the window's corner for a point `outOfSolid` moved onto the wall line
// ('wall') or onto the top ('top'): up onto the top, or back to the wall line. Null otherwise.
export function otherWay(p, solid, ground = 0, on) {
  const w = solid.wall;
  if (!w) return null;
  if (on === 'wall') return { x: p.x, y: w.top + 2 + ground };
  if (on === 'top') return { x: w.x - w.inward * ground, y: p.y };
  return null;
}

// A step's point: a smoothstep from `from` to `to` with a half-sine lift, up (off false) or away
// from the wall (off true, `out` the direction away from it).
export function stepAt(step) {
  const u = step.dur > 0 ? Math.min(1, Math.max(0, step.el / step.dur)) : 1;
  const k = smoothstep(u);
  const lift = (step.lift || 0) * Math.sin(Math.PI * u);
  const x = step.from.x + (step.to.x - step.from.x) * k + (step.off ? (step.out || 0) * lift : 0);
  const y = step.from.y + (step.to.y - step.from.y) * k + (step.off ? 0 : lift);
  return { x, y, done: u >= 1 };
}

// A held paw whose leg falls short of its hold by more than `reach` lets go there.
export const letsGo = (left, reach = PAW_STYLE.reach) => !(left <= reach);

// A let-go paw on the wall is drawn at most `lift` off it: its x brought back toward the line.
export function nearWall(x, lineX, out, lift = PAW_STYLE.lift) {
  const off = out * (x - lineX);
  return off > lift ? lineX + out * lift : x;
}

// The lag of the tail and head: a damped spring on the pelvis's vertical acceleration, stepped
// at a fixed rate. lag: {o (offset, points, positive when lagging below), v}. Answers lag.
export const LAG_HZ = 240;
export function lagStep(lag, accel, dt, style = PAW_STYLE) {
  const w = style.lagRate;
  const z = style.lagDamp;
  let left = Math.min(0.1, Math.max(0, dt));
  while (left > 1e-9) {
    const h = Math.min(left, 1 / LAG_HZ);
    lag.v += (accel - w * w * lag.o - 2 * z * w * lag.v) * h;
    lag.o += lag.v * h;
    left -= h;
  }
  return lag;
}

// The bends the lag gives: its offset over the pet's height, capped, to the tail (shared along
// it) and half each to the neck and the head. Radians, positive: lagging below.
export function lagBends(lag, height, style = PAW_STYLE) {
  const k = height > 0 ? Math.max(-1, Math.min(1, lag.o / height)) : 0;
  return { tail: k * style.lagTail, neck: (k * style.lagHead) / 2, head: (k * style.lagHead) / 2 };
}

// During the hop that ends a run-up a hind paw is down while it has not pushed yet and is held or
// near the floor.
export const hopDown = (paw, clawY, floorY, near) => !paw.pushed && (!!paw.hold || clawY - floorY <= near);

// ---- the rig, found once per model ----

const rigs = new WeakMap();
export function rigOf(model) {
  if (rigs.has(model)) return rigs.get(model);
  const bones = new Map();
  model.traverse((o) => {
    if (o.isBone && !bones.has(o.name)) bones.set(o.name, o);
  });
  const get = (n) => bones.get(n) || null;
  const legs = ENDS.map((e) => ['foot', 'shin', 'leg', 'thigh', 'hip'].map((k) => get(`${k}_${e}`)).filter(Boolean));
  let tail = ['Tail_01', 'Tail_02', 'Tail_03'].map(get).filter(Boolean);
  if (!tail.length) tail = ['tail_01', 'tail_02', 'tail_03', 'tail_04', 'tail_05'].map(get).filter(Boolean);
  const rig = {
    bones,
    claws: ENDS.map((e) => get(`claw_${e}`)),
    legs,
    tail,
    neck: get('neck') || get('Neck'),
    head: get('head') || get('Head'),
    pelvis: get('Spine_base') || get('pelvis') || get('Pelvis'),
  };
  rigs.set(model, rig);
  return rig;
}

const newPaw = () => ({ hold: null, step: null, ease: null, spent: false, pushed: false, down: false, slide: 0, gap: NaN });

// env: {S, climb, move () -> m or null, owns (), pet () (sizes in points), block (pet.json's
// wallrun), clips (the family's), measures (), extras (a list), wins () (the windows)}.
export function makePaws(env) {
  const { S, climb } = env;
  const style = env.style || PAW_STYLE;
  const extras = env.extras || [];
  const paws = [0, 1, 2, 3].map(newPaw);
  const bent = new Map(); // bone -> {pre, left}: turned on top of the clip this frame
  const lastBent = new Map();
  const lag = { o: 0, v: 0, y: null, vy: null };
  const low = { now: 0, from: 0, easeT: 0 };
  const v = new THREE.Vector3();
  const axis = new THREE.Vector3();
  const q = new THREE.Quaternion();
  const pq = new THREE.Quaternion();
  let model = null;
  let rig = null;

  const ensureRig = () => {
    if (S.model !== model) {
      model = S.model;
      rig = model ? rigOf(model) : null;
    }
    return rig;
  };

  // Bones turned last frame whose rotation is still what was left get the clip's back.
  function putBack() {
    for (const [b, r] of lastBent) if (r.left && b.quaternion.equals(r.left)) b.quaternion.copy(r.pre);
    lastBent.clear();
  }
  function remember() {
    for (const [b, r] of bent) {
      r.left = b.quaternion.clone();
      lastBent.set(b, r);
    }
    bent.clear();
  }

  const SIDE = new THREE.Vector3(1, 0, 0);
  const bodyGroup = () => (climb.body && climb.body.groups ? climb.body.groups.pitch : S.holder);

  // Turns a bone about an axis of the body's frame (its side by default: nose down positive),
  // on top of the clip.
  function bend(b, angle, about = SIDE) {
    if (!b || !angle) return;
    if (!bent.has(b) && !lastBent.has(b)) bent.set(b, { pre: b.quaternion.clone(), left: null });
    else if (!bent.has(b)) bent.set(b, lastBent.get(b));
    bodyGroup().getWorldQuaternion(q);
    axis.copy(about).applyQuaternion(q).normalize();
    q.setFromAxisAngle(axis, angle);
    if (b.parent) b.parent.getWorldQuaternion(pq);
    else pq.identity();
    b.quaternion.premultiply(pq).premultiply(q).premultiply(pq.invert()).normalize();
    b.updateWorldMatrix(false, true);
  }

  const claw = (i) => {
    const c = rig && rig.claws[i];
    if (!c) return null;
    c.updateWorldMatrix(true, false);
    return c.getWorldPosition(new THREE.Vector3());
  };

  const ground = (i) => {
    const g = env.block && env.block.run && env.block.run.ground ? Number(env.block.run.ground[PAWS[i]]) : 0;
    const px = typeof env.px === 'function' ? env.px() : S.U || 1;
    return Number.isFinite(g) ? g * px : 0;
  };

  function wallOf(m) {
    if (m && m.wall && Number.isFinite(m.wall.x) && Number.isFinite(m.wall.top)) return { x: m.wall.x, inward: m.wall.inward || 1, top: m.wall.top };
    // Kicked off the screen's edge, from the flight on the corner is the window's side facing it.
    if (m && m.kicked && (m.phase === 'flight' || m.phase === 'touch') && m.plan && typeof env.wins === 'function') {
      const w = (env.wins() || []).find((o) => o && o.id === m.plan.winId);
      const inward = m.inward || 1;
      if (w && Number.isFinite(w.x0) && Number.isFinite(w.x1)) return { x: inward > 0 ? w.x0 : w.x1, inward, top: m.plan.topY };
    }
    if (!m || !m.plan || !Number.isFinite(m.plan.wallX)) return null;
    return { x: m.plan.wallX, inward: m.inward || m.d || 1, top: m.plan.topY };
  }

  const solidFor = (m) => ({ floor: S.scr.floor, tol: style.tol, wall: wallOf(m) });

  function reach(i, p) {
    const c = rig && rig.claws[i];
    if (!c || typeof climb.pawReach !== 'function') return Infinity;
    const now = claw(i);
    return climb.pawReach(i, { x: p.x, y: p.y, z: now ? now.z : 0 }, c, rig.legs[i]);
  }

  const outOf = (m, i, p) => outOfSolid(p, solidFor(m), ground(i));

  // A leg's rotations kept before a reach that may fail, and put back.
  const kept = [[], [], [], []];
  function keepLeg(i) {
    const legs = rig.legs[i];
    for (let k = 0; k < legs.length; k++) {
      if (!kept[i][k]) kept[i][k] = new THREE.Quaternion();
      kept[i][k].copy(legs[k].quaternion);
    }
  }
  function backLeg(i) {
    const legs = rig.legs[i];
    for (let k = 0; k < legs.length; k++) legs[k].quaternion.copy(kept[i][k]);
    if (legs.length) legs[legs.length - 1].updateWorldMatrix(false, true);
  }

  function clear() {
    for (const p of paws) Object.assign(p, newPaw());
  }

  // Holds ride along with a wall that moved under them.
  function shift(dx) {
    for (const p of paws) {
      if (p.hold) p.hold.x += dx;
      if (p.step) {
        p.step.to.x += dx;
        p.step.from.x += dx;
      }
    }
  }

  function step(i, to, dur, lift = 0, off = false) {
    const from = claw(i);
    if (!from) return;
    const m = env.move();
    const w = wallOf(m);
    paws[i].step = { from: { x: from.x, y: from.y }, to: { x: to.x, y: to.y }, el: 0, dur, lift, off, out: w ? -w.inward : 0 };
    paws[i].hold = null;
  }

  function ctxOf(m) {
    const pet = env.pet();
    return {
      S,
      climb,
      m,
      phase: m.phase,
      family: pet ? pet.family : null,
      pet,
      d: m.d || 1,
      wall: wallOf(m),
      floor: S.scr.floor,
      edge: { left: Number.isFinite(S.scr.left) ? S.scr.left : 0, right: Number.isFinite(S.scr.right) ? S.scr.right : S.scr.w },
      dt: S.dt,
      clock: S.clock,
      rig,
      paws,
      pelvis: m.path && m.path.pelvis ? m.path.pelvis : null,
      claw,
      bend,
      reach,
      outOf: (i, p) => outOf(m, i, p),
    };
  }

  const call = (name, ctx) => {
    for (const x of extras) if (x && typeof x[name] === 'function') x[name](ctx);
  };

  // A free paw moved out of the solid to t (from its clip's place c): a leg that cannot get out
  // of the corner that way is tried the other way, and the nearer result kept.
  const tried = [];
  function outCorner(m, i, c, t) {
    keepLeg(i);
    const left = reach(i, t);
    if (!letsGo(left, style.reach) || (t.on !== 'wall' && t.on !== 'top')) return left;
    const alt = otherWay(c, solidFor(m), ground(i), t.on);
    if (!alt) return left;
    const legs = rig.legs[i];
    for (let k = 0; k < legs.length; k++) (tried[k] || (tried[k] = new THREE.Quaternion())).copy(legs[k].quaternion);
    backLeg(i);
    const left2 = reach(i, alt);
    if (left2 < left) return left2;
    for (let k = 0; k < legs.length; k++) legs[k].quaternion.copy(tried[k]);
    if (legs.length) legs[legs.length - 1].updateWorldMatrix(false, true);
    return left;
  }

  function keepOut(m, i) {
    const c = claw(i);
    if (!c) return;
    const t = outOf(m, i, c);
    if (t.moved) outCorner(m, i, c, t);
  }

  // ---- step 1: the run-up's head dip and gather ----
  function runUp(m, pet) {
    const r = m.runup || {};
    const b = byFamily(STYLE.buildUp, pet.family, null);
    const dip = m.phase === 'runup' ? headDip(b, r.share || 0) : m.phase === 'plant' ? headDip(b, 1) * (1 - Math.min(1, Math.max(0, r.turn || 0))) : 0;
    if (dip) bend(rig.neck ? rig.neck : rig.head, dip);
    // The gather: the body lowered, eased out after a halt.
    if (r.halted) {
      if (low.easeT === 0) low.from = low.now;
      low.easeT += S.dt;
      low.now = low.from * (1 - smoothstep(low.easeT / STYLE.fade));
    } else {
      low.now = m.phase === 'runup' || (m.hopping && m.phase === 'plant') ? Math.max(0, r.low || 0) : 0;
      low.easeT = 0;
    }
    if (low.now > 0.01) {
      S.holder.position.y -= low.now;
      S.holder.updateMatrixWorld(true);
    }
    // Paws under the floor (the gather's low, a clip's blend into the trot) bent back onto it.
    if (m.phase === 'runup') {
      for (let i = 0; i < 4; i++) {
        const c = claw(i);
        if (!c) continue;
        const o = outOfSolid(c, { floor: S.scr.floor, tol: style.tol, wall: null }, ground(i));
        if (o.moved) reach(i, o);
      }
    }
  }

  // ---- step 2: the lag nod of tail and head ----
  const pelvisY = () => {
    if (!rig.pelvis) return S.pos.y;
    rig.pelvis.updateWorldMatrix(true, false);
    return rig.pelvis.getWorldPosition(v).y;
  };

  function lagNod(m, pet) {
    const y = pelvisY();
    const dt = S.dt;
    let a = 0;
    if (lag.y !== null && dt > 0) {
      const vy = (y - lag.y) / dt;
      if (lag.vy !== null) a = (vy - lag.vy) / dt;
      lag.vy = vy;
    }
    lag.y = y;
    const G = S.G || 2600;
    a = Math.max(-4 * G, Math.min(4 * G, a));
    lagStep(lag, a, dt, style);
    const k = lagBends(lag, pet.height, style);
    // A family with its own tail chain swings it itself.
    if (pet.family !== 'lion' && rig.tail.length) for (const b of rig.tail) bend(b, -k.tail / rig.tail.length);
    bend(rig.neck, k.neck);
    bend(rig.head, k.head);
  }

  // A leap clip that turns the body aside is kept straight about the pelvis: the line from the
  // pelvis to the neck brought back into the body's upright plane.
  const w1 = new THREE.Vector3();
  const w2 = new THREE.Vector3();
  const inv = new THREE.Quaternion();
  function straighten() {
    const front = rig.neck || rig.head;
    if (!rig.pelvis || !front) return;
    rig.pelvis.updateWorldMatrix(true, false);
    front.updateWorldMatrix(true, false);
    rig.pelvis.getWorldPosition(w1);
    front.getWorldPosition(w2).sub(w1);
    bodyGroup().getWorldQuaternion(inv);
    w2.applyQuaternion(inv.invert()).normalize();
    // The least turn that takes the line into the plane, its rise kept (a rearing clip stays
    // rearing); a line pointing nearly straight aside is left alone.
    w1.set(0, w2.y, w2.z);
    if (w1.length() < 0.2) return;
    w1.normalize();
    const angle = w2.angleTo(w1);
    if (!(angle > 1e-3)) return;
    bend(rig.pelvis, angle, w2.cross(w1).normalize());
  }

  // A leap clip that carries the pelvis sideways is held at the depth it has standing on its
  // paws: the holder moved along the body's side by the difference.
  function atDepth() {
    const idle = climb.keyPoses && climb.keyPoses.idle;
    if (!idle || !idle.spine || !rig.pelvis) return;
    rig.pelvis.updateWorldMatrix(true, false);
    const x = S.holder.worldToLocal(rig.pelvis.getWorldPosition(w1)).x;
    const dx = idle.spine.x - x;
    if (!(Math.abs(dx) > 0.01)) return;
    S.holder.getWorldQuaternion(q);
    S.holder.position.addScaledVector(axis.copy(SIDE).applyQuaternion(q), dx);
    S.holder.updateMatrixWorld(true);
  }

  // ---- step 3: the pelvis drawn where the path puts it ----
  function toPath(m) {
    const p = m.path && m.path.pelvis;
    if (!p || !rig.pelvis) return;
    const share = m.path.share === undefined ? 1 : Math.max(0, Math.min(1, m.path.share));
    rig.pelvis.updateWorldMatrix(true, false);
    rig.pelvis.getWorldPosition(v);
    S.holder.position.x += (p.x - v.x) * share;
    if (m.phase !== 'touch' && Number.isFinite(p.y)) S.holder.position.y += (p.y - v.y) * share;
    S.holder.updateMatrixWorld(true);
  }

  // ---- step 7: the stride ----
  function strideShare() {
    const run = (env.block && env.block.run) || {};
    const act = typeof S.clipAct === 'function' && env.clips ? S.clipAct(env.clips.run) : null;
    return act ? cycleShare(act.time, Number(run.cycle) || act.getClip().duration) : 0;
  }

  // Where a paw coming down is held: its claw's place moved out of the solid and onto what it is
  // on in this phase; null where there is nothing under it.
  function landing(m, i, c, pet) {
    const g = ground(i);
    const w = wallOf(m);
    const near = (byFamily(STYLE.hop, pet.family, null) || { near: 0.15 }).near * pet.hip;
    const o = outOf(m, i, c);
    if (m.phase === 'wall' && w) return { x: w.x - w.inward * g, y: o.y, wall: true };
    if (m.phase === 'plant') {
      if (o.y - (S.scr.floor + g) <= near) return { x: o.x, y: S.scr.floor + g, wall: false };
      if (w && w.inward * (o.x - (w.x - w.inward * g)) >= -near) return { x: w.x - w.inward * g, y: o.y, wall: true };
      return null;
    }
    if ((m.phase === 'over' || m.phase === 'descend') && w) {
      const overTop = w.inward * (o.x - w.x) >= 0;
      return overTop ? { x: o.x, y: w.top + 2 + g, wall: false } : { x: w.x - w.inward * g, y: o.y, wall: true };
    }
    return { x: o.x, y: o.y, wall: o.on === 'wall' };
  }

  function stride(m, pet) {
    const ff = (env.block && env.block.run && env.block.run.footfalls) || {};
    const share = strideShare();
    const w = wallOf(m);
    const near = (byFamily(STYLE.hop, pet.family, null) || { near: 0.15 }).near * pet.hip;
    for (let i = 0; i < 4; i++) {
      const p = paws[i];
      const c = claw(i);
      if (!c) continue;
      const inStride = STRIDE_PHASES.includes(m.phase);
      const byFoot = inStride && footDown(share, ff[PAWS[i]]);
      let down = byFoot;
      if (m.hopping && m.phase === 'plant') down = HIND.includes(i) && hopDown(p, c.y, S.scr.floor + ground(i), near);
      if (!byFoot && !(m.hopping && m.phase === 'plant')) p.spent = false;
      if (!down) {
        if (p.hold && m.hopping && HIND.includes(i)) p.pushed = true;
        p.hold = null;
      }
      if (down && !p.hold && !p.spent) p.hold = landing(m, i, c, pet);
      if (p.hold) {
        keepLeg(i);
        const left = reach(i, p.hold);
        p.slide = left;
        if (letsGo(left, style.reach)) {
          // Let go: the leg goes back to its clip's pose, never dragged after the hold.
          backLeg(i);
          p.spent = true;
          if (m.hopping && HIND.includes(i)) p.pushed = true;
          p.hold = null;
        } else continue;
      }
      // A free paw: out of the solid; let go on the wall, no more than `lift` off it.
      const now = claw(i);
      const t = outOf(m, i, now);
      if (t.moved) outCorner(m, i, now, t);
      if (p.spent && w && m.phase === 'wall') {
        // The reach stops within a hair of its point, and a leg left straight may need a second
        // go: aimed inside the band so the drawn paw ends within it.
        const lineX = w.x - w.inward * ground(i);
        for (let k = 0; k < 2; k++) {
          const c2 = claw(i);
          if (nearWall(c2.x, lineX, -w.inward, style.lift) === c2.x) break;
          reach(i, { x: nearWall(c2.x, lineX, -w.inward, style.lift / 2), y: c2.y });
        }
      }
    }
  }

  // ---- step 6: the paws of a jump ----
  function jump(m, pet) {
    const dt = S.dt;
    const w = wallOf(m);
    const floorOf = (i) => S.scr.floor + ground(i);
    // The landing starts at the first paw to reach the floor (or a top past the wall line after
    // a kick, once past the top of the path).
    if (m.phase === 'flight' && !m.landing) {
      for (let i = 0; i < 4; i++) {
        const c = claw(i);
        if (!c) continue;
        const onFloor = c.y <= floorOf(i) + style.tol;
        const onTop = m.kicked && w && m.pastTop && w.inward * (c.x - w.x) > 0 && c.y <= w.top + 2 + ground(i) + style.tol;
        if (onFloor || onTop) {
          m.landing = true;
          break;
        }
      }
    }
    const holding = m.phase === 'coil' || m.phase === 'spring';
    for (let i = 0; i < 4; i++) {
      const p = paws[i];
      // Holds end outside the take-off; the paw peels off into the pose of the air.
      if (p.hold && !holding && !p.hold.landed) {
        const c = claw(i);
        p.ease = { from: { x: p.hold.x, y: p.hold.y }, t: 0 };
        p.hold = null;
        if (!c) continue;
      }
      if (p.step) {
        p.step.el += dt;
        const s = stepAt(p.step);
        p.slide = reach(i, s);
        if (s.done) {
          p.hold = { x: p.step.to.x, y: p.step.to.y, wall: !!p.step.off, landed: !holding };
          p.step = null;
        }
        continue;
      }
      if (!p.hold && m.landing && (m.phase === 'flight' || m.phase === 'touch')) {
        const c = claw(i);
        if (c && (c.y <= floorOf(i) + style.tol || (w && w.inward * (c.x - w.x) > 0 && c.y <= w.top + 2 + ground(i) + style.tol))) {
          const o = outOf(m, i, c);
          p.hold = { x: o.x, y: o.y, wall: false, landed: true };
        }
      }
      if (p.hold) {
        const left = reach(i, p.hold);
        p.slide = left;
        if (letsGo(left, style.reach)) {
          const c = claw(i);
          p.ease = c ? { from: { x: c.x, y: c.y }, t: 0 } : null;
          p.hold = null;
          p.spent = true;
        }
        continue;
      }
      let c = claw(i);
      if (!c) continue;
      if (p.ease) {
        p.ease.t += dt;
        const k = smoothstep(p.ease.t / style.peel);
        if (k >= 1) p.ease = null;
        else {
          const t = { x: p.ease.from.x + (c.x - p.ease.from.x) * k, y: p.ease.from.y + (c.y - p.ease.from.y) * k };
          reach(i, outOf(m, i, t));
          continue;
        }
      }
      c = claw(i);
      const o = outOf(m, i, c);
      if (o.moved) reach(i, o);
    }
  }

  // Each paw's measures as drawn: how far it slid from its hold, and its gap to the wall line.
  function measure(m) {
    const w = wallOf(m);
    for (let i = 0; i < 4; i++) {
      const p = paws[i];
      const c = claw(i);
      if (!c) continue;
      p.slide = p.hold ? Math.hypot(c.x - p.hold.x, c.y - p.hold.y) : 0;
      p.gap = w ? -w.inward * (c.x - (w.x - w.inward * ground(i))) : NaN;
    }
  }

  let wasOn = false;
  function hook() {
    ensureRig();
    putBack();
    const m = env.move();
    const on = !!m && !!rig && (typeof env.owns !== 'function' || env.owns());
    if (!on) {
      if (wasOn) clear();
      wasOn = false;
      remember();
      return;
    }
    wasOn = true;
    const pet = env.pet();
    S.holder.updateMatrixWorld(true);
    const ctx = ctxOf(m);
    if (m.phase === 'runup' || m.phase === 'plant') runUp(m, pet);
    if (!HOOK_PHASES.includes(m.phase)) {
      clear();
      lag.o = lag.v = 0;
      lag.y = lag.vy = null;
      // Coming out of the catch the idle clip fades in over the catch's last pose: a paw the
      // blend draws into the top is still kept out of it.
      if (m.phase === 'land') for (let i = 0; i < 4; i++) keepOut(m, i);
      remember();
      return;
    }
    const jumping = JUMP_PHASES.includes(m.phase);
    if (jumping) {
      straighten();
      lagNod(m, pet);
      call('air', ctx);
    } else {
      lag.y = lag.vy = null;
    }
    if (jumping) atDepth();
    toPath(m);
    call('body', ctx);
    if (m.phase === 'drop') {
      for (const p of paws) {
        p.hold = null;
        p.step = null;
      }
    } else if (jumping) jump(m, pet);
    else stride(m, pet);
    call('paws', ctx);
    measure(m);
    call('end', ctx);
    remember();
  }

  // The move `m` ended: bent bones back, every hold cleared.
  function release(m) {
    putBack();
    if (m && rig) call('release', ctxOf(m));
    clear();
    lag.o = lag.v = 0;
    lag.y = lag.vy = null;
    low.now = low.from = low.easeT = 0;
    wasOn = false;
  }

  return {
    hook,
    release,
    shift,
    step,
    paws,
    extras,
    add: (x) => extras.push(x),
    rig: () => ensureRig(),
    lag,
  };
}
