// The horse's and the lion's own body work through a wall run's jumps. The horse comes down off a
// top as a horse drops off a bank: its body line steered nose down to the touch and back, its
// forehand propped so the shoulders never sink under `prop` of their standing height, the lead
// foreleg reaching for the floor first and the other after it, the hind legs swung under once the
// forelegs are down, the neck stretching down with the reach; off a low top its head held up; over
// a window's edge its hind hooves gathered in under it. The lion folds his legs in the air.
//
// The pure parts (a soft floor, a braked prop, a secant turn, the foreleg and hind-leg timing, the
// over-the-edge tuck) work on plain numbers; makeHorseBody binds them to the rig as the paw hook's
// body module (air, body, paws).
import * as THREE from './three.module.js';
import { STYLE_DOWN } from './wallrun-down.js';
import { byFamily } from './wallrun-measure.js';
import { PAW_STYLE } from './wallrun-style.js';

const smooth = (u) => {
  const x = Math.min(1, Math.max(0, u));
  return x * x * (3 - 2 * x);
};

// ---- pure parts ----

// A floor softened over `width`: y itself far above the floor, never under it.
export function softFloor(y, floor, width) {
  if (!(width > 0)) return Math.max(y, floor);
  const x = (y - floor) / width;
  // log(1 + e^x) without overflow.
  const sp = x > 30 ? x : x < -30 ? Math.exp(x) : Math.log1p(Math.exp(x));
  return floor + width * sp;
}

// The propped height of the shoulders: the soft floor over where the pose puts them, coming down
// no faster than a brake of `brake` (points/s^2) lets it stop at the floor. A fresh prop starts
// where the pose is.
export function makeProp() {
  const p = {
    y: NaN,
    reset() {
      p.y = NaN;
    },
    // natural: where the pose puts the shoulders; floor: the prop's floor; width: its softness.
    step(dt, natural, floor, width, brake) {
      const want = softFloor(natural, floor, width);
      if (!Number.isFinite(p.y) || want >= p.y || !(dt > 0)) p.y = want;
      else {
        const fall = Math.sqrt(2 * brake * Math.max(0, p.y - floor)) * dt;
        p.y = Math.max(want, floor, p.y - fall);
      }
      return p.y;
    },
  };
  return p;
}

// Turns toward the angle at which f(angle) = want: a first trial turn, then up to `steps` secant
// steps, each within `within` of where it started; the closest result is kept and set last
// (f sets the pose it measures). Answers {angle, miss}.
export function secantTurn(f, a0, want, first, steps = 3, within = 0.8) {
  let a = a0;
  let ea = f(a) - want;
  let best = { angle: a, miss: ea };
  if (Math.abs(ea) < 1e-6) return best;
  let b = a0 + first;
  let eb = f(b) - want;
  if (Math.abs(eb) < Math.abs(best.miss)) best = { angle: b, miss: eb };
  for (let k = 0; k < steps && Math.abs(eb) > 1e-6 && eb !== ea; k++) {
    let c = b - (eb * (b - a)) / (eb - ea);
    c = Math.min(b + within, Math.max(b - within, c));
    a = b;
    ea = eb;
    b = c;
    eb = f(b) - want;
    if (Math.abs(eb) < Math.abs(best.miss)) best = { angle: b, miss: eb };
  }
  if (b !== best.angle) f(best.angle);
  return best;
}

// The body line wanted (nose down over standing, radians): from its take-off value to `aim` at
// the touch by the share of the fall done, then to `aimEnd` over the landing's level time; never
// more than `aimUp` nose up.
export function aimLine(o, style = PAW_STYLE) {
  const aim = byFamily(style.aim, o.family, 0);
  const end = byFamily(style.aimEnd, o.family, aim);
  let want;
  if (o.landing) want = aim + (end - aim) * smooth(o.levelT > 0 ? o.since / o.levelT : 1);
  else want = o.from + (aim - o.from) * Math.min(1, Math.max(0, o.fallShare));
  return Math.max(-style.aimUp, want);
}

