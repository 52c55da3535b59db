// Ground contact: the body's turn and placement, the level turn that keeps a three-quarter pet's
// paws level, each paw's lowest walking height, the foot lock that moves the body only by what
// its planted paws do, the paw pins that hold a planted paw while the body turns, the rest on the
// surface line with its clip plane, and the scratch reach. three.js comes in as an argument.
// Every per-frame vector is made once, here.
import { levelShape, levelTurn, STILL_POSES, isSitLie } from './walker-cliptable.mjs';

export const PLANT = 1.5;
export const PLANT_NEAR = 4;
export const PLANT_BACK = 0.4;
export const PAWS = Object.freeze(['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR']);
const PIN_REACH = 0.4;
const STEP_FADE = 0.14;
const SAMPLES_PER_PAW = 150;

// The median of a short list.
export function median(list) {
  const s = [...list].sort((a, b) => a - b);
  const n = s.length;
  return n === 0 ? 0 : n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

// The body's x after a step of dx, never pushed past the push-back range from where it was (a
// body already past a bound stays where it is, it is not snapped in).
export function clampStep(x, dx, lo, hi) {
  const nx = x + dx;
  if (dx > 0) return Math.min(nx, Math.max(x, hi));
  if (dx < 0) return Math.max(nx, Math.min(x, lo));
  return x;
}

// env: {W, holder, model, body, bones (Map), petJson, clips, floor: {clips, label} (optional:
// the only clips the paw floor is taken from, and its log line's start)}
export function makeGround(THREE, env) {
  const { W, holder, model, body, bones, clips } = env;
  const floorOwn = env.floor && Array.isArray(env.floor.clips) ? env.floor : null;
  const pj = env.petJson || {};
  const paws = PAWS.map((n) => bones.get(n) || null);
  const hasPaws = paws.every(Boolean);
  const turnRate = env.turnRate || 1.45;

  // Scratch vectors, reused every frame.
  const v = new THREE.Vector3();
  const v2 = new THREE.Vector3();
  const inv = new THREE.Matrix4();
  const eWith = new THREE.Euler();
  const eWithout = new THREE.Euler();
  const up = new THREE.Vector3();

  // Per paw: its x from the body last frame, down last frame, depth last frame.
  const last = paws.map(() => ({ x: NaN, down: false, depth: NaN }));
  const local = paws.map(() => new THREE.Vector3());
  let pawFloor = [0, 0, 0, 0];
  const clipFloors = new Map(); // page name -> [4 heights]
  let LEVEL = [0, 0];
  const stillTurns = new Map(); // page name -> [right, left]
  const levelNow = [0, 0];
  let setDown = 0;
  let walkingFor = 0;
  let lift = 0;

  // ---- measures at start ----
  function placeForMeasure(yaw) {
    holder.position.set(0, 0, 0);
    holder.rotation.set(W.TILT, yaw, 0, 'ZXY');
    holder.updateMatrixWorld(true);
  }

  // The vertices of the lowest 35% of the standing mesh, chosen once.
  let lowSet = null;
  function chooseLow() {
    placeForMeasure(0);
    body.skeleton.update();
    const n = body.geometry.getAttribute('position').count;
    const ys = new Float32Array(n);
    let lo = Infinity;
    let hi = -Infinity;
    for (let i = 0; i < n; i++) {
      body.getVertexPosition(i, v).applyMatrix4(body.matrixWorld);
      ys[i] = v.y;
      if (v.y < lo) lo = v.y;
      if (v.y > hi) hi = v.y;
    }
    const cut = lo + 0.35 * (hi - lo);
    const out = [];
    for (let i = 0; i < n; i++) if (ys[i] <= cut) out.push(i);
    lowSet = Uint32Array.from(out);
  }

  // The level turn of the pose now at yaw y: the lowest points nearer the front and the hind paws.
  function measureTurn(yaw) {
    placeForMeasure(yaw);
    body.skeleton.update();
    const fx = (bx(0) + bx(1)) / 2;
    const hx = (bx(2) + bx(3)) / 2;
    let front = null;
    let hind = null;
    for (const i of lowSet) {
      body.getVertexPosition(i, v).applyMatrix4(body.matrixWorld);
      if (Math.abs(v.x - fx) <= Math.abs(v.x - hx)) {
        if (!front || v.y < front.y) front = { x: v.x, y: v.y };
      } else if (!hind || v.y < hind.y) hind = { x: v.x, y: v.y };
    }
    return levelTurn(front, hind);
  }
  const bx = (i) => paws[i].getWorldPosition(v2).x;

  function measureLevel() {
    if (!body || !hasPaws) {
      W.log('level turn 0.00 / 0.00 deg; still poses 0 in 0 ms');
      return;
    }
    const t0 = performance.now();
    clips.pose('Idle_1', 0);
    chooseLow();
    LEVEL = [measureTurn(W.LIFE_YAW), measureTurn(-W.LIFE_YAW)];
    for (const name of STILL_POSES) {
      const e = clips.resolve(name);
      if (!e) continue;
      const len = clips.byName.get(e).duration;
      const r = [];
      const l = [];
      for (const k of [0.25, 0.5, 0.75]) {
        clips.pose(name, len * k);
        r.push(measureTurn(W.LIFE_YAW));
        l.push(measureTurn(-W.LIFE_YAW));
      }
      const spread = (a) => Math.max(...a) - Math.min(...a);
      const mean = (a) => a.reduce((s, x) => s + x, 0) / a.length;
      if (spread(r) < 0.025 && spread(l) < 0.025 && Math.abs(mean(r) - LEVEL[0]) <= 0.07 && Math.abs(mean(l) - LEVEL[1]) <= 0.07) {
        stillTurns.set(name, [mean(r), mean(l)]);
      }
    }
    levelNow[0] = LEVEL[0];
    levelNow[1] = LEVEL[1];
    const deg = (a) => ((a * 180) / Math.PI).toFixed(2);
    W.log(`level turn ${deg(LEVEL[0])} / ${deg(LEVEL[1])} deg; still poses ${stillTurns.size} in ${Math.round(performance.now() - t0)} ms`);
  }

  function measurePawFloors() {
    if (!hasPaws) return;
    placeForMeasure(0);
    const parts = [];
    const floor = [Infinity, Infinity, Infinity, Infinity];
    for (const name of floorOwn ? floorOwn.clips : Object.keys(W.SPEED)) {
      const e = clips.resolve(name);
      if (!e) continue;
      const len = clips.byName.get(e).duration;
      const low = [Infinity, Infinity, Infinity, Infinity];
      for (let k = 0; k < 48; k++) {
        clips.pose(name, (len * k) / 48);
        holder.updateMatrixWorld(true);
        inv.copy(holder.matrixWorld).invert();
        for (let i = 0; i < 4; i++) {
          paws[i].getWorldPosition(v).applyMatrix4(inv);
          if (v.y < low[i]) low[i] = v.y;
        }
      }
      clipFloors.set(name, low);
      for (let i = 0; i < 4; i++) floor[i] = Math.min(floor[i], low[i]);
      parts.push(`${name} ${low.map((h) => h.toFixed(2)).join(' ')}`);
    }
    pawFloor = floor.map((h) => (Number.isFinite(h) ? h : 0));
    if (floorOwn) W.log(`${floorOwn.label}${pawFloor.map((h) => h.toFixed(2)).join(' ')}`);
    else W.log(`paw floor ${parts.join('; ')}`);
  }

  function measure() {
    measureLevel();
    measurePawFloors();
    chooseSamples();
    clips.reset();
    clips.play('Idle_1', 0);
  }

  // ---- the level turn in use ----
  function levelZ(yaw) {
    return (yaw >= 0 ? levelNow[0] : levelNow[1]) * levelShape(yaw, W.LIFE_YAW);
  }

  function easeLevel(dt) {
    const own = stillTurns.get(clips.currentName());
    const target = own || LEVEL;
    const k = 1 - Math.exp(-dt / 0.15);
    levelNow[0] += (target[0] - levelNow[0]) * k;
    levelNow[1] += (target[1] - levelNow[1]) * k;
  }

  // ---- the body's turn ----
  function turnBody(dt) {
    if (W.turning) {
      const cur = clips.current();
      const w = cur ? cur.weight : 1;
      const step = turnRate * dt * Math.max(0.15, w) * pins.slack;
      const gap = W.yawTo - W.yaw;
      W.yaw += Math.sign(gap) * Math.min(Math.abs(gap), step);
    } else {
      W.yawTo = W.face * W.LIFE_YAW;
      W.yaw += (W.yawTo - W.yaw) * Math.min(1, 6 * dt);
    }
  }

  // Places the holder at the feet point, turned; `yaw` is the yaw drawn (an engine may override).
  let drawnYaw = 0;
  function place(yaw) {
    drawnYaw = yaw;
    holder.position.set(W.pos.x + W.ride.x, W.pos.y + W.ride.y + 2, 0);
    holder.rotation.set(W.TILT, yaw, levelZ(yaw), 'ZXY');
    holder.updateMatrixWorld(true);
  }

  // ---- the foot lock ----
  function lowestNow(i) {
    let low = Infinity;
    for (const e of clips.movers()) {
      const f = clipFloors.get(e.page);
      if (f && f[i] < low) low = f[i];
    }
    return Number.isFinite(low) ? low : pawFloor[i];
  }

  const downNow = [false, false, false, false];
  const slides = [];

  function footLock(dt, yaw) {
    place(yaw);
    if (!hasPaws) {
      W.pos.y = W.groundY();
      place(yaw);
      return;
    }
    const air = W.pose === 'air';
    const locked = W.turning || clips.moving() || W.footHold;
    const grip = !locked && clips.gripping();
    const pace = clips.pace(W.U);
    inv.copy(holder.matrixWorld).invert();
    slides.length = 0;
    let under = 0;
    for (let i = 0; i < 4; i++) {
      paws[i].getWorldPosition(v);
      // Measured from the body's own x: a pet put elsewhere (a carry, a placing) is no slide.
      const wx = v.x - W.ride.x - W.pos.x;
      local[i].copy(v).applyMatrix4(inv);
      const h = local[i].y;
      const depthSpeed = Number.isFinite(last[i].depth) && dt > 0 ? (local[i].z - last[i].depth) / dt : 0;
      const low = lowestNow(i);
      const down =
        !air && (h <= low + PLANT || (locked && pace > 0 && h <= low + PLANT_NEAR && -depthSpeed > PLANT_BACK * pace));
      if (down && last[i].down && Number.isFinite(last[i].x)) slides.push(wx - last[i].x);
      if (grip && pawFloor[i] - h > under) under = pawFloor[i] - h;
      downNow[i] = down;
      last[i].x = wx;
      last[i].down = down;
      last[i].depth = air ? NaN : local[i].z;
    }
    let dx = 0;
    // A move that holds the pet (locked) still walks it by its paws: the climb engine's walk to
    // a take-off spot is such a walk.
    if (!air) {
      if (locked) {
        if (slides.length) dx = -slides.reduce((s, x) => s + x, 0) / slides.length;
        else dx = Math.sin(yaw) * pace * dt;
      } else if (grip && slides.length) dx = -median(slides);
      const [lo, hi] = W.moveBounds();
      const nx = clampStep(W.pos.x, dx, lo, hi);
      dx = nx - W.pos.x;
      W.pos.x = nx;
      W.pos.y = W.groundY();
    }
    lift = grip ? under : 0;
    place(yaw);
    // The level turn pivots about the lowest paw.
    eWith.set(W.TILT, yaw, levelZ(yaw), 'ZXY');
    eWithout.set(W.TILT, yaw, 0, 'ZXY');
    let lowWith = Infinity;
    let lowWithout = Infinity;
    for (let i = 0; i < 4; i++) {
      lowWith = Math.min(lowWith, v.copy(local[i]).applyEuler(eWith).y);
      lowWithout = Math.min(lowWithout, v.copy(local[i]).applyEuler(eWithout).y);
    }
    if (Number.isFinite(lowWith)) holder.position.y += lowWithout - lowWith;
    if (lift > 0) {
      up.set(0, 1, 0).applyEuler(eWith);
      holder.position.addScaledVector(up, lift);
    }
    holder.updateMatrixWorld(true);
  }

  // ---- the paw pins ----
  const pinsOn = pj.pawPins !== false && hasPaws;
  const pins = { slack: 1 };
  const pin = paws.map(() => ({
    pinned: false,
    stepping: false,
    weight: 0,
    at: new THREE.Vector3(),
    drawn: new THREE.Vector3(),
    lastDrawn: new THREE.Vector3(),
    hasLast: false,
    chain: null,
    leg: 0,
  }));
  const depthAxis = new THREE.Vector3(0, -Math.sin(W.TILT), Math.cos(W.TILT));
  const bent = new Map(); // bone -> its clip rotation before the bends
  const target = new THREE.Vector3();
  const qa = new THREE.Quaternion();
  const qb = new THREE.Quaternion();
  const qc = new THREE.Quaternion();
  const va = new THREE.Vector3();
  const vb = new THREE.Vector3();
  const vj = new THREE.Vector3();
  const ve = new THREE.Vector3();
  const pawQ = new THREE.Quaternion();

  // Each leg's chain: the paw's three nearest ancestors that no other paw shares.
  function findChains() {
    const shared = new Map();
    for (const p of paws) for (let b = p.parent; b && b.isBone; b = b.parent) shared.set(b, (shared.get(b) || 0) + 1);
    paws.forEach((p, i) => {
      const chain = [];
      for (let b = p.parent; b && b.isBone && chain.length < 3; b = b.parent) if (shared.get(b) === 1) chain.push(b);
      pin[i].chain = chain.reverse(); // top joint first
      pin[i].leg = chain.length ? p.getWorldPosition(va).distanceTo(chain[0].getWorldPosition(vb)) : 0;
    });
  }

  // Puts back what the bends changed, before the clips run again.
  function restore() {
    for (const [bone, q] of bent) bone.quaternion.copy(q);
    bent.clear();
  }

  // Bends one leg so its paw reaches the target; the paw keeps the world rotation of its clip.
  function bend(i, goal) {
    const p = pin[i];
    const paw = paws[i];
    if (!p.chain || !p.chain.length) return;
    paw.getWorldQuaternion(pawQ);
    const tol = 0.002 * p.leg;
    for (let pass = 0; pass < 20; pass++) {
      if (paw.getWorldPosition(ve).distanceTo(goal) <= tol) break;
      for (const j of p.chain) {
        if (!bent.has(j)) bent.set(j, j.quaternion.clone());
        j.getWorldPosition(vj);
        paw.getWorldPosition(ve);
        va.subVectors(ve, vj).normalize();
        vb.subVectors(goal, vj).normalize();
        if (va.lengthSq() === 0 || vb.lengthSq() === 0) continue;
        qa.setFromUnitVectors(va, vb);
        j.getWorldQuaternion(qb);
        j.parent.getWorldQuaternion(qc);
        // local = parent^-1 * turn * world
        j.quaternion.copy(qc.invert().multiply(qa).multiply(qb));
        j.updateMatrixWorld(true);
      }
    }
    if (!bent.has(paw)) bent.set(paw, paw.quaternion.clone());
    paw.parent.getWorldQuaternion(qc);
    paw.quaternion.copy(qc.invert().multiply(pawQ));
    paw.updateMatrixWorld(true);
  }

  function releaseAll() {
    for (const p of pin) {
      p.pinned = false;
      p.stepping = false;
      p.weight = 0;
      p.hasLast = false;
    }
    pins.slack = 1;
  }

  function pawPins(dt) {
    if (!pinsOn) return;
    const onTheLine = pj.pawsOnLine !== false && !clips.trotting() && (W.turning || W.footHold || clips.moving());
    if (W.pose === 'air' || W.carried || !onTheLine) {
      const fading = pin.some((p) => p.weight > 0);
      if (W.pose === 'air' || W.carried || !fading) {
        releaseAll();
        return;
      }
    }
    if (!pin[0].chain) findChains();
    // The drawn paws, and their common movement in depth.
    let depth = 0;
    let nDepth = 0;
    for (let i = 0; i < 4; i++) {
      const p = pin[i];
      paws[i].getWorldPosition(p.drawn);
      if (downNow[i] && p.hasLast) {
        depth += va.subVectors(p.drawn, p.lastDrawn).dot(depthAxis);
        nDepth++;
      }
    }
    if (nDepth) {
      const d = depth / nDepth;
      for (const p of pin) if (p.pinned || p.weight > 0) p.at.addScaledVector(depthAxis, d);
    }
    let slack = 1;
    for (let i = 0; i < 4; i++) {
      const p = pin[i];
      const reach = PIN_REACH * p.leg;
      if (onTheLine && downNow[i] && !p.stepping) {
        if (!p.pinned) {
          p.at.copy(p.weight > 0 && p.hasLast ? p.lastDrawn : p.drawn);
          p.pinned = true;
        }
        p.weight = 1;
      } else {
        p.pinned = false;
        p.weight = Math.max(0, p.weight - dt / STEP_FADE);
      }
      const dist = p.drawn.distanceTo(p.at);
      if (p.pinned && dist > p.leg) {
        p.pinned = false;
        p.weight = 0;
      } else if (p.pinned && dist > reach) {
        p.pinned = false;
        p.stepping = true;
      }
      if (p.stepping) {
        if (dist > reach) p.at.lerp(p.drawn, 1 - reach / dist);
        if (!downNow[i] || p.weight <= 0) p.stepping = false;
      }
      if (p.pinned && reach > 0) slack = Math.min(slack, (1 - dist / reach) / 0.5);
      p.hasLast = true;
      // The target: toward the pin by the eased weight, at the drawn height.
      if (p.weight > 0) {
        const h = p.pinned ? 1 : Math.min(1, Math.max(0, (p.weight - 0.15) / 0.7));
        const k = h * h * (3 - 2 * h);
        target.copy(p.drawn).lerp(p.at, k);
        target.y = p.drawn.y;
        if (!p.pinned) {
          const d = p.drawn.distanceTo(p.at);
          const s = Math.sin(Math.PI * p.weight);
          target.y += Math.min(Math.max(0.35 * d, Math.min(d, 0.08 * p.leg)), 0.15 * p.leg) * s * s;
        }
        bend(i, target);
        paws[i].getWorldPosition(p.lastDrawn);
      } else p.lastDrawn.copy(p.drawn);
    }
    pins.slack = Math.min(1, Math.max(0.06, slack));
  }

  // ---- the scratch reach: the hind paw reaches the ear, the head leans to it ----
  const dogLeg = bones.has('shin_bL');
  const reachLeg = (dogLeg ? ['shin_bL', 'leg_bL', 'thigh_bL'] : ['foot_bL', 'leg_bL', 'hip_bL']).map((n) => bones.get(n));
  const legCaps = dogLeg ? [0.5, 0.5, 0.5] : [0.6, 0.9, 0.8];
  const legTip = bones.get(dogLeg ? 'foot_bL' : 'claw_bL');
  const headChain = ['head', 'neck'].map((n) => bones.get(n));
  const headCaps = [0.25, 0.2];
  const ear = bones.get('ear_1L');
  const earTip = ear ? ear.children.find((c) => c.isBone) : null;
  const FAR = dogLeg ? 3 : 5;
  const NEAR = dogLeg ? 2.2 : 3.2;
  const canScratch = [...reachLeg, legTip, ...headChain, ear, earTip].every(Boolean);
  let scratchUnit = 0;
  let push = 0;
  const lastPaw = new THREE.Vector3();
  let hasLastPaw = false;
  const vp = new THREE.Vector3();
  const vq = new THREE.Vector3();
  const axis = new THREE.Vector3();

  // Bends a chain (joints from the effector up) so `tip` moves toward `goal`, each joint kept
  // within its cap of its clip pose.
  function bendCapped(chain, caps, tip, goal, passes) {
    for (const j of chain) if (!bent.has(j)) bent.set(j, j.quaternion.clone());
    for (let pass = 0; pass < passes; pass++) {
      for (let k = 0; k < chain.length; k++) {
        const j = chain[k];
        j.getWorldPosition(vj);
        tip.getWorldPosition(ve);
        va.subVectors(ve, vj);
        vb.subVectors(goal, vj);
        if (va.lengthSq() < 1e-12 || vb.lengthSq() < 1e-12) continue;
        qa.setFromUnitVectors(va.normalize(), vb.normalize());
        j.getWorldQuaternion(qb);
        j.parent.getWorldQuaternion(qc);
        j.quaternion.copy(qc.invert().multiply(qa).multiply(qb));
        const clip = bent.get(j);
        const angle = clip.angleTo(j.quaternion);
        if (angle > caps[k]) j.quaternion.copy(clip).slerp(j.quaternion, caps[k] / angle);
        j.updateMatrixWorld(true);
      }
    }
  }

  function scratchReach(dt) {
    const w = canScratch ? clips.weightOf('Scratching') : 0;
    if (w <= 0) {
      push = 0;
      hasLastPaw = false;
      return;
    }
    holder.updateMatrixWorld(true);
    if (!scratchUnit) scratchUnit = headChain[0].getWorldPosition(vp).distanceTo(ear.getWorldPosition(vq)) || 1;
    const unit = scratchUnit;
    legTip.getWorldPosition(vp);
    ear.getWorldPosition(vq);
    const gap = vp.distanceTo(vq) / unit;
    const s = Math.min(1, Math.max(0, (FAR - gap) / (FAR - NEAR)));
    const k = Math.min(1, w) * s * s * (3 - 2 * s);
    const speed = hasLastPaw && dt > 0 ? vp.distanceTo(lastPaw) / unit / dt : 0;
    lastPaw.copy(vp);
    hasLastPaw = true;
    if (k < 0.01) return;
    // The head leans so the ear comes toward the paw.
    target.subVectors(vp, vq).normalize().multiplyScalar(0.35 * Math.max(0, gap - 0.5) * unit * k).add(vq);
    bendCapped(headChain, headCaps, ear, target, 10);
    // The paw reaches to half a unit short of the ear, on its own side.
    ear.getWorldPosition(vq);
    legTip.getWorldPosition(vp);
    const short = vb.subVectors(vp, vq).normalize().multiplyScalar(0.5 * unit).add(vq);
    target.copy(vp).lerp(short, k);
    bendCapped(reachLeg, legCaps, legTip, target, 10);
    // The ear gives under the paw.
    legTip.getWorldPosition(vp);
    const gapNow = vp.distanceTo(vq) / unit;
    const touch = k * Math.min(1, Math.max(0, (1.8 - gapNow) / 0.8));
    const want = touch * Math.min(1, 0.4 + speed / 5);
    push += (want - push) * Math.min(1, 12 * dt);
    if (push > 0.005) {
      if (!bent.has(ear)) bent.set(ear, ear.quaternion.clone());
      earTip.getWorldPosition(ve);
      va.subVectors(ve, vq).normalize(); // along the ear
      vb.subVectors(vp, vq).normalize(); // toward the paw
      axis.crossVectors(va, vb);
      if (axis.lengthSq() > 1e-12) {
        axis.normalize();
        qa.setFromAxisAngle(axis, -0.18 * push);
        ear.getWorldQuaternion(qb);
        ear.parent.getWorldQuaternion(qc);
        ear.quaternion.copy(qc.invert().multiply(qa).multiply(qb));
        ear.updateMatrixWorld(true);
      }
    }
  }

  // ---- on the line ----
  let samples = null; // per paw: vertex indices
  let noCut = null;
  function chooseSamples() {
    if (!body || !hasPaws) return;
    const g = body.geometry;
    const si = g.getAttribute('skinIndex');
    const sw = g.getAttribute('skinWeight');
    const names = body.skeleton.bones.map((b) => b.name);
    const pawOf = new Map();
    PAWS.forEach((n, i) => {
      pawOf.set(names.indexOf(n), i);
      pawOf.set(names.indexOf(n.replace('claw_', 'foot_')), i);
    });
    pawOf.delete(-1);
    const tail = new Set(names.map((n, i) => (/tail/i.test(n) ? i : -1)).filter((i) => i >= 0));
    const per = [[], [], [], []];
    const n = si.count;
    noCut = new Float32Array(n);
    for (let i = 0; i < n; i++) {
      let best = -1;
      let bw = 0;
      let tw = 0;
      for (let k = 0; k < si.itemSize; k++) {
        const b = si.getComponent(i, k);
        const w = sw.getComponent(i, k);
        if (w > bw) {
          bw = w;
          best = b;
        }
        if (tail.has(b)) tw += w;
      }
      noCut[i] = tw;
      if (pawOf.has(best)) per[pawOf.get(best)].push(i);
    }
    samples = per.map((list) => {
      if (list.length <= SAMPLES_PER_PAW) return Uint32Array.from(list);
      const out = new Uint32Array(SAMPLES_PER_PAW);
      for (let k = 0; k < SAMPLES_PER_PAW; k++) out[k] = list[Math.floor((k * list.length) / SAMPLES_PER_PAW)];
      return out;
    });
    g.setAttribute('noCut', new THREE.BufferAttribute(noCut, 1));
  }

  const lows = [0, 0, 0, 0];
  let cutting = false;

  function onLine(dt) {
    const air = W.pose === 'air' || W.carried;
    const onTheLine =
      pj.pawsOnLine !== false && !clips.trotting() && (W.turning || W.footHold || clips.moving());
    const sitLie = pj.stillOnLine !== false && clips.sitLie();
    const resting =
      pj.restOnLine !== false && !clips.moving() && !W.turning && !W.footHold && !clips.gripping();
    const still = sitLie || resting;
    const walking = !still && onTheLine;
    cutting = false;
    if (air) {
      setDown = 0;
      walkingFor = 0;
      return;
    }
    if (!samples || (!still && !walking)) {
      walkingFor = 0;
      setDown *= Math.exp(-dt / 0.06);
      if (Math.abs(setDown) < 0.05) setDown = 0;
      holder.position.y += setDown;
      holder.updateMatrixWorld(true);
      return;
    }
    body.skeleton.update();
    let lo = Infinity;
    let hi = -Infinity;
    for (let p = 0; p < 4; p++) {
      let low = Infinity;
      for (const i of samples[p]) {
        body.getVertexPosition(i, v).applyMatrix4(body.matrixWorld);
        if (v.y < low) low = v.y;
      }
      lows[p] = low;
      if (low < lo) lo = low;
      if (low > hi) hi = low;
    }
    const line = W.pos.y + W.ride.y - 0.5;
    if (walking) {
      walkingFor += dt;
      const want = line - lo;
      setDown = walkingFor >= 0.15 ? want : setDown + (want - setDown) * (1 - Math.exp(-dt / 0.04));
    } else {
      walkingFor = 0;
      // Measured with the offset the holder carries now: it is added below.
      if (hi < line) setDown = line - hi;
      else if (lo > line + 1) setDown = line - lo;
      else setDown = 0;
      cutting = true;
    }
    holder.position.y += setDown;
    holder.updateMatrixWorld(true);
    lineY = line;
  }
  let lineY = 0;

  return {
    measure,
    levelZ,
    easeLevel,
    turnBody,
    place,
    footLock,
    pawPins,
    scratchReach,
    restore,
    onLine,
    pins,
    get LEVEL() {
      return LEVEL.slice();
    },
    get stillTurns() {
      return new Map(stillTurns);
    },
    get pawFloor() {
      return pawFloor.slice();
    },
    clipFloors: () => new Map(clipFloors),
    downNow: () => downNow.slice(),
    pinnedNow: () => pin.map((p) => p.pinned),
    pawWorld: (out = []) => {
      for (let i = 0; i < 4; i++) out[i] = hasPaws ? paws[i].getWorldPosition(new THREE.Vector3()) : null;
      return out;
    },
    // The clip plane's line while the still pet is cut at it, else null.
    cutLine: () => (cutting ? lineY : null),
    get setDown() {
      return setDown;
    },
    get drawnYaw() {
      return drawnYaw;
    },
    isSitLie,
  };
}
