// The butterfly page: a flock of five butterflies, one of each species the page's `SPECIES`
// table and its pack.json share, in a frame of the stage page. They wander the screen round a
// leader point, land together on window tops, window sides or the floor, rest there, take off
// again, court, ride a still pointer, and shed dust. The resting one nearest the pointer can be
// picked up: its press box is posted as the page's body box.
import * as THREE from './lib/three.module.js';
import { GLTFLoader } from './lib/three-gltf-loader.js';
import { makeBody } from './bfly-body.js';
import { makeDust } from './bfly-dust.js';

const B = window.OrrinvaleBfly;
const HIT = window.BflyHit;
const S = B.S;
const DEG = Math.PI / 180;
const rand = Math.random;
const U = (a, b) => a + (b - a) * rand();
const clamp = (x, a, b) => (x < a ? a : x > b ? b : x);
const isNum = (v) => typeof v === 'number' && Number.isFinite(v);

const T0 = performance.now();
const clock = () => (performance.now() - T0) / 1000;

function post(name, v) {
  try {
    if (window.__deskHost) window.__deskHost.post(name, v);
  } catch (e) {
    // No stage, or a stage going away: posts are fire-and-forget.
  }
}
const log = (text) => post('log', 'butterflies: ' + text);
const errorText = (e) => (e && e.message ? e.message : String(e));
window.addEventListener('error', (e) => log('page error ' + errorText(e.error || e)));
window.addEventListener('unhandledrejection', (e) => log('page error ' + errorText(e.reason)));

// ---- what the stage tells the page ----------------------------------------------------
let W = window.innerWidth;
let H = window.innerHeight;
let floor = 0;
let winList = null; // null until the first window list
let segs = [];
const pointer = { known: false, x: 0, y: 0, hist: [], movedAt: -Infinity };
const floorLine = () => H - floor;

function rebuild() {
  segs = B.perches(B.toPage(winList || [], H), W, H, floorLine(), S);
}

function notePointer(x, y) {
  const t = clock();
  if (!pointer.known || Math.hypot(x - pointer.x, y - pointer.y) > 0.5) {
    pointer.movedAt = t;
  }
  pointer.known = true;
  pointer.x = x;
  pointer.y = y;
  pointer.hist.push([t, x, y]);
  while (pointer.hist.length > 2 && pointer.hist[0][0] < t - 1) pointer.hist.shift();
}

// The pointer's velocity over the last `span` seconds (points per s), and its peak speed. The
// peak is taken over steps of at least 40 ms: the stage's reports and the page's own moves can
// come bunched, and a step measured over a few milliseconds would read as a dash.
const STEP_S = 0.04;
function pointerMotion(span) {
  const t = clock();
  const h = pointer.hist.filter((p) => p[0] >= t - span);
  let peak = 0;
  let a = h[0];
  for (let i = 1; i < h.length; i++) {
    const b = h[i];
    if (b[0] - a[0] < STEP_S) continue;
    peak = Math.max(peak, Math.hypot(b[1] - a[1], b[2] - a[2]) / (b[0] - a[0]));
    a = b;
  }
  if (h.length < 2) return { vx: 0, vy: 0, peak };
  const first = h[0];
  const last = h[h.length - 1];
  const dt = Math.max(STEP_S, last[0] - first[0]);
  return { vx: (last[1] - first[1]) / dt, vy: (last[2] - first[2]) / dt, peak };
}

window.bflyScreen = (s) => {
  if (!s || typeof s !== 'object' || Array.isArray(s)) return;
  if (isNum(s.floor)) floor = s.floor;
  if (winList !== null) rebuild();
};
window.bflyWindows = (list) => {
  winList = Array.isArray(list) ? list : [];
  rebuild();
};
window.bflyPointer = (x, y) => {
  if (!isNum(x) || !isNum(y)) return;
  notePointer(x, H - y);
};
window.addEventListener('pointermove', (e) => notePointer(e.clientX, e.clientY));
window.addEventListener('resize', () => {
  W = window.innerWidth;
  H = window.innerHeight;
  if (renderer) {
    renderer.setSize(W, H);
    camera.right = W;
    camera.bottom = -H;
    camera.updateProjectionMatrix();
  }
  rebuild();
});

// ---- the flock ------------------------------------------------------------------------
const flies = [];
const flock = {
  state: 'away',
  timer: U(0.5, 1.5),
  leader: { x: -2 * S, y: 0.3 * H },
  vel: { x: 0, y: 0 },
  phase: 0,
  waypoints: [],
  plan: null,
  restUntil: 0,
  landings: 0,
  court: null,
  courtAt: 0,
  flitAt: 0,
  rideAt: null,
};
let held = null;

