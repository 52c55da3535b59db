// The walker's state: one object `W` per page that every walker module reads and writes (pose,
// place, support, task, clocks, Chill and quiet), with its ranges worked out from the window list,
// and the accessors `S` and `MOVE_S` the movement engines are handed. It knows nothing of three.js:
// the clip layer and the drawing plug into it.
import * as P from './walker-places.mjs';
import { noEngine } from './walker-engines.mjs';
import { NO_PAUSE, chillPaused } from './lib/chill-pause.js';

export const EDGE_OUT_K = 1.6;
export const LUNGE_K = 0.55;
export const AWAY_AFTER = 90;

// The hoop's hold on the pet: a predicate once the move rules are in, a plain flag without them.
const hoopOwns = (climb) => (typeof climb.hoopOwns === 'function' ? climb.hoopOwns() === true : !!climb.hoopOwns);

// env: {C, G, LIFE_YAW, TILT, SPEED, random, now (wall ms), log, post, screen}
export function createWalker(env) {
  const C = env.C;
  const W = {
    C,
    G: env.G,
    LIFE_YAW: env.LIFE_YAW,
    TILT: env.TILT,
    U: 1,
    SPEED: env.SPEED || {},
    petId: env.petId || '',
    random: env.random || Math.random,
    now: env.now || (() => Date.now()),
    log: env.log,
    post: env.post,
    EDGE: P.EDGE_K * C,
    LUNGE: LUNGE_K * C,
    EDGE_OUT: EDGE_OUT_K * C,

    // What the stage told the page.
    scr: env.screen,
    wins: [],
    pointer: { x: -10000, y: -10000, movedAt: -Infinity, history: [], overAt: -Infinity, over: false },
    idle: 0,
    started: false,
    hidden: false,
    pressed: false,
    carried: false,

    // The pet.
    pos: { x: 0, y: 0 },
    ride: { x: 0, y: 0 },
    face: -1,
    yaw: -env.LIFE_YAW,
    yawTo: -env.LIFE_YAW,
    turning: false,
    pose: 'stand',
    lieBelly: false,
    sleeping: false,
    support: { kind: 'floor' },
    task: null,
    locked: false,
    footHold: false,
    clock: 0,
    dt: 0,
    away: false,
    ledgeSince: 0,
    lastJump: -60,
    lastPounce: -60,
    lastFollow: -60,
    followUntil: 0,
    nextHop: 0,
    hopRolls: new Map(),
    edgeOpen: null,
    hoopEdge: null,
    quiet: null,
    awayRecent: [],
    rect: null,

    // Chill.
    chill: { on: false, mode: 'win', win: null, x: null, home: false },
    home: null, // {win, since} while a home plan runs
    chillLast: null, // {text, at, busy}
    chillFails: 0,
    chillFailWin: null,
    chillPauseUntil: NO_PAUSE,
    chillWays: [],

    // Engines and hooks that later parts of the page fill in.
    climb: noEngine(),
    apart: null,
    clips: null, // the clip layer: play, act, current, moving, ...
    hooks: { bowlFade: null, wayDown: null },
    // How often each branch of the life loop ran: for diagnostics and tests, never logged.
    seen: new Map(),
  };
  W.note = (kind) => W.seen.set(kind, (W.seen.get(kind) || 0) + 1);

  // ---- ranges ----
  W.rangeInput = () => ({
    scr: W.scr,
    C,
    support: W.support,
    x: W.pos.x,
    segs: W.topSegments(),
    hoopEdge: W.hoopEdge && W.task && W.hoopEdge.task === W.task ? W.hoopEdge : null,
    quietSide: W.edgeOpen && W.task && W.edgeOpen.task === W.task ? W.edgeOpen.side : 0,
    corridor: W.climb.bounds,
    wall: typeof W.climb.hoopWall === 'function' && !hoopOwns(W.climb) ? (r, h) => W.climb.hoopWall(r, h) : null,
  });
  W.topSegments = () => P.topSegments(W.wins, W.scr, C);
  W.winById = (id) => W.wins.find((w) => w.id === id) || null;
  W.floorBounds = () => P.floorBounds(W.rangeInput());
  W.rawBounds = () => [W.scr.left + 0.95 * C, W.scr.right - 0.95 * C];
  W.moveBounds = () => P.moveBounds(W.rangeInput());
  W.bounds = () => P.bounds(W.rangeInput());
  W.surfaceRange = () => P.surfaceRange(W.rangeInput());
  W.groundY = () => P.groundHeight(W.scr, W.support, W.wins, W.pos.y);
  W.stretch = () => (W.support.kind === 'win' ? P.stretchOf(W.topSegments(), W.support.id, W.pos.x, C) : null);
  W.onWindow = () => W.support.kind === 'win';
  W.inAir = () => W.pose === 'air';
  W.label = () => (W.task ? W.task.label : '');
  W.chillOn = () => W.chill.on && !chillPaused(W.clock, W.chillPauseUntil);
  // Free: nothing holds the pet and it may start something new.
  W.free = () =>
    W.started && !W.locked && !W.carried && !W.pressed && !W.inAir() && !W.quiet && !['climb', 'down', 'carried', 'feed'].includes(W.label());
  // Something forbids a new task for a moment.
  W.blocked = () => (W.chillOn() && !W.chill.home) || W.hidden || W.pressed || W.carried || !!W.quiet;
  W.speedOf = (clip) => (W.SPEED[clip] || 0) * W.U;

  W.openEdge = (lo, hi) => {
    if (typeof lo === 'number' && typeof hi === 'number' && Number.isFinite(lo) && Number.isFinite(hi)) W.hoopEdge = { lo, hi, task: W.task };
    else W.hoopEdge = null;
  };
  return W;
}

