// The wall run's style: shares and seconds, never a pet's own size ("of the body" = of its length,
// "of the hip" = of its hip height). A table keyed by family gives nothing for a family it lacks.

const F = Object.freeze;

export const STYLE = F({
  low: 2, // of the height: a top no higher over the floor is a low top, jumped plainly
  fillet: 0.6, // the turn from floor to wall: its radius as a share of the body, never under the hip
  slow: 0.6, // the speed left at the catch, of the run's
  catchStop: F({ lion: 2 }), // per second, of the run speed: the most upward speed the catch takes off
  trotShare: 1 / 3, // the run-up's first third is a trot
  fade: 0.18, // s: the run into the catch
  settle: 0.2, // s: the catch's last pose into standing
  haul: 4, // the most the catch clip is sped up to keep the wall's speed
  tail: 0.25, // of the wall's speed, left after a stop in the catch clip
  swing: 1, // the carry across takes at least sqrt(way across / (this x run speed))
  carry: 2, // times the cross-over: how long the pelvis is carried to the clip's own place
  brake: 4, // per second, of the run speed: the most upward speed lost over a flat spot
  ease: 0.15, // s: the catch clip taking back its own pace; the shortest let-go fall
  stall: 6, // s: a catch that has not brought the body up by then lets go
  ride: 0.15, // of the body: how far a wall may move sideways under a run
  turn: 0.8, // the share of a let-go's fall in which the body turns level
  landOff: 4, // points past half the pet where a let-go comes down off the wall
  letRoom: F({ cat: 0.8, dog: 0.5, horse: 0.3, lion: 0.3 }), // of the height, out from the screen's edge
  wallHug: F({ cat: 0.35, dog: 0.3, lion: 0.35 }), // of the hip, over the sink
  edgeHug: 0.3, // the hug's share up the screen's edge
  wallPulse: F({ cat: 0.8, dog: 0.6, lion: 0.35 }),
  wallStrike: F({ cat: 0.06, dog: 0.06 }), // of a cycle before a hind paw's touch-down
  strikeRate: F([0.4, 2.2]), // the stride's pace when steered
  wallLegs: F({ cat: 1.3 }), // up the wall the stride is never slower than this times its pace
  paceSlew: F({ cat: 4, dog: 4 }), // per second; others change the pace at once
  buildUp: F({
    cat: F({ speed: 1.3, head: 12, rise: 0.4 }),
    dog: F({ speed: 1.25, head: 8, rise: 0.4 }),
    lion: F({ speed: 1.3, head: 10, rise: 0.4 }),
  }),
  topCall: F({ lion: 'Bark' }),
  hop: F({
    cat: F({ reach: 1, rise: 1, angle: 22, lead: 0.6, bend: 0.7, mid: 0.6, legs: 1, low: 0.14, near: 0.15, lean: 1, stand: F({ room: 1.5, crouch: 0.45, deep: 2.2, fade: 0.12 }) }),
    dog: F({ reach: 1, rise: 0.9, angle: 20, lead: 0.6, bend: 0.7, mid: 0.6, legs: 1, low: 0.1, near: 0.15, stand: F({ room: 1.5, crouch: 0.35, deep: 2, fade: 0.12 }) }),
    lion: F({ reach: 1, rise: 1, angle: 20, lead: 0.6, bend: 0.7, mid: 0.6, legs: 0.4, low: 0.12, near: 0.15, push: 0.4, stand: F({ room: 4, crouch: 0.4, deep: 2.2, fade: 0.12 }) }),
  }),
});

// The landing on a top after a kick or a low jump.
export const STYLE_LAND = F({
  crouch: F({ cat: 0.45, dog: 0.32, horse: 0.26, lion: 0.6 }), // of the pelvis's standing height
  crouchTop: F({ cat: 0.3, dog: 0.15, lion: 0.3 }), // the same, planted on a top
  damp: F({ cat: 0.65, dog: 0.5, horse: 0.55, lion: 0.65 }),
  plantTop: F({ cat: 1, dog: 1, lion: 1, horse: 0 }),
  stiffStep: 1.2,
  stiffTries: 40,
  stiffAbove: 2,
  solve: 24,
});

export const TOP_NOISE = 1.5; // points: a top this far off its planned height is the same top
export const TOP_FOLLOW = 3; // points: a top may move this much under a pet still on the floor
export const RETRY_MOVED = 3; // plans again after the window moved, at most

export const PHASES = F(['see', 'runup', 'plant', 'wall', 'catch', 'push', 'land', 'settle', 'done']);
export const PHASES_EDGE = F(['see', 'runup', 'plant', 'wall', 'coil', 'spring', 'flight', 'touch', 'settle', 'done']);
export const PHASES_HOP = F(['see', 'coil', 'spring', 'flight', 'touch', 'settle', 'done']);
export const PHASES_DOWN = F(['see', 'edge', 'over', 'descend', 'coil', 'spring', 'flight', 'touch', 'runout', 'done']);