const others = (f) => flies.filter((o) => o !== f && o.spot && !o.spot.cur).map((o) => o.spot);
const free = (f) => !f.riding && !f.held;

function newFly(spec, body) {
  return {
    spec,
    body,
    state: 'away',
    shown: false,
    p: { x: -3 * S, y: 0.3 * H },
    v: { x: 0, y: 0 },
    spot: null,
    go: 0,
    noSpotAt: null,
    ang: U(0, Math.PI * 2),
    rad: U(0.9, 1.8) * S,
    angV: (rand() < 0.5 ? -1 : 1) * U(0.25, 0.55),
    wob: [U(0, 6.3), U(0, 6.3), U(0.6, 1.4), U(0.5, 1.2)],
    hz: U(B.FLAPHZ[0], B.FLAPHZ[1]),
    phi: U(0, Math.PI * 2),
    burst: U(0.3, 1),
    glide: 0,
    wing: 89,
    hind: 89,
    wingPrev: 89,
    yaw: Math.PI / 2,
    pitch: 0.22,
    tilt: 16,
    roll: 0,
    riding: false,
    held: false,
    solo: false,
    settleAt: null,
    liftAt: null,
    baskAt: 0,
    basking: false,
    twitchAt: U(2, 7),
    twitchUntil: 0,
    actAt: U(3, 8),
    walk: null,
    turn: null,
    cycle: 0.05,
    gait: 'walk',
    finish: false,
    dustAcc: 0,
    face: 1,
  };
}

function takeoff(now) {
  const t = B.takeoff(W, H, floorLine(), flock.landings, rand, S);
  flock.waypoints = t.waypoints;
  flock.landings = t.landings;
  flock.state = 'tour';
  flock.plan = null;
  for (const f of flies) {
    if (!free(f) || f.solo) continue;
    if (f.state === 'rest' || f.state === 'land') lift(f, now + U(0.45, 1.5));
    f.spot = null;
    f.noSpotAt = null;
  }
}

function lift(f, at) {
  f.state = 'lift';
  f.liftAt = at;
  f.walk = null;
  f.turn = null;
  f.basking = false;
}

function enter() {
  const e = B.entry(W, H, floorLine(), rand, S);
  flock.leader = e.leader;
  flock.vel = e.vel;
  flock.waypoints = e.waypoints;
  flock.state = 'tour';
  for (const f of flies) {
    if (!free(f)) continue;
    f.state = 'fly';
    f.shown = true;
    f.spot = null;
    f.p = { x: e.leader.x + U(-S, S), y: e.leader.y + U(-S, S) };
    f.v = { x: e.vel.x, y: 0 };
  }
}

function planLanding(now) {
  const group = flies.filter((f) => free(f) && !f.solo && f.state === 'fly');
  const plan = B.landingPlan(segs, flock.leader, group.length, W, H, rand, S);
  if (!plan) {
    flock.waypoints.push(B.takeoff(W, H, floorLine(), 0, rand, S).waypoints[0]);
    return;
  }
  flock.state = 'land';
  flock.plan = plan;
  for (const a of B.assign(group.map((f) => f.p), plan.spots, now, rand)) {
    const f = group[a.i];
    f.spot = a.spot;
    f.go = a.go;
    f.noSpotAt = a.spot ? null : a.go + 2;
    if (a.spot) f.state = 'land';
  }
}

function landed(now) {
  return flies.every((f) => f.riding || f.state === 'rest' || (f.state === 'fly' && !f.spot) || f.state === 'away');
}

function leaderStep(dt, now) {
  const L = flock.leader;
  if (flock.state === 'away') {
    if (now >= flock.timer) enter();
    return;
  }
  if (flock.state === 'rest') {
    if (now >= flock.restUntil) takeoff(now);
    return;
  }
  let target;
  let speed = 1.5 * S;
  if (flock.state === 'land') {
    const sp = flock.plan.spots;
    target = { x: (sp[0].x + sp[sp.length - 1].x) / 2, y: (sp[0].y + sp[sp.length - 1].y) / 2 - S };
    speed = Math.min(1.2, Math.hypot(target.x - L.x, target.y - L.y) / S) * S;
    if (landed(now)) {
      flock.state = 'rest';
      flock.restUntil = now + (rand() < 0.15 ? U(60, 90) : U(20, 60));
      flock.landings += 1;
      flock.flitAt = now + U(5, 12);
      return;
    }
  } else if (flock.waypoints.length === 0) {
    planLanding(now);
    return;
  } else if (flock.waypoints[0] === null) {
    target = B.exitPoint(L.x, W, H, S);
    if (Math.hypot(target.x - L.x, target.y - L.y) < 0.8 * S || (L.x < -3.5 * S || L.x > W + 3.5 * S)) {
      if (L.x < -3.5 * S || L.x > W + 3.5 * S) {
        flock.state = 'away';
        flock.timer = now + U(8, 20);
        flock.waypoints = [];
        for (const f of flies) {
          if (!free(f)) continue;
          f.state = 'away';
          f.shown = false;
          f.spot = null;
        }
        return;
      }
    }
  } else {
    target = flock.waypoints[0];
    if (Math.hypot(target.x - L.x, target.y - L.y) < 0.8 * S) {
      flock.waypoints.shift();
      return;
    }
  }
  flock.phase += 0.9 * dt;
  const turn = 0.55 * Math.sin(flock.phase) * Math.sin(0.41 * flock.phase + 2);
  const a = Math.atan2(target.y - L.y, target.x - L.x) + turn;
  const k = Math.min(1, 1.5 * dt);
  flock.vel.x += (Math.cos(a) * speed - flock.vel.x) * k;
  flock.vel.y += (Math.sin(a) * speed - flock.vel.y) * k;
  L.x += flock.vel.x * dt;
  L.y += flock.vel.y * dt;
}