// The steered line's step toward the wanted one, at most `aimRate` a second.
export const aimStep = (now, want, dt, rate = PAW_STYLE.aimRate) => now + Math.max(-rate * dt, Math.min(rate * dt, want - now));

// The time until a pelvis at y rising at vy under gravity G comes down to standing height ys.
export function timeToStand(y, vy, G, ys) {
  const disc = vy * vy + 2 * G * (y - ys);
  if (disc < 0) return Infinity;
  return Math.max(0, (vy + Math.sqrt(disc)) / G);
}

// The forelegs' reach for the floor. Each frame: {dt, tStand (seconds until the pelvis would reach
// standing height), hoofY: [left, right] over the floor, shoulderX: [left, right], f (facing),
// height, planted: [bool, bool] (the hoof stands on the floor), lifted: [bool, bool] (the run lifts
// it or the leg is straight)}. Answers per leg {on, x (over the floor: its point ahead), up (its
// least height over the floor), w (the reach's weight)}, whether a hoof is down and whether both
// have come down.
export function makeForelegs(style = PAW_STYLE, family = 'horse') {
  const out = [0, 1].map(() => ({ on: false, x: 0, up: 0, w: 0, planted: false, done: false, been: false }));
  const s = {
    out,
    t: -1, // since the reach began, -1 before it
    lead: -1,
    leadDown: -1, // since the lead's hoof came down
    down: false,
    both: false,
    reset() {
      s.t = -1;
      s.lead = -1;
      s.leadDown = -1;
      s.down = false;
      s.both = false;
      for (const o of out) Object.assign(o, { on: false, x: 0, up: 0, w: 0, planted: false, done: false, been: false });
    },
    step(o) {
      const reachT = byFamily(style.foreReach, family, 0);
      if (!(reachT > 0)) return s; // a family without the reach keeps its clip's forelegs
      if (s.t < 0 && o.tStand <= reachT) {
        s.t = 0;
        // The lower foreleg leads.
        s.lead = o.hoofY[0] <= o.hoofY[1] ? 0 : 1;
      } else if (s.t >= 0) s.t += o.dt;
      if (s.t < 0) return s;
      const H = o.height;
      for (let k = 0; k < 2; k++) {
        const leg = out[k];
        const isLead = k === s.lead;
        const since = isLead ? s.t : s.t - style.foreLag;
        // A planted hoof stays until the run lifts it or the leg is straight; the leg is the
        // clip's from then on.
        if (leg.planted && o.lifted && o.lifted[k]) {
          leg.planted = false;
          leg.done = true;
        } else if (!leg.done && o.planted && o.planted[k] && since >= 0) leg.planted = true;
        leg.on = since >= 0 && !leg.done;
        leg.w = leg.on ? smooth(since / style.foreIn) : 0;
        if (leg.done) continue;
        leg.x = o.shoulderX[k] + o.f * (style.foreAhead + (isLead ? 0 : style.foreStep)) * H;
        if (isLead) leg.up = 0;
        else {
          // Held up until the lead is down, then brought down.
          const lift = style.foreUp * H;
          leg.up = s.leadDown < 0 ? lift : lift * (1 - smooth(s.leadDown / style.foreDown));
        }
      }
      if (s.leadDown >= 0) s.leadDown += o.dt;
      else if (out[s.lead].planted) s.leadDown = 0;
      s.down = out[0].planted || out[1].planted;
      for (const leg of out) leg.been = leg.been || leg.planted;
      s.both = out[0].been && out[1].been; // both have come down (the first may be up again)
      return s;
    },
  };
  return s;
}

