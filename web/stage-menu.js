// The pet menu on the stage: a glass capsule over a walking pet (or a hoop) with one row of line
// icons, where only the icon under the pointer shows its name. The pure half (`OrrinvaleMenu`
// without `live`) holds the menus, the looks check, the items of each view, the ids sent to the
// app and the placement; on the stage page, `live` draws the capsule, follows its pet and carries
// out a choice: a move goes to the app as a pet menu id, TimeOut, Playtime and the Hoop stay on
// the page. Loaded after the stage script, whose `OrrinvaleHoopMenu` it asks for the hoop items.
(function (global) {
  'use strict';

  const own = (o, k) => o !== null && typeof o === 'object' && Object.prototype.hasOwnProperty.call(o, k);
  const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
  const isBox = (v) =>
    Array.isArray(v) && v.length === 4 && v.every(isNum) && v[0] <= v[1] && v[2] <= v[3];
  const table = (entries) => Object.freeze(Object.assign(Object.create(null), entries));
  const freezeAll = (list) => Object.freeze(list.map((x) => Object.freeze(x)));

  // ---- constants -------------------------------------------------------------------------

  const GAP = 8; // between the pet and the capsule
  const NAME = 18; // room kept for the hovered item's name
  const EDGE = 6; // the least distance to the screen's sides, the menu bar and the dock
  const STEP_PX = 16; // the capsule follows its pet only by this much or more
  const STEP_MS = 300; // and at most this often
  const NEAR_PX = 24; // and not while the pointer is this close to it
  const MAX_BOXES = 20; // the boxes of one open an app close may name
  const CLOSE_NEAR = 0.000001; // numbers back from the app's JSON may be a last bit off
  const FADE_OUT_MS = 130;
  const DESIGN_SLOTS = 64;
  const ACC_SLOTS = 4;
  const APP_NAME = 'Brindlewick';
  const SVG_NS = 'http://www.w3.org/2000/svg';

  // 24 x 24 line drawings, stroked in the text colour.
  const ICONS = table({
    // a palette with its thumb hole and four dabs of paint
    coat:
      'M12 3.5C6.9 3.5 3 7.1 3 11.6c0 4.7 3.7 8.9 8.3 8.9 1.5 0 2.1-1 1.5-2.2-.7-1.4.1-2.9 1.8-2.9h2.7' +
      'c2.4 0 3.7-1.5 3.7-3.7 0-4.6-4-8.2-9-8.2z M7.5 12h.01 M9 8h.01 M13.5 7h.01 M17 9.5h.01',
    // a window top with two chevrons climbing to it
    climb: 'M4 4h16 M7 13.5l5-5 5 5 M7 19.5l5-5 5 5',
    // an arrow down onto the floor
    down: 'M12 3.5v12 M7 10.5l5 5 5-5 M4 20.5h16',
    // a drop
    water: 'M12 3.5c-3.2 4.4-6 7.7-6 11a6 6 0 0 0 12 0c0-3.3-2.8-6.6-6-11z',
    // a target ring
    come: 'M12 4a8 8 0 1 1 0 16a8 8 0 1 1 0-16z M12 8.5a3.5 3.5 0 1 1 0 7a3.5 3.5 0 1 1 0-7z M12 12h.01',
    // a figure sitting on a stool
    sit: 'M10 2.8a2.1 2.1 0 1 1 0 4.2a2.1 2.1 0 1 1 0-4.2z M10 9v5.5h5v6 M10 11.2l4.2 1.3 M5.5 14.5h4.5 M6.5 14.5v6',
    // three dots
    more: 'M5.5 12h.01 M12 12h.01 M18.5 12h.01',
    // a chevron left
    back: 'M14.5 5l-7 7 7 7',
    // a cup with its handle and steam
    chill: 'M5 10h11v4a5 5 0 0 1-5 5h-1a5 5 0 0 1-5-5z M16 11.5h1.5a2.3 2.3 0 0 1 0 4.6H16 M9 3.5v3 M12.5 3.5v3',
    // a ring on a stand
    hoop: 'M12 3a6 6 0 1 1 0 12a6 6 0 1 1 0-12z M12 15v5.5 M8 20.5h8',
    // two people
    together:
      'M9 4a2.6 2.6 0 1 1 0 5.2a2.6 2.6 0 1 1 0-5.2z M4 19.5v-1.3a5 5 0 0 1 10 0v1.3' +
      ' M16 4.6a2.4 2.4 0 0 1 0 4.6 M17.3 13.4a4.6 4.6 0 0 1 3.2 4.4v1.7',
    // a flat bar
    bar: 'M5 9.5h14a2.5 2.5 0 0 1 0 5H5a2.5 2.5 0 0 1 0-5z',
    // a bin
    remove: 'M4 6.5h16 M9.5 6.5V4h5v2.5 M6.5 6.5l1 13.5h9l1-13.5 M10.3 10.5v6 M13.7 10.5v6',
    plus: 'M12 5v14 M5 12h14',
    // a flag on its pole
    flag: 'M6.5 21V3.5 M6.5 4.5h11.5l-2.7 4.2 2.7 4.3H6.5',
  });

  // ---- the menus -------------------------------------------------------------------------

  const move = (key, label, icon) => ({ key, label, icon });
  const view = (name, label, icon) => ({ view: name, label, icon });

  // Biscuit's coats: the stored "coat" value -> the coat item's key.
  const WORN = table({
    tuxedo: 'coat-tuxedo',
    bw_photo: 'coat-bw',
    live: 'coat-orange',
    solidwhite: 'coat-white',
    solidblack: 'coat-black',
  });

  const coat = (key, label, face) => ({ key, label, icon: 'coat', face });
  const BISCUIT = Object.freeze({
    name: 'Biscuit',
    accent: '#e0245e',
    main: freezeAll([
      view('coat', 'Coat', 'coat'),
      move('climb', 'Climb this window', 'climb'),
      move('down', 'Come down', 'down'),
      move('water', 'Fresh water', 'water'),
    ]),
    more: freezeAll([move('come', 'Come here', 'come'), move('pounce', 'Pounce on the pointer', 'come')]),
    coats: freezeAll([
      coat('coat-tuxedo', 'Tuxedo', 'stage-coat-tuxedo.webp'),
      coat('coat-bw', 'Black and white', 'stage-coat-bw.webp'),
      coat('coat-orange', 'Orange', 'stage-coat-orange.webp'),
      coat('coat-white', 'Solid White', 'stage-coat-white.webp'),
      coat('coat-black', 'Solid Black', 'stage-coat-black.webp'),
    ]),
  });

  // Every other walker speaks the dog page's words: id -> name.
  const DOGS = table({
    'dog-doberman': 'Doberman',
    'dog-rottweiler': 'Rottweiler',
    'dog-dalmatian': 'Dalmatian',
    'dog-pitbull': 'Pit Bull',
    'dog-bullterrier': 'Bull Terrier',
    'dog-jrterrier': 'Jack Russell Terrier',
    'dog-boxer': 'Boxer',
    'dog-pug': 'Pug',
    'dog-toyterrier': 'Toy Terrier',
    'dog-beagle': 'Beagle',
    'dog-labrador': 'Labrador Retriever',
    'dog-frenchie': 'French Bulldog',
    'cat-sphynx': 'Sphynx',
    'cat-abyssinian': 'Abyssinian',
    'cat-mau': 'Egyptian Mau',
    'cat-bombay': 'Bombay',
    'cat-russianblue': 'Russian Blue',
    'cat-bobtail': 'Japanese Bobtail',
    'cat-panther': 'Black Panther',
    'cat-donskoy': 'Donskoy',
    'horse-g10': 'Horse',
    'lion-c2': 'Lion',
  });

  // A walker's designs and accessories come from its looks (itemsFor).
  function dogPet(name) {
    return Object.freeze({
      name,
      accent: '#d9541e',
      main: freezeAll([
        view('coat', 'Design', 'coat'),
        move('climb', 'Climb this window', 'climb'),
        move('down', 'Come down', 'down'),
        move('sit', 'Sit', 'sit'),
      ]),
      more: freezeAll([move('water', 'Fresh water', 'water'), move('come', 'Come here', 'come')]),
      coats: null,
    });
  }

  const HOOP = Object.freeze({ name: 'Hoop', accent: '#b8201a', hoop: true });

  const PETS = (() => {
    const rows = { 'cat-biscuit': BISCUIT };
    for (const id of Object.keys(DOGS)) rows[id] = dogPet(DOGS[id]);
    for (const id of ['h1', 'h2', 'h3']) rows['hoop:' + id] = HOOP;
    return table(rows);
  })();

  // ---- looks -----------------------------------------------------------------------------

  const WORD = /^[a-z0-9][a-z0-9_-]{0,63}$/;
  // Characters a look name may not hold: markup brackets, controls, zero-width, bidi controls and
  // line or paragraph separators, the byte-order mark.
  const BAD_NAME_CHAR = /[<>\u0000-\u001f\u007f-\u009f\u200b-\u200f\u2028-\u202e\u2060-\u2069\ufeff]/;
  const ENDS_BLANK = /^\s|\s$/;

  function lookName(v) {
    if (typeof v !== 'string') return false;
    const n = Array.from(v).length;
    return n >= 1 && n <= 80 && !ENDS_BLANK.test(v) && !BAD_NAME_CHAR.test(v);
  }

  // One [id, name] entry, or null for a hole that keeps its slot.
  function lookEntry(e) {
    return Array.isArray(e) && e.length === 2 && typeof e[0] === 'string' && WORD.test(e[0]) && lookName(e[1])
      ? Object.freeze([e[0], e[1]])
      : null;
  }

  function entries(list, max) {
    if (!Array.isArray(list) || list.length > max) return null;
    const out = list.map(lookEntry);
    const seen = new Set();
    for (const e of out) {
      if (!e) continue;
      if (seen.has(e[0])) return null;
      seen.add(e[0]);
    }
    return Object.freeze(out);
  }

  function readKey(store, key) {
    if (!store) return undefined;
    try {
      return store.getItem(key);
    } catch (e) {
      return undefined;
    }
  }

  // A walker's looks as its page keeps them: {d, a}, each a list of [id, name] entries or null
  // holes; null when there are none to offer.
  function looksOf(id, store) {
    if (typeof id !== 'string' || !own(DOGS, id)) return null;
    const text = readKey(store, 'looks:' + id);
    if (typeof text !== 'string') return null;
    let v;
    try {
      v = JSON.parse(text);
    } catch (e) {
      return null;
    }
    if (v === null || typeof v !== 'object' || Array.isArray(v)) return null;
    const d = entries(own(v, 'd') ? v.d : undefined, DESIGN_SLOTS);
    const a = entries(own(v, 'a') ? v.a : [], ACC_SLOTS);
    return d && a ? Object.freeze({ d, a }) : null;
  }

  // The key of the item a pet wears now (a coat or a design), or null.
  function worn(id, store) {
    if (id === 'cat-biscuit') {
      const v = readKey(store, 'coat');
      return typeof v === 'string' && own(WORN, v) ? WORN[v] : null;
    }
    const looks = looksOf(id, store);
    if (!looks) return null;
    const v = readKey(store, 'design:' + id);
    const i = typeof v === 'string' ? looks.d.findIndex((e) => e !== null && e[0] === v) : -1;
    return i < 0 ? null : 'design-' + (i + 1);
  }

  // The storage key whose change repaints the open menu's marks.
  function wornKeyOf(id) {
    if (id === 'cat-biscuit') return 'coat';
    return typeof id === 'string' && own(DOGS, id) ? 'design:' + id : null;
  }

  // The accessory ids worn: every one when nothing is stored, none when the stored value is not
  // a list.
  function wornAccessories(id, store, accs) {
    const text = readKey(store, 'acc:' + id);
    if (text === null) return new Set(accs.filter(Boolean).map((e) => e[0]));
    let list;
    try {
      list = JSON.parse(text);
    } catch (e) {
      list = null;
    }
    return new Set(Array.isArray(list) ? list.filter((x) => typeof x === 'string') : []);
  }

  // ---- items -----------------------------------------------------------------------------

  const APP_NAME_RULE = /^[A-Z][A-Za-z]*( [A-Z][A-Za-z]*)*$/;
  function appNameOf(v) {
    return typeof v === 'string' && v.length <= 20 && APP_NAME_RULE.test(v) ? v : APP_NAME;
  }

  const back = (to) => ({ view: to, label: 'Back', icon: 'back' });

  function safeCall(fn) {
    try {
      return fn();
    } catch (e) {
      return undefined;
    }
  }

  // What the hoop menu says of an id: flags for a pet ({add, jump, course, round, away}) or for
  // a hoop ({add, course, looks, look}); anything missing is no.
  function hoopInfo(hoopMenu, id) {
    if (!hoopMenu || typeof hoopMenu.info !== 'function') return {};
    const info = safeCall(() => hoopMenu.info(id));
    return info !== null && typeof info === 'object' ? info : {};
  }
  const yes = (info, k) => own(info, k) && info[k] === true;

  function hoopItems(id, which, env) {
    const info = hoopInfo(env.hoopMenu, id);
    if (which === 'main') {
      return [
        { hoop: 'remove', label: 'Put away', icon: 'remove', off: false, danger: true },
        { hoop: 'course', label: 'Start course', icon: 'flag', off: !yes(info, 'course'), danger: false },
        view('look', 'Look', 'coat'),
        { hoop: 'add', label: 'Add hoop', icon: 'plus', off: !yes(info, 'add'), danger: false },
      ];
    }
    if (which === 'look') {
      const looks = own(info, 'looks') && Array.isArray(info.looks) ? info.looks : [];
      const mine = own(info, 'look') ? info.look : null;
      const items = [back('main')];
      for (const look of looks) {
        if (typeof look !== 'string' || !WORD.test(look)) continue;
        items.push({ hoopLook: look, label: look.charAt(0).toUpperCase() + look.slice(1), icon: 'hoop', on: look === mine });
      }
      return items;
    }
    return [];
  }

  function timeoutLabel(chill) {
    if (!chill || chill.on !== true) return 'TimeOut';
    if (chill.timed !== true) return 'TimeOut: on';
    return `TimeOut: ${Math.max(1, Math.ceil(chill.left / 60000))} min`;
  }

  function chillOf(env) {
    const s = env.settings;
    if (!s || typeof s.chillState !== 'function') return null;
    const c = safeCall(() => s.chillState(env.store, env.now));
    return c && typeof c === 'object' ? c : null;
  }

  // The items of one view of a menu. env: {store, now, settings (the stored-settings script's
  // object), play ({show, on} of Playtime, or null without it), hoopMenu (the stage page's
  // hoop menu, or null), appName}.
  function itemsFor(id, which, env) {
    const e = env && typeof env === 'object' ? env : {};
    if (typeof id !== 'string' || !own(PETS, id)) return [];
    const pet = PETS[id];
    if (pet.hoop) return hoopItems(id, which, e);

    const designs = [];
    const accessories = [];
    const looks = own(DOGS, id) ? looksOf(id, e.store) : null;
    if (looks) {
      looks.d.forEach((d, i) => {
        if (d) designs.push({ key: `design-${i + 1}`, label: d[1], icon: 'coat' });
      });
      const on = wornAccessories(id, e.store, looks.a);
      looks.a.forEach((a, i) => {
        if (!a) return;
        accessories.push(
          on.has(a[0])
            ? { key: `acc-${i + 1}-off`, label: `Take off ${a[1]}`, icon: 'remove' }
            : { key: `acc-${i + 1}-on`, label: `Put on ${a[1]}`, icon: 'plus' },
        );
      });
    }
    const coats = pet.coats || designs;

    switch (which) {
      case 'main': {
        const main = pet.main.filter((it) => pet.coats || it.view !== 'coat' || designs.length >= 2);
        return [...main, view('more', 'More', 'more')];
      }
      case 'more': {
        const items = [back('main'), ...pet.more, ...accessories];
        const chill = chillOf(e);
        if (chill) items.push({ view: 'timeout', label: timeoutLabel(chill), icon: 'chill', on: chill.on === true });
        if (e.hoopMenu) items.push(view('hoop', 'Hoop', 'hoop'));
        const play = e.play;
        if (play && play.show === true) {
          const on = play.on === true;
          items.push({ toggle: 'play', label: on ? 'Stop playing' : 'Play together', icon: 'together', on });
        }
        items.push(move('bar', `Open ${appNameOf(e.appName)} bar`, 'bar'));
        items.push({ key: 'hide', label: `Put ${pet.name} away`, icon: 'remove', danger: true });
        return items;
      }
      case 'coat':
        return [back('main'), ...coats];
      case 'timeout': {
        const chill = chillOf(e);
        const words = e.settings && Array.isArray(e.settings.CHILL_FOR) ? e.settings.CHILL_FOR : [];
        if (!chill) return [back('more')];
        const items = [back('more')];
        for (const [value, label] of words) {
          if (value === 'off') continue;
          items.push({ chillFor: value, label, icon: 'chill', on: chill.picked === value });
        }
        if (chill.on === true) {
          const off = words.find((w) => w[0] === 'off');
          if (off) items.push({ chillFor: 'off', label: off[1], icon: 'chill', on: false });
        }
        return items;
      }
      case 'hoop': {
        const info = hoopInfo(e.hoopMenu, id);
        const flag = (hoop, label, icon, k, danger = false) => ({ hoop, label, icon, off: !yes(info, k), danger });
        return [
          back('more'),
          flag('add', 'Add hoop', 'plus', 'add'),
          flag('jump', 'Jump through', 'hoop', 'jump'),
          flag('course', 'Course', 'flag', 'course'),
          flag('round', 'Together round', 'together', 'round'),
          flag('away', 'Put hoops away', 'remove', 'away', true),
        ];
      }
      default:
        return [];
    }
  }

  const MENU_KEY = /^[a-z0-9][a-z0-9-]*$/;

  // The pet menu id the app takes for a move item; null for views, the page's own items, the
  // hoops and the pets without a menu.
  function menuId(id, item) {
    if (typeof id !== 'string' || !own(PETS, id) || PETS[id].hoop) return null;
    if (!item || typeof item !== 'object' || typeof item.key !== 'string' || !MENU_KEY.test(item.key)) return null;
    return `stage:${id}:${item.key}`;
  }

  // ---- placement -------------------------------------------------------------------------

  const isScreen = (s) => s !== null && typeof s === 'object' && isNum(s.w) && isNum(s.h) && s.w > 0 && s.h > 0;

  // Where the capsule goes, in page pixels from the top-left: above the pet's head when there is
  // room for it and its name under the menu bar, else below its feet and above the dock; across,
  // centred on the pet and kept off the screen's sides. rect: the pet's box in stage points;
  // size: {w, h} of the capsule. Gives {left, top, width, height, above}, or null.
  function place(rect, screen, size) {
    if (!isBox(rect) || !isScreen(screen) || !size || !isNum(size.w) || !isNum(size.h)) return null;
    const h = screen.h;
    const head = h - rect[3];
    const feet = h - rect[2];
    const centre = (rect[0] + rect[1]) / 2;
    const ceiling = (isNum(screen.menu) ? screen.menu : 0) + EDGE;
    const floor = h - (isNum(screen.floor) ? screen.floor : 0) - EDGE;
    let top;
    let above;
    if (head - GAP - size.h - NAME >= ceiling) {
      top = head - GAP - size.h;
      above = true;
    } else {
      // On a short screen the two bounds cross: the menu bar's wins.
      top = Math.max(ceiling, Math.min(feet + GAP, floor - size.h - NAME));
      above = false;
    }
    const leftmost = (isNum(screen.left) ? screen.left : 0) + EDGE;
    const rightmost = (isNum(screen.right) ? screen.right : screen.w) - EDGE - size.w;
    const left = Math.max(leftmost, Math.min(centre - size.w / 2, rightmost));
    return { left, top, width: size.w, height: size.h, above };
  }

  // The capsule's box for the app, in stage points.
  function boxOf(at, screen) {
    if (!at || !isScreen(screen)) return null;
    const h = screen.h;
    return [at.left, at.left + at.width, h - (at.top + at.height), h - at.top];
  }

  const pure = {
    ICONS,
    PETS,
    WORN,
    DOGS,
    DESIGN_SLOTS,
    ACC_SLOTS,
    GAP,
    NAME,
    EDGE,
    STEP_PX,
    STEP_MS,
    NEAR_PX,
    MAX_BOXES,
    looksOf,
    itemsFor,
    menuId,
    place,
    boxOf,
    worn,
    wornKeyOf,
    appNameOf,
  };

  // ---- the capsule on the stage page -----------------------------------------------------

  const doc = global.document;
  const stageEl = doc && typeof doc.getElementById === 'function' ? doc.getElementById('stage') : null;
  if (!stageEl) {
    global.OrrinvaleMenu = Object.freeze(pure);
    return;
  }

  const state = {
    seq: 0, // counts opens, so late events of an earlier open change nothing
    id: null,
    view: null,
    items: [],
    buttons: [],
    el: null,
    nameEl: null,
    box: null,
    boxes: [],
    rect: null,
    screen: null,
    at: null, // where the capsule is drawn: place's answer
    pointer: null, // the app's last pointer [x, y] in stage points
    movedAt: 0,
    held: null, // the timer of a follow move held back by the time
  };
  const fading = new Set(); // closed capsules still fading out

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
      // fire-and-forget, like every stage post
    }
  }

  const hoopMenu = () => {
    const h = global.OrrinvaleHoopMenu;
    return h !== null && typeof h === 'object' ? h : null;
  };

  function together() {
    const t = global.OrrinvaleTogether;
    const live = t && typeof t === 'object' ? t.live : null;
    return live && typeof live === 'object' ? live : null;
  }

  function playItem() {
    const live = together();
    if (!live || typeof live.item !== 'function') return null;
    const it = safeCall(() => live.item());
    return it && typeof it === 'object' ? { show: it.show === true, on: it.on === true } : null;
  }

  function settings() {
    const s = global.OrrinvaleSettings3d;
    return s && typeof s === 'object' ? s : null;
  }

  function envNow() {
    let appName;
    try {
      appName = global.OrrinvaleAppName;
    } catch (e) {
      appName = undefined;
    }
    return { store: store(), now: Date.now(), settings: settings(), play: playItem(), hoopMenu: hoopMenu(), appName };
  }

  const hasMenu = (id) => typeof id === 'string' && own(PETS, id) && (!PETS[id].hoop || hoopMenu() !== null);

  function cancelHeld() {
    if (state.held !== null) clearTimeout(state.held);
    state.held = null;
  }

  function dropFading() {
    for (const el of fading) el.remove();
    fading.clear();
  }

  // ---- drawing ---------------------------------------------------------------------------

  function icon(name) {
    const svg = doc.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('viewBox', '0 0 24 24');
    svg.setAttribute('class', 'menu-icon');
    svg.setAttribute('aria-hidden', 'true');
    const path = doc.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', own(ICONS, name) ? ICONS[name] : '');
    svg.appendChild(path);
    return svg;
  }

  function face(file) {
    const img = doc.createElement('img');
    img.className = 'menu-face';
    img.alt = '';
    img.draggable = false;
    img.src = file;
    return img;
  }

  function faceOf(key) {
    const c = BISCUIT.coats.find((it) => it.key === key);
    return c ? c.face : null;
  }

  const marks = (it) => it.toggle !== undefined || it.chillFor !== undefined || it.hoopLook !== undefined || it.view === 'timeout';

  // A button's picture and marks from what the pet wears now.
  function paint(button, item, wearing) {
    let file = null;
    if (item.face) file = item.face;
    else if (state.id === 'cat-biscuit' && item.view === 'coat') file = faceOf(wearing);
    const pic = button.querySelector('.menu-face, .menu-icon');
    const want = file ? 'img:' + file : 'icon:' + item.icon;
    if (!pic || pic.dataset.pic !== want) {
      const next = file ? face(file) : icon(item.icon);
      next.dataset.pic = want;
      if (pic) pic.replaceWith(next);
      else button.prepend(next);
    }
    const isWorn = typeof item.key === 'string' && item.key === wearing;
    button.classList.toggle('on', (marks(item) && item.on === true) || isWorn);
    if (state.view === 'coat' && typeof item.key === 'string') {
      if (isWorn) button.setAttribute('aria-current', 'true');
      else button.removeAttribute('aria-current');
    }
  }

  function makeButton(item, index, seq, wearing) {
    const b = doc.createElement('button');
    b.type = 'button';
    b.className = 'menu-item';
    b.setAttribute('role', 'menuitem');
    b.setAttribute('aria-label', item.label);
    b.tabIndex = -1;
    if (item.danger) b.classList.add('danger');
    if (item.off) {
      b.classList.add('off');
      b.setAttribute('aria-disabled', 'true');
    }
    const dot = doc.createElement('span');
    dot.className = 'menu-mark';
    b.appendChild(dot);
    paint(b, item, wearing);
    b.addEventListener('click', (e) => {
      e.preventDefault();
      e.stopPropagation();
      choose(seq, index);
    });
    return b;
  }

  function draw(which) {
    cancelHeld();
    dropFading();
    if (state.el) state.el.remove();
    const id = state.id;
    const pet = PETS[id];
    const items = itemsFor(id, which, envNow());
    const wearing = worn(id, store());
    state.view = which;
    state.items = items;

    const el = doc.createElement('div');
    el.className = 'menu-capsule measuring';
    el.setAttribute('role', 'menu');
    el.setAttribute('aria-label', pet.name);
    el.style.setProperty('--accent', pet.accent);
    const seq = state.seq;
    const buttons = items.map((it, i) => makeButton(it, i, seq, wearing));
    for (const b of buttons) el.appendChild(b);
    const nameEl = doc.createElement('div');
    nameEl.className = 'menu-name';
    el.appendChild(nameEl);
    el.addEventListener('mousemove', (e) => {
      if (state.el !== el) return;
      const b = e.target && typeof e.target.closest === 'function' ? e.target.closest('.menu-item') : null;
      hover(b ? buttons.indexOf(b) : -1);
    });
    el.addEventListener('mouseleave', () => {
      if (state.el === el) hover(-1);
    });
    doc.body.appendChild(el);

    // Measured while hidden, then placed.
    const r = el.getBoundingClientRect();
    const at = place(state.rect, state.screen, { w: r.width, h: r.height });
    state.el = el;
    state.nameEl = nameEl;
    state.buttons = buttons;
    putAt(at);
    el.classList.remove('measuring');
    global.requestAnimationFrame(() =>
      global.requestAnimationFrame(() => {
        if (state.el === el) el.classList.add('shown');
      }),
    );
    state.box = boxOf(at, state.screen);
    state.boxes = [state.box];
    state.movedAt = Date.now();
    postApp('menubox', state.box.slice());
    if (state.pointer) hoverFromPointer();
  }

  function putAt(at) {
    state.at = at;
    state.el.style.left = at.left + 'px';
    state.el.style.top = at.top + 'px';
    state.el.classList.toggle('below', !at.above);
  }

  function hover(index) {
    const nameEl = state.nameEl;
    if (!nameEl) return;
    state.buttons.forEach((b, i) => b.classList.toggle('hover', i === index));
    const b = state.buttons[index];
    if (!b) {
      nameEl.classList.remove('shown');
      return;
    }
    nameEl.textContent = state.items[index].label;
    nameEl.style.left = b.offsetLeft + 12 + 'px';
    nameEl.classList.add('shown');
  }

  // The stage window does not always get mouse moves: the app's pointer finds the item too.
  function hoverFromPointer() {
    if (!state.el || !state.pointer || !state.screen) return;
    const [x, y] = state.pointer;
    const under = doc.elementFromPoint(x, state.screen.h - y);
    const b = under && typeof under.closest === 'function' ? under.closest('.menu-item') : null;
    hover(b ? state.buttons.indexOf(b) : -1);
  }

  // ---- following -------------------------------------------------------------------------

  function pointerNear() {
    const p = state.pointer;
    const b = state.box;
    if (!p || !b) return false;
    return p[0] >= b[0] - NEAR_PX && p[0] <= b[1] + NEAR_PX && p[1] >= b[2] - NEAR_PX && p[1] <= b[3] + NEAR_PX;
  }

  function followStep() {
    if (!state.el || !state.rect || !state.at) return;
    const to = place(state.rect, state.screen, { w: state.at.width, h: state.at.height });
    if (!to) return;
    if (Math.abs(to.left - state.at.left) < STEP_PX && Math.abs(to.top - state.at.top) < STEP_PX) {
      cancelHeld();
      return;
    }
    // Held while the pointer is on or near the capsule; made when the pointer leaves.
    if (pointerNear()) {
      cancelHeld();
      return;
    }
    const now = Date.now();
    const wait = state.movedAt + STEP_MS - now;
    if (wait > 0) {
      if (state.held === null) {
        const seq = state.seq;
        state.held = setTimeout(() => {
          state.held = null;
          if (state.seq === seq && state.id !== null) followStep();
        }, wait);
      }
      return;
    }
    cancelHeld();
    putAt(to);
    state.box = boxOf(to, state.screen);
    state.boxes.push(state.box);
    if (state.boxes.length > MAX_BOXES) state.boxes.shift();
    state.movedAt = now;
    postApp('menumove', state.box.slice());
  }

  // ---- choices ---------------------------------------------------------------------------

  function choose(seq, index) {
    if (seq !== state.seq || state.id === null) return;
    const item = state.items[index];
    if (!item) return;
    const id = state.id;
    if (item.view !== undefined) {
      draw(item.view);
      return;
    }
    if (item.chillFor !== undefined) {
      close();
      const s = settings();
      if (!s) return;
      safeCall(() =>
        item.chillFor === 'off' ? s.stopChill(store()) : s.startChill(store(), Number(item.chillFor), Date.now()),
      );
      return;
    }
    if (item.toggle === 'play') {
      close();
      const live = together();
      if (live && typeof live.toggle === 'function') safeCall(() => live.toggle(Date.now()));
      return;
    }
    if (item.hoop !== undefined || item.hoopLook !== undefined) {
      close();
      const h = hoopMenu();
      const action = item.hoop !== undefined ? item.hoop : 'look:' + item.hoopLook;
      if (h && typeof h.act === 'function') safeCall(() => h.act(id, action));
      return;
    }
    const mid = menuId(id, item);
    if (mid !== null) postApp('choose', mid);
    close();
  }

  // ---- the interface the stage page uses --------------------------------------------------

  function close() {
    cancelHeld();
    const was = state.id !== null;
    const el = state.el;
    if (el) {
      el.classList.remove('shown');
      fading.add(el);
      // Only this element goes: a capsule opened meanwhile stays.
      setTimeout(() => {
        if (fading.delete(el)) el.remove();
      }, FADE_OUT_MS);
    }
    state.id = null;
    state.view = null;
    state.items = [];
    state.buttons = [];
    state.el = null;
    state.nameEl = null;
    state.box = null;
    state.boxes = [];
    state.rect = null;
    state.screen = null;
    state.at = null;
    if (was) postApp('menubox', null);
  }

  function open(id, rect, screen) {
    if (state.id !== null && id === state.id) {
      close();
      return;
    }
    if (!hasMenu(id) || !isBox(rect) || !isScreen(screen)) {
      close();
      return;
    }
    cancelHeld();
    state.seq += 1;
    state.id = id;
    state.rect = rect.slice();
    state.screen = Object.assign({}, screen);
    draw('main');
  }

  function follow(id, rect) {
    if (state.id === null || id !== state.id || !isBox(rect)) return;
    state.rect = rect.slice();
    followStep();
  }

  function pointer(x, y) {
    if (!isNum(x) || !isNum(y)) return;
    state.pointer = [x, y];
    if (state.id === null) return;
    hoverFromPointer();
    followStep();
  }

  // The app's close at a press outside names the box it saw: any box of this open closes it.
  function stageMenuClose(box) {
    if (state.id === null || !Array.isArray(box) || box.length !== 4 || !box.every(isNum)) return;
    const same = (b) => b.every((v, i) => Math.abs(v - box[i]) <= CLOSE_NEAR);
    if (state.boxes.some(same)) close();
  }

  // A new look from the bar, the menu-bar menu or the pet's own page repaints the marks in place.
  function onStorage(e) {
    if (state.id === null) return;
    const key = wornKeyOf(state.id);
    if (e.key !== null && e.key !== key) return;
    const wearing = worn(state.id, store());
    state.buttons.forEach((b, i) => paint(b, state.items[i], wearing));
  }

  const live = Object.freeze({
    open,
    close,
    follow,
    pointer,
    get id() {
      return state.id;
    },
    get box() {
      return state.box ? state.box.slice() : null;
    },
    get boxes() {
      return state.boxes.map((b) => b.slice());
    },
  });

  global.addEventListener('storage', onStorage);
  global.addEventListener('keydown', (e) => {
    if (e.key === 'Escape' && state.id !== null) close();
  });
  // The web view's own menu never opens over the stage.
  global.addEventListener('contextmenu', (e) => e.preventDefault(), true);

  global.stageMenuClose = stageMenuClose;
  global.OrrinvaleMenu = Object.freeze(Object.assign({}, pure, { live }));
})(globalThis);