// Flits while resting, courtship while touring, the pointer ride, quick passes.
function flockEvents(dt, now) {
  const m = pointerMotion(0.3);
  if ((flock.state === 'rest' || flock.state === 'land') && pointer.known && m.peak > 4 * S) {
    const near = flies.some((f) => free(f) && (f.state === 'rest' || f.state === 'land') && Math.hypot(f.p.x - pointer.x, f.p.y - pointer.y) < 1.8 * S);
    if (near) takeoff(now);
  }
  if (flock.state === 'rest' && now >= flock.flitAt && !flies.some((f) => f.solo)) {
    flock.flitAt = now + U(6, 16);
    const can = flies.filter((f) => free(f) && f.state === 'rest' && f.spot && f.spot.v === undefined && !f.walk && !f.turn && segs.some((g) => g.kind === 'top' && Math.abs(g.y - f.spot.y) <= 1));
    if (can.length) {
      const f = can[Math.floor(rand() * can.length)];
      const to = B.flitSpot(segs, f.spot, others(f), rand, S);
      if (to) {
        f.solo = true;
        lift(f, now + U(0.3, 0.8));
        f.settleAt = f.liftAt + U(1.2, 3);
        f.nextSpot = to;
      }
    }
  }
  if (flock.state === 'tour') {
    if (!flock.courtAt) flock.courtAt = now + U(6, 14);
    if (!flock.court && now >= flock.courtAt) {
      flock.courtAt = now + U(12, 26);
      const can = flies.filter((f) => free(f) && f.state === 'fly' && !f.solo);
      if (can.length >= 2) {
        const a = can.splice(Math.floor(rand() * can.length), 1)[0];
        const b = can[Math.floor(rand() * can.length)];
        flock.court = { a, b, t0: now, dur: U(2.4, 3.4), dir: rand() < 0.5 ? -1 : 1, c: { x: (a.p.x + b.p.x) / 2, y: (a.p.y + b.p.y) / 2 } };
      }
    }
  }
  const c = flock.court;
  if (c && (flock.state !== 'tour' || c.a.state !== 'fly' || c.b.state !== 'fly' || now >= c.t0 + c.dur || !free(c.a) || !free(c.b))) flock.court = null;
  // The spiral's centre rises (no higher than 1.5 S from the top) and drifts toward the leader.
  if (flock.court) {
    const k = Math.min(1, 0.5 * dt);
    if (c.c.y > 1.5 * S) c.c.y = Math.max(1.5 * S, c.c.y - 0.9 * S * dt);
    c.c.x += (flock.leader.x - c.c.x) * k;
  }
  // The ride on a still pointer.
  const still = pointer.known && now - pointer.movedAt > 1.5;
  if (!held && !flies.some((f) => f.riding) && still && flock.state === 'tour' && pointer.y > 1.2 * S && pointer.x > S && pointer.x < W - S) {
    if (flock.rideAt === null) flock.rideAt = now + U(8, 20);
    else if (now >= flock.rideAt) {
      flock.rideAt = now + U(10, 25);
      if (rand() < 0.6) {
        let best = null;
        for (const f of flies) {
          if (!free(f) || f.state !== 'fly' || f.solo || (c && (c.a === f || c.b === f))) continue;
          if (!best || Math.hypot(f.p.x - pointer.x, f.p.y - pointer.y) < Math.hypot(best.p.x - pointer.x, best.p.y - pointer.y)) best = f;
        }
        if (best) {
          best.riding = true;
          best.spot = { cur: true };
          best.go = now;
          best.state = 'land';
        }
      }
    }
  }
  // A flick throws a rider off.
  const flick = pointerMotion(0.15);
  if (flick.peak > 9 * S) for (const f of flies) if (f.riding && !f.held) letOff(f, flick, 0.6, 2, now);
}

