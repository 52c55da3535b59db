// The jump down off a top (the walk to the edge, the look over, the flight that lands front paws
// first), the bail off a window that closed under her, and the hop over a pet. Installed onto
// the engine object `climb`.
import { IMPACT_JUMP, LOOK_PITCH, NOSE, PUSH, jumpPath } from './climb-jump-plan.js';
import { SQZ_MAX } from './climb-flight.js';
import { SKIN } from './climb-tables.js';
import { MOVED, tweens } from './climb-leap.js';

export const BAIL_OUT = 0.9; // of her height: the bail lands this far ahead
export const COVER_IN = 0.2; // of her height: a landing this far inside an open stretch
export const HIND_DOWN = 3; // points: a hind paw this near the landing line is down
export const HIND_WAIT = 6; // frames the landing waits for the hind paws

const smooth = (k) => k * k * (3 - 2 * k);
const sign = (v) => (v < 0 ? -1 : 1);

export function installJump(climb, S) {
  const C = S.CAT_PX;
  const { over } = tweens(S);

  // Where the drawn feet point is in the world (the holder stands there); null without a model.
  const feetWorld = () => {
    const h = S.holder;
    return h && h.position ? { x: h.position.x, y: h.position.y } : null;
  };
  const claws = () => {
    try {
      const c = climb.clawsNow();
      return c.every(Boolean) ? c : null;
    } catch (e) {
      return null;
    }
  };

  // The nose-down sign for a facing: against the upright lean's.
  const noseSign = (f) => {
    const up = climb.upright ? climb.upright(f) : null;
    return -sign(up ? up.q : 1);
  };

  // The look's tilt: full while her leading front claw is past the end of her stretch, none once
  // it is SKIN or more inside it.
  const lookTilt = (dir) => {
    const sup = S.support;
    const seg = sup && sup.kind === 'win' ? (S.topSegments() || []).find((s) => s.id === sup.id && S.pos.x >= s.a - 1 && S.pos.x <= s.b + 1) : null;
    const c = claws();
    const feet = feetWorld();
    if (!seg || !c || !feet) return LOOK_PITCH;
    const lead = dir > 0 ? Math.max(c[0].x, c[1].x) : Math.min(c[0].x, c[1].x);
    const x = S.pos.x + (lead - feet.x);
    const inside = dir > 0 ? seg.b - x : x - seg.a;
    if (inside <= 0) return LOOK_PITCH;
    if (inside >= SKIN) return 0;
    return LOOK_PITCH * (1 - inside / SKIN);
  };

  // While she leans to look over: a front claw over her own top is kept out of its title bar.
  const keepClawsOnTop = (top) => () => {
    const sup = S.support;
    const seg = sup && sup.kind === 'win' ? (S.topSegments() || []).find((s) => s.id === sup.id && S.pos.x >= s.a - 1 && S.pos.x <= s.b + 1) : null;
    const c = claws();
    const feet = feetWorld();
    if (!seg || !c || !feet) return;
    const lineW = feet.y + (top - S.pos.y);
    for (const i of [0, 1]) {
      const x = S.pos.x + (c[i].x - feet.x);
      if (x >= seg.a && x <= seg.b && c[i].y < lineW) climb.pawReach(i, { x: c[i].x, y: lineW, z: c[i].z });
    }
  };

  // The flight from where she is to (x1, y1) facing dir: the push, the nose going down past the
  // apex, the front claws pinned where they touch, the landing taken in the crouch.
  climb.flight = function* flight(x1, y1, dir, landOn) {
    const x0 = S.pos.x;
    const y0 = S.pos.y;
    const path = jumpPath({ C, G: S.G, scr: S.scr, tables: climb.tables }, x0, y0, x1, y1);
    const { T, vy } = path;
    const G = S.G;
    S.pose = 'air';
    climb.phase = 'air';
    S.play('JumpAir_low_F', 0.25);
    const yaw0 = climb.yaw !== null && climb.yaw !== undefined ? climb.yaw : S.face * S.LIFE_YAW;
    const yaw1 = dir * S.LIFE_YAW;
    S.face = dir;
    const pitch0 = climb.pitch;
    const nose = noseSign(dir) * NOSE;
    const tTop = Math.max(0, vy / G);
    const noseFor = Math.max(0.12, T - 0.08 - tTop);
    const t0 = S.clock;
    const fl = { pin: null, lift: 0, hindDown: false };
    climb.flying = fl;
    climb.event('launch', { from: [Math.round(x0), Math.round(y0)], to: [Math.round(x1), Math.round(y1)], T: +T.toFixed(3) });
    // After the mixer: the first touch of a front claw on the landing line pins the front paws.
    climb.step = () => {
      const c = claws();
      const feet = feetWorld();
      if (!c || !feet) return;
      const lineW = feet.y + (y1 - S.pos.y);
      if (!fl.pin && Math.min(c[0].y, c[1].y) <= lineW && S.clock > t0) {
        const d = lineW - Math.min(c[0].y, c[1].y);
        fl.lift += d;
        S.pos.y += d;
        fl.pin = [c[0].clone(), c[1].clone()].map((p) => {
          p.y += d;
          return p;
        });
        climb.event('front', { x: Math.round(S.pos.x), lift: +d.toFixed(1) });
      }
      if (fl.pin) {
        climb.pawReach(0, fl.pin[0]);
        climb.pawReach(1, fl.pin[1]);
      }
      fl.hindDown = Math.max(c[2].y, c[3].y) <= lineW + HIND_DOWN;
    };
    let t = 0;
    for (;;) {
      yield;
      const el = S.clock - t0;
      t = el < PUSH ? (el * el) / (2 * PUSH) : el - PUSH / 2;
      if (t >= T) break;
      const k = t / T;
      S.pos.x = x0 + (x1 - x0) * k;
      const yPath = y0 + vy * t - (G * t * t) / 2;
      // A lift taken at the pin eases out by the end of the path.
      S.pos.y = yPath + (fl.pin ? fl.lift * Math.max(0, 1 - k) : 0);
      climb.yaw = yaw0 + (yaw1 - yaw0) * Math.min(1, el / 0.3);
      const out = pitch0 * Math.max(0, 1 - el / 0.25);
      const down = t > tTop ? nose * smooth(Math.min(1, (t - tTop) / noseFor)) : 0;
      climb.pitch = out + down;
    }
    S.pos.x = x1;
    S.pos.y = y1;
    climb.yaw = yaw1;
    if (!fl.pin) yield; // one more frame: the claws are pinned where they are
    // The landing.
    if (landOn) landOn();
    S.pose = 'stand';
    climb.phase = 'after';
    const vImp = G * T - vy;
    const s = Math.max(1, vImp / IMPACT_JUMP);
    climb.event('land', { x: Math.round(S.pos.x), y: Math.round(S.pos.y), vImp: Math.round(vImp) });
    S.play('JumpLand_F_IP', 0.2);
    const lean0 = climb.pitch;
    yield* over(0.22 * s, (k) => {
      climb.pitch = lean0 * (1 - k) * (1 - k);
      climb.sqz = 1 - 0.12 * Math.min(s, SQZ_MAX) * Math.sin(Math.PI * k);
    });
    for (let i = 0; i < HIND_WAIT && !fl.hindDown && fl.pin; i++) yield;
    climb.step = null;
    climb.flying = null;
    climb.sqz = 1;
    climb.pitch = 0;
    S.pos.y = y1;
    yield* S.wait(0.15 * s);
    return s;
  };

  const jumpCheck = (g) => () => {
    if (climb.phase === 'before') {
      const w = S.winById(g.from);
      if (!w || Math.abs(w.top - g.fromTop) > MOVED) return 'the window moved or closed';
    }
    if (g.on === 'win') {
      const w = S.winById(g.id);
      if (!w || Math.abs(w.top - g.ly) > MOVED) return 'the landing window moved or closed';
      if (!(S.topSegments() || []).some((s) => s.id === g.id && g.lx >= s.a + COVER_IN * C && g.lx <= s.b - COVER_IN * C)) return 'the landing top got covered';
    }
    return null;
  };

  function* jumpSteps(g) {
    if (!(yield* climb.toTakeOff(g.ox, g.dir))) {
      climb.end('could not reach the edge');
      return;
    }
    // Look over the edge.
    const nose = noseSign(g.dir);
    climb.event('crouch', { look: true });
    S.play('CrouchIdle_start', 0.25);
    climb.step = keepClawsOnTop(g.fromTop);
    yield* over(0.45, (k) => (climb.pitch = nose * lookTilt(g.dir) * k));
    yield* over(0.45, () => (climb.pitch = nose * lookTilt(g.dir)));
    climb.step = null;
    S.play('JumpStart_F_IP', 0.2);
    const p0 = climb.pitch;
    yield* over(0.28, (k) => (climb.pitch = p0 * (1 - k)));
    const s = yield* climb.flight(g.lx, g.ly, g.dir, () => (g.on === 'win' ? climb.standOn(g.id) : (S.support = { kind: 'floor' })));
    yield* S.wait(0.35 * s);
    S.play('Idle_1', 0.3);
    yield* S.wait(0.3);
    if (S.support && S.support.kind === 'win') S.ledgeSince = S.clock;
    climb.event(g.on === 'win' ? 'on top' : 'on floor', { x: Math.round(S.pos.x) });
    climb.end('landed');
  }

  climb.jumpDown = function* jumpDown(g) {
    if (climb.state !== 'none' || !g || !climb.tables) return false;
    climb.begin('jumpdown', { mode: g.mode, on: g.on, id: g.id, ox: Math.round(g.ox), lx: Math.round(g.lx) });
    const r = yield* climb.watch(jumpCheck(g), jumpSteps(g));
    return r === 'done';
  };

  // A window closed under her: the jump at once, to the floor ahead.
  climb.bail = (dir) => {
    if (!climb.tables || climb.state !== 'none') return null;
    return (function* bail() {
      climb.begin('jumpdown', { mode: 'bail' });
      S.post('poll', false);
      const [lo, hi] = S.floorBounds();
      const f = dir === -1 ? -1 : 1;
      const x1 = Math.min(Math.max(S.pos.x + f * BAIL_OUT * C, lo), hi);
      S.support = { kind: 'floor' };
      climb.phase = 'air';
      S.play('JumpStart_F_IP', 0.1);
      yield* S.wait(0.1);
      const s = yield* climb.flight(x1, S.scr.floor, f, null);
      yield* S.wait(0.35 * s);
      S.play('Idle_1', 0.3);
      yield* S.wait(0.3);
      climb.event('on floor', { x: Math.round(S.pos.x) });
      climb.end('landed');
    })();
  };

  // The hop over a pet: "skipped" when another pet claimed the landing first, else "passed".
  climb.over = function* overPet(plan) {
    if (!plan || climb.state !== 'none') return 'skipped';
    const a = S.apart;
    if (a && typeof a.claim === 'function') {
      a.claim(plan.lx, plan.y0);
      if (typeof a.goalTaken === 'function' && a.goalTaken()) {
        if (typeof a.release === 'function') a.release();
        climb.event('hop', { skipped: plan.names });
        return 'skipped';
      }
    }
    climb.begin('over', { over: plan.names, lx: Math.round(plan.lx) });
    climb.event('hop', { over: plan.names, apex: Math.round(plan.apex), T: +plan.T.toFixed(3) });
    S.play('JumpStart_F_IP', 0.2);
    yield* S.wait(0.32);
    yield* climb.arc(S.pos.x, plan.y0, plan.lx, plan.y0, plan.T, plan.dir, 'JumpAir_horiz', 0.25);
    if (S.support && S.support.kind === 'win') climb.standOn(S.support.id);
    S.pose = 'stand';
    climb.phase = 'after';
    yield;
    climb.event('land', { x: Math.round(S.pos.x) });
    yield* climb.leapLanding((S.G * plan.T) / 2, false);
    climb.end('passed');
    return 'passed';
  };
}
