// Picking the pet up with the mouse: the press (a click or a lift), the carried task (lift, hang,
// drop, fall, land, shake off) and the held pose, built each frame by aiming bones on top of the
// idle clip and put back before the next frame's clips. The decisions are walker-press.mjs's;
// this is the three.js side.
import * as PR from './walker-press.mjs';

const LEGS = ['fL', 'fR', 'bL', 'bR'];
const LEG_PARTS = ['hip', 'leg', 'foot', 'claw'];
const NEEDED_TAIL = ['tail_01', 'tail_02'];
const OPTIONAL_TAIL = ['tail_03', 'tail_04', 'tail_05'];
const EARS = ['ear_1L', 'ear_1R', 'Ear_02L', 'Ear_02R', 'ear_2L', 'ear_2R'];

// env: {holder, model, bones (Map name -> bone)}
export function installCarry(THREE, W, env) {
  const { holder, model, bones } = env;
  const C = W.C;
  const r0 = (v) => Math.round(v);
  const log = (t) => W.log(t);
  const V = (x = 0, y = 0, z = 0) => new THREE.Vector3(x, y, z);
  const Q = () => new THREE.Quaternion();

  // ---- the bones, the chest pivot and the head's own axes, found once ----
  const legs = {};
  const missing = [];
  for (const l of LEGS) {
    legs[l] = LEG_PARTS.map((p) => bones.get(`${p}_${l}`) || null);
    LEG_PARTS.forEach((p, i) => {
      if (!legs[l][i]) missing.push(`${p}_${l}`);
    });
  }
  for (const n of [...NEEDED_TAIL, 'spine_04', 'neck', 'head']) if (!bones.get(n)) missing.push(n);
  const tail = [...NEEDED_TAIL, ...OPTIONAL_TAIL].map((n) => bones.get(n) || null);
  while (tail.length && !tail[tail.length - 1]) tail.pop();
  const neck = bones.get('neck') || null;
  const head = bones.get('head') || null;
  const ears = EARS.map((n) => bones.get(n) || null).filter(Boolean);
  const posed = [...LEGS.flatMap((l) => legs[l]), ...tail, neck, head, ...ears].filter(Boolean);
  const saved = new Map(posed.map((b) => [b, Q()]));
  let off = missing.length > 0;

  const pivot = V(); // holder space
  let leftSign = 1;
  const headFwd = V(0, 0, 1); // the head's own forward and up, in its frame
  const headUp = V(0, 1, 0);

  const va = V();
  const vb = V();
  const vc = V();
  const vd = V();
  const qa = Q();
  const qb = Q();
  const qc = Q();
  const qi = Q();
  const m4 = new THREE.Matrix4();

  function setup() {
    if (off) {
      log(`pick up: missing bones ${missing.join(', ')}`);
      return;
    }
    holder.updateMatrixWorld(true);
    const inv = new THREE.Matrix4().copy(holder.matrixWorld).invert();
    const at = (b) => b.getWorldPosition(V()).applyMatrix4(inv);
    const fl = at(legs.fL[0]);
    const fr = at(legs.fR[0]);
    const sp = at(bones.get('spine_04'));
    pivot.copy(fl).add(fr).multiplyScalar(0.5).lerp(sp, 0.3);
    const dx = at(legs.bL[0]).x - at(legs.bR[0]).x;
    leftSign = dx < 0 ? -1 : 1;
    // The model's forward and up, seen from the head.
    head.getWorldQuaternion(qa).invert();
    model.getWorldQuaternion(qb);
    headFwd.set(0, 0, 1).applyQuaternion(qb).applyQuaternion(qa).normalize();
    headUp.set(0, 1, 0).applyQuaternion(qb).applyQuaternion(qa).normalize();
    const f = (v) => v.toFixed(1);
    log(`pick up: chest pivot ${f(pivot.x)},${f(pivot.y)},${f(pivot.z)} (holder space), left side ${leftSign > 0 ? '+x' : '-x'}`);
  }

  // ---- the carry ----
  const c = {
    on: false,
    task: null,
    mode: 'lift',
    k: 0,
    h: 0,
    px: 0,
    py: 0,
    ox: 0,
    oy: 0,
    hx: 0,
    hy: 0,
    hvx: 0,
    hvy: 0,
    yaw0: 0,
    a: 0,
    w: 0,
    look: 0,
    lookTo: 0,
    lookT: 0,
    t: 0,
    floorY: 0,
    low: 0,
    clamped: false,
    surf: null,
    vx: 0,
    vy: 0,
    hasSaved: false,
    earHold: [],
  };
  let press = null;

  function endPose(why) {
    if (!c.on) return;
    c.on = false;
    log(`pick up: pose off, ${why}`);
  }

  // Aims a bone so the way to `child` points along `dir` (world), by `weight` of the full turn.
  function aim(bone, child, dir, weight) {
    if (!bone || !child || !(weight > 0) || !bone.parent) return;
    bone.getWorldPosition(va);
    child.getWorldPosition(vb).sub(va);
    if (vb.lengthSq() < 1e-12 || dir.lengthSq() < 1e-12) return;
    vb.normalize();
    vc.copy(dir).normalize();
    qa.setFromUnitVectors(vb, vc);
    qi.identity().slerp(qa, Math.min(1, weight));
    setWorldQuat(bone, bone.getWorldQuaternion(qb).premultiply(qi));
  }

  function setWorldQuat(bone, q) {
    bone.parent.getWorldQuaternion(qc).invert();
    bone.quaternion.copy(qc.multiply(q));
    bone.updateMatrixWorld(true);
  }

  // Turns a bone about a world axis by an angle.
  function turnAbout(bone, axis, angle) {
    if (!bone || !bone.parent) return;
    qi.setFromAxisAngle(axis, angle);
    setWorldQuat(bone, bone.getWorldQuaternion(qb).premultiply(qi));
  }

  // The head's nose along `nose`, its up as near the world's up as it can, by `weight`.
  const ql = Q();
  const qw = Q();
  const rl = V();
  const ul = V();
  const r = V();
  const u = V();
  function aimHead(nose, weight) {
    rl.crossVectors(headUp, headFwd).normalize();
    ul.crossVectors(headFwd, rl).normalize();
    ql.setFromRotationMatrix(m4.makeBasis(rl, ul, headFwd));
    const f = vd.copy(nose).normalize();
    u.set(0, 1, 0).addScaledVector(f, -f.y);
    if (u.lengthSq() < 1e-9) u.set(0, 0, 1);
    u.normalize();
    r.crossVectors(u, f).normalize();
    qw.setFromRotationMatrix(m4.makeBasis(r, u, f)).multiply(ql.invert());
    head.getWorldQuaternion(qb).slerp(qw, Math.min(1, weight));
    setWorldQuat(head, qb);
  }

  // ---- the held pose, each frame after the clips ----
  const qView = Q();
  const qPitch = Q();
  const qSwing = Q();
  const eView = new THREE.Euler();
  const X = V(1, 0, 0);
  const Z = V(0, 0, 1);
  const fwd = V();
  const belly = V();
  const left = V();
  const DOWN = V(0, -1, 0);
  const VIEW = V(0, 0, 1);
  const want = V();
  const lag = V();
  const out = V();
  const paws = LEGS.map((l) => legs[l][3]);

  function save() {
    for (const b of posed) saved.get(b).copy(b.quaternion);
    c.hasSaved = true;
  }

  function restore() {
    if (!c.hasSaved) return;
    for (const b of posed) b.quaternion.copy(saved.get(b));
    c.hasSaved = false;
  }

  function shakePose() {
    const s = PR.shakeAt(c.t);
    head.getWorldQuaternion(qa);
    fwd.copy(headFwd).applyQuaternion(qa).normalize();
    turnAbout(neck, fwd, 0.18 * s);
    head.getWorldQuaternion(qa);
    fwd.copy(headFwd).applyQuaternion(qa).normalize();
    turnAbout(head, fwd, 0.3 * s);
    for (const e of c.earHold) setWorldQuat(e.bone, qa.copy(e.q));
    // A variant's ears may flop a beat behind the head instead of being held (W.earFlop).
    if (W.earFlop) {
      const env = Math.sin(Math.PI * Math.min(1, Math.max(0, c.t) / PR.SHAKE_T));
      for (const n of ['ear_1L', 'ear_1R']) turnAbout(bones.get(n), fwd, W.earFlop(c.t, env));
    }
  }

  function pose() {
    save();
    if (c.mode === 'shake') {
      shakePose();
      return;
    }
    const hs = PR.smooth(Math.min(1, Math.max(0, c.h)));
    const p = PR.HANG * hs;
    const base = c.mode === 'fall' ? W.face * W.LIFE_YAW : c.yaw0;
    const yaw = base + (W.face * PR.HELD_YAW - base) * hs;
    eView.set(W.TILT, yaw, W.levelZ ? W.levelZ(yaw) : 0, 'ZXY');
    qView.setFromEuler(eView);
    qPitch.setFromAxisAngle(X, -p);
    qSwing.setFromAxisAngle(Z, c.a * hs);
    holder.quaternion.copy(qSwing).multiply(qView).multiply(qPitch);
    va.copy(pivot).multiply(holder.scale).applyQuaternion(holder.quaternion);
    holder.position.set(c.px - va.x, c.py - va.y, -va.z);
    holder.updateMatrixWorld(true);
    W.yaw = yaw;
    W.yawTo = yaw;
    if (hs > 0.001) {
      fwd.set(0, 0, 1).applyQuaternion(holder.quaternion);
      belly.set(0, -1, 0).applyQuaternion(holder.quaternion);
      left.set(leftSign, 0, 0).applyQuaternion(holder.quaternion);
      const sw = -c.w * 0.12;
      const ts = Math.sin(1.9 * W.clock) * 0.12;
      for (const [l, sign] of [
        ['bL', 1],
        ['bR', -1],
      ]) {
        const [hip, leg, foot, claw] = legs[l];
        out.copy(left).multiplyScalar(sign * 0.14);
        lag.set(sw, 0, 0);
        aim(hip, leg, want.copy(DOWN).addScaledVector(VIEW, 0.22).add(out).add(lag), 0.5 * hs);
        aim(leg, foot, want.copy(DOWN).addScaledVector(VIEW, 0.08).add(out).add(lag), hs);
        aim(foot, claw, want.copy(DOWN).addScaledVector(VIEW, 0.5).add(lag), hs);
      }
      for (const [l, sign] of [
        ['fL', 1],
        ['fR', -1],
      ]) {
        const [hip, leg, foot, claw] = legs[l];
        out.copy(left).multiplyScalar(sign);
        aim(hip, leg, want.set(0, 0, 0).addScaledVector(fwd, 0.3).addScaledVector(belly, 0.8).addScaledVector(out, 0.5), 0.5 * hs);
        aim(leg, foot, want.set(0, 0, 0).addScaledVector(fwd, -0.1).addScaledVector(belly, 0.9).addScaledVector(out, 0.3), hs);
        aim(foot, claw, want.set(0, 0, 0).addScaledVector(fwd, -0.75).addScaledVector(belly, 0.5), hs);
      }
      for (let i = 0; i + 1 < tail.length && i <= 3; i++) {
        if (!tail[i] || !tail[i + 1]) break;
        const s = (sw + ts) * (1 + 0.6 * i);
        aim(tail[i], tail[i + 1], want.set(Math.sin(s), -Math.cos(s), 0.15 + 0.18 * i), hs * (0.85 + 0.05 * i));
      }
      if (W.clock >= c.lookT) Object.assign(c, PR.nextLook(c.hvx, W.clock, W.random));
      c.look = PR.easeLook(c.look, c.lookTo, W.dt);
      aim(neck, head, want.set(0, 1, 0).addScaledVector(belly, 0.35), 0.85 * hs);
      aimHead(want.set(Math.sin(c.look), 0.12 + 0.08 * Math.sin(0.8 * W.clock), Math.cos(c.look)), hs);
    }
    // No paw under the line: the surface (or the floor) holds the body up.
    let low = Infinity;
    for (const pw of paws) low = Math.min(low, pw.getWorldPosition(va).y);
    c.clamped = false;
    if (low < c.floorY) {
      const d = c.floorY - low;
      holder.position.y += d;
      c.py += d;
      low += d;
      c.clamped = true;
      holder.updateMatrixWorld(true);
    }
    c.low = low;
    if (c.mode === 'fall') {
      if (c.clamped) {
        c.vy = Math.max(0, c.vy);
        c.vx *= 0.5;
      }
      const lo = W.scr.left + W.EDGE;
      const hi = W.scr.right - W.EDGE;
      const x = holder.position.x;
      const back = x < lo ? lo - x : x > hi ? hi - x : 0;
      if (back) {
        holder.position.x += back;
        c.px += back;
        holder.updateMatrixWorld(true);
      }
    }
    W.pos.x = holder.position.x;
    W.pos.y = holder.position.y - 2;
  }

  // The frame loop's carry step: ended when another task took over, posed while on.
  function step() {
    if (!c.on) return;
    if (W.task !== c.task) {
      endPose('replaced');
      return;
    }
    pose();
  }

  // ---- the carried task ----
  function* carried(myPress) {
    log('pick up: lifted under the front legs');
    W.clips.play('Idle_1', 0.25);
    W.carried = true;
    try {
      while (myPress.down) {
        yield;
        const dt = W.dt;
        const hand = PR.handStep(c, myPress.x, myPress.y, dt);
        c.hx = hand.hx;
        c.hy = hand.hy;
        c.hvx = hand.hvx;
        c.hvy = hand.hvy;
        c.k = Math.min(1, c.k + (dt > 0 ? dt / PR.LIFT_T : 0));
        c.h = c.k;
        c.mode = c.k < 1 ? 'lift' : 'held';
        const at = PR.carriedChest(myPress.x, myPress.y, c.ox, c.oy, c.k);
        c.px = at.x;
        c.py = at.y;
        const sw = PR.swingStep(c, hand.ax, PR.smooth(c.k), dt, PR.PEND_K * C, W.G);
        c.a = sw.a;
        c.w = sw.w;
        c.floorY = W.scr.floor + 2;
      }
      // Let go: a drop, never a throw.
      const [air, land] = W.climb.fallClips();
      const sp = PR.dropSpeeds(c.hvx, c.hvy, C);
      c.vx = sp.vx;
      c.vy = sp.vy;
      const fromY = W.pos.y;
      log(`pick up: dropped from ${r0(W.pos.x)},${r0(W.pos.y)} (lowest paw ${r0(c.low)}), hand ${r0(c.hvx)},${r0(c.hvy)} pt/s`);
      W.clips.play(air, 0.2);
      c.mode = 'fall';
      const began = W.clock;
      c.surf = PR.landingSurface(W.topSegments(), W.pos.x, c.low, W.scr.floor, C);
      for (;;) {
        yield;
        const dt = W.dt;
        const onIt = c.clamped || Math.abs(W.pos.y - c.surf.top) <= 0.5;
        if (c.h <= 0 && onIt) {
          const again = PR.landingSurface(W.topSegments(), W.pos.x, c.low, W.scr.floor, C);
          if (PR.sameSurface(again, c.surf)) break;
        }
        if (W.clock - began >= PR.FALL_LIMIT) break;
        c.surf = PR.landingSurface(W.topSegments(), W.pos.x, c.low, W.scr.floor, C);
        c.floorY = c.surf.top + 2;
        const f = PR.fallStep({ x: c.px, y: c.py, vx: c.vx, vy: c.vy }, dt, W.G);
        c.px = f.x;
        c.py = f.y;
        c.vx = f.vx;
        c.vy = f.vy;
        c.h = Math.max(0, c.h - (dt > 0 ? dt / PR.RIGHT_T : 0));
        const decay = Math.pow(0.01, dt);
        c.a *= decay;
        c.w *= decay;
        if (Math.abs(c.a) < 1e-3) c.a = 0;
        if (Math.abs(c.w) < 1e-3) c.w = 0;
      }
      // Landed.
      const s = c.surf;
      endPose('landed');
      W.pos.y = s.top;
      W.setPose('stand');
      W.yaw = W.face * W.LIFE_YAW;
      W.yawTo = W.yaw;
      W.carried = false;
      if (s.kind === 'win') {
        const win = W.winById(s.id);
        W.support = { kind: 'win', id: s.id, x0: win ? win.x0 : s.a, top: s.top };
        W.ledgeSince = W.clock;
      } else W.support = { kind: 'floor' };
      W.post('poll', W.support.kind === 'win');
      const fell = r0(fromY - s.top);
      if (s.kind === 'win') log(`pick up: landed on window ${s.id} (${s.app || ''}) at ${r0(W.pos.x)},${r0(W.pos.y)}, fell ${fell} pt`);
      else log(`pick up: landed on the floor at ${r0(W.pos.x)},${r0(W.pos.y)}, fell ${fell} pt`);
      yield* W.once(land, 0.1);
      // The shake-off.
      W.clips.play('Idle_1', 0.25);
      c.on = true;
      c.task = W.task;
      c.mode = 'shake';
      c.t = 0;
      c.earHold = [];
      yield;
      if (!W.earFlop) c.earHold = ears.map((b) => ({ bone: b, q: b.getWorldQuaternion(Q()) }));
      while (c.t < PR.SHAKE_T) {
        yield;
        c.t += W.dt;
      }
      endPose('shaken off');
      W.locked = false;
      log('pick up: shook off');
    } finally {
      W.carried = false;
    }
  }

  // ---- picking up ----
  W.pickUp = (reason) => {
    if (!press) return;
    press.drag = true;
    if (off) {
      log('pick up: not set up, ignored');
      return;
    }
    W.away = false;
    if (W.hooks.headLiftOff) W.hooks.headLiftOff();
    log(`pick up: ${reason}; task ${W.label()} pose ${W.pose} at ${r0(W.pos.x)},${r0(W.pos.y)}`);
    const t = W.run(carried(press), 'carried');
    holder.updateMatrixWorld(true);
    const chest = holder.localToWorld(va.copy(pivot));
    Object.assign(c, {
      on: true,
      task: t,
      mode: 'lift',
      k: 0,
      h: 0,
      px: chest.x,
      py: chest.y,
      ox: press.x - chest.x,
      oy: press.y - chest.y,
      hx: press.x,
      hy: press.y,
      hvx: 0,
      hvy: 0,
      yaw0: W.yaw,
      a: 0,
      w: 0,
      look: 0,
      lookTo: 0,
      lookT: W.clock + 0.6,
      floorY: W.scr.floor + 2,
      low: W.pos.y,
      clamped: false,
      surf: null,
    });
    W.locked = true;
    W.footHold = false;
    W.turning = false;
    W.ride.x = 0;
    W.ride.y = 0;
    W.setPose('air');
    W.lieBelly = false;
    W.sleeping = false;
    W.support = { kind: 'floor' };
    W.post('poll', false);
  };

  // ---- the press ----
  // The pointer reactions lift a press held still.
  W.hooks.pressHeld = () => {
    if (PR.pressHeld(press, W.clock)) W.pickUp('held still');
  };

  function down(x, y) {
    press = PR.pressDown(x, y, W.clock);
    W.pressed = true;
    W.post('grab', true);
    log(`press on the cat at ${r0(x)},${r0(y)}, pose ${W.pose}`);
  }

  function move(x, y) {
    if (PR.pressMove(press, x, y)) W.pickUp('moved');
  }

  function up() {
    const what = PR.pressUp(press);
    if (!what) return;
    press.down = false;
    press = null;
    W.pressed = false;
    W.post('grab', false);
    if (what === 'letGo') log('pick up: let go');
    else W.click();
  }

  // A press the app never saw released.
  function letGo() {
    if (!press || !press.down) return;
    log('pick up: the host saw no button held, let go');
    up();
  }

  // ---- the click ----
  // A variant page may answer a click its own way (hooks.click).
  W.clickTask = function* clickTask() {
    if (W.pose === 'lie' || W.sleeping) {
      yield* W.toStand();
      yield* W.once('Idle_3');
      return;
    }
    yield* W.toStand();
    yield* W.halt();
    const all = ['Idle_3', 'Attack_F', 'Bark'];
    yield* W.once(all[Math.min(2, Math.floor(W.random() * 3))]);
  };

  W.click = () => {
    log(`click on the cat, pose ${W.pose}`);
    if (W.hooks.click) {
      W.hooks.click();
      return;
    }
    if (W.locked || (W.chillOn() && !W.chill.home)) return;
    W.away = false;
    W.run(W.clickTask(), 'cmd click');
  };

  // Mouse events in page coordinates: the page fills the stage window, y grows downward.
  function listen(win) {
    const at = (e) => [e.clientX, W.scr.h - e.clientY];
    win.addEventListener('mousedown', (e) => {
      if (e.button !== 0 || e.ctrlKey) return;
      const [x, y] = at(e);
      down(x, y);
    });
    win.addEventListener('mousemove', (e) => {
      if (!press) return;
      const [x, y] = at(e);
      move(x, y);
    });
    win.addEventListener('mouseup', (e) => {
      if (e.button !== 0) return;
      up();
    });
  }

  return {
    setup,
    listen,
    down,
    move,
    up,
    letGo,
    restore,
    step,
    get off() {
      return off;
    },
    set off(v) {
      off = !!v;
    },
    get carry() {
      return c;
    },
    get press() {
      return press;
    },
    // Where the chest pivot is drawn now (world, stage points).
    chestNow: () => {
      const p = holder.localToWorld(V().copy(pivot));
      return { x: p.x, y: p.y };
    },
  };
}
