// Biscuit's pounce: she stalks a resting pointer on her own level and strikes it. The choices
// are plain functions (tested without a page); installPounce puts the task on the walker.

export const CROUCH_CYCLE = 1.208; // s, one crouch-walk stride
export const HOLD_PHASE = 0.414; // where in its cycle the stalk holds
export const STALK_NEAR_K = 0.75; // stalk until within this many CAT_PX plus half a stride
export const MOVED_PT = 80; // the pointer moved away: she gives up
export const SWAT_AGAIN_PT = 60; // still this near after the strike: one more swat
export const HELD_S = 1.5; // not moving for this long: held at a bound
export const LUNGE_ROOM_K = 0.55; // room ahead a strike from the crouch needs, in CAT_PX
export const LEVEL_K = 1.5; // a pointer further above or below is on another level
export const MENU_WAIT_S = 1.5;
export const MENU_LEAVE_PT = 60;
export const MENU_REST_S = 0.5;

// The half stride of the stalk in points: the crouch walk covers speed x its cycle a stride.
export function halfStride(crouchSpeed, U) {
  return 0.5 * crouchSpeed * CROUCH_CYCLE * U;
}

export const clampAim = (x, [lo, hi]) => Math.min(Math.max(x, lo), hi);
export const movedFrom = (p, from, pt) => Math.hypot(p.x - from.x, p.y - from.y) > pt;

// After the crouch, what the strike is: 'behind' (the pointer is now behind her), 'swat' (too
// little room ahead to lunge) or 'lunge'.
export function strikeChoice({ x, face, aim, room, C }) {
  if ((aim - x) * face < 0) return 'behind';
  return room < LUNGE_ROOM_K * C ? 'swat' : 'lunge';
}

// The menu's pounce: where the pointer is against the level she stands on. 'here' (on her
// level), {up: segment} (resting on a window top above her, inside its stretch) or 'unreachable'.
// segs: the window tops' stretches [{id, a, b, top}].
export function menuTarget({ px, py, standY, C, segs }) {
  if (Math.abs(py - standY) <= LEVEL_K * C) return 'here';
  if (py > standY) {
    for (const s of segs) {
      if (s.top > standY && Math.abs(py - s.top) <= LEVEL_K * C && px >= s.a && px <= s.b) return { up: s };
    }
  }
  return 'unreachable';
}

// The crouch walk's phase in [0, 1).
const phaseOf = (action, duration) => {
  const d = duration > 0 ? duration : CROUCH_CYCLE;
  return (((action.time % d) + d) % d) / d;
};

