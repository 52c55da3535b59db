// The bowl of food or water a pet puts out beside itself: its meshes, its pop-in, fill and fade
// each frame, the crumbs, drips, splats and ripples that fall while the pet eats or drinks, and
// the head lift that keeps the mouth over the bowl. Everything the bowl makes is built when it is
// shown and disposed of when it hides: a pet lives for days. The numbers are walker-bowl-math.mjs's.
import * as B from './walker-bowl-math.mjs';

const LIFT_CLIPS = /^(Eating|Drinking|EatDrink)/;

// env: {scene, model, bones (Map)}
export function installBowl(THREE, W, env) {
  const { scene, bones, holder: petHolder } = env;
  const between = (a, b) => a + (b - a) * W.random();
  const mouth = bones.get('mouth') || bones.get('head') || null;
  const neck = bones.get('neck') || null;
  const head = bones.get('head') || null;

  const st = {
    shown: false,
    kind: 'food',
    x: 0,
    fill: 1,
    pop: 0,
    fade: 1,
    leaving: false,
    fadeRate: 1 / 0.8,
    quietEnd: false,
    mealOn: false,
    crumbs: 0,
    drips: 0,
    crumbIn: 0,
    dripIn: 0,
    rippleIn: 0,
    liftCount: 0,
    liftIn: 0,
    wasDrinking: false,
    pileR: 0,
    lift: 0,
    nextId: 1,
  };
  let z = B.bowlSize(1);
  let made = null; // {holder, inner, bowl, rim, water, food, geoms[], mats[], bits[]}

  function build(kind) {
    const U = W.U;
    z = B.bowlSize(U);
    const geoms = [];
    const mats = [];
    const g = (x) => (geoms.push(x), x);
    const m = (x) => (mats.push(x), x);
    const pts = B.PROFILE.map(([r, h]) => new THREE.Vector2(r * B.BK * U, h * B.BH * U));
    const bowlMat = m(
      new THREE.MeshStandardMaterial({ color: 0xd81b3c, emissive: 0x5c0614, emissiveIntensity: 0.6, roughness: 0.32, metalness: 0.05, side: THREE.DoubleSide, transparent: true }),
    );
    const rimMat = m(new THREE.MeshStandardMaterial({ color: 0xff7a88, emissive: 0xa02a3a, emissiveIntensity: 0.5, roughness: 0.3, transparent: true }));
    const waterMat = m(
      new THREE.MeshStandardMaterial({ color: 0x19b4f0, emissive: 0x06507a, emissiveIntensity: 0.5, roughness: 0.06, metalness: 0.15, transparent: true, opacity: 0.9 }),
    );
    const kibMat = m(new THREE.MeshStandardMaterial({ color: 0xe8a032, roughness: 0.7, transparent: true }));
    const dripMat = m(new THREE.MeshStandardMaterial({ color: 0x1e9bff, emissive: 0x0b62b8, emissiveIntensity: 0.6, roughness: 0.05, transparent: true }));
    const kibGeom = g(new THREE.DodecahedronGeometry(B.KIB_R * U));
    const dripGeom = g(new THREE.SphereGeometry(0.011 * U, 10, 8));
    const ringGeom = g(new THREE.RingGeometry(0.8, 1, 32));
    ringGeom.rotateX(-Math.PI / 2);

    const holder = new THREE.Group();
    holder.rotation.x = W.TILT;
    const inner = new THREE.Group();
    inner.position.z = B.BOWL_AHEAD * U * Math.cos(W.LIFE_YAW);
    holder.add(inner);
    const bowl = new THREE.Mesh(g(new THREE.LatheGeometry(pts, 48)), bowlMat);
    const rimR = ((pts[3].x + pts[4].x) / 2) * 1;
    const rim = new THREE.Mesh(g(new THREE.TorusGeometry(rimR, 0.009 * U, 8, 48)), rimMat);
    rim.rotation.x = Math.PI / 2;
    rim.position.y = (pts[3].y + pts[4].y) / 2;
    const water = new THREE.Mesh(g(new THREE.CircleGeometry(z.WATER, 48)), waterMat);
    water.rotation.x = -Math.PI / 2;
    const food = new THREE.Group();
    let pileR = 0;
    for (let i = 0; i < B.KIBBLE; i++) {
      const u = W.random();
      const a = W.random() * 2 * Math.PI;
      const rr = Math.sqrt(W.random()) * 0.155 * B.BK * U;
      const k = new THREE.Mesh(kibGeom, kibMat);
      k.position.set(Math.cos(a) * rr, (0.04 + 0.02 * u) * B.BH * U - z.centreY, Math.sin(a) * rr);
      k.rotation.set(W.random() * 6.3, W.random() * 6.3, W.random() * 6.3);
      food.add(k);
      pileR = Math.max(pileR, rr);
    }
    inner.add(bowl, rim, water, food);
    water.visible = kind === 'water';
    food.visible = kind === 'food';
    scene.add(holder);
    st.pileR = pileR;
    return { holder, inner, bowl, rim, water, food, geoms, mats, kibGeom, kibMat, dripGeom, dripMat, ringGeom, bits: [] };
  }

  function dispose() {
    if (!made) return;
    for (const b of made.bits) if (b.ownMat) b.ownMat.dispose();
    made.holder.removeFromParent();
    for (const x of made.geoms) x.dispose();
    for (const x of made.mats) x.dispose();
    made = null;
  }

  // ---- showing and hiding ----
  function show(kind, x) {
    dispose();
    Object.assign(st, {
      shown: true,
      kind,
      x,
      fill: 1,
      pop: 0,
      fade: 1,
      leaving: false,
      fadeRate: 1 / 0.8,
      quietEnd: false,
      mealOn: true,
      crumbs: 0,
      drips: 0,
      crumbIn: B.firstCrumb(W.random),
      dripIn: B.firstDrip(W.random),
      rippleIn: B.nextRipple(W.random),
      liftCount: 0,
      liftIn: 0,
      wasDrinking: false,
    });
    made = build(kind);
    made.holder.position.set(x, W.scr.floor + 1, 0);
    place();
    W.log(`bowl: shown, ${kind}`);
  }

  function hide() {
    st.shown = false;
    st.mealOn = false;
    dispose();
  }

  // The meal's own end: a slow fade; `run` cuts a meal short with the quick one.
  function fadeOut(rate, quiet) {
    if (!st.shown || st.leaving) return;
    st.leaving = true;
    st.mealOn = false;
    st.fadeRate = rate;
    st.quietEnd = quiet;
  }

  // ---- each frame ----
  function place() {
    if (!made) return;
    const s = B.popScale(st.pop);
    made.inner.scale.setScalar(s);
    const sc = 0.3 + 0.7 * st.fill;
    made.food.scale.setScalar(sc);
    // The pile shrinks toward the inner floor and sinks into it.
    made.food.position.y = z.centreY - (1 - st.fill) * 0.025 * W.U;
    made.water.position.y = B.waterHeight(st.fill, W.U, z);
    for (const m of made.mats) m.opacity = st.fade;
    made.mats[2].opacity = 0.9 * st.fade;
  }

  function step(dt) {
    if (!st.shown) return;
    if (st.leaving) {
      st.fade = Math.max(0, st.fade - dt * st.fadeRate);
      if (st.fade <= 0) {
        hide();
        if (!st.quietEnd) W.log('feed: interrupted, the bowl faded');
        return;
      }
    }
    st.pop = Math.min(1, st.pop + 3.5 * dt);
    place();
  }

  // ---- bits ----
  const vm = new THREE.Vector3();
  function mouthLocal() {
    if (!mouth || !made) return null;
    mouth.getWorldPosition(vm);
    made.inner.worldToLocal(vm);
    return { x: vm.x, y: vm.y, z: vm.z, r: Math.hypot(vm.x, vm.z), a: Math.atan2(vm.z, vm.x) };
  }

  function spawn(kind) {
    const mp = mouthLocal();
    if (!mp) return false;
    if (mp.r > z.R + 12 || mp.y < B.solidTop(mp.r, z) + 1) return false;
    let r;
    let a;
    let hop;
    let rest;
    let inBowl;
    const side = () => (W.random() < 0.5 ? -1 : 1);
    if (kind === 'crumb') {
      inBowl = W.random() < 2 / 3;
      if (inBowl) {
        r = Math.min(mp.r, z.IN) * between(0.45, 0.85);
        a = mp.a + between(-0.5, 0.5);
        hop = between(40, 110);
        rest = B.crumbRest(r, st.fill, W.U, z, st.pileR);
      } else {
        r = z.R + between(3, 9);
        a = mp.a + side() * between(0.35, 0.6);
        hop = between(90, 160);
        rest = 0.8 * z.KIB;
      }
    } else {
      hop = between(0, 25);
      if (st.kind === 'water' && mp.r <= 0.92 * z.WATER) {
        inBowl = true;
        r = mp.r * between(0.9, 1);
        a = mp.a + between(-0.08, 0.08);
      } else if (st.kind === 'water' && mp.r <= z.WATER + 6) {
        inBowl = true;
        r = z.WATER * between(0.8, 0.9);
        a = mp.a;
      } else {
        inBowl = false;
        r = z.R + between(3, 6);
        a = mp.a;
      }
      rest = inBowl ? B.waterHeight(st.fill, W.U, z) : 0.16 * B.KIB_R * W.U;
    }
    const x1 = Math.cos(a) * r;
    const z1 = Math.sin(a) * r;
    const clear = kind === 'crumb' ? 0.5 * z.KIB : 0;
    const arc = B.throwArc(mp.y, rest, hop, W.G, clear, (u) => B.solidTop(Math.hypot(mp.x + (x1 - mp.x) * u, mp.z + (z1 - mp.z) * u), z));
    if (!arc) return false;
    const mesh = new THREE.Mesh(kind === 'crumb' ? made.kibGeom : made.dripGeom, kind === 'crumb' ? made.kibMat : made.dripMat);
    mesh.position.set(mp.x, mp.y, mp.z);
    made.inner.add(mesh);
    made.bits.push({
      id: st.nextId++,
      kind,
      mesh,
      from: { x: mp.x, y: mp.y, z: mp.z },
      to: { x: x1, y: rest, z: z1 },
      s: arc.s,
      T: arc.T,
      t: 0,
      resting: false,
      inBowl,
      bounced: false,
    });
    return true;
  }

  function ripple(x, zz) {
    const room = z.WATER - Math.hypot(x, zz);
    if (room < 3 || !made) return;
    const mat = new THREE.MeshBasicMaterial({ color: 0xd8f6ff, transparent: true, opacity: 0.8 * st.fade });
    const mesh = new THREE.Mesh(made.ringGeom, mat);
    mesh.position.set(x, B.waterHeight(st.fill, W.U, z) + 0.3, zz);
    mesh.scale.setScalar(1.5);
    made.inner.add(mesh);
    made.bits.push({ id: st.nextId++, kind: 'ripple', mesh, ownMat: mat, t: 0, T: between(0.7, 1), size: Math.min(12, room) });
  }

  function removeBit(b) {
    b.mesh.removeFromParent();
    if (b.ownMat) b.ownMat.dispose();
    b.gone = true;
  }

  function stepBits(dt) {
    if (!made) return;
    const clip = W.clips.currentName() || '';
    if (B.bitAllowed('any', { mealOn: st.mealOn && W.label() === 'feed', pop: st.pop, leaving: st.leaving })) {
      const base = { mealOn: true, pop: st.pop, leaving: st.leaving, crumbs: st.crumbs, drips: st.drips };
      if (clip === 'Eating' && st.kind === 'food') {
        st.crumbIn -= dt;
        if (st.crumbIn <= 0) {
          st.crumbIn = B.nextCrumb(W.random);
          if (B.bitAllowed('crumb', base) && spawn('crumb')) st.crumbs++;
        }
      }
      const drinking = clip === 'Drinking' && st.kind === 'water';
      if (drinking) {
        if (!st.wasDrinking) st.liftCount = 1 + Math.floor(W.random() * 3);
        st.dripIn -= dt;
        if (st.dripIn <= 0) {
          st.dripIn = B.nextDrip(W.random);
          if (B.bitAllowed('drip', base) && spawn('drip')) st.drips++;
        }
        st.rippleIn -= dt;
        if (st.rippleIn <= 0) {
          st.rippleIn = B.nextRipple(W.random);
          const mp = mouthLocal();
          if (mp && mp.r <= z.WATER) ripple(mp.x, mp.z);
        }
      } else if (st.kind === 'water' && st.liftCount > 0 && (clip === 'EatDrink_end' || clip === 'Idle_1' || clip === 'Idle_3')) {
        st.liftIn -= dt;
        if (st.liftIn <= 0) {
          st.liftIn = B.liftDripGap(W.random);
          st.liftCount--;
          if (B.bitAllowed('drip', { ...base, drips: st.drips }) && spawn('drip')) st.drips++;
        }
      }
      st.wasDrinking = drinking;
    }
    for (const b of made.bits) {
      if (b.gone) continue;
      b.t += dt;
      if (b.kind === 'ripple') {
        const k = Math.min(1, b.t / b.T);
        b.mesh.scale.setScalar(1.5 + (b.size - 1.5) * k);
        b.mesh.material.opacity = 0.8 * (1 - k) * st.fade;
        if (k >= 1) removeBit(b);
        continue;
      }
      if (b.kind === 'splat') {
        const k = Math.min(1, b.t / 1.2);
        b.mesh.material.opacity = 0.9 * (1 - k) * st.fade;
        if (k >= 1) removeBit(b);
        continue;
      }
      if (b.resting) {
        // A crumb on the food goes down with it.
        const rest = b.inBowl ? B.crumbRest(Math.hypot(b.mesh.position.x, b.mesh.position.z), st.fill, W.U, z, st.pileR) : 0.8 * z.KIB;
        if (b.mesh.position.y > rest + 0.5) {
          b.vy = (b.vy || 0) - W.G * dt;
          b.mesh.position.y = Math.max(rest, b.mesh.position.y + b.vy * dt);
        } else {
          b.vy = 0;
          b.mesh.position.y = rest;
        }
        continue;
      }
      const t = Math.min(b.t, b.T);
      const u = b.T > 0 ? t / b.T : 1;
      b.mesh.position.set(b.from.x + (b.to.x - b.from.x) * u, b.from.y + b.s * t - (W.G * t * t) / 2, b.from.z + (b.to.z - b.from.z) * u);
      if (b.t < b.T) continue;
      b.mesh.position.y = b.to.y;
      if (b.kind === 'drip') {
        if (b.inBowl) ripple(b.to.x, b.to.z);
        else splat(b);
        removeBit(b);
        continue;
      }
      if (!b.bounced) {
        // One small bounce on a little further, then rest.
        b.bounced = true;
        const dx = (b.to.x - b.from.x) / (b.T || 1);
        const dz = (b.to.z - b.from.z) / (b.T || 1);
        let nx = b.to.x + dx * 0.05;
        let nz = b.to.z + dz * 0.05;
        const nr = Math.hypot(nx, nz) || 1;
        const keep = b.inBowl ? Math.min(nr, 0.88 * z.IN) : Math.max(nr, z.R + 3);
        nx *= keep / nr;
        nz *= keep / nr;
        const rest = b.inBowl ? B.crumbRest(keep, st.fill, W.U, z, st.pileR) : 0.8 * z.KIB;
        const s = between(50, 80);
        b.from = { x: b.to.x, y: b.to.y, z: b.to.z };
        b.to = { x: nx, y: rest, z: nz };
        b.s = s;
        b.T = (s + Math.sqrt(s * s + 2 * W.G * Math.max(0, b.from.y - rest))) / W.G;
        b.t = 0;
        continue;
      }
      b.resting = true;
    }
    made.bits = made.bits.filter((b) => !b.gone);
  }

  function splat(b) {
    const mat = new THREE.MeshStandardMaterial({ color: 0x1e9bff, emissive: 0x0b62b8, emissiveIntensity: 0.6, roughness: 0.05, transparent: true, opacity: 0.9 * st.fade });
    const mesh = new THREE.Mesh(made.dripGeom, mat);
    mesh.position.set(b.to.x, 0.16 * z.KIB, b.to.z);
    mesh.scale.set(1.6, 0.25, 1.6);
    made.inner.add(mesh);
    made.bits.push({ id: st.nextId++, kind: 'splat', mesh, ownMat: mat, t: 0 });
  }

  // ---- the head lift ----
  const qa = new THREE.Quaternion();
  const qb = new THREE.Quaternion();
  const qc = new THREE.Quaternion();
  const side = new THREE.Vector3();
  const vn = new THREE.Vector3();
  const vmo = new THREE.Vector3();
  const saved = new Map();
  function turnAbout(bone, axis, angle) {
    if (!saved.has(bone)) saved.set(bone, bone.quaternion.clone());
    qa.setFromAxisAngle(axis, angle);
    bone.getWorldQuaternion(qb).premultiply(qa);
    bone.parent.getWorldQuaternion(qc).invert();
    bone.quaternion.copy(qc.multiply(qb));
    bone.updateMatrixWorld(true);
  }
  function restore() {
    for (const [b, q] of saved) b.quaternion.copy(q);
    saved.clear();
  }
  function headLift(dt) {
    let want = 0;
    const clip = W.clips.currentName() || '';
    if (st.shown && neck && head && mouth && LIFT_CLIPS.test(clip)) {
      side.set(1, 0, 0).applyQuaternion(petHolder.quaternion).normalize();
      neck.getWorldPosition(vn);
      mouth.getWorldPosition(vmo).sub(vn);
      vmo.addScaledVector(side, -vmo.dot(side));
      const R = vmo.length();
      const dy = vmo.y;
      const dh = Math.hypot(vmo.x, vmo.z);
      want = B.wantedLift(R, dy, dh, vn.y - W.scr.floor);
    }
    const step = 2.5 * Math.max(0, dt);
    st.lift = want > st.lift ? Math.min(want, st.lift + step) : Math.max(want, st.lift - step);
    if (Math.abs(st.lift) < 0.003) {
      st.lift = 0;
      return;
    }
    side.set(1, 0, 0).applyQuaternion(petHolder.quaternion).normalize();
    turnAbout(neck, side, -st.lift);
    turnAbout(head, side, B.DIP_HEAD * st.lift);
  }

  W.hooks.headLiftOff = () => {
    st.lift = 0;
  };
  // A task other than the meal cuts it short: the bowl fades.
  W.hooks.bowlFade = () => fadeOut(1 / 0.8, false);

  return {
    show,
    hide,
    fadeOut,
    step,
    stepBits,
    headLift,
    restore,
    state: st,
    get size() {
      return z;
    },
    get bits() {
      return made ? made.bits.map((b) => ({ id: b.id, kind: b.kind, resting: !!b.resting, inBowl: !!b.inBowl })) : [];
    },
    // The patch the bowl needs drawn: its x, half width and heights in points.
    patch() {
      if (!st.shown) return null;
      return { x: st.x, halfW: 1.3 * z.R + 16, y0: W.scr.floor - 0.17 * W.U, y1: W.scr.floor + 0.2 * W.U };
    },
  };
}