// A butterfly leaving the pointer: thrown or let go, it flies off and may settle alone.
function letOff(f, m, share, up, now) {
  f.riding = false;
  f.held = false;
  f.state = 'fly';
  f.spot = null;
  let vx = m.vx * share;
  let vy = m.vy * share;
  const sp = Math.hypot(vx, vy);
  if (sp > 12 * S) {
    vx *= (12 * S) / sp;
    vy *= (12 * S) / sp;
  }
  f.v = { x: vx, y: vy - up * S };
  f.burst = U(0.5, 1.3);
  f.glide = 0;
  flock.rideAt = now + U(8, 16);
  if (flock.state === 'rest' || flock.state === 'land') {
    f.solo = true;
    f.settleAt = now + U(1.2, 2.5);
    f.nextSpot = B.freeSpot(segs, others(f), rand, S);
  }
}

// ---- picking up ---------------------------------------------------------------------
window.bflyGrab = (x, y) => {
  if (held || !isNum(x) || !isNum(y)) return false;
  let best = null;
  let bestD = HIT.REACH * S;
  for (const f of flies) {
    if (!f.shown || (f.state !== 'rest' && f.state !== 'land')) continue;
    const d = Math.hypot(f.p.x - x, f.p.y - y);
    if (d <= bestD) {
      bestD = d;
      best = f;
    }
  }
  if (!best) return false;
  held = best;
  best.held = true;
  best.riding = true;
  best.solo = false;
  best.spot = { cur: true };
  best.go = clock();
  best.state = 'land';
  best.walk = null;
  best.turn = null;
  post('grab', true);
  return true;
};

window.bflyRelease = () => {
  const f = held;
  held = null;
  if (f) {
    const m = pointerMotion(0.15);
    const moved = clock() - pointer.movedAt <= 0.15;
    letOff(f, moved ? m : { vx: 0, vy: 0 }, 0.5, 1.5, clock());
  }
  post('grab', false);
};

window.addEventListener('pointerdown', (e) => {
  if (e.button !== 0 || e.ctrlKey) return;
  notePointer(e.clientX, e.clientY);
  if (window.bflyGrab(e.clientX, e.clientY)) {
    e.preventDefault();
    e.stopImmediatePropagation();
  }
});
window.addEventListener('pointerup', (e) => {
  if (e.button === 0) window.bflyRelease();
});

// ---- one butterfly per frame ------------------------------------------------------------
function spotPlace(f) {
  return B.bodyPlace(f.spot, f.body.fh, pointer.known ? pointer : null, S);
}

function wingStep(f, dt, now) {
  const landing = f.state === 'land';
  let target;
  if (f.state === 'rest') {
    f.glide = 0;
    if (now >= f.baskAt) {
      f.basking = !f.basking && !f.walk && !f.turn && !f.riding;
      f.baskAt = now + (f.basking ? U(2.5, 6) : U(3, 9));
    }
    if (f.walk || f.turn) f.basking = false;
    target = f.basking ? 22 : 89 - (rand() < 0.004 ? 30 : 0);
  } else if (f.state === 'lift' && f.liftAt - now <= 0.45) {
    target = 84;
  } else if (f.state === 'lift') {
    target = 89;
  } else {
    if (f.glide > 0) {
      f.glide -= dt;
      if (f.glide <= 0) f.burst = U(0.5, 1.3);
      target = 9 + 3 * Math.sin(3 * now);
    } else {
      f.burst -= dt;
      f.phi += 2 * Math.PI * f.hz * dt;
      if (f.burst <= 0) {
        if (!landing && rand() < 0.6) f.glide = U(0.3, 0.9);
        else f.burst = U(0.5, 1.3);
      }
      target = 28 + 54 * Math.sin(f.phi + 0.45 * Math.sin(f.phi));
    }
  }
  f.wingPrev = f.wing;
  if (f.state === 'fly' || f.state === 'land') f.wing = target;
  else f.wing += (target - f.wing) * Math.min(1, 10 * dt);
  f.hind += (f.wing - f.hind) * Math.min(1, 22 * dt);
  const speed = (f.wing - f.wingPrev) / Math.max(dt, 1e-3);
  const trail = clamp(-speed * 0.02, -16, 16);
  f.body.wings(f.wing, f.hind, trail, trail * 1.3);
  return speed;
}

