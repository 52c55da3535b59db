// The bird flocks' decisions: where birds may stand (perches from the windows), where a chosen
// spot is now (`where`), which spots are free, the flight paths, and the flock itself as a
// step function of time. Plain values only; the clock and the random source come in as
// arguments, so the page and the tests drive the same code. The page draws what this decides.
(function (global) {
  'use strict';

  const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
  const clamp = (x, lo, hi) => (x < lo ? lo : x > hi ? hi : x);
  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

  const SIZE_PT = Object.freeze({ s: 46, m: 56, l: 66 });
  const MINGAP = 0.62;
  const VMAX = 4.2;
  const TAKEOFF = 0.63;
  const LANDING = 0.7;
  const FACES = Object.freeze([-0.4, -0.2, 0, 0, 0.2, 0.4]);
  const MOVES = Object.freeze([
    'Idle_01_Short',
    'Idle_02_Short',
    'Idle_03_Long',
    'Idle_04_Long',
    'Stand_01_Short',
    'Stand_02_Short',
    'Stand_03_Long',
    'Stand_04_Long',
    'Eating_01',
    'Eating_02',
    'Singing',
    'Drinking',
    'Cleaning_L',
    'Cleaning_R',
  ]);
  const FLIGHT_MOVES = Object.freeze(['Trans_TakeOff', 'Trans_Landing', 'Flying', 'Glide']);
  const MAX_BIRDS = 10;
  const MAX_SIBLING_SPOTS = 10;
  const BIRD_PAGE = /\/3d\/birds-[a-z0-9-]+\/index\.html$/;

  const U = (rand, a, b) => a + (b - a) * rand();
  const pick = (rand, list) => list[Math.min(list.length - 1, Math.floor(rand() * list.length))];
  function shuffle(rand, list) {
    const out = list.slice();
    for (let i = out.length - 1; i > 0; i--) {
      const j = Math.min(i, Math.floor(rand() * (i + 1)));
      const t = out[i];
      out[i] = out[j];
      out[j] = t;
    }
    return out;
  }

  // ---- the page's address and its pack -----------------------------------------------------

  // "size" (s, m, l; m when missing or unknown), "n" (a whole number 1 to 10) and "line".
  function parseOptions(search) {
    const text = typeof search === 'string' ? search.replace(/^\?/, '') : '';
    const opts = { size: 'm', n: null, line: false };
    for (const part of text.split('&')) {
      if (!part) continue;
      const eq = part.indexOf('=');
      const key = eq < 0 ? part : part.slice(0, eq);
      const value = eq < 0 ? '' : part.slice(eq + 1);
      if (key === 'size' && own(SIZE_PT, value)) opts.size = value;
      else if (key === 'n' && /^[0-9]{1,2}$/.test(value) && +value >= 1 && +value <= MAX_BIRDS) opts.n = +value;
      else if (key === 'line') opts.line = value !== '0' && value !== 'false';
    }
    opts.B = SIZE_PT[opts.size];
    return opts;
  }

  // The flock's bird ids from a parsed pack.json: only ids of lowercase letters, in file
  // order; with "n", the pack's birds repeated (or cut) to that many.
  function flockIds(pack, n) {
    const birds = pack && typeof pack === 'object' && Array.isArray(pack.birds) ? pack.birds : [];
    const ids = [];
    for (const b of birds) {
      const id = b && typeof b === 'object' ? b.id : undefined;
      if (typeof id === 'string' && /^[a-z]+$/.test(id)) ids.push(id);
    }
    if (!isNum(n) || ids.length === 0) return ids;
    return Array.from({ length: n }, (_, i) => ids[i % ids.length]);
  }

  // ---- windows to perches ------------------------------------------------------------------

  // The other apps' windows in the page's frame (y down from the page top), front to back.
  function toFrame(list, H) {
    const out = [];
    if (!Array.isArray(list)) return out;
    for (const w of list) {
      if (!w || typeof w !== 'object') continue;
      const { x0, x1, top, bottom } = w;
      if (![x0, x1, top, bottom].every(isNum) || !(x1 > x0) || !(top > bottom)) continue;
      out.push({ id: w.id, x: x0, y: H - top, w: x1 - x0, h: top - bottom });
    }
    return out;
  }

  // What is left of [lo, hi] after the cuts, pieces at least min long.
  function cutRange(lo, hi, cuts, min) {
    let pieces = lo < hi ? [[lo, hi]] : [];
    for (const [a, b] of cuts) {
      const next = [];
      for (const [p, q] of pieces) {
        if (b <= p || a >= q) next.push([p, q]);
        else {
          if (a > p) next.push([p, a]);
          if (b < q) next.push([b, q]);
        }
      }
      pieces = next;
    }
    return pieces.filter(([p, q]) => q - p >= min);
  }

  // The cuts that windows in front make in a ledge at height y: every one covering any of the
  // band from 1.05 B above it to 4 points below it, widened by 0.45 B on each side.
  function cutsAt(front, y, B) {
    const cuts = [];
    for (const g of front) {
      if (g.y < y + 4 && g.y + g.h > y - 1.05 * B) cuts.push([g.x - 0.45 * B, g.x + g.w + 0.45 * B]);
    }
    return cuts;
  }

  // Perch segments {win, x0, x1, y, weight} from the frame's windows, the floor line's height
  // from the page top, the page size and B.
  function perches(frames, floorY, W, H, B) {
    const segs = [];
    frames.forEach((f, i) => {
      if (!(f.w > 200 && f.h > 150)) return;
      if (f.y < 1.3 * B || f.y > floorY - 0.6 * B) return;
      const lo = Math.max(f.x + 0.35 * B, 0.5 * B);
      const hi = Math.min(f.x + f.w - 0.35 * B, W - 0.5 * B);
      for (const [x0, x1] of cutRange(lo, hi, cutsAt(frames.slice(0, i), f.y, B), 0.1 * B)) {
        segs.push({ win: f.id, x0, x1, y: f.y, weight: 1 });
      }
    });
    for (const [x0, x1] of cutRange(0.6 * B, W - 0.6 * B, cutsAt(frames, floorY, B), 0.1 * B)) {
      segs.push({ win: 'floor', x0, x1, y: floorY, weight: 0.35 });
    }
    // Every window maximised: the birds still come, to the floor in front of them all.
    if (segs.length === 0 && W > 1.2 * B) segs.push({ win: 'floor', x0: 0.6 * B, x1: W - 0.6 * B, y: floorY, weight: 0.35 });
    return segs;
  }

  // ---- spots -------------------------------------------------------------------------------

  function spotOn(seg, x, frames) {
    if (seg.win === 'floor') return { win: 'floor', ox: x };
    const f = frames.find((g) => g.id === seg.win);
    return f ? { win: seg.win, ox: x - f.x, x: f.x, w: f.w } : null;
  }

  // A spot against the current windows: [x, y, segment], or null when it no longer holds.
  function where(spot, frames, segs) {
    if (!spot) return null;
    let x;
    if (spot.win === 'floor') {
      x = spot.ox;
    } else {
      const f = frames.find((g) => g.id === spot.win);
      if (!f) return null;
      let ox = spot.ox;
      if (Math.abs(f.w - spot.w) > 0.5) {
        const leftStill = Math.abs(f.x - spot.x) <= 0.5;
        const rightStill = Math.abs(f.x + f.w - (spot.x + spot.w)) <= 0.5;
        if (leftStill) ox = spot.ox;
        else if (rightStill) ox = spot.ox + (spot.x - f.x);
        else if (spot.ox > spot.w / 2) ox = f.w - (spot.w - spot.ox);
      }
      x = f.x + ox;
    }
    for (const s of segs) if (s.win === spot.win && x >= s.x0 - 1 && x <= s.x1 + 1) return [x, s.y, s];
    return null;
  }

  // Whether [x, y] is closer than the least gap to any of the given spots ([x, y, k]).
  function takenBy(x, y, k, spots, B) {
    for (const s of spots) {
      if (Math.abs(s[0] - x) < (MINGAP * B * (k + s[2])) / 2 && Math.abs(s[1] - y) < B) return true;
    }
    return false;
  }

  // Another page's BIRDSPOTS: an array of at most 10 entries of three finite numbers, copied
  // at once; anything else is null.
  function cleanSpots(v) {
    if (!Array.isArray(v) || v.length > MAX_SIBLING_SPOTS) return null;
    const out = [];
    for (let i = 0; i < v.length; i++) {
      const e = v[i];
      if (!Array.isArray(e) || e.length !== 3) return null;
      const a = e[0];
      const b = e[1];
      const c = e[2];
      if (!isNum(a) || !isNum(b) || !isNum(c)) return null;
      out.push([a, b, c]);
    }
    return out;
  }

  // The spots the other bird pages of our stage hold: every sibling frame of our origin whose
  // address is a bird page, never our own; a frame that cannot be read is skipped. Only plain
  // numbers are kept: holding another page's objects would keep its document alive.
  function siblingSpots(self) {
    const out = [];
    let parent;
    let origin;
    try {
      parent = self.parent;
      origin = self.location.origin;
    } catch (e) {
      return out;
    }
    if (!parent || parent === self) return out;
    let n = 0;
    try {
      n = parent.frames.length;
    } catch (e) {
      return out;
    }
    for (let i = 0; i < n; i++) {
      try {
        const f = parent.frames[i];
        if (!f || f === self) continue;
        const loc = f.location;
        if (loc.origin !== origin || !BIRD_PAGE.test(String(loc.pathname))) continue;
        const spots = cleanSpots(f.BIRDSPOTS);
        if (spots) for (const s of spots) out.push(s);
      } catch (e) {
        // a frame of another origin, or one going away
      }
    }
    return out;
  }

  // ---- paths -------------------------------------------------------------------------------

  // Chaikin corner cutting, the ends kept.
  function chaikin(points, times) {
    let pts = points;
    for (let k = 0; k < times; k++) {
      if (pts.length < 3) return pts;
      const next = [pts[0]];
      for (let i = 0; i < pts.length - 1; i++) {
        const [a, b] = [pts[i], pts[i + 1]];
        next.push([0.75 * a[0] + 0.25 * b[0], 0.75 * a[1] + 0.25 * b[1]]);
        next.push([0.25 * a[0] + 0.75 * b[0], 0.25 * a[1] + 0.75 * b[1]]);
      }
      next.push(pts[pts.length - 1]);
      pts = next;
    }
    return pts;
  }

  function measure(points) {
    const lens = [0];
    for (let i = 1; i < points.length; i++) {
      lens.push(lens[i - 1] + Math.hypot(points[i][0] - points[i - 1][0], points[i][1] - points[i - 1][1]));
    }
    return { points, lens, total: lens[lens.length - 1] };
  }

  // The point and heading at distance s along a measured path.
  function along(path, s) {
    const { points, lens } = path;
    if (points.length === 1 || s <= 0) return { p: points[0].slice(), dir: headingAt(path, 0) };
    let i = 1;
    while (i < lens.length - 1 && lens[i] < s) i++;
    const a = points[i - 1];
    const b = points[i];
    const seg = lens[i] - lens[i - 1];
    const t = seg > 0 ? clamp((s - lens[i - 1]) / seg, 0, 1) : 1;
    const dir = seg > 0 ? [(b[0] - a[0]) / seg, (b[1] - a[1]) / seg] : [1, 0];
    return { p: [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t], dir };
  }

  function headingAt(path, i) {
    const { points } = path;
    if (points.length < 2) return [1, 0];
    const a = points[Math.min(i, points.length - 2)];
    const b = points[Math.min(i + 1, points.length - 1)];
    const d = Math.hypot(b[0] - a[0], b[1] - a[1]) || 1;
    return [(b[0] - a[0]) / d, (b[1] - a[1]) / d];
  }

  // A group's path from S: off the screen (exit), or to E (the spots' mean). o: {W, H, B,
  // entering, tour (loops), drop (leaving a perch with little room above)}.
  function makePath(S, E, o, rand) {
    const { W, H, B } = o;
    const top = 0.9 * B;
    const low = H - 2.4 * B;
    const cy = (y) => clamp(y, top, Math.max(top, low));
    let pts;
    if (!E) {
      const side = S[0] < W / 2 ? -1 : 1;
      const end = [side < 0 ? -3 * B : W + 3 * B, clamp(S[1] - U(rand, 2, 4) * B, top, clamp(0.45 * H, top, Math.max(top, low)))];
      const p1 = [S[0] + side * 3 * B, cy(S[1] - 1.6 * B)];
      pts = [S, p1, [(p1[0] + end[0]) / 2, (p1[1] + end[1]) / 2], end];
    } else {
      let ay = Math.max(top, Math.min(S[1], E[1]) - U(rand, 1.4, 2.4) * B);
      if (o.drop) ay = Math.min(low, S[1] + U(rand, 0.5, 0.9) * B);
      ay = cy(ay);
      const dir = Math.sign(E[0] - S[0]) || 1;
      pts = [S];
      const h = Math.abs(S[1] - ay);
      if (!o.entering) pts.push([clamp(S[0] + dir * Math.max(1.7 * h, 1.5 * B), B, Math.max(B, W - B)), ay]);
      if (o.tour > 0) {
        let left = dir > 0;
        for (let k = 0; k < o.tour; k++) {
          const x = left ? U(rand, 0.15, 0.4) * W : U(rand, 0.6, 0.85) * W;
          pts.push([x, cy(ay - U(rand, 0, 1.5) * B)]);
          left = !left;
        }
      } else if (!o.entering && Math.abs(E[0] - S[0]) < 3.4 * h + 3 * B) {
        const last = pts[pts.length - 1];
        pts.push([clamp(last[0] + dir * U(rand, 3, 6) * B, B, Math.max(B, W - B)), cy(ay - U(rand, 0, 0.8) * B)]);
      }
      const eh = Math.max(E[1] - 1.3 * B, 0.95 * B);
      const last = pts[pts.length - 1];
      const from = Math.sign(last[0] - E[0]) || -dir;
      pts.push([E[0] + from * Math.max(1.6 * Math.abs(eh - ay), 2.2 * B), cy(Math.min(ay, eh))]);
      pts.push([E[0] + from * 1.2 * B, cy(eh)]);
    }
    // The leader starts level with the group, within the band the flight keeps to.
    return measure(chaikin([[S[0], cy(S[1])], ...pts.slice(1).map((p) => [p[0], cy(p[1])])], 5));
  }

  // ---- the flock ---------------------------------------------------------------------------

  // o: {ids, W, H, B, rand, clips ({name: seconds} of the moves the model has), touch ([dx,
  // dy] in B: the body's place at touch-down from its standing place), line}.
  function createFlock(o) {
    const rand = o.rand;
    const B = o.B;
    let W = o.W;
    let H = o.H;
    const clips = o.clips || {};
    const moves = MOVES.filter((m) => own(clips, m) && clips[m] > 0);
    const touch = o.touch || [0, 0];
    const line = o.line === true;
    let floor = 0;
    let listed = null; // the windows as the stage sent them; null until the first list
    let frames = [];
    let segs = [];
    let extra = [];
    let now = 0;
    let groupAt = 2;
    let flockAt = null;

    const birds = o.ids.map((id, i) => ({
      id,
      i,
      state: 'away',
      mode: 'wait',
      target: null,
      p: [-10 * B, 0.3 * H],
      v: [0, 0],
      face: { perch: 0, fly: 1 },
      group: null,
      offset: [0, 0],
      form: [0, 0],
      wob: [0, 0, 1, 1],
      back: U(rand, 0, 3),
      nextIdle: 0,
      move: null,
      moveAt: 0,
      air: 0,
      off: false,
      offGoal: null,
      waitUntil: 0,
      start: [0, 0],
      A: null,
      approachAt: 0,
      land: null,
      hop: null,
      glideUntil: 0,
      flyingSince: 0,
      lastCheck: null,
      seat: null,
      k: 1,
    }));

    const top = () => 0.9 * B;
    const at = (spot) => where(spot, frames, segs);
    const notAway = () => birds.filter((b) => b.state !== 'away');
    const perched = () => birds.filter((b) => b.state === 'perch');
    const inAir = () => birds.filter((b) => b.state === 'up' || b.state === 'land');

    function setMove(b, name) {
      b.move = name;
      b.moveAt = now;
    }

    function nextPerchMove(b) {
      if (moves.length === 0) return setMove(b, null);
      const choices = moves.length > 1 ? moves.filter((m) => m !== b.move) : moves;
      setMove(b, pick(rand, choices));
    }

    // Spots other birds hold: this page's birds' resolved targets, then the extras.
    function heldSpots(except) {
      const out = [];
      for (const b of birds) {
        if (b === except || b.state === 'away' || !b.target) continue;
        const r = at(b.target);
        if (r) out.push([r[0], r[1], b.k]);
      }
      return out;
    }

    function pickSpot(b, near, far, given) {
      if (segs.length === 0) return null;
      const held = heldSpots(b).concat(extra, given);
      const cands = [];
      if (near) {
        for (const side of [-1, 1]) {
          for (let k = 0; k < 3; k++) {
            const x = near[0] + side * U(rand, 0.64, 0.95) * B;
            if (x >= near[2].x0 && x <= near[2].x1) cands.push([near[2], x]);
          }
        }
      }
      let total = 0;
      for (const s of segs) total += s.weight * (s.x1 - s.x0 + B);
      for (let k = 0; k < 40; k++) {
        let r = rand() * total;
        let seg = segs[segs.length - 1];
        for (const s of segs) {
          r -= s.weight * (s.x1 - s.x0 + B);
          if (r <= 0) {
            seg = s;
            break;
          }
        }
        cands.push([seg, U(rand, seg.x0, seg.x1)]);
      }
      let best = null;
      let bestScore = -Infinity;
      for (const [seg, x] of cands) {
        if (takenBy(x, seg.y, b.k, held, B)) continue;
        let score = seg.weight + U(rand, 0, 1.5);
        if (near) score -= (1.2 * Math.hypot(x - near[0], seg.y - near[1])) / B;
        if (far) score += 0.6 * Math.min(6, Math.hypot(x - far[0], seg.y - far[1]) / B);
        if (score > bestScore) {
          bestScore = score;
          best = [seg, x];
        }
      }
      return best ? spotOn(best[0], best[1], frames) : null;
    }

    function groupSpots(list, far) {
      const given = [];
      const spots = [];
      let anchor = null;
      for (const b of list) {
        const s = pickSpot(b, anchor, anchor ? null : far, given);
        const r = s ? at(s) : null;
        spots.push(r ? s : null);
        if (!r) continue;
        given.push([r[0], r[1], b.k]);
        if (!anchor || rand() < 0.5) anchor = r;
      }
      return spots;
    }

    // A tight line on one ledge for the whole flock (the "line" option).
    function lineSpots(list) {
      const fromFloor = list.some((b) => b.target && b.target.win === 'floor');
      const ledges = segs.filter((s) => s.win !== 'floor');
      let pool = segs;
      if (ledges.length && (fromFloor ? rand() < 0.85 : rand() < 0.8)) pool = ledges;
      const gap = U(rand, 0.5, 0.68) * B;
      const need = gap * (list.length - 1);
      const fits = pool.filter((s) => s.x1 - s.x0 >= need && !takenBy((s.x0 + s.x1) / 2, s.y, 1, extra, B));
      if (!fits.length) return list.map(() => null);
      const seg = pick(rand, fits);
      const x0 = U(rand, seg.x0, seg.x1 - need);
      return shuffle(rand, list).map((b, i) => ({ b, s: spotOn(seg, x0 + i * gap, frames) })).sort((a, c) => a.b.i - c.b.i).map((e) => e.s);
    }

    // Room above a standing place: to the page top, or to the bottom of a window over it.
    function roomAbove(p) {
      let room = p[1];
      for (const f of frames) {
        const bottom = f.y + f.h;
        if (p[0] >= f.x && p[0] <= f.x + f.w && bottom <= p[1]) room = Math.min(room, p[1] - bottom);
      }
      return room;
    }

    function touchPoint(r) {
      return [r[0] + touch[0] * B, r[1] + touch[1] * B];
    }

    function launch(list, spots, tour, exit, entering) {
      if (!list.length) return;
      const S = [0, 0];
      for (const b of list) {
        S[0] += b.p[0] / list.length;
        S[1] += b.p[1] / list.length;
      }
      const resolved = spots.map((s) => (s ? at(s) : null));
      const goes = !exit && resolved.some((r) => r);
      let E = null;
      if (goes) {
        let n = 0;
        E = [0, 0];
        for (const r of resolved) {
          if (!r) continue;
          E[0] += r[0];
          E[1] += r[1];
          n++;
        }
        E = [E[0] / n, E[1] / n];
      }
      const drop = !entering && list.some((b) => b.state === 'perch' && roomAbove(b.p) < 0.35 * B);
      const path = makePath(S, E, { W, H, B, entering, tour, drop }, rand);
      const group = { path, s: 0, v: entering ? 0.7 * VMAX * B : 0, exit: !goes, done: false, frame: -1 };
      list.forEach((b, i) => {
        b.seat = b.state === 'perch' ? b.target : null;
        b.group = group;
        b.target = goes ? spots[i] : null;
        b.off = goes && !spots[i];
        b.offGoal = null;
        b.A = null;
        b.land = null;
        b.hop = null;
        b.start = [b.p[0] - S[0], b.p[1] - S[1]];
        const c = i % 4;
        const r = Math.floor(i / 4);
        b.form = [-(1.6 * c + 0.7 * r) * B + U(rand, -0.25, 0.25) * B, ((c % 2 ? 0.8 : -0.2 + 1.05 * r) + U(rand, -0.25, 0.25)) * B];
        b.wob = [U(rand, 0, 6.3), U(rand, 0, 6.3), U(rand, 0.8, 1.6), U(rand, 0.9, 1.7)];
        if (entering) {
          b.state = 'up';
          b.mode = 'cruise';
          const inward = b.p[0] < W / 2 ? 1 : -1;
          b.v = [inward * 0.7 * VMAX * B, 0];
          b.air = TAKEOFF;
          b.flyingSince = now;
          b.face.fly = inward;
          setMove(b, 'Flying');
        } else {
          b.state = 'up';
          b.mode = 'wait';
          b.waitUntil = now + (i === 0 ? 0 : U(rand, 0.08, 0.7));
        }
      });
    }

    function flyOff(b) {
      const standing = b.state === 'perch' || (b.state === 'up' && b.mode === 'wait');
      b.off = true;
      b.target = null;
      b.seat = null;
      b.land = null;
      b.hop = null;
      b.offGoal = null;
      b.group = null;
      if (standing) takeOff(b, null);
      else {
        b.state = 'up';
        b.mode = 'cruise';
        if (b.move === 'Trans_Landing') setMove(b, 'Flying');
      }
    }

    function takeOff(b, path) {
      b.state = 'up';
      b.mode = 'cruise';
      b.v = [0, 0];
      b.air = 0;
      const aim = path && path.points.length ? path.points[Math.min(39, path.points.length - 1)] : null;
      const dx = aim ? aim[0] - b.p[0] : b.p[0] < W / 2 ? -1 : 1;
      b.face.fly = dx < 0 ? -1 : 1;
      setMove(b, 'Trans_TakeOff');
    }

    // ---- events ----

    function groupEvent() {
      const away = birds.filter((b) => b.state === 'away');
      const ready = away.filter((b) => b.back <= now);
      const someAway = away.length > 0;
      groupAt = now + (someAway && now < 40 ? U(rand, 2, 4) : line ? U(rand, 14, 26) : U(rand, 6, 15));
      if (inAir().length >= 3 || listed === null) return;
      if (line) return lineEvent(ready);
      const sitting = perched();
      if (ready.length && (sitting.length === 0 || rand() < 0.75)) {
        const n = Math.min(ready.length, line ? ready.length : pick(rand, now < 40 ? [2, 3, 3] : [1, 2, 2, 3]));
        const chosen = shuffle(rand, ready).slice(0, n);
        const spots = line ? lineSpots(chosen) : groupSpots(chosen, null);
        const coming = [];
        const their = [];
        chosen.forEach((b, i) => {
          if (spots[i]) {
            coming.push(b);
            their.push(spots[i]);
          } else b.back = now + U(rand, 20, 40);
        });
        if (!coming.length) return;
        const side = rand() < 0.5 ? -1 : 1;
        const y = U(rand, top(), Math.max(top(), 0.4 * H));
        coming.forEach((b, i) => {
          const dx = (2 + 1.4 * i) * B;
          b.p = [side < 0 ? -dx : W + dx, y + U(rand, -0.6, 0.6) * B];
        });
        launch(coming, their, 0, false, true);
        return;
      }
      const free = sitting.filter((b) => !b.hop);
      if (!free.length) return;
      let group;
      if (line) group = free;
      else {
        const first = pick(rand, free);
        const n = pick(rand, [1, 1, 2, 2, 3]);
        const near = free
          .filter((b) => b !== first && Math.abs(b.p[1] - first.p[1]) < 0.5 * B && Math.abs(b.p[0] - first.p[0]) < 2.6 * B)
          .sort((a, c) => Math.abs(a.p[0] - first.p[0]) - Math.abs(c.p[0] - first.p[0]));
        group = [first, ...near.slice(0, n - 1)];
      }
      if (notAway().length > 3 && rand() < 0.12) {
        for (const b of group) b.back = now + U(rand, 25, 70);
        launch(group, group.map(() => null), 0, true, false);
        return;
      }
      const spots = line ? lineSpots(group) : groupSpots(group, group[0].p);
      if (spots.some((s) => !s)) return;
      launch(group, spots, 0, false, false);
    }

    // The line: every bird standing and every bird due back go together to one new line.
    function lineEvent(ready) {
      if (inAir().length) return;
      const sitting = perched().filter((b) => !b.hop);
      const list = [...sitting, ...ready];
      if (!list.length) return;
      if (sitting.length && !ready.length && notAway().length > 3 && rand() < 0.12) {
        for (const b of sitting) b.back = now + U(rand, 25, 70);
        launch(sitting, sitting.map(() => null), 0, true, false);
        return;
      }
      const spots = lineSpots(list);
      if (spots.some((x) => !x)) {
        for (const b of ready) b.back = now + U(rand, 20, 40);
        return;
      }
      const side = rand() < 0.5 ? -1 : 1;
      const y = U(rand, top(), Math.max(top(), 0.4 * H));
      ready.forEach((b, i) => {
        const dx = (2 + 1.4 * i) * B;
        b.p = [side < 0 ? -dx : W + dx, y + U(rand, -0.6, 0.6) * B];
      });
      launch(sitting, spots.slice(0, sitting.length), 0, false, false);
      launch(ready, spots.slice(sitting.length), 0, false, true);
    }

    function flockEvent() {
      flockAt = now + U(rand, 180, 360);
      const list = shuffle(rand, perched().filter((b) => !b.hop));
      if (!list.length) return;
      const mx = list.reduce((s, b) => s + b.p[0], 0) / list.length;
      const old = list.map((b) => b.target);
      const spots = line ? lineSpots(list) : groupSpots(list, [mx, H / 2]);
      const fresh = spots.filter((s) => s).map((s) => at(s)).filter((r) => r);
      const going = [];
      const theirs = [];
      list.forEach((b, i) => {
        if (spots[i]) {
          going.push(b);
          theirs.push(spots[i]);
          return;
        }
        const r = at(old[i]);
        const lost = !r || takenBy(r[0], r[1], b.k, fresh.map((f) => [f[0], f[1], 1]), B);
        if (lost) {
          b.back = Math.max(b.back, now + U(rand, 20, 50));
          flyOff(b);
        } else {
          going.push(b);
          theirs.push(old[i]);
        }
      });
      launch(going, theirs, rand() < 0.5 ? 1 : 2, false, false);
    }

    // After every windows update: perched birds whose spot went or jumped, flying birds whose
    // target went.
    function spotCheck() {
      const lost = [];
      for (const b of birds) {
        if (b.state === 'perch') {
          const r = at(b.target);
          if (!r || (b.lastCheck && Math.hypot(r[0] - b.lastCheck[0], r[1] - b.lastCheck[1]) > 2 * B)) lost.push(b);
          else b.lastCheck = [r[0], r[1]];
        } else if ((b.state === 'up' || b.state === 'land') && !b.off && b.target && !at(b.target)) {
          const s = pickSpot(b, null, null, []);
          if (s) retarget(b, s);
          else flyOff(b);
        }
      }
      lost.sort((a, c) => a.p[0] - c.p[0]);
      const groups = [];
      for (const b of lost) {
        const g = groups[groups.length - 1];
        const prev = g ? g[g.length - 1] : null;
        if (g && g.length < 4 && Math.abs(b.p[0] - prev.p[0]) <= 2.5 * B && Math.abs(b.p[1] - prev.p[1]) <= B) g.push(b);
        else groups.push([b]);
      }
      for (const g of groups) {
        for (const b of g) b.target = null;
        launch(g, groupSpots(g, g[0].p), 0, false, false);
      }
    }

    // A bird in the air (or landing) given a new spot: it flies on to it alone.
    function retarget(b, spot) {
      const r = at(spot);
      if (!r) return flyOff(b);
      const wasLanding = b.state === 'land';
      b.target = spot;
      b.land = null;
      b.A = null;
      const path = makePath(b.p.slice(), [r[0], r[1]], { W, H, B, entering: true, tour: 0, drop: false }, rand);
      b.group = { path, s: 0, v: Math.min(VMAX * B, Math.hypot(b.v[0], b.v[1])), exit: false, done: false, frame: -1 };
      b.start = [0, 0];
      b.state = 'up';
      if (b.mode === 'wait' || wasLanding) b.mode = 'cruise';
      if (wasLanding) setMove(b, 'Flying');
    }

    // ---- per frame ----

    function stepGroup(g, dt, frameNo) {
      if (g.frame === frameNo) return;
      g.frame = frameNo;
      if (g.done) return;
      g.v = Math.min(VMAX * B, g.v + 1.1 * VMAX * B * dt);
      g.s += g.v * dt;
      if (g.s >= g.path.total) {
        g.s = g.path.total;
        g.done = true;
      }
    }

    function steer(b, want, dt, upward) {
      const cap = (b.air < TAKEOFF ? 10 : 8) * B;
      let ax = want[0];
      let ay = want[1];
      if (upward) ay -= 4 * B;
      let m = Math.hypot(ax, ay);
      if (m > cap) {
        ax *= cap / m;
        ay *= cap / m;
      }
      for (const o of birds) {
        if (o === b || o.state !== 'up' || o.mode === 'wait') continue;
        const dx = b.p[0] - o.p[0];
        const dy = b.p[1] - o.p[1];
        const d = Math.hypot(dx, dy);
        if (d >= 1.5 * B || d === 0) continue;
        const push = 28 * B * (1 - d / (1.5 * B)) ** 2;
        ax += (dx / d) * push;
        ay += (dy / d) * push;
      }
      m = Math.hypot(ax, ay);
      if (m > 1.8 * cap) {
        ax *= (1.8 * cap) / m;
        ay *= (1.8 * cap) / m;
      }
      const ceiling = 0.75 * top();
      if (!b.off && b.p[1] < ceiling) {
        ay += 30 * (ceiling - b.p[1]);
        if (b.v[1] < 0) ay -= 4 * b.v[1];
      }
      b.v[0] += ax * dt;
      b.v[1] += ay * dt;
      const sp = Math.hypot(b.v[0], b.v[1]);
      const vcap = 1.3 * VMAX * B;
      if (sp > vcap) {
        b.v[0] *= vcap / sp;
        b.v[1] *= vcap / sp;
      }
      b.p[0] += b.v[0] * dt;
      b.p[1] += b.v[1] * dt;
      if (!b.off) b.p[1] = Math.max(b.p[1], 0.4 * B);
    }

    function airMoves(b, dt) {
      if (b.air < TAKEOFF) return;
      const sp = Math.hypot(b.v[0], b.v[1]);
      const climb = -b.v[1];
      if (b.move === 'Trans_TakeOff' || !b.move || (b.move !== 'Flying' && b.move !== 'Glide')) {
        setMove(b, 'Flying');
        b.flyingSince = now;
      } else if (b.move === 'Flying') {
        if (now - b.flyingSince > 1.2 && sp > 2.2 * B && climb <= 0.2 * B && rand() < 1 - Math.exp(-0.8 * dt)) {
          setMove(b, 'Glide');
          b.glideUntil = now + U(rand, 1.2, 2.4);
        }
      } else if (b.move === 'Glide') {
        if (now >= b.glideUntil || climb > 0.7 * B || sp < 1.6 * B) {
          setMove(b, 'Flying');
          b.flyingSince = now;
        }
      }
      if (Math.abs(b.v[0]) > 0.4 * B) b.face.fly = b.v[0] < 0 ? -1 : 1;
    }

    function goAway(b) {
      b.state = 'away';
      b.mode = 'wait';
      b.target = null;
      b.group = null;
      b.off = false;
      b.land = null;
      b.v = [0, 0];
      b.back = Math.max(b.back, now + U(rand, 20, 50));
      setMove(b, null);
    }

    function startLanding(b) {
      const r = at(b.target);
      if (!r) {
        const s = pickSpot(b, null, null, []);
        return s ? retarget(b, s) : flyOff(b);
      }
      const sp = Math.hypot(b.v[0], b.v[1]);
      const k = sp > 3 * B ? (3 * B) / sp : 1;
      const T = touchPoint(r);
      b.state = 'land';
      b.land = { t: 0, p0: b.p.slice(), v0: [b.v[0] * k, b.v[1] * k], T0: T };
      setMove(b, 'Trans_Landing');
    }

    function stepUp(b, dt, frameNo) {
      if (b.mode === 'wait') {
        // Still on its old spot, moving with its window.
        const r = b.seat ? at(b.seat) : null;
        if (r) b.p = [r[0], r[1]];
        if (now < b.waitUntil) return;
        b.seat = null;
        takeOff(b, b.group ? b.group.path : null);
        return;
      }
      b.air += dt;
      const upward = b.air < 0.35;
      if (b.off) {
        if (!b.offGoal) b.offGoal = [b.p[0] < W / 2 ? -4 * B : W + 4 * B, b.p[1] - B];
        const dx = b.offGoal[0] - b.p[0];
        const dy = b.offGoal[1] - b.p[1];
        const d = Math.hypot(dx, dy) || 1;
        const want = [((dx / d) * 0.8 * VMAX * B - b.v[0]) * 3, ((dy / d) * 0.8 * VMAX * B - b.v[1]) * 3];
        steer(b, want, dt, upward);
        airMoves(b, dt);
        if (b.p[0] < -1.5 * B || b.p[0] > W + 1.5 * B || b.p[1] < -1.5 * B || b.air > 14) goAway(b);
        return;
      }
      const g = b.group;
      if (!g) return flyOff(b);
      if (!g.exit && (!b.target || !at(b.target))) {
        const s = b.target ? pickSpot(b, null, null, []) : null;
        if (s) retarget(b, s);
        else flyOff(b);
        return;
      }
      stepGroup(g, dt, frameNo);
      const lead = along(g.path, g.s);
      const leadV = g.done ? [0, 0] : [lead.dir[0] * g.v, lead.dir[1] * g.v];
      const minY = top() + 0.5 * B * Math.min(1, b.air / 2.5);
      lead.p[1] = Math.max(lead.p[1], minY);
      const blend = Math.min(1, b.air / 2.5);
      const mirror = lead.dir[0] < 0 ? -1 : 1;
      const t = now;
      const goal = [
        lead.p[0] + b.start[0] + (mirror * b.form[0] - b.start[0]) * blend + 0.3 * B * Math.sin(b.wob[2] * t + b.wob[0]),
        lead.p[1] + b.start[1] + (b.form[1] - b.start[1]) * blend + 0.25 * B * Math.sin(b.wob[3] * t + b.wob[1]),
      ];
      if (g.exit) {
        if (g.done) return flyOff(b);
        steer(b, [(leadV[0] + 1.8 * (goal[0] - b.p[0]) - b.v[0]) * 3, (leadV[1] + 1.8 * (goal[1] - b.p[1]) - b.v[1]) * 3], dt, upward);
        airMoves(b, dt);
        if (b.p[0] < -1.5 * B || b.p[0] > W + 1.5 * B || b.p[1] < -1.5 * B || b.air > 14) goAway(b);
        return;
      }
      const r = at(b.target);
      const T = touchPoint(r);
      const left = g.path.total - g.s;
      if (left < 3 * B && !b.A) {
        const side = b.p[0] < T[0] ? -1 : 1;
        const ax = T[0] + side * (r[1] < 1.9 * B ? 1.5 : 1.1) * B;
        b.A = [ax, Math.max(T[1] - 0.9 * B, 0.95 * B)];
      }
      if (b.A && !g.done) {
        const k = clamp(1 - left / (3 * B), 0, 1);
        goal[0] += (b.A[0] - goal[0]) * k;
        goal[1] += (b.A[1] - goal[1]) * k;
      }
      if (g.done) {
        if (b.mode !== 'approach') {
          b.mode = 'approach';
          b.approachAt = now;
        }
        const dx = b.A[0] - b.p[0];
        const dy = b.A[1] - b.p[1];
        const d = Math.hypot(dx, dy);
        const away = b.v[0] * dx + b.v[1] * dy < 0;
        if (d < 0.45 * B || (away && d < 1.6 * B) || now - b.approachAt > 5) return startLanding(b);
        const speed = clamp(1.8 * d, 1.4 * B, VMAX * B);
        const u = d > 0 ? [dx / d, dy / d] : [0, 0];
        steer(b, [(u[0] * speed - b.v[0]) * 3, (u[1] * speed - b.v[1]) * 3], dt, upward);
      } else {
        steer(b, [(leadV[0] + 1.8 * (goal[0] - b.p[0]) - b.v[0]) * 3, (leadV[1] + 1.8 * (goal[1] - b.p[1]) - b.v[1]) * 3], dt, upward);
      }
      airMoves(b, dt);
    }

    function stepLanding(b, dt) {
      const r = at(b.target);
      if (!r) {
        const s = pickSpot(b, null, null, []);
        return s ? retarget(b, s) : flyOff(b);
      }
      const T = touchPoint(r);
      const L = b.land;
      if (Math.hypot(T[0] - L.T0[0], T[1] - L.T0[1]) > B) {
        // Its window jumped: fly over to the spot rather than leap there.
        return retarget(b, b.target);
      }
      L.t += dt;
      const s = clamp(L.t / LANDING, 0, 1);
      const h00 = 2 * s ** 3 - 3 * s ** 2 + 1;
      const h10 = s ** 3 - 2 * s ** 2 + s;
      const h01 = -2 * s ** 3 + 3 * s ** 2;
      const prev = b.p.slice();
      for (let k = 0; k < 2; k++) b.p[k] = h00 * L.p0[k] + h10 * LANDING * L.v0[k] + h01 * T[k];
      b.v = dt > 0 ? [(b.p[0] - prev[0]) / dt, (b.p[1] - prev[1]) / dt] : [0, 0];
      if (s < 1) return;
      b.state = 'perch';
      b.mode = 'wait';
      b.group = null;
      b.land = null;
      b.A = null;
      b.v = [0, 0];
      b.p = [r[0], r[1]];
      b.lastCheck = [r[0], r[1]];
      b.face.perch = pick(rand, FACES);
      b.nextIdle = now + U(rand, 3, 12);
      b.move = null;
      nextPerchMove(b);
    }

    function stepPerch(b, dt) {
      const r = at(b.target);
      if (!r) return;
      if (b.hop) {
        const h = b.hop;
        h.t += dt;
        const s = clamp(h.t / 0.3, 0, 1);
        b.p = [h.from[0] + (r[0] - h.from[0]) * s, h.from[1] + (r[1] - h.from[1]) * s - 0.16 * B * 4 * s * (1 - s)];
        if (s >= 1) b.hop = null;
      } else {
        const k = 1 - Math.exp(-12 * dt);
        b.p[0] += (r[0] - b.p[0]) * k;
        b.p[1] += (r[1] - b.p[1]) * k;
      }
      if (b.move && own(clips, b.move) && now - b.moveAt >= clips[b.move]) nextPerchMove(b);
      if (now < b.nextIdle) return;
      b.nextIdle = now + U(rand, 6, 20);
      const roll = rand();
      if (roll < 0.35) {
        const others = FACES.filter((f) => f !== b.face.perch);
        b.face.perch = pick(rand, others);
      } else if (roll < 0.65 && !b.hop && !line) {
        const dir = b.face.perch > 0 ? 1 : b.face.perch < 0 ? -1 : rand() < 0.5 ? -1 : 1;
        const d = dir * U(rand, 0.3, 0.55) * B;
        const x = r[0] + d;
        const seg = r[2];
        if (x < seg.x0 || x > seg.x1) return;
        if (takenBy(x, seg.y, b.k, heldSpots(b).concat(extra), B)) return;
        const spot = spotOn(seg, x, frames);
        if (!spot) return;
        b.target = spot;
        b.hop = { t: 0, from: b.p.slice() };
        b.lastCheck = [x, seg.y];
      }
    }

    let frameNo = 0;

    function rebuild() {
      if (listed === null) return;
      frames = toFrame(listed, H);
      segs = perches(frames, H - floor, W, H, B);
      spotCheck();
    }

    return {
      birds,
      get segments() {
        return segs;
      },
      get frames() {
        return frames;
      },
      screen(s) {
        if (!s || typeof s !== 'object' || Array.isArray(s)) return;
        floor = isNum(s.floor) ? s.floor : 0;
        rebuild();
      },
      windows(list) {
        listed = Array.isArray(list) ? list : [];
        rebuild();
      },
      resize(w, h) {
        if (!isNum(w) || !isNum(h)) return;
        W = w;
        H = h;
        rebuild();
      },
      // One step to page time t (seconds); others: the spots other bird pages hold.
      step(t, dt, others) {
        now = t;
        frameNo += 1;
        extra = Array.isArray(others) ? others : [];
        if (flockAt === null) flockAt = U(rand, 180, 360);
        if (now >= groupAt) groupEvent();
        if (now >= flockAt && listed !== null) flockEvent();
        for (const b of birds) {
          if (b.state === 'up') stepUp(b, dt, frameNo);
          else if (b.state === 'land') stepLanding(b, dt);
          else if (b.state === 'perch') stepPerch(b, dt);
        }
      },
      // BIRDSPOTS: the resolved targets of the birds not away.
      spots() {
        const out = [];
        for (const b of birds) {
          if (b.state === 'away' || !b.target) continue;
          const r = at(b.target);
          if (r) out.push([r[0], r[1], 1]);
        }
        return out;
      },
      where: (spot) => at(spot),
      pickSpot,
      groupSpots,
      launch,
    };
  }

  global.OrrinvaleBirds = Object.freeze({
    SIZE_PT,
    MINGAP,
    VMAX,
    TAKEOFF,
    LANDING,
    FACES,
    MOVES,
    FLIGHT_MOVES,
    MAX_BIRDS,
    parseOptions,
    flockIds,
    toFrame,
    perches,
    cutRange,
    spotOn,
    where,
    takenBy,
    cleanSpots,
    siblingSpots,
    chaikin,
    makePath,
    along,
    createFlock,
  });
})(globalThis);
