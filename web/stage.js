// The stage page's own script. The pure half (`OrrinvaleStage`) holds the tables and decisions
// as plain functions of plain values; the page half, which runs only on the stage page itself,
// hosts one frame per pet, feeds each pet page the app's facts by its kind, takes the pets' posts
// and reports to the app the boxes that must catch clicks, whether a pet is held and whether the
// windows must be read fast.
(function (global) {
  'use strict';

  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
  const isBox = (v) =>
    Array.isArray(v) && v.length === 4 && v.every(isNum) && v[0] <= v[1] && v[2] <= v[3];
  const copyBox = (b) => [b[0], b[1], b[2], b[3]];
  const table = (entries) => Object.freeze(Object.assign(Object.create(null), entries));

  // ---- tables and limits -----------------------------------------------------------------

  // The pet page's listener for each of the stage's calls, by kind; a missing name means the
  // kind has no such listener.
  const walker = Object.freeze({
    screen: 'catScreen',
    windows: 'catWindows',
    pointer: 'catMouse',
    idle: 'catIdle',
    command: 'catCommand',
    letGo: 'catLetGo',
    chill: 'chillPlan',
    hoop: 'hoopOrder',
  });
  const KINDS = table({
    cat: walker,
    dog: walker,
    bird: Object.freeze({ screen: 'birdScreen', windows: 'birdWindows' }),
    bat: Object.freeze({ screen: 'batScreen', windows: 'batWindows', command: 'batCommand' }),
    butterfly: Object.freeze({
      screen: 'bflyScreen',
      windows: 'bflyWindows',
      pointer: 'bflyPointer',
      letGo: 'bflyRelease',
    }),
  });

  // Pet id -> kind, in the fixed stage order. The kind names the page's word set: every walker
  // but the built-in cat speaks the dog page's words.
  const ROSTER = table({
    'cat-biscuit': 'cat',
    'dog-doberman': 'dog',
    'dog-rottweiler': 'dog',
    'dog-dalmatian': 'dog',
    'dog-pitbull': 'dog',
    'dog-bullterrier': 'dog',
    'dog-jrterrier': 'dog',
    'dog-boxer': 'dog',
    'dog-pug': 'dog',
    'dog-toyterrier': 'dog',
    'dog-beagle': 'dog',
    'dog-labrador': 'dog',
    'dog-frenchie': 'dog',
    'cat-sphynx': 'dog',
    'cat-abyssinian': 'dog',
    'cat-mau': 'dog',
    'cat-bombay': 'dog',
    'cat-russianblue': 'dog',
    'cat-bobtail': 'dog',
    'cat-panther': 'dog',
    'cat-donskoy': 'dog',
    'horse-g10': 'dog',
    'lion-c2': 'dog',
    'birds-bluebirds': 'bird',
    'birds-backyard': 'bird',
    'birds-bright': 'bird',
    'birds-europe': 'bird',
    'bats-colony': 'bat',
    'bfly-garden': 'butterfly',
    'bfly-rainforest': 'butterfly',
    'bfly-tails': 'butterfly',
    'bfly-electric': 'butterfly',
  });
  const ROSTER_IDS = Object.freeze(Object.keys(ROSTER));

  const GL_LIVE = 16; // live WebGL contexts a page keeps; each pet page holds one
  const MAX = Math.min(ROSTER_IDS.length, GL_LIVE);
  const MAX_RECTS = 32; // what the app takes in one "rects" message
  const PEERS_MS = 250;
  const START_S = 20;
  const LOAD_GAP_MS = 400;
  const ALIVE_MS = 60000;
  const SIZE_WAIT_MS = 8000;
  const SAVER_FPS = 15;
  const CROWD_FROM = 5;
  const CROWD_BIG = 9;
  const CROWD_STILL_MS = 2000;
  const CROWD_STILL_FPS = 20;
  const CROWD_MOVING_FPS = 24;
  const SIZED = Object.freeze(['cat', 'dog', 'bird', 'bat']);
  const SIZES = Object.freeze(['s', 'm', 'l']);
  const SETTINGS_KEY = 'orrinvale.settings';
  const SETTINGS_3D_KEY = 'orrinvale.settings.3d';
  const SCREENS_TICKS = Math.round(2000 / PEERS_MS);

  const kindOf = (id) => (typeof id === 'string' && own(ROSTER, id) ? ROSTER[id] : undefined);
  const listenerOf = (kind, call) =>
    typeof kind === 'string' && own(KINDS, kind) && own(KINDS[kind], call) ? KINDS[kind][call] : undefined;

  // ---- decisions -------------------------------------------------------------------------

  // When a pet added now starts loading, given when the pets already on the page start (or
  // started) loading: 400 ms after the latest, never earlier than now and never later than 16
  // turns from now (a clock set back must not hold a pet for long).
  function loadAt(borns, now) {
    let latest = -Infinity;
    for (const b of Array.isArray(borns) ? borns : []) if (isNum(b) && b > latest) latest = b;
    if (latest === -Infinity) return now;
    return Math.min(Math.max(latest + LOAD_GAP_MS, now), now + LOAD_GAP_MS * MAX);
  }

  // The start watch for one pet: "reload" once when its page has not posted ready 20 s after it
  // began loading, "give up" when it still has not 20 s after that reload, else "".
  function startCheck(pet, now) {
    if (!pet || pet.ready || pet.watched || !(now - pet.born >= START_S * 1000)) return '';
    return pet.reloaded ? 'give up' : 'reload';
  }

  // The wanted pets from the app's cast: roster ids only, each once, in roster order, at most
  // MAX; anything but a list empties the stage.
  function castOf(v) {
    if (!Array.isArray(v)) return [];
    const given = new Set(v.filter((x) => typeof x === 'string'));
    return ROSTER_IDS.filter((id) => given.has(id)).slice(0, MAX);
  }

  // Which pet's frame takes the pointer: a held pet first, else the last pet (the one drawn on
  // top) whose rect holds the pointer, edges included; null for none. pets: [{id, grab, rect}]
  // in stage order; pointer: [x, y] or null.
  function target(pets, pointer) {
    const list = Array.isArray(pets) ? pets : [];
    const held = list.find((p) => p && p.grab === true);
    if (held) return held.id;
    if (!Array.isArray(pointer) || !isNum(pointer[0]) || !isNum(pointer[1])) return null;
    const [x, y] = pointer;
    for (let i = list.length - 1; i >= 0; i--) {
      const r = list[i] && list[i].rect;
      if (isBox(r) && r[0] <= x && x <= r[1] && r[2] <= y && y <= r[3]) return list[i].id;
    }
    return null;
  }

  // The report to the app: the pets' boxes in stage order, then any extra boxes (the hoops),
  // cut to what the app takes; grab when a pet (or the extra) is held; poll when a pet polls.
  function summary(pets, extra) {
    const list = Array.isArray(pets) ? pets : [];
    const more = extra && Array.isArray(extra.boxes) ? extra.boxes : [];
    const rects = [];
    for (const p of list) if (p && isBox(p.rect)) rects.push(copyBox(p.rect));
    for (const b of more) if (isBox(b)) rects.push(copyBox(b));
    return {
      rects: rects.slice(0, MAX_RECTS),
      grab: list.some((p) => p && p.grab === true) || (!!extra && extra.held === true),
      poll: list.some((p) => p && p.poll === true),
    };
  }

  // The other pets' spacing reports for one pet's page. pets: [{id, apart}] in stage order.
  function peersFor(id, pets) {
    const out = [];
    for (const p of Array.isArray(pets) ? pets : []) {
      if (!p || p.id === id || !p.apart || !isBox(p.apart.rect)) continue;
      const a = p.apart;
      const peer = {
        name: p.id,
        rect: copyBox(a.rect),
        goal: isBox(a.goal) ? copyBox(a.goal) : null,
        since: isNum(a.since) ? a.since : 0,
        claimT: isNum(a.claimT) ? a.claimT : 0,
      };
      if (Array.isArray(a.mv)) peer.mv = [a.mv[0], a.mv[1]];
      out.push(peer);
    }
    return out;
  }

  const MOVE_WORD = /^[a-z0-9]{1,12}$/;
  const QUIET_PHASES = Object.freeze(['out', 'gone', 'in', 'back']);
  const QUIET_SIDES = Object.freeze(['left', 'right']);

  function takeApart(v) {
    if (typeof v !== 'object' || v === null || Array.isArray(v) || !isBox(v.rect)) return null;
    const mv = v.mv;
    return {
      rect: copyBox(v.rect),
      goal: isBox(v.goal) ? copyBox(v.goal) : null,
      since: isNum(v.since) ? v.since : 0,
      claimT: isNum(v.claimT) ? v.claimT : 0,
      mv:
        Array.isArray(mv) && typeof mv[0] === 'string' && MOVE_WORD.test(mv[0]) && isNum(mv[1])
          ? [mv[0], mv[1]]
          : null,
    };
  }

  // The check of each post a pet page may make. Each gives {value} when the post has an effect
  // and whether it marks the pet as heard from (stamp), or null when it is dropped. A "rect"
  // that is neither a box nor null keeps the old rect (value undefined) but still counts.
  const TAKES = new Map([
    ['rect', (v) => ({ value: v === null ? null : isBox(v) ? copyBox(v) : undefined, stamp: true })],
    ['grab', (v) => ({ value: v === true, stamp: true })],
    ['poll', (v) => ({ value: v === true, stamp: true })],
    ['ready', () => ({ value: true, stamp: true })],
    ['menu', (v) => (Array.isArray(v) ? null : { value: true, stamp: true })],
    ['log', (v) => (typeof v === 'string' ? { value: v, stamp: true } : null)],
    [
      'quiet',
      (v) =>
        Array.isArray(v) && v.length === 2 && QUIET_PHASES.includes(v[0]) && QUIET_SIDES.includes(v[1])
          ? { value: [v[0], v[1]], stamp: true }
          : null,
    ],
    ['homeOff', (v) => (v === true ? { value: true, stamp: false } : null)],
    [
      'apart',
      (v) => {
        const a = takeApart(v);
        return a ? { value: a, stamp: false } : null;
      },
    ],
    ['chill', (v, checks) => checked(checks, 'chill', v, false)],
    ['hoop', (v, checks) => checked(checks, 'hoop', v, true)],
  ]);

  // Chill reports and hoop answers are checked by their plays' own scripts; without the script
  // the play is absent and so is its post.
  function checked(checks, name, v, stamp) {
    const check = checks && own(checks, name) ? checks[name] : null;
    if (typeof check !== 'function') return null;
    let value = null;
    try {
      value = check(v);
    } catch (e) {
      value = null;
    }
    return value === null || value === undefined ? null : { value, stamp };
  }

  function take(name, v, checks) {
    const check = typeof name === 'string' ? TAKES.get(name) : undefined;
    return check ? check(v, checks) : null;
  }

  // The ids of the held pets, in stage order: each is let go.
  function letGo(pets) {
    return (Array.isArray(pets) ? pets : []).filter((p) => p && p.grab === true).map((p) => p.id);
  }

  function readStored(store, key) {
    try {
      return JSON.parse(store.getItem(key));
    } catch (e) {
      return null;
    }
  }

  // The Screens setting: "all" only when stored exactly so.
  function screensOf(store) {
    const s = readStored(store, SETTINGS_3D_KEY);
    return s && typeof s === 'object' && s.screens === 'all' ? 'all' : 'main';
  }

  // The stored size word; Large unless a known word is stored.
  function sizeOf(store) {
    const s = readStored(store, SETTINGS_KEY);
    return s && typeof s === 'object' && SIZES.includes(s.size) ? s.size : 'l';
  }

  // A pet page's address: the sized kinds take their size (Medium is the page's own) and, when
  // reloaded at a new size, the x to stand at.
  function pageUrl(id, size, x) {
    const base = '3d/' + encodeURIComponent(id) + '/index.html';
    if (!SIZED.includes(kindOf(id))) return base;
    const query = [];
    if (size === 's' || size === 'l') query.push('size=' + size);
    if (isNum(x)) query.push('x=' + String(Math.round(x)));
    return query.length ? base + '?' + query.join('&') : base;
  }

  // Whether a pet waiting for a new size is reloaded now: its page is up, nobody holds it, and it
  // is not in the middle of a move, or has been waited for long enough.
  function sizeDue(pet, now) {
    if (!pet || pet.ready !== true || pet.grab === true) return false;
    const busy = !!pet.chill && pet.chill.busy === true;
    return !busy || (isNum(pet.sizeAsked) && now - pet.sizeAsked >= SIZE_WAIT_MS);
  }

  // One pet's size step against the stored size: when it asked first, and whether to reload.
  function sizeStep(pet, stored, now) {
    if (!pet || !SIZED.includes(pet.kind) || pet.size === stored) return { sizeAsked: null, reload: false };
    const sizeAsked = isNum(pet.sizeAsked) ? pet.sizeAsked : now;
    return { sizeAsked, reload: sizeDue(Object.assign({}, pet, { sizeAsked }), now) };
  }

  // The frame cap in a crowd of n pets for a pet still for stillMs: 0 leaves the page its rate.
  function crowdCap(n, stillMs) {
    if (!(n >= CROWD_FROM)) return 0;
    if (stillMs >= CROWD_STILL_MS) return CROWD_STILL_FPS;
    return n >= CROWD_BIG ? CROWD_MOVING_FPS : 0;
  }

  // A window fills the work area (plays and the front look rest while one does).
  function fillsWorkArea(screen, windows) {
    if (!screen || typeof screen !== 'object' || !Array.isArray(windows)) return false;
    const w = screen.w;
    const h = screen.h;
    if (!isNum(w) || !isNum(h)) return false;
    const menu = isNum(screen.menu) ? screen.menu : 0;
    const floor = isNum(screen.floor) ? screen.floor : 0;
    return windows.some(
      (win) =>
        win &&
        isNum(win.x0) &&
        isNum(win.x1) &&
        isNum(win.top) &&
        isNum(win.bottom) &&
        win.x1 - win.x0 >= w - 2 &&
        Math.abs(win.top - win.bottom) >= h - menu - floor - 4,
    );
  }

  // A window covers the whole screen, menu bar included (a game, a video).
  function coversScreen(screen, windows) {
    if (!screen || typeof screen !== 'object' || !Array.isArray(windows)) return false;
    const w = screen.w;
    const h = screen.h;
    if (!isNum(w) || !isNum(h)) return false;
    return windows.some(
      (win) => win && win.x0 <= 2 && win.x1 >= w - 2 && win.top >= h - 2 && win.bottom <= 2,
    );
  }

  global.OrrinvaleStage = Object.freeze({
    KINDS,
    ROSTER,
    MAX,
    GL_LIVE,
    MAX_RECTS,
    PEERS_MS,
    START_S,
    LOAD_GAP_MS,
    ALIVE_MS,
    SIZE_WAIT_MS,
    SAVER_FPS,
    CROWD_FROM,
    CROWD_BIG,
    CROWD_STILL_MS,
    CROWD_STILL_FPS,
    CROWD_MOVING_FPS,
    SIZED,
    SETTINGS_KEY,
    SETTINGS_3D_KEY,
    SCREENS_TICKS,
    kindOf,
    listenerOf,
    loadAt,
    startCheck,
    castOf,
    target,
    summary,
    peersFor,
    take,
    letGo,
    screensOf,
    sizeOf,
    pageUrl,
    sizeDue,
    sizeStep,
    crowdCap,
    fillsWorkArea,
    coversScreen,
  });

  // ---- the page --------------------------------------------------------------------------

  const doc = global.document;
  const stageEl = doc && typeof doc.getElementById === 'function' ? doc.getElementById('stage') : null;
  if (!stageEl) return;

  const pets = new Map(); // pet id -> its record
  let order = []; // the ids on the stage, in roster order: also the drawing order
  const last = {
    screen: undefined,
    screenText: undefined,
    windows: undefined,
    pointer: null, // [x, y]
    down: null, // whether a button was down: true, false, or unknown
    idle: undefined,
    keys: undefined,
    keysAt: 0,
    dark: false,
  };
  const prefs = { saver: false, overFullscreen: false };
  const sent = { rects: '', grab: undefined, poll: undefined, screens: undefined };
  let commandAt = null; // when the last stageCommand came
  let ticks = 0;
  const startedAt = Date.now();
  let aliveAt = startedAt;

  function store() {
    try {
      return global.localStorage || null;
    } catch (e) {
      return null;
    }
  }

  function postApp(name, v) {
    let shell;
    try {
      shell = global.__shell;
    } catch (e) {
      shell = null;
    }
    if (!shell || typeof shell.invoke !== 'function') return;
    try {
      const answer = shell.invoke('stage_post', { name, v: v === undefined ? null : v });
      if (answer && typeof answer.then === 'function') answer.then(undefined, () => {});
    } catch (e) {
      // Posts are fire-and-forget: the app refusing one changes nothing here.
    }
  }

  function log(text) {
    postApp('log', 'stage: ' + text);
  }

  // The pet menu loads after this script: look it up on use.
  function menu() {
    const m = global.OrrinvaleMenu;
    return m && typeof m === 'object' && m.live && typeof m.live === 'object' ? m.live : null;
  }

  function menuId() {
    const m = menu();
    try {
      return m ? m.id : null;
    } catch (e) {
      return null;
    }
  }

  function closeMenu() {
    const m = menu();
    if (!m || typeof m.close !== 'function') return;
    try {
      m.close();
    } catch (e) {
      // the menu's own trouble must not stop the stage
    }
  }

  function menuCall(name, ...args) {
    const m = menu();
    if (!m || typeof m[name] !== 'function') return;
    try {
      m[name](...args);
    } catch (e) {
      // likewise
    }
  }

  // Calls a pet page's listener for one of the stage's calls, by the pet's kind; a page that
  // lacks it, throws, or is being reloaded changes nothing.
  function callPet(rec, call, ...args) {
    const name = listenerOf(rec.kind, call);
    if (name) callPage(rec, name, args);
  }

  function callPage(rec, name, args) {
    try {
      const w = rec.frame.contentWindow;
      const f = w ? w[name] : undefined;
      if (typeof f === 'function') f.apply(w, args);
    } catch (e) {
      // swallowed: one page's fault must not reach the stage or the other pets
    }
  }

  function hasFunction(rec, name) {
    try {
      const w = rec.frame.contentWindow;
      return !!w && typeof w[name] === 'function';
    } catch (e) {
      return false;
    }
  }

  function eachReady(call, ...args) {
    for (const id of order) {
      const rec = pets.get(id);
      if (rec && rec.ready) callPet(rec, call, ...args);
    }
  }

  const records = () => order.map((id) => Object.assign({ id }, pets.get(id)));

  // The group plays (Playtime, Chill and homes, pointer play, the Hoop) join the page as
  // drivers, made once at start (see "the group plays" below); `plays` holds them in the
  // tick's order and every hook reaches them in that order.
  const plays = [];
  const playCall = (hook, ...args) => {
    for (const p of plays) {
      if (typeof p[hook] !== 'function') continue;
      try {
        p[hook](...args);
      } catch (e) {
        // one play's fault must not stop the page
      }
    }
  };
  const checks = {
    chill: global.OrrinvaleChill && global.OrrinvaleChill.sanitizeReport,
    hoop: global.OrrinvaleHoop && global.OrrinvaleHoop.sanitizeReport,
  };

  // ---- the report to the app and the click routing ---------------------------------------

  function report() {
    const extra = { boxes: [], held: false };
    for (const p of plays) {
      try {
        if (typeof p.boxes === 'function') extra.boxes.push(...p.boxes());
        if (typeof p.held === 'function' && p.held() === true) extra.held = true;
      } catch (e) {
        // a play that cannot say keeps no boxes
      }
    }
    const s = summary(records(), extra);
    const text = JSON.stringify(s.rects);
    if (text !== sent.rects) {
      sent.rects = text;
      postApp('rects', s.rects);
    }
    if (s.grab !== sent.grab) {
      sent.grab = s.grab;
      postApp('grab', s.grab);
    }
    if (s.poll !== sent.poll) {
      sent.poll = s.poll;
      postApp('poll', s.poll);
    }
    route();
  }

  function route() {
    const to = target(records(), last.pointer);
    for (const [id, rec] of pets) rec.frame.style.pointerEvents = id === to ? 'auto' : 'none';
  }

  function applyOrder() {
    order.forEach((id, i) => {
      const rec = pets.get(id);
      if (rec) rec.frame.style.zIndex = String(i + 1);
    });
  }

  // ---- frames ----------------------------------------------------------------------------

  function makeFrame(id) {
    const frame = doc.createElement('iframe');
    frame.className = 'pet';
    frame.title = id;
    frame.style.pointerEvents = 'none';
    // Hidden until its page speaks: an answer that is not a pet page (a missing file's text, an
    // error) is never drawn on the desk.
    frame.style.visibility = 'hidden';
    return frame;
  }

  // Points a frame at its page; its load and error are logged from then on.
  function load(id, frame, url) {
    frame.addEventListener('load', () => log(id + ' frame loaded'));
    frame.addEventListener('error', () => log(id + ' frame error'));
    frame.src = url;
  }

  function addPet(id, x) {
    const now = Date.now();
    const kind = kindOf(id);
    const size = sizeOf(store());
    const url = pageUrl(id, size, x);
    const born = loadAt(
      [...pets.values()].map((r) => r.born),
      now,
    );
    const frame = makeFrame(id);
    const rec = {
      frame,
      kind,
      size,
      sizeAsked: null,
      url,
      rect: null,
      grab: false,
      poll: false,
      ready: false,
      chill: null,
      lastChill: '',
      homeOff: false,
      apart: null,
      born,
      reloaded: false,
      watched: false,
      lastPost: null,
    };
    pets.set(id, rec);
    stageEl.appendChild(frame);
    if (born <= now) {
      load(id, frame, url);
    } else {
      setTimeout(() => {
        const r = pets.get(id);
        if (r && r.frame === frame) load(id, frame, url);
      }, born - now);
    }
    log(id + ' frame added');
  }

  // The record goes first, so a post its page makes while the frame is taken down is dropped.
  function removePet(id) {
    const rec = pets.get(id);
    if (!rec) return;
    pets.delete(id);
    playCall('removed', id);
    rec.frame.remove();
  }

  // The start watch's reload: a new frame at the same address, so a late post of the old
  // document (whose window would otherwise stay the frame's window) cannot count for the new one.
  function reloadInPlace(id, rec) {
    const old = rec.frame;
    const frame = makeFrame(id);
    frame.style.zIndex = old.style.zIndex;
    frame.style.pointerEvents = old.style.pointerEvents;
    rec.frame = frame;
    old.replaceWith(frame);
    load(id, frame, rec.url);
  }

  // ---- the pets' posts -------------------------------------------------------------------

  function onReady(id, rec) {
    rec.ready = true;
    if (last.screen !== undefined) callPet(rec, 'screen', last.screen);
    if (last.windows !== undefined) callPet(rec, 'windows', last.windows);
    playCall('layout', id);
    if (last.pointer) callPet(rec, 'pointer', last.pointer[0], last.pointer[1]);
    if (last.idle !== undefined) callPet(rec, 'idle', last.idle);
    rec.lastChill = '';
    playCall('ready', id);
    if (rec.reloaded && !rec.startLogged) {
      rec.startLogged = true;
      log(`${id} started after its page was loaded again (${((Date.now() - rec.born) / 1000).toFixed(1)} s)`);
    }
  }

  function onMenu(id, rec) {
    const m = menu();
    let what;
    if (!m || typeof m.open !== 'function') {
      what = 'has no menu script';
    } else {
      menuCall('open', id, rec.rect ? copyBox(rec.rect) : null, last.screen);
      what = menuId() === id ? 'open' : 'not open';
    }
    let line = `menu ${id} ${what}`;
    if (!rec.rect) line += ', no body rect';
    if (last.screen === undefined) line += ', no screen';
    log(line);
  }

  function onPost(id, name, v, from) {
    const rec = typeof id === 'string' ? pets.get(id) : undefined;
    if (!rec || from === undefined || from === null) return;
    let current;
    try {
      current = rec.frame.contentWindow;
    } catch (e) {
      current = null;
    }
    if (!current || from !== current) return;
    if (rec.frame.style.visibility === 'hidden') rec.frame.style.visibility = '';
    const t = take(name, v, checks);
    if (!t) return;
    if (t.stamp) rec.lastPost = Date.now();
    switch (name) {
      case 'rect':
        if (t.value !== undefined) rec.rect = t.value;
        if (rec.rect && menuId() === id) menuCall('follow', id, copyBox(rec.rect));
        report();
        break;
      case 'grab':
        rec.grab = t.value;
        report();
        if (t.value) closeMenu();
        break;
      case 'poll':
        rec.poll = t.value;
        report();
        break;
      case 'ready':
        onReady(id, rec);
        break;
      case 'menu':
        onMenu(id, rec);
        break;
      case 'log':
        postApp('log', `${id}: ${t.value}`);
        playCall('post', id, name, t.value);
        break;
      case 'chill':
        rec.chill = t.value;
        break;
      case 'homeOff':
        rec.homeOff = true;
        break;
      case 'quiet':
        postApp('log', `${id}: quiet ${t.value[0]} (${t.value[1]})`);
        break;
      case 'apart':
        rec.apart = t.value;
        break;
      case 'hoop':
        playCall('post', id, name, t.value);
        break;
    }
  }

  function frameCap(id) {
    const rec = typeof id === 'string' ? pets.get(id) : undefined;
    if (!rec) return 0;
    if (prefs.saver) return SAVER_FPS;
    const now = Date.now();
    const since = rec.apart && isNum(rec.apart.since) && rec.apart.since > 0 ? rec.apart.since : now;
    return crowdCap(pets.size, now - since);
  }

  Object.defineProperty(global, '__stage', {
    value: Object.freeze({ post: onPost, frameCap }),
    enumerable: true,
  });

  // ---- the app's calls -------------------------------------------------------------------

  function stageCast(ids) {
    const wanted = castOf(ids);
    const open = menuId();
    if (open !== null && open !== undefined && !(typeof open === 'string' && wanted.includes(open))) closeMenu();
    for (const id of [...pets.keys()]) if (!wanted.includes(id)) removePet(id);
    for (const id of wanted) if (!pets.has(id)) addPet(id);
    order = wanted;
    applyOrder();
    report();
  }

  function stageScreen(screen) {
    let text;
    try {
      text = JSON.stringify(screen);
    } catch (e) {
      text = undefined;
    }
    if (text !== last.screenText) closeMenu();
    last.screenText = text;
    last.screen = screen;
    playCall('screen', screen);
    eachReady('screen', screen);
  }

  function stageWindows(windows) {
    const previous = last.windows;
    playCall('windows', previous, windows);
    last.windows = windows;
    eachReady('windows', windows);
  }

  function stagePointer(x, y, b) {
    if (!isNum(x) || !isNum(y)) return;
    const down = b === 1 ? true : b === 0 ? false : null;
    const press = down === true && last.down !== true;
    last.pointer = [x, y];
    last.down = down;
    playCall('pointer', x, y, down, press);
    route();
    menuCall('pointer', x, y);
    eachReady('pointer', x, y);
  }

  function stageIdle(seconds) {
    let s = seconds;
    if (commandAt !== null && isNum(s)) s = Math.min(s, Math.max(0, (Date.now() - commandAt) / 1000));
    last.idle = s;
    eachReady('idle', s);
  }

  function stageKeys(seconds) {
    last.keys = seconds;
    last.keysAt = Date.now();
    playCall('keys', seconds);
  }

  function stageDark(d) {
    last.dark = d === true;
  }

  function stagePrefs(p) {
    if (typeof p !== 'object' || p === null || Array.isArray(p)) return;
    const saver = p.saver === true;
    const over = p.overFullscreen === true;
    if (saver !== prefs.saver) log(saver ? 'battery saver on (15 fps, no chase by itself)' : 'battery saver off');
    if (over !== prefs.overFullscreen) log(over ? 'stays over full-screen apps' : 'steps away from full-screen apps');
    prefs.saver = saver;
    prefs.overFullscreen = over;
  }

  function stageLetGo() {
    playCall('letGo');
    const held = letGo(records());
    for (const id of held) pets.get(id).grab = false;
    for (const id of held) {
      const rec = pets.get(id);
      if (rec) callPet(rec, 'letGo');
    }
    report();
  }

  function stageCommand(id, word) {
    if (typeof id !== 'string' || typeof word !== 'string') return;
    const rec = pets.get(id);
    if (!rec) return;
    commandAt = Date.now();
    stageIdle(0);
    callPet(rec, 'command', word);
  }

  // ---- the 250 ms tick -------------------------------------------------------------------

  function postScreens() {
    const s = screensOf(store());
    if (s === sent.screens) return;
    sent.screens = s;
    postApp('screens', s);
  }

  function sizeTick(now) {
    const stored = sizeOf(store());
    for (const id of [...order]) {
      const rec = pets.get(id);
      if (!rec) continue;
      const step = sizeStep(rec, stored, now);
      rec.sizeAsked = step.sizeAsked;
      if (!step.reload) continue;
      const x = rec.rect ? (rec.rect[0] + rec.rect[1]) / 2 : undefined;
      log(
        `${id} size ${rec.size} -> ${stored}: its page is loaded again` +
          (x === undefined ? '' : ` at x ${Math.round(x)}`),
      );
      if (menuId() === id) closeMenu();
      removePet(id);
      addPet(id, x);
      applyOrder();
      report();
    }
  }

  function petTick(now) {
    const alive = now - aliveAt >= ALIVE_MS;
    if (alive) aliveAt = now;
    const all = records();
    for (const id of order) {
      const rec = pets.get(id);
      if (!rec) continue;
      if (alive) {
        const quiet = Math.round((now - (rec.lastPost !== null ? rec.lastPost : rec.born)) / 1000);
        log(`${id} alive, ${rec.ready ? 'ready' : 'not ready'}, quiet ${quiet} s`);
      }
      const watch = startCheck(rec, now);
      if (watch === 'reload') {
        log(`${id} not started after ${START_S} s, its page is loaded again`);
        rec.reloaded = true;
        rec.born = now;
        reloadInPlace(id, rec);
      } else if (watch === 'give up') {
        rec.watched = true;
        log(`${id} still not started ${START_S} s after its page was loaded again`);
      }
      if (hasFunction(rec, 'apartPeers')) callPage(rec, 'apartPeers', [peersFor(id, all)]);
    }
  }

  function tick() {
    const now = Date.now();
    ticks += 1;
    for (const p of plays) {
      if (typeof p.tick !== 'function') continue;
      try {
        p.tick(now);
      } catch (e) {
        // a play's fault skips that play for this tick only
      }
    }
    if (ticks % SCREENS_TICKS === 0) postScreens();
    sizeTick(now);
    petTick(now);
  }

  Object.assign(global, {
    stageCast,
    stageScreen,
    stageWindows,
    stagePointer,
    stageIdle,
    stageKeys,
    stageDark,
    stagePrefs,
    stageLetGo,
    stageCommand,
  });

  // ---- the group plays -------------------------------------------------------------------
  //
  // Each play is a driver made at start by its maker from its page global (a maker returns
  // null when its script is missing, and the play is absent) and handed the one stage
  // interface below. A driver is a plain object with any of these hooks:
  //   tick(now)                   the 250 ms tick, in the makers' order
  //   ready(id)                   a pet's page came up; its catch-up is done
  //   removed(id)                 a pet left the page (put away, or before a reload)
  //   screen(screen)              the app's screen, as it came
  //   windows(previous, next)     a new window list and the one before it
  //   pointer(x, y, down, press)  the app's pointer: down true, false or null (unknown); press:
  //                               down now and not before
  //   keys(seconds)               the key age, as it came
  //   letGo()                     the app let go of what the user held, before the pets hear it
  //   post(id, name, value)       a pet's accepted "log" or "hoop" post
  //   layout(id)                  a page that came up hears this play's part of the catch-up
  //   boxes()                     this play's own click boxes for the report to the app
  //   held()                      something of this play's own is in the user's hand
  // and any question of its own the other plays may ask through `play(name)`.
  //
  // The stage interface:
  //   pets                 id -> the pet's record (kind, rect, grab, ready, chill ...); plays
  //                        may keep their own marks on it (lastChill, homeOff)
  //   order()              the ids on the page in stage order (each with a record)
  //   callPet(id, call, ...args)  a pet's listener for one of the stage's calls, by its kind
  //   log(text)            a "stage: " line; postApp(name, v): a post to the app
  //   store()              page storage, or null
  //   last, prefs          the app's last facts and the prefs, read only
  //   report(), route(), reorder()  the report to the app, the click routing, the drawing order
  //   menuOpen()           a pet menu or hoop menu is open
  //   fills(), covers()    the full-screen and whole-screen tests on the last screen and windows
  //   play(name)           another play's driver, or null
  //   random()             the page's random source
  // ---- the Hoop ----------------------------------------------------------------------------
  //
  // The director decides, the drawing draws, this driver carries the director's events out,
  // moves the hoops with their windows, takes the hand on a hoop and answers the pet menu.
  function makeHoop(g, stage) {
    const H = g.OrrinvaleHoop;
    const Art = g.OrrinvaleHoopArt;
    const S3 = g.OrrinvaleSettings3d;
    if (!H || !Art || typeof H.create !== 'function' || typeof Art.create !== 'function') return null;
    const NO_JOIN = ['horse-', 'lion-', 'birds-', 'bats-', 'bfly-'];
    const joins = (id) => typeof id === 'string' && !NO_JOIN.some((p) => id.startsWith(p));
    const readStored = () => H.sanitizeProfile(S3 ? S3.readHoop(stage.store()) : null);

    // Several screens share the stored profile: each save folds this page's changes since its
    // last save into what is stored now.
    let base = readStored();
    const director = H.create({
      profile: base,
      save: (p) => {
        if (!S3) return undefined;
        const merged = H.mergeProfile(S3.readHoop(stage.store()), base, p);
        if (!S3.writeHoop(stage.store(), merged)) return undefined;
        base = merged;
        return merged;
      },
    });
    g.addEventListener('storage', (e) => {
      if (!S3 || !e || e.key !== S3.HOOP_KEY) return;
      base = readStored();
      director.setProfile(base);
    });

    const glows = new Map(); // hoop id -> {kind, until}
    let hand = null; // a hoop in the user's hand: {id, part, px, py, start, cur}
    let waitKey = null;
    const screen = () => stage.last.screen;
    const floorY = () => {
      const s = screen();
      return s && isNum(s.floor) ? s.floor : 0;
    };
    const shown = () => director.hoops.map((h) => (hand && h.id === hand.id ? hand.cur : h));

    const art = Art.create(
      stageEl,
      () => {
        const s = screen();
        return s && isNum(s.h) ? s.h : 800;
      },
      { down, move, up, menu: menuHook },
    );
    if (!art) return null;

    const rec = (id) => stage.pets.get(id);
    const readyPets = () =>
      stage.order().map((id) => {
        const r = rec(id) || {};
        return {
          id,
          kind: r.kind,
          ready: r.ready === true,
          busy: !!(r.chill && r.chill.busy === true),
          grab: r.grab === true,
          rect: isBox(r.rect) ? copyBox(r.rect) : null,
        };
      });
    const placeOf = (p) => (p && isBox(p.rect) ? (p.rect[0] + p.rect[1]) / 2 : undefined);
    const together = () => {
      const t = g.OrrinvaleTogether && g.OrrinvaleTogether.live;
      try {
        return !!(t && typeof t.running === 'function' && t.running());
      } catch (e) {
        return false;
      }
    };
    const chillOn = () => {
      try {
        return !!(S3 && S3.chillState(stage.store(), Date.now()).on);
      } catch (e) {
        return false;
      }
    };
    const quiet = () => {
      const c = stage.play('chill');
      try {
        return !!(c && typeof c.quiet === 'function' && c.quiet());
      } catch (e) {
        return false;
      }
    };
    const context = () => ({
      now: Date.now(),
      menu: stage.menuOpen(),
      grab: readyPets().some((p) => p.grab),
      play: together(),
      chill: chillOn(),
      quiet: quiet() || stage.fills(),
      pets: readyPets().filter((p) => p.ready),
    });

    function redraw() {
      art.draw(shown(), glows);
    }

    // Every change of the hoops: drawn again, the report and routing redone, every ready page
    // told the layout.
    function changed() {
      redraw();
      stage.report();
      const layout = H.layoutOrder(director.hoops);
      for (const id of stage.order()) {
        const r = rec(id);
        if (r && r.ready) stage.callPet(id, 'hoop', layout);
      }
    }

    function run(events) {
      for (const e of Array.isArray(events) ? events : []) {
        switch (e.type) {
          case 'order':
            stage.callPet(e.pet, 'hoop', e.order);
            stage.log(
              `hoop order ${e.order.id} to ${e.pet} (${e.order.level}${e.order.clip ? ', clip' : ''}, ${e.order.from})`,
            );
            break;
          case 'end':
            stage.callPet(e.pet, 'hoop', e.order);
            break;
          case 'log':
            stage.log(e.text);
            break;
          case 'clip':
            art.rock(e.hoop);
            break;
          case 'glow':
            if (e.kind) glows.set(e.hoop, { kind: e.kind, until: e.until });
            else glows.delete(e.hoop);
            redraw();
            break;
          case 'level':
            stage.log(`${e.pet} is now ${e.level} at the hoop`);
            break;
          case 'unlock':
            stage.log(`hoop look ${e.look} unlocked`);
            art.banner('New hoop look: ' + e.look.charAt(0).toUpperCase() + e.look.slice(1), 4000);
            break;
          case 'count':
            art.count(e.n);
            break;
          case 'course-end':
            art.count(0);
            if (e.ok) {
              const clips = e.clips === 0 ? '  clean' : `  (${e.clips} clip${e.clips === 1 ? '' : 's'})`;
              const best = e.newAll ? '   Best ever!' : e.newPet ? '   Her best!' : '';
              art.banner(`${(e.ms / 1000).toFixed(1)} s${clips}   ${e.score} pts${best}`, 4500);
              stage.log(`course ${e.pet} ${e.ms} ms, ${e.clips} clips, ${e.score} pts`);
            } else {
              art.banner('Course stopped', 4500);
              stage.log(`course ${e.pet} stopped (${e.why})`);
            }
            break;
        }
      }
    }

    // ---- the hand on a hoop
    function down(id, part, x, y) {
      const h = director.hoop(id);
      if (!h) return;
      closeMenu();
      run(director.abort('hoop-moved'));
      director.setHoops(director.hoops.map((o) => (o.id === id ? Object.assign(o, { held: true }) : o)));
      hand = { id, part, px: x, py: y, start: h, cur: Object.assign({}, h) };
      redraw();
      stage.report();
    }

    function move(id, part, x, y) {
      if (!hand || hand.id !== id || !isNum(x) || !isNum(y)) return;
      const dx = x - hand.px;
      const dy = y - hand.py;
      const s = hand.start;
      if (hand.part === 'knob') {
        hand.cur.tilt = Math.max(-H.TILT_MAX, Math.min(H.TILT_MAX, Math.round(s.tilt + dx / 3)));
        hand.cur.height = Math.max(0, Math.min(H.HEIGHT_MAX, Math.round(s.height + dy / 34)));
      } else {
        hand.cur.x = H.clampX(s.x + dx, screen());
        hand.cur.y = Math.max(floorY(), s.y + dy);
      }
      redraw();
      stage.report();
    }

    function drop() {
      const { id, part, start, cur } = hand;
      hand = null;
      let placed;
      if (part === 'knob') {
        placed = Object.assign({}, start, { tilt: cur.tilt, height: cur.height });
      } else {
        const others = director.hoops.filter((o) => o.id !== id);
        placed = H.placeClear(start, cur.x, cur.y, others, stage.last.windows, screen()) || start;
      }
      placed = H.sanitizeHoop(placed, screen()) || H.sanitizeHoop(start, screen());
      director.setHoops(director.hoops.map((o) => (o.id === id ? placed : o)));
      const verb = part === 'knob' ? 'tilted' : 'dropped';
      stage.log(
        `hoop ${id} ${verb} at ${Math.round(placed.x)},${Math.round(placed.y)} on ${placed.surface} ` +
          `(let go at ${Math.round(cur.x)},${Math.round(cur.y)})`,
      );
      art.wobble(id, false);
      changed();
    }

    function up(id) {
      if (hand && hand.id === id) drop();
    }

    function menuHook(id) {
      const h = director.hoop(id);
      if (!h) return;
      run(director.abort('menu'));
      const m = menu();
      if (m && typeof m.open === 'function') {
        try {
          m.open('hoop:' + id, H.bodyBox(h), screen());
        } catch (e) {
          // the menu's own trouble
        }
      }
    }

    // ---- the pet menu's questions and actions
    const freeJumpers = () => readyPets().filter((p) => p.ready && !p.grab && joins(p.id) && (p.kind === 'cat' || p.kind === 'dog'));
    const canAdd = () => director.hoops.length < H.MAX_HOOPS && !!screen() && H.newHoop(director.hoops, screen()) !== null;
    const canCourse = () => director.hoops.length >= 2 && !director.userActive && freeJumpers().length >= 1;
    const canRound = () => director.hoops.length >= 1 && !director.userActive && freeJumpers().length >= 2;
    const hoopOf = (id) => (typeof id === 'string' && id.startsWith('hoop:') ? id.slice(5) : null);

    function nearestHoop(x) {
      let best = null;
      for (const h of director.hoops) if (!best || Math.abs(h.x - x) < Math.abs(best.x - x)) best = h;
      return best;
    }

    function nearestFree(x) {
      let best = null;
      for (const p of freeJumpers()) {
        const px = placeOf(p);
        if (px === undefined) continue;
        if (!best || Math.abs(px - x) < Math.abs(placeOf(best) - x)) best = p;
      }
      return best;
    }

    const hoopMenu = Object.freeze({
      info(id) {
        const hid = hoopOf(id);
        if (hid !== null) {
          const h = director.hoop(hid);
          return { add: canAdd(), course: canCourse(), looks: director.looks, look: h ? h.look : null };
        }
        const out = director.hoops.length > 0;
        return {
          add: canAdd(),
          jump: joins(id) && out && !director.userActive,
          course: joins(id) && canCourse(),
          round: canRound(),
          away: out,
        };
      },
      act(id, action) {
        if (typeof action !== 'string') return;
        const hid = hoopOf(id);
        if (action === 'add') {
          const h = canAdd() ? H.newHoop(director.hoops, screen(), 'classic') : null;
          if (!h) return;
          director.setHoops([...director.hoops, h]);
          art.draw(shown(), glows);
          art.wobble(h.id, true);
          stage.log(`hoop ${h.id} placed`);
          changed();
        } else if (action === 'away' || (action === 'remove' && hid === null)) {
          for (const h of director.hoops) {
            run(director.removeHoop(h.id));
            glows.delete(h.id);
          }
          changed();
        } else if (action === 'remove') {
          run(director.removeHoop(hid));
          glows.delete(hid);
          changed();
        } else if (action.startsWith('look:') && hid !== null) {
          const look = action.slice(5);
          if (!director.looks.includes(look) || !director.hoop(hid)) return;
          director.setHoops(director.hoops.map((o) => (o.id === hid ? Object.assign(o, { look }) : o)));
          changed();
        } else if (action === 'jump' && hid === null) {
          const p = readyPets().find((q) => q.id === id);
          const x = placeOf(p);
          const h = x === undefined ? director.hoops[0] : nearestHoop(x);
          if (h) run(director.jump(id, h.id, { petX: x }));
        } else if (action === 'course') {
          let who = null;
          if (hid === null) {
            const me = freeJumpers().find((q) => q.id === id);
            const p = readyPets().find((q) => q.id === id);
            who = me || (placeOf(p) !== undefined ? nearestFree(placeOf(p)) : null);
          } else {
            const h = director.hoop(hid);
            who = h ? nearestFree(h.x) : null;
          }
          if (who) run(director.startCourse(who.id, { petX: placeOf(who) }));
        } else if (action === 'round') {
          run(director.startRound({ pets: readyPets() }));
        }
      },
    });
    Object.defineProperty(g, 'OrrinvaleHoopMenu', { value: hoopMenu, enumerable: true, configurable: true });

    function waitLog() {
      if (director.hoops.length === 0) {
        waitKey = null;
        return;
      }
      const why = director.why;
      if (why === null || why === 'busy') return;
      let key = null;
      if (why !== 'resting') {
        const parts = why
          .split(', ')
          .filter((p) => !p.endsWith(' resting') && !p.endsWith(' playing'))
          .map((p) => p.replace(/ \(feet -?\d+\)$/, ''));
        key = parts.length ? parts.join(', ') : null;
      }
      if (key === waitKey) return;
      waitKey = key;
      if (key !== null) stage.log(`hoop self-play waits (${why})`);
    }

    return {
      tick(now) {
        let redrawNow = false;
        for (const [id, gl] of [...glows]) {
          if (gl.until <= now) {
            glows.delete(id);
            redrawNow = true;
          }
        }
        if (director.hoops.length === 0) {
          waitKey = null;
          if (redrawNow) redraw();
          return;
        }
        if (!hand) {
          const before = director.hoops;
          const r = H.followAll(before, stage.last.windows, screen());
          for (const id of r.dropped) stage.log(`hoop ${id} dropped to the floor (its window is gone)`);
          for (const id of r.gone) stage.log(`hoop ${id} put away (no room a jump from the others on this screen)`);
          const where = (list) => JSON.stringify(list.map((h) => [h.id, h.x, h.y, h.surface, h.ox]));
          if (where(before) !== where(r.hoops)) {
            for (const id of r.gone) glows.delete(id);
            director.setHoops(r.hoops);
            run(director.abort('hoop-moved'));
            changed();
            redrawNow = false;
          }
        }
        if (redrawNow) redraw();
        if (director.active) {
          for (const id of director.liveIds) {
            const r = rec(id);
            if (!r || !r.ready) run(director.abort('page-gone', id));
          }
          const hoopMenuOpen = typeof menuId() === 'string' && menuId().startsWith('hoop:');
          const reason = readyPets().some((p) => p.grab)
            ? 'grab'
            : chillOn()
              ? 'chill'
              : stage.menuOpen() && !hoopMenuOpen
                ? 'menu'
                : null;
          if (reason) run(director.abort(reason));
        }
        run(director.tick(context()));
        waitLog();
      },
      screen() {
        if (director.hoops.length || hand) redraw();
      },
      removed(id) {
        run(director.abort('put-away', id));
      },
      letGo() {
        if (hand) {
          art.cancelDrag();
          drop();
        }
      },
      post(id, name, value) {
        if (name === 'hoop') run(director.report(id, value));
      },
      layout(id) {
        if (director.hoops.length) stage.callPet(id, 'hoop', H.layoutOrder(director.hoops));
      },
      boxes() {
        return shown().map((h) => H.bodyBox(h));
      },
      held() {
        return hand !== null;
      },
      director,
    };
  }

  const PLAY_MAKERS = [
    ['together', makeTogether],
    ['chill', makeChill],
    ['wiggle', makeWiggle],
    ['hoop', makeHoop],
  ];

  function makePlays() {
    const byName = new Map();
    const stage = Object.freeze({
      pets,
      order: () => order.filter((id) => pets.has(id)),
      callPet: (id, call, ...args) => {
        const rec = typeof id === 'string' ? pets.get(id) : undefined;
        if (rec) callPet(rec, call, ...args);
      },
      log,
      postApp,
      store,
      last,
      prefs,
      report,
      route,
      reorder: applyOrder,
      menuOpen: () => {
        const id = menuId();
        return id !== null && id !== undefined;
      },
      fills: () => fillsWorkArea(last.screen, last.windows),
      covers: () => coversScreen(last.screen, last.windows),
      play: (name) => (byName.has(name) ? byName.get(name) : null),
      random: () => Math.random(),
    });
    for (const [name, make] of PLAY_MAKERS) {
      let driver = null;
      try {
        driver = make(global, stage);
      } catch (e) {
        driver = null; // a play that cannot start is absent
      }
      if (!driver || typeof driver !== 'object') continue;
      byName.set(name, driver);
      plays.push(driver);
    }
  }

  // ---- Playtime, Chill and pointer play --------------------------------------------------

  const TYPING_S = 10; // a key age below this is typing, for Playtime's call-in and bursts
  const KEY_STOP_S = 1.5; // a key age below this ends a wiggle and stops the toy
  const TOY_S = 20; // a toy is over by itself well within this: no stop is sent later

  // Small readings of the stage every play shares.
  const seen = (stage) => ({
    ready: () => stage.order().filter((id) => stage.pets.get(id).ready),
    held: () => stage.order().some((id) => stage.pets.get(id).grab === true),
    typing: () => isNum(stage.last.keys) && stage.last.keys < TYPING_S,
    ask: (name, question, fallback) => {
      const p = stage.play(name);
      return p && typeof p[question] === 'function' ? p[question]() : fallback;
    },
  });

  // Playtime (started and stopped from the pet menu through the shared live copy) and the
  // clock of timed bursts, which are only logged.
  function makeTogether(g, stage) {
    const T = g.OrrinvaleTogether;
    if (!T || typeof T !== 'object' || !T.live) return null;
    const C = g.OrrinvaleChill;
    const live = T.live;
    const s = seen(stage);
    let calledIn = false;

    function callIn() {
      stage.log('playtime sequence begins');
      const full = stage.fills() || s.ask('chill', 'quiet', false);
      let n = 0;
      for (const id of s.ready()) {
        const rec = stage.pets.get(id);
        const word = own(T.CALL_WORDS, rec.kind) ? T.CALL_WORDS[rec.kind] : null;
        let why = null;
        if (rec.grab === true) why = 'grabbed';
        else if (full) why = 'a full-screen window is up';
        else if (s.typing()) why = 'the user is typing';
        else if (!word) why = 'no call word';
        if (why) {
          stage.log(`playtime call: ${id} skipped (${why})`);
          continue;
        }
        stage.callPet(id, 'command', word);
        n += 1;
      }
      stage.log(`playtime call in: ${n} pets`);
    }

    return {
      running: () => live.running(),
      tick(now) {
        live.setCount(s.ready().length);
        const busy = s.held() || s.typing() || stage.fills() || s.ask('chill', 'quiet', false);
        const stored = !!C && typeof C.readOn === 'function' && C.readOn(stage.store(), now);
        const ev = live.tick({
          now,
          mode: T.readTogether(stage.store()),
          chill: stored || s.ask('chill', 'was', false),
          busy,
          random: stage.random,
        });
        if (ev && ev.event === 'burst') stage.log(ev.quiet ? 'play burst (quiet)' : 'play burst');
        else if (ev && ev.event === 'end') stage.log('play end');
        if (!live.running()) calledIn = false;
        else if (!calledIn) {
          calledIn = true;
          callIn();
        }
      },
    };
  }

  // TimeOut's seats, the homes and the day's rhythm, the floor director, the quiet and the
  // front look. Only the walkers (the kinds with a Chill listener) take seats.
  function makeChill(g, stage) {
    const C = g.OrrinvaleChill;
    if (!C || typeof C !== 'object') return null;
    const s = seen(stage);
    const seats = (id) => listenerOf(stage.pets.get(id).kind, 'chill') !== undefined;
    let was = false;
    let pausedAt = null; // when Playtime began to pause TimeOut
    let pausedUntil = 0; // TimeOut's end then (0: untimed or off)
    let letGoEnd = null; // an expired end this page has let go: it stays off here
    const homes = new Map(); // id -> {phase, until, dropped}
    let track = new Map(); // the floor director's spots
    const cutMarks = new Set(); // left alone by the director until their next home
    let front = null;
    const closed = new Map(); // id -> {win, at}: the window under it closed
    let day = null;
    let lastLate;
    let lastHold;
    let quiet = null;

    const quietOn = () => !!quiet && (quiet.phase === 'out' || quiet.phase === 'in');
    const seatOf = (id) => {
      const c = stage.pets.get(id).chill;
      return { id, w: c.w, ways: c.ways, at: c.at };
    };
    const windowList = () => (Array.isArray(stage.last.windows) ? stage.last.windows.filter((w) => w && isNum(w.id)) : []);
    const toldHome = (rec) => {
      try {
        return rec.lastChill !== '' && JSON.parse(rec.lastChill).home === true;
      } catch (e) {
        return false;
      }
    };

    // Playtime pauses TimeOut and hands it back with its end pushed out by the pause.
    function pause(now, playing) {
      if (playing && pausedAt === null) {
        const st = C.chillState(stage.store(), now);
        pausedAt = now;
        pausedUntil = st.on ? st.until : 0;
      } else if (!playing && pausedAt !== null) {
        if (pausedUntil > 0) C.extendBy(stage.store(), pausedUntil, now - pausedAt);
        pausedAt = null;
        pausedUntil = 0;
      }
    }

    // TimeOut as this page sees it. Stage pages share TimeOut through page storage but each has
    // its own Playtime and its own pets in the hand, so an expired end is cleared only once it
    // is older than the longest pause another page may still credit to it, and only while it
    // is still the stored end; until then it reads as off here unless a pet is in the hand.
    function timeOut(now, held, playing) {
      const st = C.chillState(stage.store(), now);
      if (st.expired && !held && !playing) {
        letGoEnd = st.until;
        if (st.until > now || now - st.until >= C.CHILL_MAX_PAUSE) C.stop(stage.store(), st.until);
      }
      const heldOn = st.expired && held && st.until !== letGoEnd;
      return (st.on || heldOn) && !playing;
    }

    function quietStep(now, on) {
      const full = stage.covers() && !stage.prefs.overFullscreen && !on;
      const pets = stage.order().map((id) => {
        const rec = stage.pets.get(id);
        return { id, kind: rec.kind, ready: rec.ready, rect: rec.rect };
      });
      const r = C.quietTick(quiet, { full, pets, screen: stage.last.screen }, now, stage.random);
      quiet = r.q;
      for (const line of r.logs) stage.log(line);
      for (const [id, word] of r.words) {
        stage.log(`${id} told: ${word}`);
        stage.callPet(id, 'command', word);
      }
    }

    function dayStep(now) {
      const d = C.dayTick(day, { idle: stage.last.idle, keys: stage.last.keys, hour: new Date(now).getHours() }, now);
      day = d.st;
      if (lastLate !== undefined && d.late !== lastLate) stage.log(d.late ? 'day: late, everyone settles' : 'day: morning');
      if (lastHold !== undefined && d.hold !== lastHold) {
        stage.log(d.hold ? 'day: typing, everyone stays home' : 'day: typing over');
      }
      lastLate = d.late;
      lastHold = d.hold;
      return d;
    }

    // With TimeOut off: the homes, with the director's cuts. Gives each walker's plan.
    function homesStep(now, d, free) {
      if (d.restart && free) {
        homes.clear();
        cutMarks.clear();
        stage.log('day: the user is back, everyone out one by one');
        day = C.dayRestarted(day);
      }
      const walkers = stage.order().filter(seats);
      const reported = (id) => stage.pets.get(id).ready && !!stage.pets.get(id).chill;
      const bodies = free
        ? walkers.filter(reported).map((id) => {
            const rec = stage.pets.get(id);
            return { id, rect: rec.rect, at: rec.chill.at, busy: rec.chill.busy };
          })
        : [];
      const floor = free && stage.last.screen && typeof stage.last.screen === 'object' ? stage.last.screen.floor : undefined;
      const director = C.floorDirector(track, bodies, floor, now);
      track = director.track;
      const atHome = new Set();
      for (const id of walkers) {
        const rec = stage.pets.get(id);
        const before = homes.get(id);
        let h = C.homePhase(before, now, stage.random, { homeS: d.homeS, tripS: d.tripS, hold: d.hold });
        if (before && before.phase === 'trip' && h.phase === 'home') cutMarks.delete(id);
        if (rec.homeOff) {
          rec.homeOff = false;
          // A late word never drops a newer home: only a pet last told a home seat gives it up.
          if (toldHome(rec)) {
            cutMarks.add(id);
            if (h.phase === 'home' && !h.dropped) {
              h = Object.assign({}, h, { dropped: true });
              stage.log(`home ${id} given up, none until its next home`);
            }
          }
        }
        if (before && before.phase !== h.phase) stage.log(`home ${id} ${h.phase}`);
        homes.set(id, h);
        if (reported(id) && h.phase === 'home' && !h.dropped) atHome.add(id);
      }
      const wins = windowList();
      for (const id of director.cut) {
        const h = homes.get(id);
        if (!stage.pets.has(id) || !reported(id) || !h || h.phase !== 'trip' || cutMarks.has(id)) continue;
        const was = C.plan(walkers.filter((m) => atHome.has(m)).map(seatOf), wins, C.HOME_CAP).seats;
        const now2 = C.plan(walkers.filter((m) => atHome.has(m) || m === id).map(seatOf), wins, C.HOME_CAP).seats;
        if (!now2.has(id)) continue;
        const moved = [...was].some(([m, seat]) => {
          const n = now2.get(m);
          return !n || n.win !== seat.win || n.x !== seat.x;
        });
        if (moved) continue;
        homes.set(id, C.homeNow(now, stage.random, d.homeS));
        atHome.add(id);
        stage.log(`director sends ${id} home (one still on the floor at a time)`);
      }
      if (!free) return new Map(walkers.map((id) => [id, C.OFF]));
      const members = walkers.filter((id) => atHome.has(id));
      return C.homeMsgs(members.map(seatOf), wins, walkers.filter((id) => !atHome.has(id)));
    }

    // Only a walker can look over: a flock has no word for it.
    function frontStep(now, free) {
      const pets = [];
      for (const id of s.ready().filter(seats)) {
        const rec = stage.pets.get(id);
        if (rec.grab === true || (rec.chill && rec.chill.busy)) continue;
        const x = rec.rect ? (rec.rect[0] + rec.rect[1]) / 2 : rec.chill && rec.chill.at ? rec.chill.at[1] : undefined;
        pets.push({ id, x });
      }
      const r = C.frontTick(front, { free, windows: stage.last.windows, pets }, now);
      front = r.st;
      if (r.log) stage.log(r.log);
      if (r.word) stage.callPet(r.word[0], 'command', r.word[1]);
    }

    // Sends each ready walker its plan when its text changed; a pet never told anything gets no
    // off, and a home seat waits while the window under the pet has just closed.
    function send(plans, on, now) {
      for (const id of stage.order().filter(seats)) {
        const rec = stage.pets.get(id);
        if (!rec.ready) continue;
        const plan = plans.get(id) || (on ? { on: true, mode: 'win', win: null, x: 0, need: 0 } : C.OFF);
        const text = JSON.stringify(plan);
        if (text === rec.lastChill) continue;
        if (rec.lastChill === '' && plan.on !== true) continue;
        const shut = closed.get(id);
        if (shut) {
          const at = rec.chill && rec.chill.at;
          if (now - shut.at >= C.CLOSED_HOLD_MS || !at || at[0] !== shut.win) closed.delete(id);
          else if (plan.home === true) continue;
        }
        rec.lastChill = text;
        stage.callPet(id, 'chill', plan);
      }
    }

    return {
      was: () => was,
      quiet: quietOn,
      ready(id) {
        // A page that comes back while counted as out is sent out again.
        if (quiet && quiet.out && quiet.out.has(id)) {
          quiet = Object.assign({}, quiet, { out: new Map([...quiet.out].filter(([k]) => k !== id)) });
        }
      },
      removed(id) {
        homes.delete(id);
        cutMarks.delete(id);
        track.delete(id);
        closed.delete(id);
      },
      windows(previous, next) {
        const now = Date.now();
        front = C.frontSeen(front, previous, next, now);
        if (!Array.isArray(previous) || !Array.isArray(next)) return;
        const still = new Set(next.filter((w) => w && typeof w === 'object').map((w) => w.id));
        for (const w of previous) {
          if (!w || typeof w !== 'object' || still.has(w.id)) continue;
          for (const [id, rec] of stage.pets) {
            if (rec.chill && rec.chill.at && rec.chill.at[0] === w.id) closed.set(id, { win: w.id, at: now });
          }
        }
      },
      tick(now) {
        const playing = s.ask('together', 'running', false);
        const wiggling = s.ask('wiggle', 'pending', false);
        const held = s.held();
        pause(now, playing);
        const on = timeOut(now, held, playing);
        quietStep(now, on);
        const d = dayStep(now);
        let plans = new Map();
        if (!on) {
          plans = homesStep(now, d, !playing && !wiggling && !quietOn());
        } else {
          track = new Map();
          cutMarks.clear();
        }
        frontStep(now, !on && !was && !playing && !held && !quietOn() && !stage.fills() && !wiggling);
        if (on) {
          const members = stage.order().filter((id) => seats(id) && stage.pets.get(id).ready && stage.pets.get(id).chill);
          plans = C.decide(members.map(seatOf), windowList());
        }
        send(plans, on, now);
        stage.reorder();
        if (on !== was) stage.log(on ? 'chill on' : 'chill off');
        was = on;
      },
    };
  }

  // Pointer play: the watcher sees every app pointer; a wiggle that comes to rest is looked at
  // on the tick, and the pet it picks is offered the toy.
  function makeWiggle(g, stage) {
    const W = g.OrrinvaleWiggle;
    if (!W || typeof W.create !== 'function') return null;
    const watcher = W.create(stage.random);
    const s = seen(stage);
    let toy = null; // {id, at}: the last pet asked

    function stopToy(why) {
      const t = toy;
      toy = null;
      if (!t || !(Date.now() - t.at < TOY_S * 1000) || !stage.pets.has(t.id)) return;
      stage.log(`toy of ${t.id} stopped (${why})`);
      stage.callPet(t.id, 'command', 'toy off');
    }

    function offer(id, now) {
      toy = { id, at: now };
      stage.callPet(id, 'command', 'toy');
    }

    const players = () =>
      s.ready().map((id) => {
        const rec = stage.pets.get(id);
        return { id, kind: rec.kind, rect: rec.rect };
      });

    return {
      pending: () => watcher.active(),
      pointer(x, y, down, press) {
        watcher.feed(x, y, Date.now(), down);
        if (press) stopToy('mouse press');
      },
      keys(seconds) {
        if (!isNum(seconds) || seconds >= KEY_STOP_S) return;
        watcher.abort();
        stopToy('key');
      },
      tick(now) {
        if (!watcher.active()) return;
        const last = stage.last;
        const id = watcher.poll({
          t: now,
          screen: last.screen,
          pets: players(),
          typingS: isNum(last.keys) ? last.keys + (now - last.keysAt) / 1000 : undefined,
          awayS: isNum(last.idle) ? last.idle : 0,
          chill: s.ask('chill', 'was', false),
          menu: stage.menuOpen(),
          grab: s.held(),
        });
        const why = watcher.refusedBy();
        if (why) stage.log(`wiggle not played (${why})`);
        if (id === null || id === undefined) return;
        stage.log(`wiggle, ${id} is asked to play`);
        offer(id, now);
      },
      post(id, name, v) {
        if (name !== 'log' || !toy || toy.id !== id || typeof v !== 'string' || !v.includes('toy refused')) return;
        toy = null;
        const now = Date.now();
        const other = watcher.refused(id, now, players());
        if (other === null || other === undefined) {
          stage.log(`${id} refused the toy, nobody else to ask (nothing spent)`);
          return;
        }
        stage.log(`${id} refused the toy, ${other} is asked instead`);
        offer(other, now);
      },
    };
  }

  // ---- start -----------------------------------------------------------------------------

  makePlays();
  postScreens();
  global.addEventListener('storage', postScreens);
  setInterval(tick, PEERS_MS);
  postApp('ready', 1);
})(globalThis);