function flyStep(f, dt, now) {
  const landing = f.state === 'land';
  let goal;
  const due = f.spot && now >= f.go;
  if (landing && due) goal = spotPlace(f);
  if (!goal) {
    f.ang += f.angV * dt;
    const r = f.rad * (flock.state === 'land' ? 0.8 : 1);
    const L = flock.leader;
    goal = {
      x: L.x + Math.cos(f.ang) * 1.4 * r + 0.35 * S * Math.sin(now * f.wob[2] + f.wob[0]),
      y: L.y + Math.sin(f.ang) * 0.7 * r + 0.3 * S * Math.sin(now * f.wob[3] + f.wob[1]),
    };
    const c = flock.court;
    if (c && (c.a === f || c.b === f)) {
      const k = clamp((now - c.t0) / c.dur, 0, 1);
      const rr = S * (0.6 - 0.18 * k);
      const a = c.dir * 2 * Math.PI * (now - c.t0) + (c.a === f ? 0 : Math.PI);
      goal = { x: c.c.x + Math.cos(a) * rr, y: c.c.y + Math.sin(a) * rr };
    }
  }
  const dx = goal.x - f.p.x;
  const dy = goal.y - f.p.y;
  const d = Math.hypot(dx, dy);
  const sp = landing && due ? clamp(1.8 * d, 0.4 * S, 2.4 * S) : clamp(1.6 * d, 0.6 * S, 3.2 * S);
  const rate = landing && due ? 3 : 2.2;
  if (landing && due && d < 0.3 * S) {
    // The last stretch: straight onto the spot, never past it.
    const step = Math.min(d, Math.max(sp, 0.4 * S) * dt);
    if (d > 0) {
      f.p.x += (dx / d) * step;
      f.p.y += (dy / d) * step;
      f.v = { x: (dx / d) * sp, y: (dy / d) * sp };
    }
  } else {
    const k = Math.min(1, rate * dt);
    if (d > 0) {
      f.v.x += ((dx / d) * sp - f.v.x) * k;
      f.v.y += ((dy / d) * sp - f.v.y) * k;
    }
    if (!landing) {
      if (f.glide > 0) f.v.y += 0.7 * S * dt;
      else f.v.y -= 3.5 * S * Math.max(0, Math.cos(f.phi)) * dt;
    }
    if (pointer.known && now - pointer.movedAt < 0.6) {
      const px = f.p.x - pointer.x;
      const py = f.p.y - pointer.y;
      const pd = Math.hypot(px, py);
      if (pd > 0 && pd < 2.2 * S && !f.riding) {
        const a = 14 * S * (1 - pd / (2.2 * S));
        f.v.x += (px / pd) * a * dt;
        f.v.y += (py / pd) * a * dt;
      }
    }
    const lastStretch = landing && due && d < S;
    if (!lastStretch) {
      const c = flock.court;
      const partner = c && (c.a === f ? c.b : c.b === f ? c.a : null);
      for (const o of flies) {
        if (o === f || o === partner || o.state !== 'fly' || !o.shown) continue;
        const ox = f.p.x - o.p.x;
        const oy = f.p.y - o.p.y;
        const od = Math.hypot(ox, oy);
        if (od > 0 && od < 1.15 * S) {
          const a = 9 * S * (1 - od / (1.15 * S));
          f.v.x += (ox / od) * a * dt;
          f.v.y += (oy / od) * a * dt;
        }
      }
    }
    f.p.x += f.v.x * dt;
    f.p.y += f.v.y * dt;
  }
  if (landing && due && Math.hypot(goal.x - f.p.x, goal.y - f.p.y) <= Math.max(1.2, 0.006 * S)) {
    f.p.x = goal.x;
    f.p.y = goal.y;
    f.state = 'rest';
    f.v = { x: 0, y: 0 };
    f.wing = 89;
    f.baskAt = now + U(1.5, 6);
    f.actAt = now + U(3, 8);
    puff(f, 20);
  }
}

