// The hoops on the stage: where a hoop may stand and how it follows its window (placement), and
// the director that decides who jumps through which ring when, keeps the skill profile and hands
// the stage page a list of events to carry out. Pure: no page elements, no storage of its own;
// the clock, the random source and the day function come from the caller. Stage points, y up.
(function (global) {
  'use strict';

  const own = (o, k) => o !== null && typeof o === 'object' && Object.prototype.hasOwnProperty.call(o, k);
  const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
  const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

  // ---- placement ---------------------------------------------------------------------------

  const R = 64;
  const RX = 20;
  const BASE_GAP = 36;
  const HEIGHT_PT = Object.freeze([0, 24, 48]);
  const HEIGHT_MAX = 2;
  const TILT_MAX = 35;
  const MAX_HOOPS = 2;
  const HANDLE = 16;
  const SNAP_PT = 70;
  const EDGE_PT = 14;
  const PAD_PT = R + HANDLE + 4;
  const EDGE_JUMP_PT = 7 * R;
  const GAP_PT = 2 * R + 30;
  const JUMP_GAP_PT = 8 * R;
  const VERT_PT = 2 * R + BASE_GAP + 48;
  // A window narrower than this has no room for a hoop in from both sides.
  const MIN_WINDOW_PT = 2 * EDGE_PT + 10;
  // A "window" whose top is this close to the floor is the floor.
  const LOW_TOP_PT = 8;
  const LOOKS = Object.freeze(['classic', 'twig', 'neon', 'gold']);

  // The screen as the hoops see it: its sides and floor, with the fall-backs for a page that has
  // not been told its screen yet.
  function sideOf(screen) {
    const s = isObj(screen) ? screen : {};
    const left = isNum(s.left) ? s.left : 0;
    const right = isNum(s.right) ? s.right : isNum(s.w) ? s.w : 1000;
    const floor = isNum(s.floor) ? s.floor : 0;
    const w = isNum(s.w) ? s.w : 1000;
    return { left, right, floor, w };
  }

  function clampRange(screen) {
    const s = sideOf(screen);
    const lo = s.left + PAD_PT;
    const hi = s.right - PAD_PT;
    if (hi < lo) return { lo: (lo + hi) / 2, hi: (lo + hi) / 2 };
    return { lo, hi };
  }

  function floorRange(screen) {
    const c = clampRange(screen);
    const s = sideOf(screen);
    const lo = Math.max(c.lo, s.left + EDGE_JUMP_PT);
    const hi = Math.min(c.hi, s.right - EDGE_JUMP_PT);
    if (hi < lo) return { lo: (c.lo + c.hi) / 2, hi: (c.lo + c.hi) / 2 };
    return { lo, hi };
  }

  const into = (x, r) => (isNum(x) ? clamp(x, r.lo, r.hi) : r.lo);
  const clampX = (x, screen) => into(x, clampRange(screen));
  const floorX = (x, screen) => into(x, floorRange(screen));

  function ringCentre(hoop) {
    const h = HEIGHT_PT[clamp(Math.round(isNum(hoop.height) ? hoop.height : 0), 0, HEIGHT_MAX)];
    return { x: hoop.x, y: hoop.y + BASE_GAP + R + h };
  }

  function orderGeom(hoop) {
    const c = ringCentre(hoop);
    return { x: c.x, y: c.y, tilt: hoop.tilt, r: R, h: hoop.height };
  }

  function layoutOrder(hoops) {
    const list = Array.isArray(hoops) ? hoops.slice(0, MAX_HOOPS) : [];
    return { op: 'layout', hoops: list.map((h) => Object.assign(orderGeom(h), { foot: h.y })) };
  }

  // The part of a hoop that takes clicks: the ring as seen at its tilt, the knob and the stand.
  function bodyBox(hoop) {
    const c = ringCentre(hoop);
    const a = (Math.abs(isNum(hoop.tilt) ? hoop.tilt : 0) * Math.PI) / 180;
    const hw = Math.hypot(RX * Math.cos(a), R * Math.sin(a));
    const hh = Math.hypot(RX * Math.sin(a), R * Math.cos(a));
    return [
      Math.min(c.x - hw - 4, hoop.x - 18),
      Math.max(c.x + hw + HANDLE + 12, hoop.x + 18),
      hoop.y - 2,
      c.y + hh + 6,
    ];
  }

  const goodWindow = (w) => isObj(w) && isNum(w.x0) && isNum(w.x1) && isNum(w.top);

  function snapWindow(x, y, windows, screen) {
    const floor = sideOf(screen).floor;
    let best = null;
    let bestD = Infinity;
    for (const w of Array.isArray(windows) ? windows : []) {
      if (!goodWindow(w)) continue;
      if (!(x >= w.x0 + EDGE_PT && x <= w.x1 - EDGE_PT)) continue;
      if (!(w.top > floor + LOW_TOP_PT)) continue;
      const d = Math.abs(y - w.top);
      if (!(d <= SNAP_PT)) continue;
      if (d < bestD) {
        best = w;
        bestD = d;
      }
    }
    return best;
  }

  function place(hoop, x, y, windows, screen) {
    const w = snapWindow(x, y, windows, screen);
    if (w) {
      const px = clampX(clamp(x, w.x0 + EDGE_PT, w.x1 - EDGE_PT), screen);
      return Object.assign({}, hoop, { x: px, y: w.top, surface: w.id, ox: px - w.x0 });
    }
    return Object.assign({}, hoop, {
      x: clampX(x, screen),
      y: sideOf(screen).floor,
      surface: 'floor',
      ox: 0,
    });
  }

  function placeClear(hoop, x, y, others, windows, screen) {
    const p = place(hoop, x, y, windows, screen);
    let range = clampRange(screen);
    let win = null;
    if (p.surface !== 'floor') {
      win = (Array.isArray(windows) ? windows : []).find((w) => goodWindow(w) && w.id === p.surface);
      if (win) range = { lo: Math.max(range.lo, win.x0 + EDGE_PT), hi: Math.min(range.hi, win.x1 - EDGE_PT) };
    }
    const counted = (Array.isArray(others) ? others : []).filter(
      (o) => isObj(o) && o.id !== hoop.id && isNum(o.x) && isNum(o.y) && Math.abs(o.y - p.y) < VERT_PT,
    );
    const candidates = [p.x];
    for (const o of counted) candidates.push(o.x - GAP_PT, o.x + GAP_PT);
    let pick = null;
    for (const c of candidates) {
      if (!(c >= range.lo && c <= range.hi)) continue;
      if (!counted.every((o) => Math.abs(c - o.x) >= GAP_PT)) continue;
      if (pick === null || Math.abs(c - p.x) < Math.abs(pick - p.x)) pick = c;
    }
    if (pick === null) return null;
    return Object.assign(p, { x: pick, ox: win ? pick - win.x0 : 0 });
  }

  function follow(hoop, windows, screen) {
    const floor = sideOf(screen).floor;
    if (hoop.surface === 'floor') {
      return { hoop: Object.assign({}, hoop, { x: clampX(hoop.x, screen), y: floor }), dropped: false };
    }
    const w = (Array.isArray(windows) ? windows : []).find((v) => isObj(v) && v.id === hoop.surface);
    if (!w || !goodWindow(w) || !(w.x1 - w.x0 >= MIN_WINDOW_PT)) {
      return {
        hoop: Object.assign({}, hoop, { x: clampX(hoop.x, screen), y: floor, surface: 'floor', ox: 0 }),
        dropped: true,
      };
    }
    const x = clampX(clamp(w.x0 + hoop.ox, w.x0 + EDGE_PT, w.x1 - EDGE_PT), screen);
    return { hoop: Object.assign({}, hoop, { x, y: w.top }), dropped: false };
  }

  const byXThenId = (a, b) => a.x - b.x || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

  function followAll(hoops, windows, screen) {
    const dropped = [];
    const gone = [];
    let list = (Array.isArray(hoops) ? hoops : []).map((h) => {
      const f = follow(h, windows, screen);
      if (f.dropped) dropped.push(h.id);
      return f.hoop;
    });
    // Two rings on one window may not stand on one another.
    list = list.map((h, i) => {
      if (h.surface === 'floor') return h;
      const earlier = list.slice(0, i).filter((o) => o.surface === h.surface);
      if (!earlier.some((o) => Math.abs(o.x - h.x) < GAP_PT)) return h;
      const c = placeClear(h, h.x, h.y, earlier, windows, screen);
      if (c && c.surface === h.surface) return c;
      if (!dropped.includes(h.id)) dropped.push(h.id);
      return Object.assign({}, h, { x: clampX(h.x, screen), y: sideOf(screen).floor, surface: 'floor', ox: 0 });
    });
    // Floor hoops squeezed together are laid out again a jump apart, the oldest kept.
    const floors = list.filter((h) => h.surface === 'floor').sort(byXThenId);
    const squeezed = floors.some((h, i) => i > 0 && h.x - floors[i - 1].x < GAP_PT);
    if (squeezed) {
      const r = floorRange(screen);
      const room = Math.max(1, Math.floor((r.hi - r.lo) / JUMP_GAP_PT) + 1);
      const oldest = list.filter((h) => h.surface === 'floor').slice(0, room);
      for (const h of list) if (h.surface === 'floor' && !oldest.includes(h)) gone.push(h.id);
      const staying = oldest.slice().sort(byXThenId);
      const m = staying.length;
      const at = new Map(staying.map((h, k) => [h, (r.lo + r.hi) / 2 + (k - (m - 1) / 2) * JUMP_GAP_PT]));
      list = list.filter((h) => !gone.includes(h.id)).map((h) => (at.has(h) ? Object.assign({}, h, { x: at.get(h) }) : h));
    }
    return { hoops: list, dropped, gone };
  }

  function newHoop(hoops, screen, look) {
    const list = Array.isArray(hoops) ? hoops : [];
    if (list.length >= MAX_HOOPS) return null;
    const used = new Set(list.map((h) => h && h.id));
    const id = ['h1', 'h2', 'h3'].find((k) => !used.has(k));
    const r = floorRange(screen);
    const floorXs = list.filter((h) => isObj(h) && h.surface === 'floor' && isNum(h.x)).map((h) => h.x);
    const clear = (x) => floorXs.every((f) => Math.abs(x - f) >= JUMP_GAP_PT);
    const n = Math.max(1, Math.min(2, Math.floor((r.hi - r.lo) / JUMP_GAP_PT) + 1));
    const spots = [];
    for (let k = 0; k < n; k++) spots.push((r.lo + r.hi) / 2 + (k - (n - 1) / 2) * JUMP_GAP_PT);
    let x = spots.find(clear);
    if (x === undefined) {
      const mid = sideOf(screen).w / 2;
      const cands = [r.lo, r.hi];
      for (const f of floorXs) cands.push(f - JUMP_GAP_PT, f + JUMP_GAP_PT);
      let best;
      for (const c of cands) {
        if (!(c >= r.lo && c <= r.hi) || !clear(c)) continue;
        if (best === undefined || Math.abs(c - mid) < Math.abs(best - mid)) best = c;
      }
      if (best === undefined) return null;
      x = best;
    }
    const hoop = { id, x, y: sideOf(screen).floor, surface: 'floor', ox: 0, tilt: 0, height: 0 };
    hoop.look = typeof look === 'string' ? look : 'classic';
    return sanitizeHoop(hoop, screen);
  }

  function sanitizeHoop(v, screen) {
    if (!isObj(v) || typeof v.id !== 'string') return null;
    const surface = typeof v.surface === 'string' || isNum(v.surface) ? v.surface : 'floor';
    return {
      id: v.id,
      x: clampX(v.x, screen),
      y: isNum(v.y) ? v.y : sideOf(screen).floor,
      surface,
      ox: isNum(v.ox) ? v.ox : 0,
      tilt: isNum(v.tilt) ? clamp(Math.round(v.tilt), -TILT_MAX, TILT_MAX) : 0,
      height: isNum(v.height) ? clamp(Math.round(v.height), 0, HEIGHT_MAX) : 0,
      look: LOOKS.includes(v.look) ? v.look : 'classic',
    };
  }

  // ---- the director's numbers ----------------------------------------------------------------

  const LEVEL_PT = 30;
  const GLOW_MS = 25000;
  const PLAY_MIN_MS = 2000;
  const PLAY_SPAN_MS = 3000;
  const NO_MIN_MS = 20000;
  const NO_SPAN_MS = 20000;
  const TOGETHER = 0.3;
  const MIX = 0.5;
  const LAPS_MIN = 2;
  const LAPS_SPAN = 3;
  const LAPS_MIN_TWO = 3;
  const STAND_MIN_MS = 1000;
  const STAND_SPAN_MS = 1000;
  const PACE_STEP = 0.1;
  const PACE_MAX = 1.2;
  const LOOK_MIN_MS = 1000;
  const LOOK_SPAN_MS = 1000;
  const KINDS = Object.freeze(['cat', 'dog']);
  const LEAD_MS = 400;
  const ASK_MS = 6000;
  const RUN_MS = 25000;
  const COUNT_MS = 3000;
  const COURSE_CAP_MS = 90000;
  const CLIP_MS = 2000;
  const NEXT_MS = 150;
  const BEHIND_MS = 900;
  const ROUND_GAP_MS = 1500;
  const LEARNING_AT = 3;
  const CLEAN_AT = 15;
  const CLEAN_DAYS = 2;
  const FLOURISH_AT = 40;
  const FLOURISH_DAYS = 5;
  const CLIP_CHANCE = Object.freeze({ shy: 0.2, learning: 0.35, clean: 0, flourish: 0 });
  const FIRE_AT = 3;
  const SPARKLE_AT = 6;
  const GOLD_AT = 10;
  const TWIG_AT = 25;
  const NEON_AT = 100;
  const DAYS_KEPT = 60;
  const LEVELS = Object.freeze(['shy', 'learning', 'clean', 'flourish']);
  const STATES = Object.freeze(['ready', 'jumped', 'clipped', 'refused']);
  const PETS_KEPT = 40;
  const PET_ID = /^[a-z][a-z0-9-]{0,31}$/;
  const DAY = /^\d{4}-\d{2}-\d{2}$/;
  // Pages that would refuse a hoop order and hold the turn get none.
  const NO_ORDER = Object.freeze(['horse-', 'lion-', 'birds-', 'bats-', 'bfly-']);

  const noOrderFor = (id) => typeof id !== 'string' || NO_ORDER.some((p) => id.startsWith(p));
  const isJumper = (p) =>
    isObj(p) && KINDS.includes(p.kind) && typeof p.id === 'string' && !p.id.startsWith('horse-') && !p.id.startsWith('lion-');
  const isWhole = (v) => typeof v === 'number' && Number.isInteger(v);

  function sanitizeReport(v) {
    if (!Array.isArray(v) || v.length < 2) return null;
    if (!isWhole(v[0]) || v[0] < 1 || !STATES.includes(v[1])) return null;
    if (v[1] === 'jumped' && v.length > 2 && isWhole(v[2]) && v[2] >= 0 && v[2] <= 7) return [v[0], v[1], v[2]];
    return [v[0], v[1]];
  }

  const whole = (v, max) => (isNum(v) && v >= 0 ? Math.min(max, Math.floor(v)) : 0);

  function cleanDays(v) {
    const out = [];
    for (const d of Array.isArray(v) ? v : []) if (typeof d === 'string' && DAY.test(d) && !out.includes(d)) out.push(d);
    return out.slice(-DAYS_KEPT);
  }

  function newRecord() {
    return { jumps: 0, days: [], level: 'shy', streak: 0, best: 0 };
  }

  function sanitizeRecord(r) {
    const v = isObj(r) ? r : {};
    return {
      jumps: whole(v.jumps, 1000000),
      days: cleanDays(v.days),
      level: LEVELS.includes(v.level) ? v.level : 'shy',
      streak: whole(v.streak, 1000000),
      best: whole(v.best, 10000000),
    };
  }

  function sanitizeProfile(v) {
    const p = isObj(v) ? v : {};
    const pets = {};
    if (isObj(p.pets)) {
      for (const id of Object.keys(p.pets).slice(0, PETS_KEPT)) {
        if (PET_ID.test(id)) pets[id] = sanitizeRecord(p.pets[id]);
      }
    }
    return {
      v: 1,
      pets,
      jumpsAll: whole(p.jumpsAll, 10000000),
      bestAll: whole(p.bestAll, 10000000),
      gold: p.gold === true,
    };
  }

  const rankOf = (level) => Math.max(0, LEVELS.indexOf(level));
  const higher = (a, b) => (rankOf(a) >= rankOf(b) ? a : b);
  const lowerBest = (a, b) => (a === 0 ? b : b === 0 ? a : Math.min(a, b));

  function levelOf(rec) {
    const r = sanitizeRecord(rec);
    const days = r.days.length;
    let level = 'shy';
    if (r.jumps >= LEARNING_AT) level = 'learning';
    if (r.jumps >= CLEAN_AT && days >= CLEAN_DAYS) level = 'clean';
    if (r.jumps >= FLOURISH_AT && days >= FLOURISH_DAYS) level = 'flourish';
    return higher(level, r.level);
  }

  function glowOf(streak) {
    if (streak >= GOLD_AT) return 'gold';
    if (streak >= SPARKLE_AT) return 'sparkle';
    if (streak >= FIRE_AT) return 'fire';
    return null;
  }

  function unlockedLooks(profile) {
    const p = sanitizeProfile(profile);
    const out = ['classic'];
    if (p.jumpsAll >= TWIG_AT) out.push('twig');
    if (p.jumpsAll >= NEON_AT) out.push('neon');
    if (p.gold) out.push('gold');
    return out;
  }

  // Several stage pages (one per screen) share one stored profile. A page's save folds its own
  // changes since its last save into what is stored now, so no screen overwrites another's.
  function mergeProfile(stored, base, mine) {
    const s = sanitizeProfile(stored);
    const b = sanitizeProfile(base);
    const m = sanitizeProfile(mine);
    const out = sanitizeProfile(s);
    const ids = Object.keys(s.pets);
    for (const id of Object.keys(m.pets)) if (!ids.includes(id)) ids.push(id);
    out.pets = {};
    for (const id of ids.slice(0, PETS_KEPT)) {
      const sr = own(s.pets, id) ? s.pets[id] : newRecord();
      const br = own(b.pets, id) ? b.pets[id] : newRecord();
      const mr = own(m.pets, id) ? m.pets[id] : br;
      const days = [...new Set([...sr.days, ...mr.days])].sort().slice(-DAYS_KEPT);
      out.pets[id] = {
        jumps: Math.min(1000000, Math.max(0, sr.jumps + Math.max(0, mr.jumps - br.jumps))),
        days,
        level: higher(sr.level, mr.level),
        streak: mr.streak !== br.streak ? mr.streak : sr.streak,
        best: lowerBest(sr.best, mr.best),
      };
    }
    out.jumpsAll = Math.min(10000000, s.jumpsAll + Math.max(0, m.jumpsAll - b.jumpsAll));
    out.bestAll = lowerBest(s.bestAll, m.bestAll);
    out.gold = s.gold || m.gold;
    return out;
  }

  // The running order of a course over the given hoops from a pet standing at petX.
  function courseOrder(hoops, petX) {
    const list = (Array.isArray(hoops) ? hoops : []).filter((h) => isObj(h) && isNum(h.x)).sort(byXThenId);
    if (list.length === 0) return [];
    const floors = list.filter((h) => h.surface === 'floor');
    const fl = floors.filter((h) => h.x < petX);
    const fr = floors.filter((h) => h.x >= petX);
    if (isNum(petX) && fl.length > 0 && fr.length > 0) {
      const left = list.filter((h) => h.x < petX).reverse(); // nearest first
      const right = list.filter((h) => h.x >= petX);
      let outRight;
      if (left.length !== right.length) outRight = right.length < left.length;
      else outRight = Math.abs(right[0].x - petX) < Math.abs(left[0].x - petX);
      const out = outRight ? right : left;
      const rest = outRight ? left : right;
      return [...out, ...out.slice().reverse(), ...rest];
    }
    const mean = list.reduce((a, h) => a + h.x, 0) / list.length;
    return petX > mean ? list.reverse() : list;
  }

  // One turn each for a together round: who played longest ago first, each at its nearest hoop,
  // the second turn perhaps right behind the first.
  function togetherTurns(pets, hoops, lastPlay, rnd) {
    const hs = (Array.isArray(hoops) ? hoops : []).filter((h) => isObj(h) && isNum(h.x));
    const ps = (Array.isArray(pets) ? pets : []).filter((p) => isObj(p) && typeof p.id === 'string');
    if (ps.length < 2 || hs.length === 0) return [];
    const last = (id) => (lastPlay instanceof Map && isNum(lastPlay.get(id)) ? lastPlay.get(id) : 0);
    const sorted = ps.slice().sort((a, b) => last(a.id) - last(b.id) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
    const turns = sorted.map((p) => {
      const x = placeOf(p);
      let best = hs[0];
      for (const h of hs) {
        const d = Math.abs(h.x - x);
        const bd = Math.abs(best.x - x);
        if (d < bd || (d === bd && h.id < best.id)) best = h;
      }
      return { pet: p.id, hoop: best.id, behind: false };
    });
    if (turns.length > 1) turns[1].behind = rnd() < 0.5;
    return turns;
  }

  const goodRect = (r) =>
    Array.isArray(r) && r.length === 4 && r.every(isNum) && r[0] <= r[1] && r[2] <= r[3];
  const placeOf = (p) => (goodRect(p.rect) ? (p.rect[0] + p.rect[1]) / 2 : NaN);
  const feetOf = (p) => Math.min(p.rect[2], p.rect[3]);

  function localDay(t) {
    const d = new Date(t);
    const two = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
  }

  // ---- the director --------------------------------------------------------------------------

  function create(options) {
    const opts = isObj(options) ? options : {};
    const rnd = typeof opts.rnd === 'function' ? opts.rnd : Math.random;
    const clock = typeof opts.now === 'function' ? opts.now : () => Date.now();
    const dayOf = typeof opts.dayOf === 'function' ? opts.dayOf : localDay;
    const onSave = typeof opts.save === 'function' ? opts.save : null;
    const capMs = isNum(opts.courseCapMs) && opts.courseCapMs > 0 ? opts.courseCapMs : COURSE_CAP_MS;

    let profile = sanitizeProfile(opts.profile);
    let hoops = [];
    const jobs = new Map(); // pet id -> its one live job
    const lastSelf = new Map(); // pet id -> when it last started a play by itself
    const restUntil = new Map(); // pet id -> when it may play by itself again
    const litBy = new Map(); // hoop id -> the pet whose streak lit it
    let course = null;
    let round = null;
    let nextLook = 0;
    let ctx = { pets: [] };
    let why = null;
    let orderCount = 0;

    const hoopById = (id) => hoops.find((h) => h.id === id) || null;
    const recOf = (pet) => (own(profile.pets, pet) ? profile.pets[pet] : newRecord());
    const ctxPet = (id) => (Array.isArray(ctx.pets) ? ctx.pets.find((p) => isObj(p) && p.id === id) : undefined);
    const between = (min, span) => min + rnd() * span;

    function save() {
      if (!onSave) return;
      try {
        const stored = onSave(sanitizeProfile(profile));
        if (isObj(stored)) profile = sanitizeProfile(stored);
      } catch (e) {
        // a failed save leaves the play going
      }
    }

    function writeRec(pet, rec) {
      if (!PET_ID.test(pet)) return;
      if (!own(profile.pets, pet) && Object.keys(profile.pets).length >= PETS_KEPT) return;
      profile.pets[pet] = rec;
    }

    function breakStreak(ev, pet, takeGlow = true) {
      const rec = recOf(pet);
      if (rec.streak !== 0) {
        writeRec(pet, Object.assign({}, rec, { streak: 0 }));
        save();
      }
      if (!takeGlow) return;
      for (const [hoop, who] of [...litBy]) {
        if (who !== pet) continue;
        litBy.delete(hoop);
        ev.push({ type: 'glow', hoop, kind: null, until: clock() });
      }
    }

    function endJob(job, ok) {
      jobs.delete(job.pet);
      if (job.kind === 'self') {
        const now = clock();
        restUntil.set(job.pet, now + (ok ? between(PLAY_MIN_MS, PLAY_SPAN_MS) : between(NO_MIN_MS, NO_SPAN_MS)));
      }
    }

    function takeBack(ev, job) {
      ev.push({ type: 'end', pet: job.pet, order: { id: job.id, op: 'end' } });
      breakStreak(ev, job.pet);
      endJob(job, true);
    }

    function ask(ev, pet, hoop, petX, kind, extra = {}) {
      if (!hoop || !hoopById(hoop.id) || jobs.has(pet) || noOrderFor(pet)) return null;
      const now = clock();
      const level = levelOf(recOf(pet));
      const id = ++orderCount;
      const from = extra.from || (!isNum(petX) || petX <= hoop.x ? 'L' : 'R');
      const at = isNum(extra.at) ? extra.at : now + LEAD_MS;
      const list = Array.isArray(extra.course) && extra.course.length > 1 ? extra.course : null;
      const start = list ? extra.i || 0 : 0;
      const ring = list ? list[start] : hoop;
      const order = {
        id,
        op: 'hoop',
        hoop: orderGeom(ring),
        from,
        clip: rnd() < CLIP_CHANCE[level],
        level,
        at,
        shyRefuse: 0,
      };
      if (list) {
        order.course = list.map(orderGeom);
        order.i = start;
        order.chain = true;
        if (level !== 'shy') {
          order.together = TOGETHER;
          order.mix = MIX;
        }
      }
      if (isNum(extra.pace)) order.pace = extra.pace;
      const job = {
        id,
        pet,
        ring: ring.id,
        kind,
        state: 'asked',
        sent: now,
        at,
        readyAt: 0,
        clips: 0,
        lastClip: 0,
        order,
        rings: list ? list.map((h) => h.id) : [ring.id],
        index: start,
        play: extra.play || null,
      };
      jobs.set(pet, job);
      ev.push({ type: 'order', pet, order });
      return job;
    }

    function completeRing(ev, pet, hoopId, clean) {
      const now = clock();
      const before = unlockedLooks(profile);
      const rec = Object.assign({}, recOf(pet));
      rec.jumps = Math.min(1000000, rec.jumps + 1);
      profile.jumpsAll = Math.min(10000000, profile.jumpsAll + 1);
      const day = dayOf(now);
      if (typeof day === 'string' && DAY.test(day) && !rec.days.includes(day)) rec.days = [...rec.days, day].slice(-DAYS_KEPT);
      rec.streak = clean ? Math.min(1000000, rec.streak + 1) : 0;
      const level = levelOf(rec);
      const changed = level !== rec.level;
      rec.level = level;
      writeRec(pet, rec);
      if (changed) ev.push({ type: 'level', pet, level });
      if (rec.streak >= GOLD_AT) profile.gold = true;
      for (const look of unlockedLooks(profile)) if (!before.includes(look)) ev.push({ type: 'unlock', look });
      ev.push({ type: 'jumped', pet, hoop: hoopId, streak: rec.streak, clean });
      const glow = glowOf(rec.streak);
      if (glow) {
        ev.push({ type: 'glow', hoop: hoopId, kind: glow, until: now + GLOW_MS });
        litBy.set(hoopId, pet);
      }
      save();
    }

    function endCourse(ev, ok, why2) {
      const c = course;
      if (!c) return;
      course = null;
      const now = clock();
      if (ok) {
        const ms = Math.round(now - c.go + CLIP_MS * c.clips);
        const score = Math.max(0, Math.round((120 - ms / 1000) * 10)) + (c.clips === 0 ? 50 : 0);
        const rec = Object.assign({}, recOf(c.pet));
        const newPet = rec.best === 0 || ms < rec.best;
        if (newPet) rec.best = Math.min(10000000, ms);
        writeRec(c.pet, rec);
        const newAll = profile.bestAll === 0 || ms < profile.bestAll;
        if (newAll) profile.bestAll = Math.min(10000000, ms);
        save();
        ev.push({ type: 'course-end', pet: c.pet, ok: true, why: null, ms, clips: c.clips, score, newPet, newAll });
        return;
      }
      const job = jobs.get(c.pet);
      if (job && job.kind === 'course') {
        ev.push({ type: 'end', pet: job.pet, order: { id: job.id, op: 'end' } });
        endJob(job, true);
      }
      breakStreak(ev, c.pet);
      ev.push({ type: 'course-end', pet: c.pet, ok: false, why: why2, ms: 0, clips: 0, score: 0, newPet: false, newAll: false });
    }

    function endRound(ev) {
      if (!round) return;
      round = null;
      ev.push({ type: 'round-end' });
    }

    const gateShut = (c) => !!(c.menu || c.grab || c.play || c.chill || c.quiet);

    function selfPick(context) {
      const c = isObj(context) ? context : { pets: [] };
      const now = clock();
      const free = hoops.filter((h) => !h.held);
      let reason = null;
      if (hoops.length === 0) reason = 'no hoop';
      else if (c.menu) reason = 'menu';
      else if (c.grab) reason = 'held';
      else if (c.play) reason = 'chase or playtime';
      else if (c.chill) reason = 'chill';
      else if (c.quiet) reason = 'quiet';
      else if (course || round || jobs.size > 0) reason = 'busy';
      if (reason) {
        why = reason;
        return null;
      }
      const skips = [];
      let allRest = true;
      const cands = [];
      for (const p of Array.isArray(c.pets) ? c.pets : []) {
        if (!isJumper(p)) continue;
        let skip = null;
        if (!p.ready) skip = 'not ready';
        else if (p.busy) skip = 'busy with a move';
        else if (p.grab) skip = 'held';
        else if (!goodRect(p.rect)) skip = 'no place';
        else if (restUntil.has(p.id) && restUntil.get(p.id) > now) skip = 'resting';
        let play = [];
        if (!skip) {
          const feet = feetOf(p);
          play = free.filter((h) => Math.abs(h.y - feet) <= LEVEL_PT);
          if (play.length === 0) skip = `not on a hoop's level (feet ${Math.round(feet)})`;
        }
        if (skip) {
          skips.push(`${p.id} ${skip}`);
          if (skip !== 'resting') allRest = false;
          continue;
        }
        const x = placeOf(p);
        cands.push({ id: p.id, x, hoops: courseOrder(play, x) });
      }
      if (cands.length === 0) {
        why = skips.length === 0 ? 'no pet out' : allRest ? 'resting' : skips.join(', ');
        return null;
      }
      const last = (id) => (lastSelf.has(id) ? lastSelf.get(id) : -Infinity);
      const near = (cand) => Math.min(...cand.hoops.map((h) => Math.abs(h.x - cand.x)));
      let pick = cands[0];
      for (const cand of cands.slice(1)) {
        if (last(cand.id) < last(pick.id) || (last(cand.id) === last(pick.id) && near(cand) < near(pick))) pick = cand;
      }
      why = null;
      return pick;
    }

    const distinct = (ids) => new Set(ids).size;
    const drawLaps = (ids) => (distinct(ids) > 1 ? LAPS_MIN_TWO : LAPS_MIN) + Math.floor(rnd() * LAPS_SPAN);

    function laps(ev, job) {
      const pet = job.pet;
      let play = job.play || { lap: 0, laps: 0 };
      if (!play.laps) play.laps = drawLaps(job.rings);
      play.lap += 1;
      let over = play.lap >= play.laps;
      if (over) {
        ev.push({ type: 'log', text: `${pet} played ${play.lap} lap${play.lap > 1 ? 's' : ''}` });
        breakStreak(ev, pet, false);
      }
      const me = ctxPet(pet);
      if (gateShut(ctx) || !me || !me.ready || me.grab) {
        if (!over) breakStreak(ev, pet);
        return;
      }
      if (over && selfPick(ctx)) {
        nextLook = clock();
        return;
      }
      let fresh = false;
      if (over) {
        play = { lap: 0, laps: 0 };
        fresh = true;
      }
      const lastId = job.rings[job.rings.length - 1];
      const ring = hoopById(lastId);
      if (!ring || ring.held) {
        breakStreak(ev, pet, false);
        return;
      }
      let prev = null;
      for (let k = job.rings.length - 2; k >= 0; k--) {
        const h = job.rings[k] !== lastId ? hoopById(job.rings[k]) : null;
        if (h) {
          prev = h;
          break;
        }
      }
      let dir;
      if (prev && prev.x !== ring.x) dir = ring.x > prev.x ? 1 : -1;
      else dir = job.order.from === 'R' ? -1 : 1;
      const level = hoops.filter((h) => !h.held && Math.abs(h.y - ring.y) <= LEVEL_PT);
      const list = courseOrder(level, ring.x + dir);
      if (list.length === 0) {
        breakStreak(ev, pet, false);
        return;
      }
      const ids = list.map((h) => h.id);
      if (fresh) play.laps = drawLaps(ids);
      else if (distinct(ids) < 2) play.laps = Math.max(Math.min(play.laps, 4), play.lap + 1);
      const now = clock();
      const n = play.lap + 1;
      const extra = {
        from: dir > 0 ? 'R' : 'L',
        at: fresh ? now + between(STAND_MIN_MS, STAND_SPAN_MS) : now + NEXT_MS,
        play,
      };
      if (list.length > 1) {
        extra.course = list;
        extra.i = 0;
      }
      if (!fresh && n >= 2) extra.pace = Math.round(Math.min(PACE_MAX, 1 + PACE_STEP * (n - 1)) * 100) / 100;
      const next = ask(ev, pet, list[0], ring.x + dir, 'self', extra);
      if (!next) {
        breakStreak(ev, pet, false);
        return;
      }
      restUntil.delete(pet);
      if (fresh) {
        lastSelf.set(pet, now);
        ev.push({ type: 'log', text: `${pet} stands a moment and plays again (${play.laps} laps)` });
      } else {
        ev.push({ type: 'log', text: `${pet} turns for lap ${n} of ${play.laps}` });
      }
    }

    function failJob(ev, job, text) {
      if (text) ev.push({ type: 'log', text });
      breakStreak(ev, job.pet);
      endJob(job, false);
      if (course && course.pet === job.pet) endCourse(ev, false, text ? 'timeout' : 'refused');
      if (job.kind === 'round' && round) round.nextAt = clock() + ROUND_GAP_MS;
    }

    function report(pet, r) {
      const ev = [];
      const rep = sanitizeReport(r);
      const job = jobs.get(pet);
      if (!rep || !job || rep[0] !== job.id) return ev;
      const now = clock();
      switch (rep[1]) {
        case 'ready':
          if (job.state === 'asked') {
            job.state = 'ready';
            job.readyAt = now;
          }
          break;
        case 'clipped':
          job.clips += 1;
          job.lastClip = now;
          ev.push({ type: 'clip', hoop: job.ring });
          if (course && course.pet === pet) course.clips += 1;
          breakStreak(ev, pet);
          break;
        case 'jumped': {
          if (job.rings.length > 1) {
            const k = rep.length > 2 ? rep[2] : job.index;
            if (k !== job.index) return ev;
          }
          const last = job.index >= job.rings.length - 1;
          if (!last) {
            completeRing(ev, pet, job.ring, job.clips === 0);
            job.index += 1;
            job.ring = job.rings[job.index];
            job.clips = 0;
            job.lastClip = 0;
            job.at = now;
            job.state = 'ready';
            if (course && course.pet === pet) course.next = job.index;
            break;
          }
          endJob(job, true);
          completeRing(ev, pet, job.ring, job.clips === 0);
          if (course && course.pet === pet) endCourse(ev, true, null);
          if (job.kind === 'round' && round) round.nextAt = now + ROUND_GAP_MS;
          if (job.kind === 'self') laps(ev, job);
          break;
        }
        case 'refused':
          ev.push({ type: 'log', text: `${pet} refused the hoop` });
          breakStreak(ev, pet);
          endJob(job, false);
          if (course && course.pet === pet) endCourse(ev, false, 'refused');
          if (job.kind === 'round' && round) round.nextAt = now + ROUND_GAP_MS;
          break;
      }
      return ev;
    }

    function endSelfJobs(ev, only) {
      for (const job of [...jobs.values()]) {
        if (job.kind === 'self' && (only === undefined || job.pet === only)) takeBack(ev, job);
      }
    }

    const userJobLive = () => [...jobs.values()].some((j) => j.kind !== 'self');

    function jump(pet, hoopId, info) {
      const ev = [];
      if (course || round || noOrderFor(pet)) return ev;
      const hoop = hoopById(hoopId);
      if (!hoop) return ev;
      const j = jobs.get(pet);
      if (j && j.kind !== 'self') return ev;
      endSelfJobs(ev, pet);
      ask(ev, pet, hoop, isObj(info) ? info.petX : undefined, 'manual');
      return ev;
    }

    function startCourse(pet, info) {
      const ev = [];
      if (course || round || hoops.length < 2 || noOrderFor(pet)) return ev;
      const j = jobs.get(pet);
      if (j && j.kind !== 'self') return ev;
      const petX = isObj(info) ? info.petX : undefined;
      const list = courseOrder(hoops, petX);
      endSelfJobs(ev);
      const now = clock();
      course = { pet, rings: list.map((h) => h.id), next: 0, go: now + COUNT_MS, start: now, clips: 0, count: 3 };
      ev.push({ type: 'count', n: 3 });
      const first = list[0];
      const from = !isNum(petX) || petX <= first.x ? 'L' : 'R';
      if (!ask(ev, pet, first, petX, 'course', { course: list, i: 0, at: course.go, from })) course = null;
      return ev;
    }

    function startTurn(ev, turn, at) {
      const p = ctxPet(turn.pet);
      const hoop = hoopById(turn.hoop);
      if (!p || !p.ready || p.grab || jobs.has(turn.pet) || !hoop) return false;
      return !!ask(ev, turn.pet, hoop, placeOf(p), 'round', isNum(at) ? { at } : {});
    }

    function startRound(info) {
      const ev = [];
      if (course || round || userJobLive()) return ev;
      const pets = (isObj(info) && Array.isArray(info.pets) ? info.pets : []).filter(
        (p) => isJumper(p) && p.ready && !p.grab && !noOrderFor(p.id),
      );
      const turns = togetherTurns(pets, hoops, lastSelf, rnd);
      if (turns.length < 2) return ev;
      endSelfJobs(ev);
      ctx = Object.assign({}, ctx, { pets: isObj(info) && Array.isArray(info.pets) ? info.pets : [] });
      round = { turns, next: 0, nextAt: clock() };
      while (round.next < turns.length) {
        const t = turns[round.next++];
        if (startTurn(ev, t)) return ev;
      }
      endRound(ev);
      return ev;
    }

    function abort(reason, pet) {
      const ev = [];
      let did = false;
      if (course && (pet === undefined || course.pet === pet)) {
        endCourse(ev, false, reason);
        did = true;
      }
      for (const job of [...jobs.values()]) {
        if (pet !== undefined && job.pet !== pet) continue;
        takeBack(ev, job);
        did = true;
      }
      if (round && (pet === undefined || jobs.size === 0)) {
        endRound(ev);
        did = true;
      }
      if (did) ev.push({ type: 'log', text: `hoop stopped (${reason})` });
      return ev;
    }

    function removeHoop(id) {
      const ev = [];
      if (!hoopById(id)) return ev;
      hoops = hoops.filter((h) => h.id !== id);
      litBy.delete(id);
      if (course && (course.rings.includes(id) || hoops.length < 2)) endCourse(ev, false, 'hoop-removed');
      for (const job of [...jobs.values()]) {
        if (job.rings.slice(job.index).includes(id)) takeBack(ev, job);
      }
      if (hoops.length === 0) endRound(ev);
      return ev;
    }

    function timeouts(ev, now) {
      for (const job of [...jobs.values()]) {
        const late =
          job.state === 'asked'
            ? now - Math.max(job.sent, job.at) > ASK_MS
            : now - Math.max(job.at, job.lastClip) > RUN_MS;
        if (!late) continue;
        ev.push({ type: 'end', pet: job.pet, order: { id: job.id, op: 'end' } });
        failJob(ev, job, `${job.pet} did not answer the hoop order in time (refused)`);
      }
    }

    function roundTick(ev, now) {
      if (!round) return;
      const live = [...jobs.values()].filter((j) => j.kind === 'round');
      if (live.length === 0) {
        if (round.next >= round.turns.length) return endRound(ev);
        if (now < round.nextAt) return;
        while (round.next < round.turns.length) {
          if (startTurn(ev, round.turns[round.next++])) return;
        }
        return endRound(ev);
      }
      const second = round.turns[1];
      if (live.length === 1 && round.next === 1 && second && second.behind && live[0].state === 'ready') {
        round.next = 2;
        startTurn(ev, second, live[0].order.at + BEHIND_MS);
      }
    }

    function tick(context) {
      const ev = [];
      ctx = isObj(context) ? context : { pets: [] };
      const now = clock();
      timeouts(ev, now);
      if (course) {
        if (now < course.go) {
          const n = Math.ceil((course.go - now) / 1000);
          if (n >= 1 && n <= 3 && n !== course.count) {
            course.count = n;
            ev.push({ type: 'count', n });
          }
        } else if (now - course.go > capMs) {
          endCourse(ev, false, 'cap');
        }
      }
      roundTick(ev, now);
      if (!course && !round && now >= nextLook) {
        nextLook = now + between(LOOK_MIN_MS, LOOK_SPAN_MS);
        const pick = selfPick(ctx);
        if (pick) {
          const extra = { play: { lap: 0, laps: 0 } };
          if (pick.hoops.length > 1) {
            extra.course = pick.hoops;
            extra.i = 0;
          }
          if (ask(ev, pick.id, pick.hoops[0], pick.x, 'self', extra)) {
            lastSelf.set(pick.id, now);
            const many = distinct(pick.hoops.map((h) => h.id)) > 1;
            ev.push({ type: 'log', text: `${pick.id} goes to play with the hoop${many ? 's' : ''} by itself` });
          }
        }
      }
      return ev;
    }

    return {
      get hoops() {
        return hoops.map((h) => Object.assign({}, h));
      },
      setHoops(list) {
        hoops = Array.isArray(list) ? list.slice(0, MAX_HOOPS).filter(isObj).map((h) => Object.assign({}, h)) : [];
      },
      get profile() {
        return sanitizeProfile(profile);
      },
      // Another screen stored the profile: take its copy as ours.
      setProfile(p) {
        profile = sanitizeProfile(p);
      },
      hoop: (id) => {
        const h = hoopById(id);
        return h ? Object.assign({}, h) : null;
      },
      level: (pet) => levelOf(recOf(pet)),
      get looks() {
        return unlockedLooks(profile);
      },
      get active() {
        return !!course || !!round || jobs.size > 0;
      },
      get userActive() {
        return !!course || !!round || userJobLive();
      },
      get liveIds() {
        return [...jobs.keys()];
      },
      get course() {
        return course ? Object.assign({}, course, { rings: course.rings.slice() }) : null;
      },
      jobOf: (pet) => {
        const j = jobs.get(pet);
        return j ? Object.assign({}, j, { rings: j.rings.slice() }) : null;
      },
      get why() {
        return why;
      },
      selfPick,
      report,
      jump,
      startCourse,
      startRound,
      abort,
      removeHoop,
      tick,
    };
  }

  global.OrrinvaleHoop = Object.freeze({
    R,
    RX,
    BASE_GAP,
    HEIGHT_PT,
    HEIGHT_MAX,
    TILT_MAX,
    MAX_HOOPS,
    HANDLE,
    SNAP_PT,
    EDGE_PT,
    PAD_PT,
    EDGE_JUMP_PT,
    GAP_PT,
    JUMP_GAP_PT,
    VERT_PT,
    LOOKS,
    clampX,
    floorX,
    ringCentre,
    orderGeom,
    layoutOrder,
    bodyBox,
    snapWindow,
    place,
    placeClear,
    follow,
    followAll,
    newHoop,
    sanitizeHoop,
    LEVEL_PT,
    GLOW_MS,
    PLAY_MIN_MS,
    PLAY_SPAN_MS,
    NO_MIN_MS,
    NO_SPAN_MS,
    TOGETHER,
    MIX,
    LAPS_MIN,
    LAPS_SPAN,
    LAPS_MIN_TWO,
    STAND_MIN_MS,
    STAND_SPAN_MS,
    PACE_STEP,
    PACE_MAX,
    LOOK_MIN_MS,
    LOOK_SPAN_MS,
    KINDS,
    LEAD_MS,
    ASK_MS,
    RUN_MS,
    COUNT_MS,
    COURSE_CAP_MS,
    CLIP_MS,
    NEXT_MS,
    BEHIND_MS,
    ROUND_GAP_MS,
    LEARNING_AT,
    CLEAN_AT,
    CLEAN_DAYS,
    FLOURISH_AT,
    FLOURISH_DAYS,
    CLIP_CHANCE,
    FIRE_AT,
    SPARKLE_AT,
    GOLD_AT,
    TWIG_AT,
    NEON_AT,
    DAYS_KEPT,
    LEVELS,
    STATES,
    sanitizeReport,
    sanitizeProfile,
    mergeProfile,
    levelOf,
    glowOf,
    unlockedLooks,
    courseOrder,
    togetherTurns,
    create,
  });
})(typeof window !== 'undefined' ? window : globalThis);