// The accessor the climb engine gets: plain members, several read live through getters.
export function makeS(W) {
  const S = {};
  const live = (name, get, set) => Object.defineProperty(S, name, { get, set, enumerable: true });
  const fixed = {
    CAT_PX: W.C,
    G: W.G,
    LIFE_YAW: W.LIFE_YAW,
    TILT: W.TILT,
    log: (t) => W.log(t),
    post: (n, v) => W.post(n, v),
    play: (n, f, ts) => W.clips.play(n, f, ts),
    act: (n) => W.clips.act(n),
    once: (n, f) => W.once(n, f),
    wait: (s) => W.wait(s),
    walkTo: (x, gait, until, hopOk) => W.walkTo(x, gait, until, hopOk),
    turnTo: (f) => W.turnTo(f),
    halt: () => W.halt(),
    toStand: () => W.toStand(),
    drop: (D, from) => W.drop(D, from),
    wins: () => W.wins,
    winById: (id) => W.winById(id),
    topSegments: () => W.topSegments(),
    floorBounds: () => W.floorBounds(),
    rawBounds: () => W.rawBounds(),
    surfaceRange: () => W.surfaceRange(),
    levelZ: (y) => W.levelZ(y),
    random: () => W.random(),
  };
  for (const [k, v] of Object.entries(fixed)) S[k] = v;
  live('U', () => W.U);
  live('model', () => W.model);
  live('holder', () => W.holder);
  live('mixer', () => W.clips && W.clips.mixer);
  live('scr', () => W.scr);
  live('pos', () => W.pos);
  live('face', () => W.face, (v) => (W.face = v === 1 ? 1 : -1));
  live('pose', () => W.pose, (v) => (W.pose = v));
  live('support', () => W.support, (v) => (W.support = v));
  live('locked', () => W.locked, (v) => (W.locked = !!v));
  live('clock', () => W.clock);
  live('dt', () => W.dt);
  live('task', () => W.task);
  live('ledgeSince', () => W.ledgeSince, (v) => (W.ledgeSince = v));
  live('apart', () => W.apart);
  live('rect', () => W.rect);
  return S;
}

// The accessor of the move rules, the hoop and the wall run: the same less the mixer and the level
// turn, plus the clip names, the free and blocked tests, run and the hoop's open edge.
export function makeMoveS(W) {
  const S = makeS(W);
  const out = {};
  for (const k of Object.keys(S)) {
    if (k === 'mixer' || k === 'levelZ') continue;
    Object.defineProperty(out, k, Object.getOwnPropertyDescriptor(S, k));
  }
  Object.assign(out, {
    clipName: (n) => W.clips.clipName(n),
    clipAct: (n) => W.clips.act(n),
    petId: W.petId,
    speedOf: (clip) => W.speedOf(clip),
    free: () => W.free(),
    run: (task, label) => W.run(task, label),
    blocked: () => W.blocked(),
    openEdge: (lo, hi) => W.openEdge(lo, hi),
    // The page's sound for a call, where it has one.
    cry: (n) => (typeof W.cry === 'function' ? W.cry(n) : undefined),
    now: () => W.now(),
  });
  Object.defineProperty(out, 'cur', { get: () => (W.clips ? W.clips.currentName() : null), enumerable: true });
  return out;
}