function restStep(f, dt, now) {
  if (f.riding) {
    const p = spotPlace(f);
    if (p) {
      f.p.x = p.x;
      f.p.y = p.y;
    }
    return;
  }
  // Turning about, walking along the edge.
  if (!f.walk && !f.turn && !f.basking && f.spot && f.spot.v === undefined && now >= f.actAt) {
    f.actAt = now + U(3, 8);
    if (rand() < 0.4) {
      f.face = -f.face;
      f.turn = { to: f.face * (Math.PI / 2 - 0.7) };
    } else {
      const dist = U(0.3, 0.75) * S * f.face;
      const to = { x: f.spot.x + dist, y: f.spot.y };
      const clear = flies.every((o) => o === f || !o.spot || o.spot.cur || Math.hypot(o.spot.x - to.x, o.spot.y - to.y) >= 0.6 * S);
      const sameEdge = segs.some((g) => g.kind !== 'side' && Math.abs(g.y - f.spot.y) <= 1 && to.x >= g.x0 && to.x <= g.x1 && f.spot.x >= g.x0 && f.spot.x <= g.x1);
      if (clear && sameEdge) f.walk = { from: f.spot.x, to: to.x, t: 0, dur: Math.abs(dist) / (0.28 * S) };
    }
  }
  // A foot still in the air when the walk ends finishes its step: the cycle runs on until
  // both groups stand.
  if (f.finish && !f.walk && !f.turn) {
    const p = ((f.cycle % 1) + 1) % 1;
    if (p < 0.1 || (p >= 0.5 && p < 0.6)) f.finish = false;
    else f.cycle += 2.5 * dt;
  }
  if (f.turn) {
    f.gait = 'turn';
    f.finish = true;
    const diff = f.turn.to - f.yaw;
    const step = Math.sign(diff) * Math.min(Math.abs(diff), 2.2 * dt);
    f.yaw += step;
    f.cycle += Math.abs(step) * 0.6;
    if (Math.abs(diff) < 1e-3) f.turn = null;
  } else if (f.walk) {
    f.gait = 'walk';
    f.finish = true;
    const w = f.walk;
    w.t = Math.min(w.dur, w.t + dt);
    const k = w.t / w.dur;
    // Eased first and last 15%.
    const e = k < 0.15 ? (k * k) / 0.3 : k > 0.85 ? 1 - ((1 - k) * (1 - k)) / 0.3 : (k - 0.075) / 0.85;
    const x = w.from + (w.to - w.from) * clamp(e, 0, 1);
    f.cycle += (Math.abs(x - f.spot.x) / (S / 2)) * (0.6 / B.STEPH);
    f.spot = { x, y: f.spot.y };
    if (w.t >= w.dur) f.walk = null;
  }
  const p = spotPlace(f);
  if (p) {
    f.p.x = p.x;
    f.p.y = p.y;
  }
  if (now >= f.twitchAt) {
    f.twitchUntil = now + U(0.4, 1.2);
    f.twitchAt = now + U(2, 7);
  }
}

function liftStep(f, dt, now) {
  const p = spotPlace(f);
  const left = f.liftAt - now;
  if (p && left > 0) {
    const crouch = left <= 0.45 ? 0.05 * S * (1 - left / 0.45) : 0;
    f.p.x = p.x - (f.spot && f.spot.v !== undefined ? f.spot.v * crouch : 0);
    f.p.y = p.y + (f.spot && f.spot.v === undefined ? crouch : 0);
  }
  if (left <= 0) {
    f.state = 'fly';
    f.v = { x: U(-0.6, 0.6) * S, y: -3.2 * S };
    f.burst = U(0.5, 1.3);
    f.glide = 0;
    for (let i = 0; i < 48; i++) emitTip(f, 1, U(-40, 40), U(-40, 40));
    if (!f.solo) f.spot = null;
  }
}

function soloStep(f, now) {
  if (!f.solo || f.state !== 'fly') return;
  if (f.settleAt !== null && now >= f.settleAt) {
    f.settleAt = null;
    const to = f.nextSpot && B.onSegment(f.nextSpot, segs) ? f.nextSpot : B.freeSpot(segs, others(f), rand, S);
    f.nextSpot = null;
    if (to) {
      f.spot = to;
      f.go = now;
      f.state = 'land';
    } else f.solo = false;
  }
}

// Facing, pitch, tilt and roll; the model placed.
function place(f, dt, now) {
  const o = f.body.root;
  o.visible = f.shown;
  if (!f.shown) return;
  const side = f.spot && f.spot.v !== undefined && (f.state === 'rest' || f.state === 'lift' || (f.state === 'land' && Math.hypot(f.p.x - f.spot.x, f.p.y - f.spot.y) < 1.5 * S));
  let yaw = f.yaw;
  let pitch;
  let tilt = (f.state === 'land' ? 24 : 16) * DEG;
  if (f.state === 'rest' || f.state === 'lift') {
    if (!f.turn) yaw = f.face * (Math.PI / 2 - 0.7);
    pitch = 0.05;
  } else {
    if (Math.abs(f.v.x) > 0.6 * S) f.face = f.v.x > 0 ? 1 : -1;
    yaw = f.face * (Math.PI / 2 - 0.45);
    pitch = 0.22 + clamp(-f.v.y / (4 * S), -0.3, 0.4);
  }
  if (f.basking && f.state === 'rest') tilt = 34 * DEG;
  if (side) {
    yaw = -f.spot.v * Math.PI / 2;
    pitch = Math.PI / 2;
    tilt = 0;
  }
  f.yaw += (yaw - f.yaw) * Math.min(1, 8 * dt);
  f.pitch += (pitch - f.pitch) * Math.min(1, 8 * dt);
  f.tilt += (tilt - f.tilt) * Math.min(1, 6 * dt);
  f.roll = clamp((f.v.x / (3 * S)) * 0.25, -0.25, 0.25);
  o.position.set(f.p.x, -f.p.y, 0);
  o.rotation.set(f.tilt, 0, f.roll, 'XZY');
  o.children[0].rotation.set(-f.pitch, f.yaw, 0, 'YXZ');
  const twitch = now < f.twitchUntil ? Math.sin(now * 40) : 0;
  f.body.head(twitch, Math.sin(now * 1.7 + f.wob[0]));
  legsStep(f);
}