// The hind legs after the forelegs: gathered under the hips while the forelegs reach, then swung
// to the floor ahead of the hip over `hindReach`, the first `hindLag` after both forelegs are
// down, the second `hindPair` later. Each frame: {dt, reaching (the forelegs reach), foreDown
// (both forelegs down), lower (the leg nearer the floor: 0 left, 1 right)}. Answers per leg
// {mode ('clip', 'gather', 'swing', 'down'), u (the swing's progress)}.
export function makeHindlegs(style = PAW_STYLE, family = 'horse') {
  const out = [0, 1].map(() => ({ mode: 'clip', u: 0 }));
  const s = {
    out,
    since: -1, // since both forelegs came down
    first: -1,
    reset() {
      s.since = -1;
      s.first = -1;
      for (const o of out) Object.assign(o, { mode: 'clip', u: 0 });
    },
    step(o) {
      const reachT = byFamily(style.hindReach, family, 0);
      if (s.since < 0 && o.foreDown) {
        s.since = 0;
        s.first = o.lower === 1 ? 1 : 0;
      } else if (s.since >= 0) s.since += o.dt;
      for (let k = 0; k < 2; k++) {
        const leg = out[k];
        if (s.since < 0) {
          leg.mode = o.reaching ? 'gather' : 'clip';
          continue;
        }
        const start = style.hindLag + (k === s.first ? 0 : style.hindPair);
        const t = s.since - start;
        if (t < 0) leg.mode = 'gather';
        else if (t < reachT) {
          leg.mode = 'swing';
          leg.u = smooth(t / reachT);
        } else {
          leg.mode = 'down';
          leg.u = 1;
        }
      }
      return s;
    },
  };
  return s;
}

// The horse's neck and head stretching down with the forelegs' reach and coming back: radians.
export function headDownAt(since, family, style = PAW_STYLE) {
  const most = byFamily(style.headDown, family, 0);
  if (!most || since < 0) return 0;
  const s = Math.sin(Math.PI * Math.min(1, since / style.headT));
  return most * s * s;
}

// The lion's fold at a share of the time in the air: {hip, leg, fore (radians)}.
export function airTuckAt(share, family, style = PAW_STYLE) {
  const t = byFamily(style.airTuck, family, null);
  if (!t) return null;
  const k = Math.sin(Math.PI * Math.min(1, Math.max(0, share)));
  return { hip: t.hip * k, leg: t.leg * k, fore: ((t.fore * Math.PI) / 180) * k, k };
}

// A hind hoof going over a window's edge: held where it stood on the top until the leg is straight
// (the push over the lip), then stepped in over `tuckIn` under the hip, on the top while that is
// under it, else on the side, and held there until the stride puts it down. Each frame per hoof:
// {dt, straight, hip {x, y}, leg (its length), f (facing out over the edge), wall {x, top,
// inward}, ground, lift, from {x, y} (where the step starts: the hoof now)}. Answers {mode ('hold',
// 'step', 'tucked'), x, y}.
export function makeOverTuck(style = PAW_STYLE) {
  const mk = () => ({ mode: 'hold', t: 0, from: null, to: null, x: 0, y: 0, side: false });
  const hooves = [mk(), mk()];
  return {
    hooves,
    reset() {
      for (const h of hooves) Object.assign(h, mk());
    },
    step(k, o) {
      const h = hooves[k];
      if (h.mode === 'hold' && o.straight) {
        const x = o.hip.x + o.f * style.tuckFwd * o.leg;
        let y = o.hip.y - style.tuckLeg * o.leg;
        const onTop = o.wall.inward * (x - o.wall.x) >= 0;
        h.side = !onTop;
        if (onTop) y = o.wall.top + 2 + o.ground;
        h.to = { x: onTop ? x : o.wall.x - o.wall.inward * o.ground, y };
        h.from = { x: o.from.x, y: o.from.y };
        h.mode = 'step';
        h.t = 0;
      }
      if (h.mode === 'step') {
        h.t += o.dt;
        const u = Math.min(1, h.t / style.tuckIn);
        const e = smooth(u);
        const lift = o.lift * Math.sin(Math.PI * u);
        h.x = h.from.x + (h.to.x - h.from.x) * e - (h.side ? o.wall.inward * lift : 0);
        h.y = h.from.y + (h.to.y - h.from.y) * e + (h.side ? 0 : lift);
        if (u >= 1) h.mode = 'tucked';
      }
      if (h.mode === 'tucked') {
        h.x = h.to.x;
        h.y = h.to.y;
      }
      return h;
    },
  };
}