// The phases in which a move still stands on the floor and a top that moved a little is followed.
export const EARLY = F(['see', 'runup', 'plant']);
export const JUMP_PHASES = F(['coil', 'spring', 'flight', 'touch']);
export const FAMILIES = F(['cat', 'dog', 'horse', 'lion']);

// The lion's tail chain: damped springs in the screen's plane, root to tip, and the shapes held in
// place of the clip's tail in the gather, the air, on the wall and after landing (degrees off the
// line of the back toward the belly, root to tip).
export const TAIL_STYLE = F({
  bones: F(['tail_01', 'tail_02', 'tail_03', 'tail_04']),
  hz: F([2.6, 2.2, 1.9, 1.7]), // natural frequencies
  damp: 0.7,
  throw: 0.35, // of the root's acceleration
  settle: 0.15, // s: the acceleration's slowly changing part, left out
  cap: 1.5, // times gravity: the most acceleration that swings it
  gravity: 2600, // points/s^2 where the scene gives none
  most: 1.1, // rad: each bone off its held line at most
  rate: 240, // steps a second
  longest: 0.1, // s: a longer frame is cut to this
  on: 0.35, // s: coming on when a move starts, and going back to the clip after
  swap: 0.25, // s: the clip's tail into a held shape, or one shape into another
  rise: 15, // degrees over the back at most
  hang: 25, // degrees past the held shape at most
  hangFree: 30, // the same before any shape is held
  carry: 0.1, // of the height: joints carried over the floor in the run-up, the plant and on the wall
  carryIn: F(['runup', 'plant', 'wall']),
  tuft: 1.7, // the tuft reaches this many last bones past its joint
  shapes: F({
    crouch: F({ deg: F([35, 50, 60, 55]), throw: 1, phases: F(['coil']) }),
    air: F({ deg: F([0, 5, 10, 5]), throw: 1, phases: F(['spring', 'flight', 'drop']) }),
    stand: F({ deg: F([40, 55, 60, 45]), throw: 1, phases: F(['touch', 'land', 'settle', 'runout']) }),
    wall: F({ deg: F([6, 8, 10, 8]), throw: 0.12, phases: F(['plant', 'wall', 'catch', 'push', 'over', 'descend']) }),
  }),
  joints: 8, // turns of the joints to bring the tail inside the screen's edge, at most
});

// The paw, leg and tail style: lengths in points unless said, shares of the pet's sizes, seconds.
export const PAW_STYLE = F({
  track: 48,
  tol: 2,
  reach: 0.5,
  lift: 2,
  sink: 0.12,
  over: 0.25,
  standIn: F({ lion: 0.3 }),
  up: 0.1,
  stop: 4.5,
  back: 0.08,
  peel: 0.1,
  scan: 0.02,
  offGround: 0.04,
  lagRate: 14,
  lagDamp: 0.35,
  lagTail: 0.6,
  lagHead: 0.22,
  airTuck: F({ lion: F({ hip: 0.8, leg: -1.0, fore: 30 }) }),
  edgeFree: 0.04,
  holdGap: 1.5,
  cutHold: 4,
  legStep: 0.1,
  legMax: 1.2,
  legSlack: 3,
  tailStep: 0.12,
  tailIter: 24,
  tailPick: 6,
  stray: 24,
  strand: /mustache|whisker/i,
  inLine: F({ lion: true }),
  slideOn: F({ lion: true }),
  overTuck: F({ horse: 1 }),
  tuckIn: 0.16,
  tuckLeg: 0.85,
  tuckFwd: 0.1,
  prop: F({ horse: 0.9 }),
  propStep: 0.05,
  propSoft: 0.06,
  propBrake: F({ horse: 14 }),
  aim: F({ horse: 0.35 }),
  aimEnd: F({ horse: 0.13 }),
  aimUp: 0.1,
  aimRate: 2,
  foreReach: F({ horse: 0.2 }),
  foreAhead: 0.08,
  foreIn: 0.12,
  foreStep: 0.04,
  foreOff: 0.05,
  foreUp: 0.08,
  foreDown: 0.025,
  foreLag: 0.01,
  foreTuck: 8,
  kneeHold: 165,
  hoofOn: 0.5,
  hindReach: F({ horse: 0.08 }),
  hindLag: 0.03,
  hindPair: 0.03,
  hindUp: 0.14,
  hindAhead: 0.04,
  headDown: F({ horse: 0.3 }),
  headT: 0.4,
  headUp: 0.12,
  headSoft: 0.06,
});