const tmpT = [];
function legsStep(f) {
  const legs = f.body.legs;
  const flying = f.state === 'fly' || (f.state === 'land' && !(f.spot && Math.hypot(f.p.x - (spotPlace(f) || f.p).x, f.p.y - (spotPlace(f) || f.p).y) < 0.3 * S));
  legs.forEach((leg, i) => {
    const t = (tmpT[i] = tmpT[i] || new THREE.Vector3());
    if (flying) {
      t.copy(leg.fold);
      return;
    }
    t.copy(leg.stand);
    // Two alternating groups: 60% of each cycle planted (sliding back under the body as it
    // moves, so the foot keeps its place on the edge), 40% swinging forward, lifted. Turning on
    // the spot, the right side steps the other way.
    const p = (((f.cycle + leg.group * 0.5) % 1) + 1) % 1;
    const back = leg.s === 'L' || f.gait !== 'turn' ? 1 : -1;
    if (p < 0.6) t.z += B.STEPH * (0.5 - p / 0.6) * back;
    else {
      const s = (p - 0.6) / 0.4;
      t.z += B.STEPH * (s - 0.5) * back;
      t.y += B.LIFTH * Math.sin(Math.PI * s);
    }
  });
  f.body.reach(tmpT);
}

// ---- dust -------------------------------------------------------------------------------
let dust = null;
const tipLocal = new THREE.Vector3();
function emitTip(f, n, vx, vy) {
  if (!dust) return;
  const body = f.body;
  for (let i = 0; i < n; i++) {
    const side = rand() < 0.5 ? 'L' : 'R';
    const b = body.bones.get(`fore2_${side}`);
    b.getWorldPosition(tipLocal);
    dust.emit(tipLocal.x + U(-0.12, 0.12) * S, -tipLocal.y + U(-0.08, 0.08) * S, vx - f.v.x * 0.25, vy - f.v.y * 0.25 + 8, f.spec.dust, rand);
  }
}

function puff(f, n) {
  if (!dust) return;
  for (let i = 0; i < n; i++) dust.emit(f.p.x + U(-0.2, 0.2) * S, f.p.y + f.body.fh, U(-30, 30), U(-30, 0), f.spec.dust, rand);
}

function dustStep(f, dt, wingSpeed) {
  if (!f.shown) return;
  let rate = 0;
  if (f.state === 'fly' || (f.state === 'land' && !f.riding)) rate = f.glide > 0 ? 180 : 260;
  else if (Math.abs(wingSpeed) > 2) rate = Math.min(240, 45 + 4 * Math.abs(wingSpeed));
  else if (f.basking) rate = 3;
  f.dustAcc += rate * dt;
  const n = Math.floor(f.dustAcc);
  f.dustAcc -= n;
  if (n > 0) emitTip(f, n, U(-10, 10), U(-10, 10));
}

// ---- drawing ------------------------------------------------------------------------------
let renderer = null;
let scene = null;
let camera = null;

function setupDrawing(spritesTexture) {
  renderer = new THREE.WebGLRenderer({ alpha: true, antialias: true, premultipliedAlpha: true, powerPreference: 'low-power' });
  const ratio = Math.min(2, window.devicePixelRatio || 1);
  renderer.setPixelRatio(ratio);
  renderer.setClearColor(0x000000, 0);
  renderer.outputColorSpace = THREE.SRGBColorSpace;
  renderer.toneMapping = THREE.ACESFilmicToneMapping;
  renderer.setSize(W, H);
  document.body.appendChild(renderer.domElement);
  scene = new THREE.Scene();
  camera = new THREE.OrthographicCamera(0, W, 0, -H, -2000, 2000);
  camera.position.z = 1000;
  scene.add(new THREE.HemisphereLight(0xffffff, 0x404050, 2.2));
  const sun = new THREE.DirectionalLight(0xffffff, 2.4);
  sun.position.set(1, 1.2, 1);
  scene.add(sun);
  const back = new THREE.DirectionalLight(0xffffff, 1.0);
  back.position.set(-1, 0.5, -1);
  scene.add(back);
  if (spritesTexture) {
    dust = makeDust(B.NP, spritesTexture);
    dust.setRatio(ratio);
    scene.add(dust.points);
  }
}

// ---- the frame loop -----------------------------------------------------------------------
let lastT = null;
let drewLast = false;
let rectText = 'null';
let rect = null;