export function installPounce(W) {
  const C = W.C;
  const r0 = (v) => Math.round(v);
  const p = W.pointer;

  const aimX = () => clampAim(p.x, W.moveBounds());
  const room = () => {
    const [lo, hi] = W.moveBounds();
    return W.face > 0 ? hi - W.pos.x : W.pos.x - lo;
  };

  // Creeps toward the aim in the crouch walk, starting and ending held at the same phase.
  const stalk = function* stalk(from) {
    const near = STALK_NEAR_K * C + halfStride(W.SPEED.Crouch_F_IP || 0, W.U);
    if (Math.abs(aimX() - W.pos.x) <= near) return 'near';
    const act = W.clips.act('Crouch_F_IP');
    if (!act) return 'near';
    const dur = act.getClip().duration;
    W.clips.play('Crouch_F_IP', 0.12, 0);
    act.time = HOLD_PHASE * dur;
    yield* W.wait(0.12);
    W.clips.play('Crouch_F_IP', 0.12, 1);
    let lastX = W.pos.x;
    let movedAt = W.clock;
    let why = 'near';
    for (;;) {
      yield;
      if (Math.abs(W.pos.x - lastX) > 0.5) {
        lastX = W.pos.x;
        movedAt = W.clock;
      }
      const gap = (aimX() - W.pos.x) * W.face;
      if (gap <= near) break;
      if (movedFrom(p, from, MOVED_PT)) {
        why = 'moved';
        break;
      }
      if (W.clock - movedAt > HELD_S) {
        why = 'held';
        break;
      }
    }
    if (why !== 'held') {
      // The stride runs on to the holding phase.
      let last = phaseOf(act, dur);
      for (let guard = 0; guard < 600; guard++) {
        yield;
        const ph = phaseOf(act, dur);
        if ((last < HOLD_PHASE && ph >= HOLD_PHASE) || (ph < last && (ph >= HOLD_PHASE || last < HOLD_PHASE))) break;
        last = ph;
      }
    }
    W.clips.play('Crouch_F_IP', 0, 0);
    W.clips.play('CrouchIdle_loop_2', 0.12);
    return why;
  };

  const giveUp = function* giveUp(line) {
    W.log(line);
    yield* W.toStand();
    yield* W.halt();
  };

  // The pounce from where she stands; `why` is logged.
  W.pounce = function* pounce(why) {
    W.lastPounce = W.clock;
    const from = { x: p.x, y: p.y };
    W.log(`pounce: ${why}; pointer at ${r0(p.x)},${r0(p.y)}`);
    yield* W.toStand();
    yield* W.halt();
    const f = aimX() >= W.pos.x ? 1 : -1;
    if (W.face !== f || W.turning) yield* W.turnTo(f);
    yield* W.crouchIn();
    yield* W.wait(0.2);
    const stalked = yield* stalk(from);
    if (stalked === 'moved') {
      yield* giveUp('pounce: the pointer moved, the cat gives up');
      return;
    }
    if (W.clips.currentName() !== 'CrouchIdle_loop_2') W.clips.play('CrouchIdle_loop_2', 0.12);
    // The bottom wiggle, cut short by the toy going off.
    const end = W.clock + 1.0 + 0.8 * W.random();
    const asked = W.clock;
    while (W.clock < end && !(W.toyOffAt > asked)) yield;
    if (movedFrom(p, from, MOVED_PT)) {
      yield* giveUp('pounce: the pointer moved, the cat gives up');
      return;
    }
    const choice = strikeChoice({ x: W.pos.x, face: W.face, aim: aimX(), room: room(), C });
    if (choice === 'behind') {
      yield* giveUp('pounce: the pointer is behind her, the cat gives up');
      return;
    }
    if (choice === 'swat') {
      W.log('pounce: no room to lunge, a swat instead');
      yield* W.toStand();
      yield* W.once('Attack_F');
      yield* W.once('Idle_3');
      return;
    }
    W.locked = true;
    try {
      yield* W.once('Attack_Crouch_IP', 0.1);
    } finally {
      W.locked = false;
    }
    W.log('pounce: landed a strike from the crouch');
    W.setPose('stand');
    yield* W.toStand();
    if (!movedFrom(p, from, SWAT_AGAIN_PT)) yield* W.once('Attack_F');
    yield* W.once('Idle_3');
  };

  // The menu's pounce: the pointer first leaves the menu, then she goes to its level if she can.
  W.menuPounce = function* menuPounce() {
    yield* W.toStand();
    yield* W.halt();
    const ask = { x: p.x, y: p.y };
    const end = W.clock + MENU_WAIT_S;
    let left = false;
    while (W.clock < end) {
      if (movedFrom(p, ask, MENU_LEAVE_PT) && W.clock - p.movedAt >= MENU_REST_S) {
        left = true;
        break;
      }
      yield;
    }
    if (!left) {
      p.x = ask.x;
      p.y = ask.y;
    }
    const where = menuTarget({ px: p.x, py: p.y, standY: W.pos.y, C, segs: W.topSegments() });
    if (where === 'unreachable') {
      W.log('pounce: the pointer is not on a level she can reach');
      yield* W.deadEnd('pounce');
      return;
    }
    if (where !== 'here') {
      W.lastJump = W.clock;
      const up = yield* W.climb.upTo(where.up.id, clampAim(p.x, [where.up.a + 0.2 * C, where.up.b - 0.2 * C]));
      if (!up) {
        W.log('pounce: no way up to the pointer');
        yield* W.deadEnd('pounce');
        return;
      }
    }
    yield* W.pounce('asked from the menu');
  };

  // Away, the "bat" act strikes too.
  W.batAct = function* batAct(pick) {
    yield* W.toStand();
    yield* W.halt();
    if (room() < LUNGE_ROOM_K * C) yield* W.turnTo(-W.face);
    if (room() >= LUNGE_ROOM_K * C) {
      yield* W.crouchIn();
      W.locked = true;
      try {
        yield* W.once('Attack_Crouch_IP', 0.1);
      } finally {
        W.locked = false;
      }
      W.setPose('stand');
      yield* W.toStand();
    }
    yield* W.once(pick);
  };
}
