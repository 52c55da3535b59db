// The move rules of the walking pets that climb by the wall run only. Installed over the climb
// engine, before the hoop and the wall run (which wrap what is set here): every leap, jump down,
// floor jump and hop of the climb engine is switched off, no jump clip plays outside a task that
// owns the pet, no pounce strike plays at all, and asked to come down from a window with no other
// way she steps off its nearer end in a crouch. On her own she stays up.

// The pounce strikes: no pet of these pages plays them.
export const POUNCE = Object.freeze(['Attack_Crouch_IP', 'Attack_J']);
export const EVENTS_KEPT = 400;
export const STEP_IN = 0.8; // the spot she steps off from, in from the end, times her height
export const STEP_CARRY = 0.9; // how far the step off carries her, times her height
export const BAIL_CARRY = 0.3; // a window closed under her: the fall's carry, times U

const NEAR = 1; // she stands on a stretch when within this many points of it

// A clip is banned when the asked name or the real clip behind it is a jump (unless a hoop owns
// the pet) or a pounce strike.
export function banned(asked, real, hoop) {
  for (const n of [asked, real]) {
    if (typeof n !== 'string') continue;
    if (POUNCE.includes(n)) return true;
    if (!hoop && n.startsWith('Jump')) return true;
  }
  return false;
}

// The visible stretch of window `id` that holds x, or null.
export function holdingStretch(segs, id, x) {
  if (!Array.isArray(segs)) return null;
  for (const s of segs) if (s && s.id === id && x >= s.a - NEAR && x <= s.b + NEAR) return s;
  return null;
}

// Where the step off goes: the nearer end of the stretch (the left one on a tie goes right: she
// must be nearer the left one to take it), the side she faces and the spot she walks to first.
export function stepOffPlan(seg, x, C) {
  const left = x - seg.a < seg.b - x;
  return left ? { f: -1, spot: seg.a + STEP_IN * C } : { f: 1, spot: seg.b - STEP_IN * C };
}

const onWindow = (S) => !!S.support && S.support.kind === 'win';

export function installMoveRules(climb, S) {
  const C = S.CAT_PX;
  const events = [];
  if (!Array.isArray(climb.violations)) climb.violations = [];
  const label = () => (S.task && typeof S.task.label === 'string' ? S.task.label : '');

  const event = (k, details = {}) => {
    events.push({ k, t: Math.round(S.clock * 100) / 100, details });
    if (events.length > EVENTS_KEPT) events.splice(0, events.length - EVENTS_KEPT);
    let text;
    try {
      text = JSON.stringify(details);
    } catch (e) {
      text = '{}';
    }
    S.log(`moves: ${k} ${text}`);
  };

  const realName = (name) => {
    try {
      return typeof S.clipName === 'function' ? S.clipName(name) : null;
    } catch (e) {
      return null;
    }
  };

  // The hoop replaces this: true while its task owns the pet.
  climb.hoopOwns = () => false;
  const hoop = () => typeof climb.hoopOwns === 'function' && climb.hoopOwns() === true;

  climb.jumpAllowed = (name) => !String(name).startsWith('Jump') || hoop();

  const earlierGuard = climb.guard;
  climb.guard = (name) => {
    const n = String(name);
    if (banned(n, realName(n), hoop())) {
      climb.violations.push({ clip: n, state: climb.state, task: label(), t: S.clock });
      S.log(`guard: refused ${n}, no jumping or pouncing on this pet`);
      return false;
    }
    return typeof earlierGuard === 'function' ? earlierGuard(n) : true;
  };

  climb.wallWaysOnly = true;

  // The step-off way: one only while she stands on a window.
  const stepOffWay = () =>
    onWindow(S) ? { kind: 'stepoff', on: 'floor', id: S.support.id, lx: S.pos.x, H: -1, mode: 'step' } : null;

  climb.leapUpTargets = () => [];
  climb.leapTargets = () => [];
  climb.jumpPlan = () => [];
  climb.pickGap = () => null;
  climb.pickLeap = () => null;
  climb.hopPlan = () => null;
  climb.gapFor = (id) => {
    const g = stepOffWay();
    if (!g || (id !== undefined && id !== null && id !== g.id)) return null;
    const l = label();
    return l === 'life' || l === 'away' ? null : g;
  };
  climb.forcedFloorJump = () => stepOffWay();

  // eslint-disable-next-line require-yield
  climb.over = function* over() {
    return 'refused';
  };
  // eslint-disable-next-line require-yield
  climb.huntClimb = function* huntClimb() {
    return false;
  };
  // A window closed under her: the crouch fall, no jump.
  climb.bail = () => S.drop(BAIL_CARRY * S.U, false);

  const refused = (g) => {
    event('refused', { kind: g && typeof g === 'object' ? g.kind : null, task: label() });
    return false;
  };

  // eslint-disable-next-line require-yield
  climb.up = function* up(g) {
    return refused(g);
  };

  climb.down = function* down(g) {
    if (!g || g.kind !== 'stepoff') return refused(g);
    return yield* stepOff();
  };

  // Off the floor there is no way up to another top.
  // eslint-disable-next-line require-yield
  climb.upTo = function* upTo() {
    climb.noWay = true;
    return false;
  };

  function* stepOff() {
    if (!onWindow(S)) return false;
    const id = S.support.id;
    const seg = holdingStretch(S.topSegments(), id, S.pos.x);
    if (seg) {
      const { f, spot } = stepOffPlan(seg, S.pos.x, C);
      yield* S.toStand();
      yield* S.turnTo(f);
      yield* S.walkTo(spot, 'Walk_F_IP');
      if (!onWindow(S)) return false;
      // A walk back inside her bounds may have turned her away from the end.
      if (S.face !== f) yield* S.turnTo(f);
    }
    event('step off', { win: S.support.id, x: Math.round(S.pos.x), face: S.face });
    S.locked = true;
    try {
      yield* S.drop(STEP_CARRY * C, false);
    } finally {
      S.locked = false;
    }
    return true;
  }

  S.log('moves: installed');
  return {
    get events() {
      return events.slice();
    },
    get refused() {
      return climb.violations.slice();
    },
  };
}