function step() {
  const now = clock();
  const dt = lastT === null ? 0 : Math.min(0.1, now - lastT);
  lastT = now;
  leaderStep(dt, now);
  flockEvents(dt, now);
  for (const f of flies) {
    if (f.state === 'away' && !f.riding) {
      f.body.root.visible = false;
      continue;
    }
    // A resting or landing butterfly whose spot is gone makes the flock take off.
    if (!f.riding && !f.solo && (f.state === 'rest' || f.state === 'land') && f.spot && !B.onSegment(f.spot, segs) && (flock.state === 'rest' || flock.state === 'land')) takeoff(now);
    if (f.noSpotAt !== null && now >= f.noSpotAt && f.state === 'fly' && !f.spot) {
      f.noSpotAt = null;
      const fs = B.floorSpot(segs, rand);
      if (fs) {
        f.spot = fs;
        f.go = now;
        f.state = 'land';
      }
    }
    soloStep(f, now);
    const wingSpeed = wingStep(f, dt, now);
    if (f.state === 'fly' || f.state === 'land') flyStep(f, dt, now);
    else if (f.state === 'rest') restStep(f, dt, now);
    else if (f.state === 'lift') liftStep(f, dt, now);
    if (f.state === 'rest' && f.solo && !f.riding) f.solo = false;
    place(f, dt, now);
    dustStep(f, dt, wingSpeed);
  }
  if (dust) dust.step(dt, now);
  const visible = flies.some((f) => f.shown) || (dust && dust.alive > 0);
  if (renderer && (visible || drewLast)) renderer.render(scene, camera);
  drewLast = visible;
  const box = HIT.grabBox(
    flies.map((f) => ({ x: f.p.x, y: f.p.y, state: f.state, riding: f.riding, shown: f.shown })),
    pointer.known ? { x: pointer.x, y: pointer.y } : null,
    S,
    H,
  );
  const text = JSON.stringify(box);
  if (text !== rectText) {
    rectText = text;
    rect = box;
    post('rect', box);
  }
}

function frame() {
  try {
    step();
  } finally {
    setTimeout(frame, 1000 / 30);
  }
}

// A look into the page for tests and the log: plain numbers only.
window.OrrinvaleButterflies = Object.freeze({
  state: () => ({
    flock: flock.state,
    segs: segs.map((g) => ({ ...g })),
    rect,
    dust: dust ? dust.alive : 0,
    flies: flies.map((f) => ({ id: f.spec.id, state: f.state, x: f.p.x, y: f.p.y, shown: f.shown, riding: f.riding, held: f.held, clear: f.body.clear })),
  }),
});

// ---- start --------------------------------------------------------------------------------
async function start() {
  const species = typeof SPECIES !== 'undefined' && Array.isArray(SPECIES) ? SPECIES : [];
  let pack;
  try {
    const res = await fetch('pack.json', { cache: 'no-store' });
    if (!res.ok) throw new Error(String(res.status));
    pack = await res.json();
  } catch (e) {
    pack = null;
  }
  const f = B.flockOf(pack, species);
  if (!f) {
    log('pack.json unreadable');
    return;
  }
  const loader = new GLTFLoader();
  const results = await Promise.all(
    f.flock.map((spec) =>
      loader.loadAsync(spec.glb).then(
        (gltf) => ({ spec, gltf }),
        (e) => {
          log(`${spec.id} failed: ${errorText(e)}`);
          return { spec, error: e };
        },
      ),
    ),
  );
  const loaded = [];
  const failed = [];
  for (const r of results) {
    if (r.error) {
      failed.push(r.spec.id);
      continue;
    }
    try {
      loaded.push({ spec: r.spec, body: makeBody(r.gltf, r.spec, S) });
    } catch (e) {
      log(`${r.spec.id} failed: ${errorText(e)}`);
      failed.push(r.spec.id);
    }
  }
  if (!loaded.length) {
    log('no model loaded');
    return;
  }
  let sprites = null;
  try {
    sprites = await new THREE.TextureLoader().loadAsync('sprinkle_sprites2.png');
    sprites.colorSpace = THREE.SRGBColorSpace;
  } catch (e) {
    log('sprinkle_sprites2.png failed: ' + errorText(e));
  }
  setupDrawing(sprites);
  rebuild();
  for (const { spec, body } of loaded) {
    body.root.visible = false;
    scene.add(body.root);
    flies.push(newFly(spec, body));
  }
  let line = `${loaded.length} of ${f.listed} up`;
  if (failed.length) line += ', failed ' + failed.join(' ');
  if (f.unknown.length) line += `, ${f.unknown.length} not known here`;
  log(line);
  post('ready', 1);
  frame();
}

start().catch((e) => log('page error ' + errorText(e)));
