// The bat colony's decisions (`OrrinvaleBats`), as plain functions of plain values with the
// clock and the random source passed in: the designs and the worn coat, the command word, the
// edges the bats hang under, the landing row, and one step of the colony and of every bat. The
// page (page.js) draws what these decide.
(function (global) {
  'use strict';

  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
  const clamp = (x, lo, hi) => (x < lo ? lo : x > hi ? hi : x);
  const smooth = (t) => {
    const x = clamp(t, 0, 1);
    return x * x * (3 - 2 * x);
  };
  const U = (rand, a, b) => a + (b - a) * rand();
  const pick = (rand, list) => list[Math.min(list.length - 1, Math.floor(rand() * list.length))];

  const ID = 'bats-colony';
  const N = 6;
  const SIZE_PT = Object.freeze({ s: 78, m: 96, l: 116 });
  const TILT_FLY = 0.85;
  const LAND_T = 0.95;
  const FALL_T = 0.8;
  const SH_STEP = 0.0345;
  const SH_T0 = 21 / 30;
  const SH_T1 = 33 / 30;
  const SH_SHOULDERS = 0.14;
  const GAP = 0.62;
  const TOP = 0.9;
  const HANG = 0.36; // hanging place below the edge when the model gives no measure
  const DOWNSTROKE = 0.28;
  const FLY_T = 0.4; // the "fly" move's length when the model gives none
  const SHUFFLE_T = 1.3;
  const LEFT_WING_X = -1; // a bat hanging face to the viewer has its left wing on screen left
  const PAINTED = Object.freeze([Object.freeze({ id: 'painted', name: 'Painted Bat' })]);
  const IDLES = Object.freeze(['groom', 'stretch', 'wrap', 'groom', 'wrap', 'shuffle', 'shuffle']);
  const DESIGN_ID = /^[a-z0-9][a-z0-9_-]{0,63}$/;

  // ---- designs, coats and the command word ------------------------------------------------

  // S by the page address's "size": s, m or l; anything else is m.
  function sizeOf(search) {
    const m = /(?:^|[?&])size=([^&#]*)/.exec(String(search || ''));
    return m && own(SIZE_PT, m[1]) ? SIZE_PT[m[1]] : SIZE_PT.m;
  }

  // The designs that count, in file order; none (or no readable file): the painted design.
  function designsOf(json) {
    const list = json && typeof json === 'object' && Array.isArray(json.designs) ? json.designs : [];
    const out = [];
    const seen = new Set();
    for (const d of list) {
      if (!d || typeof d !== 'object' || typeof d.id !== 'string' || typeof d.name !== 'string') continue;
      if (!DESIGN_ID.test(d.id) || seen.has(d.id)) continue;
      seen.add(d.id);
      const design = { id: d.id, name: d.name };
      if (own(d, 'coat') && d.coat !== undefined && d.coat !== null) design.coat = d.coat;
      out.push(design);
    }
    return out.length ? out : PAINTED.map((d) => ({ id: d.id, name: d.name }));
  }

  // The looks key's value: every design as [id, name], no accessories.
  function looksValue(designs) {
    return JSON.stringify({ d: designs.map((d) => [d.id, d.name]) });
  }

  // The coat worn at start: the saved one when listed, else "black" when listed, else the first.
  function wornAtStart(designs, saved) {
    if (typeof saved === 'string' && designs.some((d) => d.id === saved)) return saved;
    if (designs.some((d) => d.id === 'black')) return 'black';
    return designs.length ? designs[0].id : null;
  }

  // A coat's address: a plain relative name inside the pet's folder (no scheme, no absolute
  // path, no "..", no empty or "." parts, no backslash, query or fragment), else null.
  function coatAddress(name) {
    if (typeof name !== 'string' || name === '' || name.length > 512) return null;
    if (/[\\?#%\u0000-\u001f]/.test(name)) return null;
    if (name.startsWith('/') || /^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(name)) return null;
    const parts = name.split('/');
    if (parts.some((p) => p === '' || p === '.' || p === '..')) return null;
    return name;
  }

  // "design N" with N from 1 to 99 written without a leading zero: the N-th design (from 0),
  // when the list has it; anything else: null.
  function designFor(word, designs) {
    if (typeof word !== 'string') return null;
    const m = /^design ([1-9][0-9]?)$/.exec(word);
    if (!m) return null;
    const n = Number(m[1]);
    return n <= designs.length ? designs[n - 1] : null;
  }

  // ---- edges -----------------------------------------------------------------------------

  // Ranges of [a, b] left after cutting out every range of `cuts`, longer than `min`.
  function cutRange(a, b, cuts, min) {
    let pieces = [[a, b]];
    for (const [c0, c1] of cuts) {
      const next = [];
      for (const [p0, p1] of pieces) {
        if (c1 <= p0 || c0 >= p1) next.push([p0, p1]);
        else {
          if (c0 > p0) next.push([p0, c0]);
          if (c1 < p1) next.push([c1, p1]);
        }
      }
      pieces = next;
    }
    return pieces.filter(([p0, p1]) => p1 - p0 > min);
  }

  // The windows in the page frame (y down), front to back, those that count only.
  function pageWindows(list, H) {
    const out = [];
    for (const w of Array.isArray(list) ? list : []) {
      if (!w || typeof w !== 'object') continue;
      const { x0, x1, top, bottom } = w;
      if (![x0, x1, top, bottom].every(isNum) || !(x1 > x0) || !(top > bottom)) continue;
      if (!(x1 - x0 > 160) || !(top - bottom > 100)) continue;
      out.push({ x0, x1, y0: H - top, y1: H - bottom });
    }
    return out;
  }

  // Stretches the bats can hang under: the bottom edges of windows and the top of the screen
  // under the menu bar. Each is {x0, x1, y} and top: true for the screen's top.
  function edges(screen, windows, S, W, H) {
    const floorLine = H - (isNum(screen && screen.floor) ? screen.floor : 0);
    const top = Math.max(0, isNum(screen && screen.menu) ? screen.menu : 0);
    const wins = pageWindows(windows, H);
    const segs = [];
    wins.forEach((w, i) => {
      const y = w.y1;
      if (y < 0.4 * S || y > floorLine - 1.3 * S) return;
      const cuts = [];
      for (let j = 0; j < i; j++) {
        const f = wins[j];
        if (f.y0 < y + S && f.y1 > y - 4) cuts.push([f.x0 - 0.3 * S, f.x1 + 0.3 * S]);
      }
      for (const [a, b] of cutRange(w.x0 + 0.35 * S, w.x1 - 0.35 * S, cuts, 0.6 * S)) segs.push({ x0: a, x1: b, y });
    });
    const cuts = wins.filter((w) => w.y0 < top + S).map((w) => [w.x0 - 0.3 * S, w.x1 + 0.3 * S]);
    for (const [a, b] of cutRange(0.5 * S, W - 0.5 * S, cuts, 0.6 * S)) segs.push({ x0: a, x1: b, y: top, top: true });
    if (!segs.length && W - S > 0.6 * S) segs.push({ x0: 0.5 * S, x1: W - 0.5 * S, y: top, top: true, front: true });
    return segs;
  }

  const roomOf = (seg, S) => Math.floor((seg.x1 - seg.x0) / (GAP * S)) + 1;

  function underEdge(segs, x, y) {
    return segs.some((s) => Math.abs(s.y - y) <= 1 && x >= s.x0 - 1 && x <= s.x1 + 1);
  }

  // The landing row: {seg, cx, k} or null. With a chance of 0.35 only the top is considered.
  function landingRow(segs, leader, S, rand) {
    const onlyTop = segs.some((s) => s.top) && rand() < 0.35;
    let best = null;
    for (const seg of segs) {
      if (onlyTop && !seg.top) continue;
      const room = roomOf(seg, S);
      if (room < 2) continue;
      const k = Math.min(N, room);
      const half = ((k - 1) / 2) * GAP * S;
      const cx = clamp(leader.x, seg.x0 + half, seg.x1 - half);
      const score = 3 * k + U(rand, 0, 4) - Math.hypot(cx - leader.x, seg.y - leader.y) / (8 * S);
      if (!best || score > best.score) best = { seg, cx, k, score };
    }
    return best && { seg: best.seg, cx: best.cx, k: best.k };
  }

  // The k hanging spots of a row, left to right, gap apart round cx (each a little off).
  function rowSpots(row, S, rand) {
    const out = [];
    for (let j = 0; j < row.k; j++) out.push({ x: row.cx + (j - (row.k - 1) / 2) * GAP * S + U(rand, -0.08, 0.08) * S, y: row.seg.y });
    return out;
  }

  // ---- the colony --------------------------------------------------------------------------

  function newBat(i, S, rand) {
    return {
      i,
      state: 'away',
      x: 0,
      y: 0,
      vx: 0,
      vy: 0,
      spot: null,
      go: 0,
      orbit: { a: U(rand, 0, Math.PI * 2), r: U(rand, 0.8, 1.9), w: (rand() < 0.5 ? -1 : 1) * U(rand, 0.35, 0.8) },
      wob: U(rand, 0, Math.PI * 2),
      scale: S * U(rand, 0.92, 1.06),
      rate: U(rand, 0.92, 1.12),
      move: 'fly',
      moveT: 0,
      moveLoop: true,
      phase: rand(),
      yaw: Math.PI / 2,
      pitch: 0,
      side: 1,
      u: 0,
      from: null,
      idle: null,
      nextIdle: 0,
      shuffle: null,
      sway: 0,
      blinkAt: 0,
      visible: false,
    };
  }

  function newColony(S, rand) {
    const bats = [];
    for (let i = 0; i < N; i++) bats.push(newBat(i, S, rand));
    return { state: 'away', timer: U(rand, 0.3, 1.0), leader: { x: 0, y: 0, vx: 0, vy: 0 }, waypoints: [], row: null, rest: 0, landings: 0, misses: 0, bats };
  }

  // The frame the colony lives in: page size, S, edges, the hanging drop (in S), move lengths
  // and, per bat, how square it faces the viewer (0 to 1).
  function flightBand(ctx) {
    const top = TOP * ctx.S;
    const floorLine = ctx.H - (isNum(ctx.floor) ? ctx.floor : 0);
    const low = Math.min(0.82 * ctx.H, floorLine - 1.2 * ctx.S);
    return { top, low };
  }

  function waypoint(ctx, rand) {
    const { top, low } = flightBand(ctx);
    return { x: U(rand, 0.12, 0.88) * ctx.W, y: U(rand, top, Math.max(top + ctx.S, low)) };
  }

  const hangY = (ctx, spot) => spot.y + (isNum(ctx.hang) ? ctx.hang : HANG) * ctx.S;

  function enter(c, ctx, rand) {
    const S = ctx.S;
    const side = rand() < 0.5 ? -1 : 1; // -1: from the left
    c.leader = { x: side < 0 ? -2 * S : ctx.W + 2 * S, y: U(rand, 0.15, 0.5) * ctx.H, vx: -side * 2.5 * S, vy: 0 };
    c.waypoints = [waypoint(ctx, rand), waypoint(ctx, rand), waypoint(ctx, rand)];
    c.state = 'tour';
    c.row = null;
    for (const b of c.bats) {
      b.state = 'fly';
      b.x = c.leader.x + side * U(rand, 0.5, 3) * S;
      b.y = c.leader.y + U(rand, -1, 1) * S;
      b.vx = c.leader.vx;
      b.vy = 0;
      b.spot = null;
      b.move = 'fly';
      b.moveLoop = true;
      b.yaw = side < 0 ? Math.PI / 2 : -Math.PI / 2;
      b.visible = true;
    }
  }

  function takeOff(c, ctx, now, rand) {
    const n = rand() < 0.5 ? 2 : 3;
    c.waypoints = [];
    for (let i = 0; i < n; i++) c.waypoints.push(waypoint(ctx, rand));
    if (c.landings >= 2 && rand() < 0.35) {
      c.waypoints.push(null);
      c.landings = 0;
    }
    const up = c.bats.filter((b) => b.state !== 'away');
    if (up.length) {
      c.leader.x = up.reduce((s, b) => s + b.x, 0) / up.length;
      c.leader.y = up.reduce((s, b) => s + b.y, 0) / up.length;
    }
    c.leader.vx = 0;
    c.leader.vy = 0;
    c.state = 'tour';
    c.row = null;
    for (const b of c.bats) {
      if (b.state === 'hang' || b.state === 'flip') b.go = now + U(rand, 0.1, 1.4);
      if (b.state === 'hang' || b.state === 'flip') b.dropping = true;
      if (b.state === 'fly') b.spot = null;
    }
  }

  function land(c, ctx, now, rand) {
    const row = landingRow(ctx.segs, c.leader, ctx.S, rand);
    if (!row) {
      c.misses += 1;
      if (c.misses >= 2) c.waypoints.push(waypoint(ctx, rand), null);
      else c.waypoints.push(waypoint(ctx, rand), waypoint(ctx, rand));
      return;
    }
    c.misses = 0;
    c.state = 'land';
    c.row = row;
    const spots = rowSpots(row, ctx.S, rand);
    const flying = c.bats.filter((b) => b.state === 'fly').sort((a, b) => a.x - b.x || a.i - b.i);
    flying.forEach((b, j) => {
      b.spot = j < spots.length ? spots[j] : null;
      b.go = now + U(rand, 0.15, 0.4) * j;
    });
  }

  // Called after every screen or windows update: new edges, and the colony takes off when a
  // bat's spot is no longer under one (a flipping bat then drops at once).
  function edgesChanged(c, ctx, now, rand) {
    if (c.state !== 'rest' && c.state !== 'land') return false;
    const lost = c.bats.some((b) => b.spot && b.state !== 'away' && !underEdge(ctx.segs, b.spot.x, b.spot.y));
    if (!lost) return false;
    takeOff(c, ctx, now, rand);
    for (const b of c.bats) if (b.state === 'flip' && b.spot && !underEdge(ctx.segs, b.spot.x, b.spot.y)) b.go = now;
    return true;
  }

  function steerLeader(c, tx, ty, speed, dt) {
    const L = c.leader;
    const dx = tx - L.x;
    const dy = ty - L.y;
    const d = Math.hypot(dx, dy) || 1;
    const k = Math.min(1, 1.5 * dt);
    L.vx += ((dx / d) * speed - L.vx) * k;
    L.vy += ((dy / d) * speed - L.vy) * k;
    L.x += L.vx * dt;
    L.y += L.vy * dt;
    return d;
  }

  const beyond = (ctx, x, k) => (x < ctx.W / 2 ? -k * ctx.S : ctx.W + k * ctx.S);

  function stepColony(c, ctx, now, dt, rand) {
    const S = ctx.S;
    if (c.state === 'away') {
      if (!ctx.haveWindows) return;
      c.timer -= dt;
      if (c.timer > 0) return;
      if (ctx.segs.some((s) => roomOf(s, S) >= 2)) enter(c, ctx, rand);
      else c.timer = U(rand, 2, 4);
      return;
    }
    if (c.state === 'tour') {
      const w = c.waypoints[0];
      if (w === null) {
        c.waypoints.shift();
        c.state = 'leave';
      } else if (w === undefined) {
        land(c, ctx, now, rand);
      } else if (steerLeader(c, w.x, w.y, 2.8 * S, dt) < 0.8 * S) c.waypoints.shift();
      return;
    }
    if (c.state === 'leave') {
      steerLeader(c, beyond(ctx, c.leader.x, 6), c.leader.y, 2.8 * S, dt);
      if (c.bats.every((b) => b.state === 'away')) {
        c.state = 'away';
        c.timer = U(rand, 3, 7);
      }
      return;
    }
    if (c.state === 'land') {
      const d = Math.hypot(c.row.cx - c.leader.x, c.row.seg.y + 1.6 * S - c.leader.y);
      steerLeader(c, c.row.cx, c.row.seg.y + 1.6 * S, Math.min(2.2, d / S + 0.4) * S, dt);
      if (c.bats.every((b) => b.state === 'hang' || (b.state === 'fly' && !b.spot) || b.state === 'away')) {
        c.state = 'rest';
        c.rest = U(rand, 20, 35);
        c.landings += 1;
      }
      return;
    }
    if (c.state === 'rest') {
      c.rest -= dt;
      if (c.rest <= 0) takeOff(c, ctx, now, rand);
    }
  }

  function setMove(b, name, loop) {
    if (b.move === name && loop) return;
    b.move = name;
    b.moveT = 0;
    b.moveLoop = loop;
  }

  function fly(c, b, ctx, now, dt, rand) {
    const S = ctx.S;
    let gx;
    let gy;
    const landing = c.state === 'land' && b.spot && now >= b.go;
    if (landing) {
      gx = b.spot.x;
      gy = hangY(ctx, b.spot) + 0.45 * S;
      if (Math.hypot(gx - b.x, gy - b.y) < 0.35 * S) {
        b.state = 'flip';
        b.u = 0;
        b.from = { x: b.x, y: b.y, yaw: b.yaw, pitch: b.pitch };
        setMove(b, 'land', false);
        return;
      }
    } else if (c.state === 'leave') {
      gx = beyond(ctx, b.x, 6);
      gy = b.y;
    } else {
      b.orbit.a += b.orbit.w * dt;
      const r = b.orbit.r * S * (c.state === 'land' ? 0.7 : 1);
      gx = c.leader.x + Math.cos(b.orbit.a) * r * 1.3 + 0.15 * S * Math.sin(b.wob + now * 1.7);
      gy = c.leader.y + Math.sin(b.orbit.a) * r * 0.7 + 0.15 * S * Math.cos(b.wob + now * 1.3);
    }
    const dx = gx - b.x;
    const dy = gy - b.y;
    const d = Math.hypot(dx, dy) || 1;
    const speed = clamp(2 * d, 0.8 * S, 3.4 * S);
    let wx = (dx / d) * speed;
    let wy = (dy / d) * speed;
    for (const o of c.bats) {
      if (o === b || o.state !== 'fly') continue;
      const ex = (b.x - o.x) / (1.2 * S);
      const ey = (b.y - o.y) / (0.8 * S);
      const e = Math.hypot(ex, ey);
      if (e >= 1 || e === 0) continue;
      wx += (ex / e) * (1 - e) * 1.5 * S;
      wy += (ey / e) * (1 - e) * 1.5 * S;
    }
    const k = Math.min(1, 2.6 * dt);
    b.vx += (wx - b.vx) * k;
    b.vy += (wy - b.vy) * k;
    // Each downstroke lifts it (page y is down).
    b.vy -= 0.9 * S * Math.cos(2 * Math.PI * (b.phase - DOWNSTROKE)) * dt;
    b.x += b.vx * dt;
    b.y += b.vy * dt;
    const v = Math.hypot(b.vx, b.vy);
    const flyT = isNum(ctx.flyT) && ctx.flyT > 0 ? ctx.flyT : FLY_T;
    b.beat = 1 + 0.45 * Math.min(1, v / (3 * S));
    b.phase = (b.phase + (dt * b.rate * b.beat) / flyT) % 1;
    if (Math.abs(b.vx) > 0.25 * S) {
      const want = b.vx > 0 ? Math.PI / 2 : -Math.PI / 2;
      const turn = clamp(want - b.yaw, -5 * dt, 5 * dt);
      b.yaw += turn;
    }
    b.pitch = clamp(-b.vy / (3 * S), -1, 1) * 0.45;
    if (c.state === 'leave' && (b.x < -3 * S || b.x > ctx.W + 3 * S)) {
      b.state = 'away';
      b.visible = false;
      b.spot = null;
    }
  }

  function clipLen(ctx, name, fallback) {
    const v = ctx.clips && ctx.clips[name];
    return isNum(v) && v > 0 ? v : fallback;
  }

  function roomForStep(c, b, ctx, x) {
    if (!underEdge(ctx.segs, x, b.spot.y)) return false;
    const S = ctx.S;
    return !c.bats.some((o) => o !== b && o.spot && (Math.abs(o.spot.x - x) < 0.42 * S || (o.shuffle && Math.abs(o.shuffle.to - x) < 0.42 * S)));
  }

  function startShuffle(c, b, ctx, rand) {
    const square = typeof ctx.square === 'function' ? ctx.square(b.i) : 1;
    if (!(square >= 0.55)) return false;
    const step = SH_STEP * ctx.S * Math.min(1, square);
    let dir = rand() < 0.5 ? -1 : 1;
    if (!roomForStep(c, b, ctx, b.spot.x + dir * step)) dir = -dir;
    if (!roomForStep(c, b, ctx, b.spot.x + dir * step)) return false;
    b.shuffle = { left: 3 + Math.floor(rand() * 7), dir, step, to: b.spot.x + dir * step, t: 0 };
    // "shuffle" steps toward the bat's left wing, "shuffle_r" toward its right.
    setMove(b, dir === LEFT_WING_X ? 'shuffle' : 'shuffle_r', false);
    return true;
  }

  function hang(c, b, ctx, now, dt, rand) {
    const S = ctx.S;
    let off = 0;
    if (b.shuffle) {
      const sh = b.shuffle;
      sh.t += dt * b.rate;
      off = sh.dir * sh.step * smooth((sh.t - SH_T0) / (SH_T1 - SH_T0));
      if (sh.t >= clipLen(ctx, 'shuffle', SHUFFLE_T)) {
        b.spot = { x: sh.to, y: b.spot.y };
        off = 0;
        sh.left -= 1;
        const next = b.spot.x + sh.dir * sh.step;
        if (sh.left > 0 && roomForStep(c, b, ctx, next)) {
          sh.to = next;
          sh.t = 0;
          b.moveT = 0;
        } else {
          b.shuffle = null;
          setMove(b, 'hang', true);
          b.nextIdle = now + U(rand, 3, 9);
        }
      }
    } else if (b.idle && now >= b.idle.until) {
      b.idle = null;
      setMove(b, 'hang', true);
      b.nextIdle = now + U(rand, 3, 9);
    } else if (!b.idle && now >= b.nextIdle) {
      const what = pick(rand, IDLES);
      if (what === 'shuffle') {
        if (!startShuffle(c, b, ctx, rand)) b.nextIdle = now + U(rand, 3, 9);
      } else {
        const len = what === 'wrap' ? U(rand, 4, 9) : clipLen(ctx, what, 2.4) / b.rate;
        b.idle = { move: what, until: now + len };
        setMove(b, what, what === 'wrap');
      }
    }
    b.x = b.spot.x + off;
    b.y = hangY(ctx, b.spot);
    b.sway = (b.shuffle ? 0.02 : 0.05) * Math.sin(now * 0.9 + b.wob);
  }

  function stepBat(c, b, ctx, now, dt, rand) {
    const S = ctx.S;
    b.moveT += dt * b.rate;
    if (b.state === 'away') return;
    if (b.dropping && now >= b.go && (b.state === 'hang' || b.state === 'flip')) {
      b.dropping = false;
      b.state = 'drop';
      b.u = 0;
      b.shuffle = null;
      b.idle = null;
      b.spot = null;
      b.side = c.leader.x >= b.x ? 1 : -1;
      b.vx = 0;
      b.vy = 0;
      b.from = { x: b.x, y: b.y };
      setMove(b, 'takeoff', false);
    }
    if (b.state === 'fly') fly(c, b, ctx, now, dt, rand);
    else if (b.state === 'flip') {
      b.u = Math.min(1, b.u + (dt * b.rate) / LAND_T);
      const e = smooth(b.u);
      const hy = hangY(ctx, b.spot);
      b.x = b.from.x + (b.spot.x - b.from.x) * e;
      b.y = b.from.y + (hy - b.from.y) * e;
      if (b.u >= 1) {
        b.state = 'hang';
        setMove(b, 'hang', true);
        b.nextIdle = now + U(rand, 2, 7);
        b.idle = null;
      }
    } else if (b.state === 'hang') hang(c, b, ctx, now, dt, rand);
    else if (b.state === 'drop') {
      b.u = Math.min(1, b.u + (dt * b.rate) / FALL_T);
      if (b.u < 0.5) b.vy = Math.min(b.vy + 3.2 * S * dt, 3.2 * S * 0.4);
      else {
        b.vy += (0 - b.vy) * Math.min(1, 4 * dt);
        b.vx += (b.side * 1.8 * S - b.vx) * Math.min(1, 4 * dt);
      }
      b.x += b.vx * dt;
      b.y += b.vy * dt;
      b.yaw = b.side * Math.PI / 2;
      if (b.u >= 1) {
        b.state = 'fly';
        setMove(b, 'fly', true);
      }
    }
  }

  // One frame: the colony, then every bat.
  function step(c, ctx, now, dt, rand) {
    stepColony(c, ctx, now, dt, rand);
    for (const b of c.bats) stepBat(c, b, ctx, now, dt, rand);
  }

  // The next blink of one bat, on its own dice: 0.3 s with a chance of 0.2, else 2.5 to 6 s.
  function nextBlink(now, rand) {
    return now + (rand() < 0.2 ? 0.3 : U(rand, 2.5, 6));
  }

  global.OrrinvaleBats = Object.freeze({
    ID,
    N,
    SIZE_PT,
    TILT_FLY,
    LAND_T,
    FALL_T,
    SH_STEP,
    SH_T0,
    SH_T1,
    SH_SHOULDERS,
    GAP,
    TOP,
    HANG,
    DOWNSTROKE,
    LEFT_WING_X,
    sizeOf,
    designsOf,
    looksValue,
    wornAtStart,
    coatAddress,
    designFor,
    edges,
    roomOf,
    underEdge,
    landingRow,
    rowSpots,
    newColony,
    edgesChanged,
    step,
    nextBlink,
  });
})(globalThis);