// ---- the binding to the rig: the paw hook's body module ----

const wrap = (a) => a - 2 * Math.PI * Math.floor((a + Math.PI) / (2 * Math.PI));
const DOWN_PHASES = ['flight', 'touch'];

// env: {S, climb, pet () (sizes in points), family, ground (i) (a claw's height over what it
// stands on, points), idle (the idle clip's name), style}. The move object is read for: `down`
// (or its plan's: a jump down to the floor; else a move that began on a window top is one),
// `lowTop` (or a plan's `hop` on the way down: off a low top), `f` (the facing), `Jg` (the
// jump's own gravity; else read off the path), `airT` (the planned time in the air), `levelT`
// (the landing's level time), all optional. Its `landing` is set when a hoof or a propped
// forehand starts the landing.
export function makeHorseBody(env) {
  const { S, climb } = env;
  const style = env.style || PAW_STYLE;
  const family = env.family;
  const horse = family === 'horse';
  const prop = makeProp();
  const fore = makeForelegs(style, family);
  const hind = makeHindlegs(style, family);
  const tuck = makeOverTuck(style);
  const v = new THREE.Vector3();
  const v2 = new THREE.Vector3();
  const p0 = new THREE.Vector3();
  const axis = new THREE.Vector3();
  const shW = new THREE.Vector3();
  const pelW = new THREE.Vector3();
  const kneeW = new THREE.Vector3();
  const upW = new THREE.Vector3();
  const dnW = new THREE.Vector3();
  const q = new THREE.Quaternion();
  const pq = new THREE.Quaternion();
  const stand = { ok: false, pelvis: 0, shoulder: 0, over: 0, line: 0 };
  const newState = () => ({
    phase: null,
    clock: undefined,
    t: 0,
    y: NaN,
    vy: NaN,
    jg: 0,
    n: 0,
    top: -Infinity,
    from: 0,
    line: NaN,
    landT: -1,
    airT: 0,
    reachT: -1,
    plant: [null, null, null, null],
    down: [false, false],
    straight: [false, false],
    seenLow: [false, false],
    hindOff: [false, false],
    drawn: [null, null],
  });
  // Whether a move comes down to the floor: said by the move, else read from where it started (a
  // move that begins on a window top comes down off it).
  const fromTop = new WeakMap();
  const isDown = (m) => {
    if (m.down || (m.plan && m.plan.down)) return true;
    if (!fromTop.has(m)) fromTop.set(m, !!S.support && S.support.kind === 'win' && m.phase !== 'touch');
    return fromTop.get(m);
  };
  const offLowTop = (m) => !!(m.lowTop || (m.plan && m.plan.hop && isDown(m)));
  const st = newState();

  // The jump's own gravity: the move's, else read off the thrown path's bend, else the scene's.
  const G = (m) => (m && m.Jg > 0 ? m.Jg : st.jg > 0 ? st.jg : S.G || 2600);
  const bone = (rig, n) => (rig && rig.bones ? rig.bones.get(n) || null : null);
  const shoulders = (rig, out) => {
    const l = bone(rig, 'hip_fL');
    const r = bone(rig, 'hip_fR');
    if (!l || !r) return null;
    l.getWorldPosition(out);
    r.getWorldPosition(v2);
    return out.add(v2).multiplyScalar(0.5);
  };
  const angleUp = (pel, sh, f) => Math.atan2(sh.y - pel.y, f * (sh.x - pel.x));

  // Measured once at setup, in the idle pose: the shoulders' standing height over the feet point
  // and over the pelvis, and the standing body line (radians nose up, pelvis to shoulders).
  function setup(rig) {
    if (!horse || !rig || !rig.pelvis || typeof climb.samplePose !== 'function') return stand;
    climb.samplePose(env.idle || 'Idle_1', 0);
    S.holder.updateMatrixWorld(true);
    const pel = climb.proj(S.holder.worldToLocal(rig.pelvis.getWorldPosition(v)), 1, 0);
    const shW = shoulders(rig, new THREE.Vector3());
    if (!shW) return stand;
    const sh = climb.proj(S.holder.worldToLocal(shW), 1, 0);
    Object.assign(stand, { ok: true, pelvis: pel.y, shoulder: sh.y, over: sh.y - pel.y, line: angleUp(pel, sh, 1) });
    const idle = typeof S.act === 'function' ? S.act(env.idle || 'Idle_1') : null;
    if (idle) {
      idle.reset();
      idle.play();
      idle.setEffectiveWeight(1);
    }
    return stand;
  }

  // The body turned about the pelvis on top of the lean, the pelvis put back where it was.
  function turner(ctx) {
    const g = climb.body && climb.body.groups ? climb.body.groups.pitch : null;
    if (!g || !ctx.rig.pelvis) return null;
    const base = g.rotation.x;
    ctx.rig.pelvis.getWorldPosition(p0);
    const hx = S.holder.position.x;
    const hy = S.holder.position.y;
    return (extra) => {
      g.rotation.x = base + extra;
      S.holder.position.x = hx;
      S.holder.position.y = hy;
      S.holder.updateMatrixWorld(true);
      ctx.rig.pelvis.getWorldPosition(v);
      S.holder.position.x += p0.x - v.x;
      S.holder.position.y += p0.y - v.y;
      S.holder.updateMatrixWorld(true);
    };
  }

  // The landing's level time in the jump's own time (a slow runner for its size falls slower).
  const levelTime = (m) => STYLE_DOWN.level * Math.sqrt((S.G || 2600) / G(m));

  // The pelvis's fall read from the path: height, vertical speed, the top of the path; once a
  // frame, whichever of the hook's calls comes first.
  function track(ctx) {
    if (ctx.clock !== undefined && ctx.clock === st.clock) return;
    st.clock = ctx.clock;
    const m = ctx.m;
    isDown(m); // read where the move began at its first frame
    const fresh = m.phase !== st.phase;
    if (fresh) {
      st.t = 0;
      if (m.phase === 'flight') {
        st.top = -Infinity;
        st.line = NaN;
      }
      if (m.phase === 'touch') st.landT = 0;
      st.phase = m.phase;
    } else {
      st.t += ctx.dt;
      if (m.phase === 'touch') st.landT += ctx.dt;
    }
    const y = ctx.pelvis && Number.isFinite(ctx.pelvis.y) ? ctx.pelvis.y : ctx.rig.pelvis ? ctx.rig.pelvis.getWorldPosition(v).y : S.pos.y;
    const vy = Number.isFinite(st.y) && ctx.dt > 0 ? (y - st.y) / ctx.dt : 0;
    // In the flight the path is a parabola: its bend is the jump's gravity.
    st.n = fresh ? 0 : st.n + 1;
    if (m.phase === 'flight' && st.n >= 2 && ctx.dt > 0) {
      const g = -(vy - st.vy) / ctx.dt;
      if (g > 0) st.jg = st.jg > 0 ? st.jg + (g - st.jg) * 0.5 : g;
    }
    st.vy = vy;
    st.y = y;
    if (m.phase === 'flight') {
      st.top = Math.max(st.top, y);
      // Down to the floor, or up onto the window's top.
      const land = isDown(m) || !m.plan || !Number.isFinite(m.plan.topY) ? ctx.floor : m.plan.topY;
      if (fresh) st.airT = m.airT > 0 ? m.airT : timeToStand(y - land, st.vy, G(m), stand.pelvis || ctx.pet.hip);
    }
  }

  // ---- the air: the horse's head down with the reach, the lion's fold ----
  function air(ctx) {
    const m = ctx.m;
    track(ctx);
    if (!DOWN_PHASES.includes(m.phase) && m.phase !== 'spring') return;
    if (horse && st.reachT >= 0) {
      const a = headDownAt(st.reachT, family, style);
      ctx.bend(ctx.rig.neck, a / 2);
      ctx.bend(ctx.rig.head, a / 2);
    }
    const share = m.phase === 'flight' && st.airT > 0 ? st.t / st.airT : 0;
    const t = m.phase === 'flight' ? airTuckAt(share, family, style) : null;
    if (!t || t.k <= 0) return;
    for (const e of ['bL', 'bR']) {
      ctx.bend(bone(ctx.rig, `hip_${e}`), -t.hip);
      ctx.bend(bone(ctx.rig, `leg_${e}`), -t.leg);
    }
    // The forelegs reach forward, `fore` under level.
    const f = m.f || (ctx.d ? -ctx.d : 1);
    for (const e of ['fL', 'fR']) {
      const hip = bone(ctx.rig, `hip_${e}`);
      const c = bone(ctx.rig, `claw_${e}`);
      if (!hip || !c) continue;
      hip.getWorldPosition(v);
      c.getWorldPosition(v2);
      const face = Math.sign(v2.x - v.x) || f;
      const now = Math.atan2(v2.y - v.y, v2.x - v.x);
      const want = face > 0 ? -t.fore : Math.PI + t.fore;
      ctx.bend(hip, -face * wrap(want - now) * t.k);
    }
  }

  // ---- the body: the steered line and the prop (the horse's way down), the head up ----
  function body(ctx) {
    const m = ctx.m;
    track(ctx);
    if (!horse || !stand.ok) return;
    const down = isDown(m);
    if (!down || !DOWN_PHASES.includes(m.phase)) {
      prop.reset();
      return;
    }
    const rig = ctx.rig;
    const turn = turner(ctx);
    const sh = shW;
    if (!turn || !shoulders(rig, sh)) return;
    const pel = pelW;
    const read = () => {
      rig.pelvis.getWorldPosition(pel);
      shoulders(rig, sh);
    };
    read();
    const f = Math.sign(sh.x - pel.x) || 1;
    const line = () => {
      read();
      return stand.line - angleUp(pel, sh, f); // nose down over standing
    };
    // The body line: from its take-off value to `aim` at the touch, then to `aimEnd`.
    if (!Number.isFinite(st.line)) st.line = st.from = line();
    const fallShare = st.top > -Infinity && st.top - st.y > 0 ? (st.top - st.y) / Math.max(1e-6, st.top - (ctx.floor + stand.pelvis)) : 0;
    const want = aimLine({ family, from: st.from, fallShare, landing: m.phase === 'touch', since: Math.max(0, st.landT), levelT: m.levelT > 0 ? m.levelT : levelTime(m) }, style);
    st.line = aimStep(st.line, want, ctx.dt, style.aimRate);
    const L = (a) => {
      turn(a);
      return line();
    };
    const l0 = L(0);
    const sgn = Math.sign(L(0.02) - l0) || 1;
    let at = secantTurn(L, 0, st.line, sgn * (st.line - l0), 1).angle;
    // The prop: the shoulders over `prop` of their standing height, softly, braked.
    const H = stand.shoulder;
    const pr = byFamily(style.prop, family, 0);
    if (pr > 0 && (m.phase === 'touch' || st.vy <= 0)) {
      const Y = (a) => {
        turn(a);
        read();
        return sh.y - ctx.floor;
      };
      const natural = Y(at);
      const width = style.propSoft * H;
      const held = prop.step(ctx.dt, natural, pr * H, width, byFamily(style.propBrake, family, 0) * ctx.pet.height);
      if (natural < held - 0.01) {
        at = secantTurn(Y, at, held, -sgn * style.propStep).angle;
        if (m.phase === 'flight' && held - natural > width) m.landing = true;
      }
    }
    turn(at);
    // Off a low top the head is held up over the floor the same way.
    if (offLowTop(m) && rig.head) {
      const Hd = (a) => {
        turn(a);
        return rig.head.getWorldPosition(v).y - ctx.floor;
      };
      const natural = Hd(at);
      const low = style.headUp * ctx.pet.height;
      const wantH = softFloor(natural, low, style.headSoft * ctx.pet.height);
      if (natural < wantH - 0.01) at = secantTurn(Hd, at, wantH, -sgn * style.propStep).angle;
      turn(at);
    }
  }

  // A knee straightened to at least `kneeHold` degrees: the foot turned away from the leg.
  function straighten(rig, e) {
    const knee = bone(rig, `foot_${e}`);
    const elbow = bone(rig, `leg_${e}`);
    const c = bone(rig, `claw_${e}`);
    if (!knee || !elbow || !c) return;
    const k = knee.getWorldPosition(kneeW);
    const up = elbow.getWorldPosition(upW).sub(k);
    const dn = c.getWorldPosition(dnW).sub(k);
    const ang = up.angleTo(dn);
    const hold = (style.kneeHold * Math.PI) / 180;
    if (ang >= hold) return;
    axis.crossVectors(up, dn);
    if (axis.lengthSq() < 1e-12) return;
    axis.normalize();
    if (knee.parent) knee.parent.getWorldQuaternion(pq);
    else pq.identity();
    q.setFromAxisAngle(axis, hold - ang);
    knee.quaternion.premultiply(pq).premultiply(q).premultiply(pq.invert()).normalize();
    knee.updateWorldMatrix(false, true);
  }

  const reachWith = (ctx, i, T, chain) => {
    const c = ctx.rig.claws[i];
    const z = c ? c.getWorldPosition(v).z : 0;
    return climb.pawReach(i, { x: T.x, y: T.y, z }, c, chain);
  };

  // ---- the paws: the horse's forelegs and hind legs to the floor, its hind hooves over an edge ----
  function paws(ctx) {
    const m = ctx.m;
    if (!horse) return;
    if (m.phase === 'over' && byFamily(style.overTuck, family, 0)) overEdge(ctx);
    if (!isDown(m) || !DOWN_PHASES.includes(m.phase)) return;
    const rig = ctx.rig;
    const H = ctx.pet.height;
    const floor = ctx.floor;
    const claws = [0, 1, 2, 3].map((i) => ctx.claw(i));
    if (claws.some((c) => !c)) return;
    const tStand = m.phase === 'touch' ? 0 : st.vy <= 0 ? timeToStand(st.y - floor, st.vy, G(m), stand.pelvis || ctx.pet.hip) : Infinity;
    const shX = [0, 1].map((k) => (bone(rig, `hip_${k ? 'fR' : 'fL'}`) ? bone(rig, `hip_${k ? 'fR' : 'fL'}`).getWorldPosition(v).x : claws[k].x));
    const f = ctx.m.f || (ctx.d ? -ctx.d : 1);
    // The clip's hooves (before this frame's reach): the lower leads; a hoof is down where it was
    // drawn within `hoofOn` of the floor last frame.
    const hoofY = [0, 1].map((k) => claws[k].y - floor - env.ground(k));
    // The run lifts a planted hoof once its own stride has had it down and raises it again.
    for (let k = 0; k < 2; k++) st.seenLow[k] = fore.out[k].planted && (st.seenLow[k] || hoofY[k] <= style.foreOff * H);
    const lifted = [0, 1].map((k) => st.straight[k] || (st.seenLow[k] && hoofY[k] > style.foreOff * H));
    const wasOn = fore.t >= 0;
    fore.step({ dt: ctx.dt, tStand, hoofY, shoulderX: shX, f, height: H, planted: st.down, lifted });
    if (fore.t < 0) return;
    if (!wasOn) st.reachT = 0;
    else st.reachT += ctx.dt;
    for (let k = 0; k < 2; k++) {
      const leg = fore.out[k];
      const e = k ? 'fR' : 'fL';
      if (!leg.on) continue;
      const g = env.ground(k);
      if (!leg.on) {
        st.down[k] = false;
        st.plant[k] = null;
        continue;
      }
      if (leg.planted) {
        // Stood on a straightened knee, the elbow and shoulder taking it to its place.
        if (!st.plant[k]) st.plant[k] = { x: st.drawn[k] ? st.drawn[k].x : claws[k].x, y: floor + g };
        straighten(rig, e);
        const left = reachWith(ctx, k, st.plant[k], [bone(rig, `leg_${e}`), bone(rig, `hip_${e}`)].filter(Boolean));
        st.straight[k] = left > style.reach;
        st.down[k] = !st.straight[k];
        continue;
      }
      st.plant[k] = null;
      const T = { x: claws[k].x + (leg.x - claws[k].x) * leg.w, y: claws[k].y + (floor + g + leg.up - claws[k].y) * leg.w };
      let left = ctx.reach(k, T);
      // Out of reach: brought in under its shoulder a step at a time.
      for (let s = 1; s <= style.foreTuck && left > style.hoofOn && leg.up === 0; s++) {
        left = ctx.reach(k, { x: T.x + (shX[k] - T.x) * (s / style.foreTuck), y: T.y });
      }
      const c = ctx.claw(k);
      st.drawn[k] = c ? { x: c.x, y: c.y } : null;
      st.down[k] = !!c && c.y - (floor + g) <= style.hoofOn;
    }
    if (fore.down) m.landing = true;
    // The hind legs: gathered under the hips, then swung to the floor ahead of them.
    const both = fore.both;
    hind.step({ dt: ctx.dt, reaching: true, foreDown: both, lower: claws[2].y <= claws[3].y ? 0 : 1 });
    const w = Math.max(fore.out[0].w, fore.out[1].w);
    for (let k = 0; k < 2; k++) {
      const i = 2 + k;
      const e = k ? 'bR' : 'bL';
      const hip = bone(rig, `hip_${e}`);
      if (!hip) continue;
      const hx = hip.getWorldPosition(v).x;
      const g = env.ground(i);
      const leg = hind.out[k];
      const gather = { x: hx, y: Math.max(claws[i].y, floor + g + style.hindUp * H) };
      if (leg.mode === 'gather') ctx.reach(i, { x: claws[i].x + (gather.x - claws[i].x) * w, y: claws[i].y + (gather.y - claws[i].y) * w });
      else if ((leg.mode === 'swing' || leg.mode === 'down') && !st.hindOff[k]) {
        if (!st.plant[i]) st.plant[i] = { x: hx + f * style.hindAhead * H, y: floor + g };
        const to = st.plant[i];
        const left = ctx.reach(i, { x: gather.x + (to.x - gather.x) * leg.u, y: gather.y + (to.y - gather.y) * leg.u });
        // Planted until the body has gone on so far that the leg is straight: the clip's then.
        if (leg.mode === 'down' && left > style.reach) st.hindOff[k] = true;
      }
    }
  }

  // The hind hooves over the window's edge: held, pushed over the lip, gathered in under the hip.
  function overEdge(ctx) {
    const w = ctx.wall;
    if (!w) return;
    const rig = ctx.rig;
    const f = ctx.m.f || -(ctx.d || 1);
    for (let k = 0; k < 2; k++) {
      const i = 2 + k;
      const e = k ? 'bR' : 'bL';
      const hip = bone(rig, `hip_${e}`);
      const c = ctx.claw(i);
      if (!hip || !c) continue;
      const h = tuck.hooves[k];
      if (h.mode === 'hold' && !st.plant[i]) st.plant[i] = { x: c.x, y: c.y };
      const left = h.mode === 'hold' ? reachWith(ctx, i, st.plant[i], null) : 0;
      const legLen = ctx.pet.legHind || ctx.pet.hip;
      hip.getWorldPosition(v);
      const o = tuck.step(k, { dt: ctx.dt, straight: left > style.reach, hip: { x: v.x, y: v.y }, leg: legLen, f, wall: w, ground: env.ground(i), lift: (env.stepOut || 0.08) * ctx.pet.height, from: c });
      if (o.mode !== 'hold') ctx.reach(i, o);
    }
  }

  function release() {
    prop.reset();
    fore.reset();
    hind.reset();
    tuck.reset();
    Object.assign(st, newState());
  }

  return { setup, air, body, paws, release, stand, prop, fore, hind, tuck };
}
