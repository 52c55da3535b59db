// The bar page. The first half holds its decisions as pure functions on plain values (the page
// stack, the length rule, what the app's answers mean, the looks a pet page stored, the search,
// the setting lines, the focus keys) and publishes them as OrrinvaleTeam; the second half draws
// the pages and talks to the app, and runs only in a document.
(function (global) {
  'use strict';

  const C = global.OrrinvaleCharacters;
  const S3 = global.OrrinvaleSettings3d;

  const DOCK_KEY = 'orrinvale.teamDock';
  const THEME_KEY = 'orrinvale.settings.theme';
  const DOCKS = Object.freeze(['bottom', 'left', 'right', 'top']);
  const ENTRY_PAGES = Object.freeze(['pets', 'settings']);
  const WAYS = Object.freeze([Object.freeze(['Flat', 'bottom']), Object.freeze(['Upright', 'left'])]);

  // Lengths the app accepts for the bar, and the glass thickness of a one-row and a two-row bar.
  const MIN_LENGTH = 280;
  const MAX_LENGTH = 682;
  const THICK = 64;
  const THICK_ROWS = 98;
  const GAP = 3;
  const FACE_STEP = 43; // a 41-pixel face button and its 2-pixel gap

  const DESIGN_SLOTS = 64;
  const ACC_SLOTS = 4;
  const LOOK_ID = /^[a-z0-9][a-z0-9_-]{0,63}$/;
  // 1 to 80 characters, no blank at either end, no markup brackets, control, bidi or zero-width
  // characters.
  const LOOK_NAME =
    /^(?!\s)(?:(?![<>\u0000-\u001F\u007F-\u009F\u200B-\u200F\u2028-\u202E\u2060-\u2069\uFEFF])[\s\S]){0,79}(?![<>\u0000-\u001F\u007F-\u009F\u200B-\u200F\u2028-\u202E\u2060-\u2069\uFEFF]|\s)[\s\S]$/u;
  const LOOKS_IDS = /^(?:(?:dog|cat)-[a-z]+|horse-g10|lion-c2|bats-colony)$/;
  const BISCUIT = 'cat-biscuit';

  // Biscuit's coats as [stored "coat" value, look key, name].
  const COATS = Object.freeze([
    Object.freeze(['tuxedo', 'coat-tuxedo', 'Tuxedo']),
    Object.freeze(['bw_photo', 'coat-bw', 'Black and white']),
    Object.freeze(['live', 'coat-orange', 'Orange']),
    Object.freeze(['solidwhite', 'coat-white', 'Solid White']),
    Object.freeze(['solidblack', 'coat-black', 'Solid Black']),
  ]);
  const COAT_FACES = new Map([
    ['bw_photo', 'bar-cat-biscuit-bw.webp'],
    ['live', 'bar-cat-biscuit-orange.webp'],
    ['solidwhite', 'bar-cat-biscuit-white.webp'],
    ['solidblack', 'bar-cat-biscuit-black.webp'],
  ]);

  const SIZE_WORDS = Object.freeze([
    Object.freeze(['s', 'Small']),
    Object.freeze(['m', 'Medium']),
    Object.freeze(['l', 'Large']),
  ]);

  const isPlain = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const isUpright = (dock) => dock === 'left' || dock === 'right';

  // ---- Page stack -------------------------------------------------------------------------

  function pageStack(word) {
    const w = typeof word === 'string' ? word : '';
    if (w.startsWith('pet:')) return [{ page: 'home' }, { page: 'pets' }, { page: 'pet', id: w.slice(4) }];
    if (w === 'pets') return [{ page: 'home' }, { page: 'pets' }];
    if (w === 'settings') return [{ page: 'home' }, { page: 'more' }, { page: 'settings' }];
    return [{ page: 'home' }];
  }

  function dockFrom(raw) {
    try {
      const word = JSON.parse(raw);
      return DOCKS.includes(word) ? word : 'bottom';
    } catch (e) {
      return 'bottom';
    }
  }

  const themeFrom = (raw) => (raw === 'light' ? 'light' : 'dark');

  // ---- Length of the bar ------------------------------------------------------------------
  // Nodes are described as {kind: 'group', children} | {kind: 'spacer'} | {kind: 'divider'} |
  // {kind: 'strip', count} | {kind: 'control', width}, width being the measured scroll width
  // plus borders and scroll bar.

  const along = (list, size) => list.reduce((sum, n) => sum + size(n), 0) + GAP * Math.max(0, list.length - 1);
  const stripSize = (count) => Math.max(0, FACE_STEP * count - 2);
  const notSpacer = (n) => n.kind !== 'spacer';

  function flatSize(n) {
    switch (n.kind) {
      case 'group':
        return along(n.children, flatSize);
      case 'spacer':
        return 3;
      case 'divider':
        return 7;
      case 'strip':
        return stripSize(n.count);
      default:
        return Math.max(40, Number.isFinite(n.width) ? n.width : 0);
    }
  }

  function uprightSize(n) {
    switch (n.kind) {
      case 'group':
        return along(n.children.filter(notSpacer), uprightSize);
      case 'divider':
        return 7;
      case 'strip':
        return stripSize(n.count);
      default:
        return 44;
    }
  }

  function clampLength(v) {
    if (!Number.isFinite(v)) return MAX_LENGTH;
    return Math.min(MAX_LENGTH, Math.max(MIN_LENGTH, Math.ceil(v)));
  }

  // rows: the nodes are the rows of the flat Pets page, so its widest row sets the length.
  function barLengths(nodes, { rows = false } = {}) {
    const flat = rows ? 24 + Math.max(0, ...nodes.map(flatSize)) : 24 + along(nodes, flatSize);
    const upright = 22 + along(nodes.filter(notSpacer), uprightSize);
    return { width: clampLength(flat), length: clampLength(upright) };
  }

  // The Pets page keeps the largest lengths it has needed, so it never shrinks while the user
  // types a search. Answers the lengths to use and the new floors.
  function floorLengths(floors, lengths) {
    const width = Math.max(floors.width, lengths.width);
    const length = Math.max(floors.length, lengths.length);
    return { width, length };
  }

  function placeArgs(dock, page, width, length) {
    const upright = isUpright(dock);
    return { dock, length: upright ? length : width, thick: page === 'pets' && !upright ? THICK_ROWS : THICK };
  }

  // ---- What the app answers ---------------------------------------------------------------

  function takeStage(v, castIds) {
    if (!isPlain(v) || typeof v.wanted !== 'boolean' || !Array.isArray(v.away)) return null;
    const away = [];
    for (const id of v.away) {
      if (typeof id === 'string' && castIds.includes(id) && !away.includes(id)) away.push(id);
    }
    return { wanted: v.wanted, away };
  }

  const count = (v) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);

  // Art state by pet id (a Map); null when the value is not an art state at all.
  function takeArt(v, castIds) {
    if (!isPlain(v) || !isPlain(v.pets)) return null;
    const out = new Map();
    for (const id of castIds) {
      if (!own(v.pets, id)) continue;
      const e = v.pets[id];
      if (!isPlain(e) || typeof e.ready !== 'boolean') continue;
      out.set(id, { ready: e.ready, got: count(e.got), all: count(e.all) });
    }
    return out;
  }

  function arrivingLine(entry) {
    const got = count(entry && entry.got);
    const all = count(entry && entry.all);
    if (all > 0) return `Downloading ${Math.min(99, Math.floor((got / all) * 100))}%`;
    return 'Downloading…';
  }

  // ---- Looks ------------------------------------------------------------------------------

  const validEntry = (e) =>
    Array.isArray(e) && e.length === 2 && typeof e[0] === 'string' && LOOK_ID.test(e[0]) && typeof e[1] === 'string' && LOOK_NAME.test(e[1]);

  // One stored list: its valid entries with their slots (place in the stored list, from 1), or
  // null when the list is too long, not a list, or names an id twice.
  function lookEntries(list, max) {
    if (!Array.isArray(list) || list.length > max) return null;
    const out = [];
    const seen = new Set();
    list.forEach((e, i) => {
      if (!validEntry(e)) return;
      out.push({ slot: i + 1, id: e[0], name: e[1] });
    });
    for (const e of out) {
      if (seen.has(e.id)) return null;
      seen.add(e.id);
    }
    return out;
  }

  // The text a pet page stored under looks:<id>, read as {designs, accs}, or null for no looks.
  function readLooks(text) {
    let v;
    try {
      v = JSON.parse(text);
    } catch (e) {
      return null;
    }
    if (!isPlain(v)) return null;
    const designs = lookEntries(v.d, DESIGN_SLOTS);
    const accs = v.a === undefined ? [] : lookEntries(v.a, ACC_SLOTS);
    if (!designs || !accs) return null;
    return { designs, accs };
  }

  const hasLooks = (id) => id !== BISCUIT && LOOKS_IDS.test(id);

  // A pet's look choices and accessories as the bar shows them. get(key) answers the stored
  // text or null.
  function looksFor(id, get) {
    if (id === BISCUIT) {
      const stored = get('coat');
      const worn = COATS.some((c) => c[0] === stored) ? stored : COATS[0][0];
      const choices = COATS.map(([value, key, name]) => ({ key, name, worn: value === worn, face: faceFor(BISCUIT, value) }));
      return { title: 'Coat', choices, accessories: [] };
    }
    const none = { title: 'Design', choices: [], accessories: [] };
    if (!hasLooks(id)) return none;
    const looks = readLooks(get(`looks:${id}`));
    if (!looks) return none;
    const wornId = get(`design:${id}`);
    const worn = looks.designs.some((d) => d.id === wornId) ? wornId : looks.designs.length ? looks.designs[0].id : null;
    const choices = looks.designs.map((d) => ({ key: `design-${d.slot}`, name: d.name, worn: d.id === worn }));
    let list = null;
    try {
      list = JSON.parse(get(`acc:${id}`));
    } catch (e) {
      list = null;
    }
    const accessories = looks.accs.map((a) => {
      const on = !Array.isArray(list) || list.includes(a.id);
      return { name: a.name, on, key: `acc-${a.slot}-${on ? 'off' : 'on'}` };
    });
    return { title: 'Design', choices, accessories };
  }

  function faceFor(id, coat) {
    if (id === BISCUIT && typeof coat === 'string' && COAT_FACES.has(coat)) return COAT_FACES.get(coat);
    return `bar-${id}.webp`;
  }

  // ---- Search -----------------------------------------------------------------------------

  const norm = (text) => String(text).toLowerCase().replace(/\s+/g, ' ').trim();
  const cutChars = (text, n) => Array.from(text).slice(0, n).join('');

  function matches(pet, query) {
    const words = norm(query).split(' ').filter(Boolean);
    const hay = `${norm(pet.name)} ${C.kindWords(C.kindOf(pet.id))} ${C.extraWords(pet.id)}`;
    return words.every((w) => hay.includes(w));
  }

  function noPetLine(query) {
    const q = norm(query);
    return q === '' ? 'No pets here' : `No pet called '${cutChars(q, 24)}'`;
  }

  // The tabs a cast offers: none with one kind only, else All and each kind present.
  function tabsFor(pets) {
    const kinds = C.KINDS.filter((k) => pets.some((p) => C.kindOf(p.id) === k.key));
    if (kinds.length < 2) return [];
    return [{ key: 'all', label: 'All' }, ...kinds.map((k) => ({ key: k.key, label: k.label }))];
  }

  function filterPets(pets, tab, query) {
    const tabs = tabsFor(pets);
    const chosen = tabs.some((t) => t.key === tab) ? tab : 'all';
    return {
      tab: chosen,
      tabs,
      shown: pets.filter((p) => (chosen === 'all' || C.kindOf(p.id) === chosen) && matches(p, query)),
    };
  }

  // ---- Setting lines ----------------------------------------------------------------------

  function timeoutLine(state) {
    if (!state || !state.on) return 'Off';
    if (state.timed) return `${Math.max(1, Math.ceil(state.left / 60000))} min`;
    return 'On';
  }

  const sizeWord = (size) => S3.wordOf(SIZE_WORDS, size);

  // The names an open_apps answer offers: its texts that are not blank.
  function appsFromAnswer(v) {
    if (!Array.isArray(v)) return [];
    return v.filter((n) => typeof n === 'string' && n.trim() !== '');
  }

  // Names not listed yet, compared ignoring case, each once, in the answer's order.
  function offerApps(names, listed) {
    const taken = new Set(listed.map((n) => n.toLowerCase()));
    const out = [];
    for (const n of names) {
      const k = n.toLowerCase();
      if (taken.has(k)) continue;
      taken.add(k);
      out.push(n);
    }
    return out;
  }

  // ---- Keyboard ---------------------------------------------------------------------------

  // The control index a key moves the focus to among `total` controls, `index` being the focused
  // one (-1 for none); null for a key the bar leaves alone.
  function focusMove(key, dock, index, total) {
    const upright = isUpright(dock);
    const prev = upright ? 'ArrowUp' : 'ArrowLeft';
    const next = upright ? 'ArrowDown' : 'ArrowRight';
    if (key !== 'Home' && key !== 'End' && key !== prev && key !== next) return null;
    if (total <= 0) return -1;
    if (key === 'Home') return 0;
    if (key === 'End') return total - 1;
    if (key === prev) return index <= 0 ? 0 : index - 1;
    return index < 0 ? 0 : Math.min(total - 1, index + 1);
  }

  // The name a control is known by: its aria label up to ": ".
  function controlName(label) {
    const text = typeof label === 'string' ? label : '';
    const at = text.indexOf(': ');
    return at < 0 ? text : text.slice(0, at);
  }

  const Team = Object.freeze({
    DOCK_KEY,
    THEME_KEY,
    DOCKS,
    ENTRY_PAGES,
    WAYS,
    MIN_LENGTH,
    MAX_LENGTH,
    DESIGN_SLOTS,
    ACC_SLOTS,
    LOOK_ID,
    LOOK_NAME,
    COATS,
    SIZE_WORDS,
    pageStack,
    dockFrom,
    themeFrom,
    isUpright,
    flatSize,
    uprightSize,
    clampLength,
    barLengths,
    floorLengths,
    placeArgs,
    takeStage,
    takeArt,
    arrivingLine,
    readLooks,
    hasLooks,
    looksFor,
    faceFor,
    norm,
    cutChars,
    matches,
    noPetLine,
    tabsFor,
    filterPets,
    timeoutLine,
    sizeWord,
    appsLine: S3.appsLine,
    stayOffLine: S3.stayOffLine,
    appsFromAnswer,
    offerApps,
    focusMove,
    controlName,
  });
  global.OrrinvaleTeam = Team;

  if (typeof global.document === 'object' && global.document !== null) startPage(global, Team);

  // ---- The page ---------------------------------------------------------------------------

  function startPage(window, T) {
    const document = window.document;
    const S = window.OrrinvaleSettings;
    const content = document.getElementById('bar-content');
    const statusEl = document.getElementById('bar-status');
    const root = document.documentElement;
    const SAVE_FAILED = 'Couldn’t save that change.';
    const noop = () => {};

    const ui = {
      dock: 'bottom',
      stack: [{ page: 'home' }],
      barWidth: 520,
      barLength: 520,
      petsFloor: 0,
      petsFloorV: 0,
      query: '',
      tab: 'all',
      statusTimer: 0,
      focusNext: null,
      keyboardNav: false,
      press: null,
      dragged: false,
      stage: { wanted: true, away: [] },
      art: new Map(),
      apps: null, // this visit's open_apps answer: {asking, names}
      tipTimer: 0,
      tipFor: null,
      resize: null,
    };

    // ---- The app's bridge: without it every command answers null and events stay silent.

    const bridge = () => {
      const s = window.__shell;
      return s && (typeof s === 'object' || typeof s === 'function') ? s : null;
    };

    function invoke(name, args) {
      const s = bridge();
      if (!s || typeof s.invoke !== 'function') return Promise.resolve(null);
      try {
        return Promise.resolve(s.invoke(name, args));
      } catch (e) {
        return Promise.reject(e);
      }
    }

    function emit(event) {
      const s = bridge();
      if (!s || typeof s.emit !== 'function') return;
      try {
        Promise.resolve(s.emit(event)).catch(noop);
      } catch (e) {
        // A page that cannot tell the others still keeps what it stored.
      }
    }

    function listen(event, handler) {
      const s = bridge();
      if (!s || typeof s.listen !== 'function') return;
      try {
        const stop = s.listen(event, (message) => handler(message && typeof message === 'object' ? message.payload : undefined));
        if (stop && stop.ready && typeof stop.ready.catch === 'function') stop.ready.catch(noop);
      } catch (e) {
        // The page works without the event; it just does not follow that change.
      }
    }

    function closeBar() {
      const s = bridge();
      if (!s || typeof s.closeWindow !== 'function') return;
      try {
        Promise.resolve(s.closeWindow()).catch(noop);
      } catch (e) {
        // Nothing to do: the window stays.
      }
    }

    const errorText = (e) => (typeof e === 'string' ? e : e && typeof e.message === 'string' ? e.message : String(e));

    // ---- Page storage: a store that throws reads as empty and refuses writes.

    function storage() {
      try {
        return window.localStorage || null;
      } catch (e) {
        return null;
      }
    }

    function getRaw(key) {
      try {
        const s = storage();
        return s ? s.getItem(key) : null;
      } catch (e) {
        return null;
      }
    }

    function setRaw(key, value) {
      try {
        const s = storage();
        if (!s) return false;
        s.setItem(key, value);
        return true;
      } catch (e) {
        return false;
      }
    }

    // ---- Controls --------------------------------------------------------------------------

    const SVG = 'http://www.w3.org/2000/svg';
    const ICONS = new Map([
      ['back', 'M15 5l-7 7 7 7'],
      ['close', 'M6.5 6.5l11 11M17.5 6.5l-11 11'],
      ['plus', 'M12 5v14M5 12h14'],
      ['more', 'M5 12h.01M12 12h.01M19 12h.01'],
      ['settings', 'M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6zM12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1'],
      ['gear', 'M12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6zM12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1'],
      ['scale', 'M5 19L19 5M13 5h6v6M5 13v6h6'],
      ['power', 'M12 3v8M6.7 6.7a7.5 7.5 0 1 0 10.6 0'],
      ['chill', 'M4 9h12v4a5 5 0 0 1-5 5H9a5 5 0 0 1-5-5zM16 10.5h1.5a2.25 2.25 0 0 1 0 4.5H16M8 3.5v2.5M12 3.5v2.5'],
      ['together', 'M8.5 11a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM16.5 11a2.5 2.5 0 1 0 0-5 2.5 2.5 0 0 0 0 5zM3 20c0-3 2.5-5.5 5.5-5.5S14 17 14 20M15 14.6c3.2 0 6 2 6 5.4'],
      ['battery', 'M3 8h15v8H3zM21 10.5v3M6 11v2M9.5 11v2M13 11v2'],
      ['screens', 'M3 5h18v11H3zM8 20h8M12 16v4'],
      ['stayoff', 'M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM5.6 5.6l12.8 12.8'],
      ['out', 'M10 4H5v16h5M14 8l4 4-4 4M18 12H9'],
      ['team', 'M12 13.5c-3 0-5.5 3-5.5 5 0 1.5 2.5 1.5 5.5 1.5s5.5 0 5.5-1.5c0-2-2.5-5-5.5-5zM5 12a1.6 2 0 1 0 3.2 0 1.6 2 0 1 0-3.2 0zM15.8 12a1.6 2 0 1 0 3.2 0 1.6 2 0 1 0-3.2 0zM8 7a1.6 2 0 1 0 3.2 0 1.6 2 0 1 0-3.2 0zM12.8 7a1.6 2 0 1 0 3.2 0 1.6 2 0 1 0-3.2 0z'],
      ['bar', 'M6 14h12a3 3 0 0 1 0 6H6a3 3 0 0 1 0-6zM9 17h.01M12 17h.01M15 17h.01'],
      ['flat', 'M6 14h12a3 3 0 0 1 0 6H6a3 3 0 0 1 0-6z'],
      ['upright', 'M4 6a3 3 0 0 1 6 0v12a3 3 0 0 1-6 0z'],
      ['sun', 'M12 8a4 4 0 1 0 0 8 4 4 0 0 0 0-8zM12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4'],
      ['moon', 'M20 14.5A8 8 0 1 1 9.5 4a6.5 6.5 0 0 0 10.5 10.5z'],
      ['look', 'M12 3a9 9 0 1 0 0 18c1 0 1.6-.8 1.6-1.6 0-1-.9-1.3-.9-2.2 0-.9.7-1.4 1.6-1.4H17a4 4 0 0 0 4-4c0-4.8-4-8.8-9-8.8zM7.5 12h.01M9.5 7.8h.01M14.5 7.8h.01'],
      ['acc', 'M4 9c3 2 13 2 16 0M12 11.5v2M10 15.5a2 2 0 1 0 4 0 2 2 0 0 0-4 0z'],
    ]);

    function icon(name) {
      const svg = document.createElementNS(SVG, 'svg');
      svg.setAttribute('viewBox', '0 0 24 24');
      svg.setAttribute('class', `icon icon-${name}`);
      svg.setAttribute('aria-hidden', 'true');
      svg.setAttribute('focusable', 'false');
      const path = document.createElementNS(SVG, 'path');
      path.setAttribute('d', ICONS.get(name) || '');
      svg.appendChild(path);
      return svg;
    }

    function el(tag, cls, text) {
      const e = document.createElement(tag);
      if (cls) e.className = cls;
      if (text !== undefined) e.textContent = text;
      return e;
    }

    // label: the aria label, whose part before ": " is the control's name; tip: the tooltip
    // (the label unless given); text: the words shown.
    function button({ label, text, icon: ic, tip, cls = '', onClick, disabled = false, role, checked }) {
      const b = el('button', `ctl ${cls}`.trim());
      b.type = 'button';
      b.setAttribute('aria-label', label);
      b.title = tip === undefined ? label : tip;
      if (ic) b.appendChild(icon(ic));
      if (text !== undefined) b.appendChild(el('span', 'word', text));
      if (!ic && text !== undefined) b.classList.add('text-only');
      if (ic && text === undefined) b.classList.add('icon-only');
      if (role) b.setAttribute('role', role);
      if (checked !== undefined) b.setAttribute('aria-checked', String(checked));
      if (disabled) b.disabled = true;
      if (onClick) b.addEventListener('click', onClick);
      return b;
    }

    function heading(title, ic, subtext) {
      const h = el('div', 'heading');
      h.setAttribute('role', 'heading');
      h.setAttribute('aria-level', '1');
      h.title = title;
      if (ic) h.appendChild(icon(ic));
      const words = el('span', 'words');
      words.appendChild(el('span', 'title', title));
      if (subtext) words.appendChild(el('span', 'sub', subtext));
      h.appendChild(words);
      return h;
    }

    function setting({ name, value, icon: ic, label, onClick }) {
      const b = button({ label: label || `${name}: ${value}`, icon: ic, cls: 'setting', onClick });
      b.classList.remove('icon-only');
      const words = el('span', 'words');
      words.appendChild(el('span', 'name', name));
      words.appendChild(el('span', 'value', value));
      b.appendChild(words);
      return b;
    }

    function toggle({ name, icon: ic, on, onClick }) {
      const b = button({ label: name, icon: ic, text: name, cls: 'toggle', role: 'switch', checked: on, onClick });
      b.appendChild(el('span', 'switch'));
      return b;
    }

    function tileSwitch({ name, value, icon: ic, on, label, onClick }) {
      const b = setting({ name, value, icon: ic, label, onClick });
      b.classList.add('toggle');
      b.setAttribute('role', 'switch');
      b.setAttribute('aria-checked', String(on));
      b.appendChild(el('span', 'switch'));
      return b;
    }

    function radio({ label, icon: ic, face, checked, onClick }) {
      const b = button({ label, icon: ic, text: label, cls: 'choice', role: 'radio', checked, onClick });
      if (face) {
        b.classList.remove('text-only');
        b.insertBefore(faceTile(face), b.firstChild);
      }
      return b;
    }

    function divider() {
      const d = el('div', 'divider');
      d.setAttribute('role', 'separator');
      return d;
    }

    const spacer = () => el('div', 'spacer');

    function group(children, cls, role) {
      const g = el('div', `group ${cls || ''}`.trim());
      if (role) g.setAttribute('role', role);
      for (const c of children) if (c) g.appendChild(c);
      return g;
    }

    function faceTile(file) {
      const tile = el('span', 'pet-art pet-face-tile');
      const img = el('img', 'pet-face');
      img.alt = '';
      img.draggable = false;
      img.src = file;
      tile.appendChild(img);
      return tile;
    }

    const backButton = () => button({ label: 'Back', icon: 'back', onClick: () => back() });
    const closeButton = () => button({ label: 'Close', icon: 'close', onClick: closeBar });

    // Back, the heading (or a given start node), the page's controls, Close.
    function shell(title, ic, body, subtext, start) {
      const middle = group(body, 'middle', 'group');
      middle.setAttribute('aria-label', start && subtext ? `${title}, ${subtext}` : title);
      return [group([backButton(), start || heading(title, ic, subtext)], 'start'), divider(), middle, divider(), closeButton()];
    }

    // ---- Stack, drawing and placement -------------------------------------------------------

    const current = () => ui.stack[ui.stack.length - 1];
    const upright = () => T.isUpright(ui.dock);
    const controls = () => Array.from(content.querySelectorAll('button, input')).filter((c) => !c.disabled);
    const nameOf = (c) => T.controlName(c.getAttribute('aria-label'));
    const keyboardIn = () => {
      const a = document.activeElement;
      return ui.keyboardNav && (a === document.body || a === null || content.contains(a));
    };

    function render() {
      const entry = current();
      const draw = entry ? PAGES.get(entry.page) : undefined;
      if (!draw) {
        ui.stack = [{ page: 'home' }];
        renderHome();
        return;
      }
      draw(entry);
    }

    function go(page, data) {
      const focused = document.activeElement;
      if (focused && content.contains(focused)) current().from = nameOf(focused);
      if (keyboardIn()) ui.focusNext = { first: true };
      ui.stack.push(Object.assign({}, data, { page }));
      render();
    }

    function back() {
      if (ui.stack.length <= 1) {
        closeBar();
        return;
      }
      ui.stack.pop();
      const to = current();
      if (keyboardIn() && to.from) ui.focusNext = { name: to.from };
      render();
    }

    function openPage(word) {
      ui.stack = T.pageStack(typeof word === 'string' ? word : '');
      resetPets();
      render();
      refreshStage();
    }

    function describe(node) {
      const c = node.classList;
      if (c.contains('pet-strip')) return { kind: 'strip', count: node.childElementCount };
      if (c.contains('group')) return { kind: 'group', children: Array.from(node.children).map(describe) };
      if (c.contains('spacer')) return { kind: 'spacer' };
      if (c.contains('divider')) return { kind: 'divider' };
      // Scroll width plus borders and scroll bar.
      return { kind: 'control', width: node.scrollWidth + node.offsetWidth - node.clientWidth };
    }

    function setView(nodes, { rows = false } = {}) {
      hideTip();
      const active = document.activeElement;
      const had = active && content.contains(active) ? nameOf(active) : null;
      content.replaceChildren(...nodes);
      document.body.dataset.page = current().page;
      document.body.classList.toggle('rows', rows);

      let { width, length } = T.barLengths(nodes.map(describe), { rows });
      if (current().page === 'pets') {
        ui.petsFloor = Math.max(ui.petsFloor, width);
        ui.petsFloorV = Math.max(ui.petsFloorV, length);
        width = ui.petsFloor;
        length = ui.petsFloorV;
      }
      ui.barWidth = width;
      ui.barLength = length;
      root.style.setProperty('--bar-width', `${width}px`);
      root.style.setProperty('--bar-length', `${length}px`);
      // Sent at once, never from a frame callback: the window stays hidden until it arrives,
      // and a hidden view may not get frames.
      placeBar();
      focusAfter(had);
      watchMiddle();
    }

    function focusAfter(had) {
      const want = ui.focusNext;
      ui.focusNext = null;
      const list = controls();
      let target = null;
      if (want && want.first) {
        const middle = content.querySelector('.middle');
        const first = middle ? Array.from(middle.querySelectorAll('button')).find((b) => !b.disabled) : null;
        target = first || list.find((c) => nameOf(c) !== 'Back') || null;
      } else if (want && want.name) {
        target = list.find((c) => nameOf(c) === want.name) || null;
      } else if (had !== null) {
        target = list.find((c) => nameOf(c) === had) || null;
      }
      if (!target) return;
      target.focus();
      if (target.tagName === 'INPUT') {
        const end = target.value.length;
        target.setSelectionRange(end, end);
      }
    }

    function placeBar() {
      invoke('team_place', T.placeArgs(ui.dock, current().page, ui.barWidth, ui.barLength)).catch(noop);
    }

    function applyDock() {
      document.body.dataset.dock = ui.dock;
      content.setAttribute('aria-orientation', upright() ? 'vertical' : 'horizontal');
    }

    async function setDock(next) {
      if (!T.DOCKS.includes(next) || next === ui.dock) return;
      const old = ui.dock;
      ui.dock = next;
      applyDock();
      try {
        await invoke('team_place', T.placeArgs(next, current().page, ui.barWidth, ui.barLength));
      } catch (e) {
        ui.dock = old;
        applyDock();
        render();
        showStatus('Couldn’t turn the bar.', 2400);
        return;
      }
      if (!setRaw(T.DOCK_KEY, JSON.stringify(next))) showStatus('Turned, but couldn’t remember that.', 2400);
      if (current().page === 'dock') back();
    }

    // The middle group scrolls when the bar cannot grow; fades mark where more lies.
    function watchMiddle() {
      if (ui.resize) ui.resize.disconnect();
      ui.resize = null;
      const middle = content.querySelector('.middle');
      if (!middle) return;
      middle.addEventListener('scroll', () => fades(middle), { passive: true });
      middle.addEventListener('wheel', wheel, { passive: false });
      fades(middle);
      if (typeof window.ResizeObserver === 'function') {
        ui.resize = new window.ResizeObserver(() => fades(middle));
        ui.resize.observe(middle);
      }
    }

    function fades(middle) {
      const up = upright();
      const pos = up ? middle.scrollTop : middle.scrollLeft;
      const after = up ? middle.scrollHeight - middle.clientHeight - pos : middle.scrollWidth - middle.clientWidth - pos;
      middle.classList.toggle('fade-start', pos > 1);
      middle.classList.toggle('fade-end', after > 1);
    }

    function wheel(e) {
      if (upright() || Math.abs(e.deltaY) <= Math.abs(e.deltaX)) return;
      e.currentTarget.scrollLeft += e.deltaY;
      e.preventDefault();
    }

    // ---- Status line and tooltips ------------------------------------------------------------

    function showStatus(text, ms = 1800) {
      statusEl.textContent = text;
      statusEl.hidden = false;
      window.clearTimeout(ui.statusTimer);
      ui.statusTimer = window.setTimeout(hideStatus, ms);
    }

    function hideStatus() {
      window.clearTimeout(ui.statusTimer);
      statusEl.hidden = true;
    }

    const tip = el('div', 'bar-tip');
    tip.id = 'bar-tip';
    tip.setAttribute('role', 'tooltip');
    tip.hidden = true;
    document.body.appendChild(tip);

    function hideTip() {
      window.clearTimeout(ui.tipTimer);
      ui.tipFor = null;
      tip.hidden = true;
    }

    // The window's own tooltip: the system one would be cut at the small window's edge.
    function overTip(e) {
      const target = e.target instanceof window.Element ? e.target.closest('[title], [data-tip]') : null;
      if (target === ui.tipFor) return;
      hideTip();
      if (!target) return;
      if (target.hasAttribute('title')) {
        target.dataset.tip = target.getAttribute('title');
        target.removeAttribute('title');
      }
      ui.tipFor = target;
      ui.tipTimer = window.setTimeout(() => showTip(target), 450);
    }

    function showTip(target) {
      if (!target.isConnected || !target.dataset.tip) return;
      tip.textContent = target.dataset.tip;
      tip.hidden = false;
      const r = target.getBoundingClientRect();
      const w = tip.offsetWidth;
      const h = tip.offsetHeight;
      const above = r.top >= window.innerHeight - r.bottom;
      const top = above ? r.top - 2 - h : r.bottom + 2;
      const left = Math.max(2, Math.min(window.innerWidth - 2 - w, r.left + r.width / 2 - w / 2));
      tip.style.left = `${left}px`;
      tip.style.top = `${top}px`;
    }

    // ---- Stage and art state -----------------------------------------------------------------

    const barCast = () => C.cast.filter((p) => S3.CAST.includes(p.id) && !C.hidden(p.id));
    const inCast = (id) => barCast().find((p) => p.id === id) || null;
    const isAway = (id) => ui.stage.away.includes(id);
    const arriving = (id) => ui.art.has(id) && !ui.art.get(id).ready;
    const isOut = (id) => ui.stage.wanted && !isAway(id) && !arriving(id);
    const lineOf = (id) => (arriving(id) ? T.arrivingLine(ui.art.get(id)) : isOut(id) ? 'Out' : 'In');

    function refreshStage() {
      invoke('stage_state', {}).then((v) => {
        const s = T.takeStage(v, C.ids);
        if (!s) return;
        ui.stage = s;
        render();
      }, noop);
    }

    function takeArt(v) {
      const art = T.takeArt(v, C.ids);
      if (!art) return;
      ui.art = art;
      render();
    }

    function setAway(id, away) {
      invoke('stage_away', { id, away }).then(
        (v) => {
          const s = T.takeStage(v, C.ids);
          if (s) ui.stage = s;
          render();
        },
        (e) => {
          const text = errorText(e);
          if (!away && text.startsWith('16 pets can be out at once')) showStatus(text, 4000);
          else showStatus(away ? 'Couldn’t put that pet away.' : 'Couldn’t bring that pet out.', 2400);
          render();
        },
      );
    }

    function setLook(pet, key) {
      // A pet that is not out has no page to wear and store the look: say so instead of
      // letting the pick vanish.
      if (!ui.stage.wanted || isAway(pet.id)) {
        showStatus(`Bring ${pet.name} out to change that look.`, 2400);
        return;
      }
      invoke('stage_look', { id: pet.id, key }).catch(() => showStatus('Couldn’t change that look.', 2400));
    }

    // ---- Pets pages ----------------------------------------------------------------------------

    function resetPets() {
      ui.query = '';
      ui.tab = 'all';
      ui.petsFloor = 0;
      ui.petsFloorV = 0;
    }

    function renderHome() {
      const coat = getRaw('coat');
      const strip = el('div', 'pet-strip');
      for (const p of barCast()) {
        const out = isOut(p.id);
        const b = button({ label: p.name, tip: out ? `${p.name} — out` : p.name, cls: 'face', onClick: () => go('pet', { id: p.id }) });
        b.appendChild(faceTile(T.faceFor(p.id, coat)));
        if (out) {
          b.classList.add('out');
          b.appendChild(el('span', 'out-dot'));
        }
        strip.appendChild(b);
      }
      const pets = button({
        label: 'Pets',
        icon: 'plus',
        onClick: () => {
          resetPets();
          go('pets');
        },
      });
      const middle = group([strip, pets], 'middle', 'group');
      middle.setAttribute('aria-label', 'Pets');
      setView([middle, divider(), button({ label: 'More', icon: 'more', onClick: () => go('more') }), closeButton()]);
    }

    function petTile(p, compact, coat) {
      const line = lineOf(p.id);
      const b = button({ label: `${p.name}: ${line}`, tip: p.name, cls: compact ? 'pet-tile compact' : 'pet-tile', onClick: () => go('pet', { id: p.id }) });
      b.appendChild(faceTile(T.faceFor(p.id, coat)));
      const words = el('span', 'words');
      if (!compact) words.appendChild(el('span', 'name', p.name));
      words.appendChild(el('span', isOut(p.id) ? 'line out' : 'line', line));
      b.appendChild(words);
      return b;
    }

    function renderPets() {
      const cast = barCast();
      const { tab, tabs, shown } = T.filterPets(cast, ui.tab, ui.query);
      ui.tab = tab;
      const coat = getRaw('coat');
      const compact = cast.length > 6;
      const tiles = shown.map((p) => petTile(p, compact, coat));
      const body = tiles.length ? tiles : [heading(T.noPetLine(ui.query))];

      const search = el('input', 'search');
      search.type = 'text';
      search.placeholder = 'Search';
      search.setAttribute('aria-label', 'Search pets');
      search.setAttribute('autocomplete', 'off');
      search.spellcheck = false;
      search.value = ui.query;
      search.addEventListener('input', () => {
        ui.query = search.value;
        render();
      });

      const tabList = tabs.length
        ? group(
            tabs.map((t) => {
              const b = button({
                label: t.label,
                text: t.label,
                cls: 'tab',
                role: 'tab',
                onClick: () => {
                  ui.tab = t.key;
                  render();
                },
              });
              b.setAttribute('aria-selected', String(t.key === tab));
              return b;
            }),
            'tabs',
            'tablist',
          )
        : null;

      if (!upright()) {
        const top = group([backButton(), search, tabList && divider(), tabList, spacer(), closeButton()], 'pets-top');
        const middle = group(body, 'middle', 'group');
        middle.setAttribute('aria-label', 'Pets');
        setView([top, middle], { rows: true });
        return;
      }
      const out = cast.filter((p) => isOut(p.id)).length;
      setView(shell('Pets', 'team', [tabList, tabList && divider(), ...body], `${out} out`, search));
    }

    function renderPet(entry) {
      const pet = inCast(entry.id);
      if (!pet) {
        ui.stack = [{ page: 'home' }];
        renderHome();
        return;
      }
      const out = !isAway(pet.id);
      const sub = arriving(pet.id) ? T.arrivingLine(ui.art.get(pet.id)) : ui.stage.wanted ? (out ? 'Out' : 'In') : 'Hidden (tray: Show Brindlewick)';
      const start = el('div', 'pet-head');
      start.title = pet.name;
      start.appendChild(faceTile(T.faceFor(pet.id, getRaw('coat'))));
      const words = el('span', 'words');
      words.appendChild(el('span', 'title', pet.name));
      words.appendChild(el('span', 'sub', sub));
      start.appendChild(words);

      const looks = T.looksFor(pet.id, getRaw);
      const body = [toggle({ name: 'Out on desk', icon: 'out', on: out, onClick: () => setAway(pet.id, out) })];
      if (looks.choices.length > 1) {
        const worn = looks.choices.find((c) => c.worn);
        body.push(setting({ name: looks.title, value: worn ? worn.name : '', icon: 'look', onClick: () => go('looks', { id: pet.id }) }));
      }
      for (const a of looks.accessories) body.push(toggle({ name: a.name, icon: 'acc', on: a.on, onClick: () => setLook(pet, a.key) }));
      setView(shell(pet.name, null, body, sub, start));
    }

    function renderLooks(entry) {
      const pet = inCast(entry.id);
      const looks = pet ? T.looksFor(pet.id, getRaw) : null;
      if (!looks || looks.choices.length < 2) {
        back();
        return;
      }
      const radios = looks.choices.map((c) =>
        radio({
          label: c.name,
          face: c.face,
          checked: c.worn,
          onClick: () => {
            setLook(pet, c.key);
            back();
          },
        }),
      );
      setView(shell(looks.title, 'look', [group(radios, 'choices', 'radiogroup')]));
    }

    // ---- Settings pages ------------------------------------------------------------------------

    function readMain() {
      let stored = null;
      try {
        stored = JSON.parse(getRaw(S.KEY));
      } catch (e) {
        stored = null;
      }
      return S.sanitizeSettings(stored);
    }

    function saveMain(change, chosen) {
      const store = storage();
      let text;
      try {
        if (!store) throw new Error('no storage');
        text = store.getItem(S.KEY);
      } catch (e) {
        // Unreadable: writing now would lose the fields we could not see.
        showStatus(SAVE_FAILED);
        return false;
      }
      let prev = null;
      try {
        prev = JSON.parse(text);
      } catch (e) {
        prev = null;
      }
      const shown = S.sanitizeSettings(prev);
      const next = S.sanitizeSettings(Object.assign({}, shown, change));
      try {
        store.setItem(S.KEY, JSON.stringify(S.settingsToStore(prev, shown, next, chosen)));
      } catch (e) {
        showStatus(SAVE_FAILED);
        return false;
      }
      emit('settings-changed');
      return true;
    }

    function save3d(change) {
      if (!S3.write(storage(), change)) {
        showStatus(SAVE_FAILED);
        return false;
      }
      emit('settings-changed');
      syncStage();
      render();
      return true;
    }

    function syncStage() {
      invoke('stage_prefs', { v: S3.read(storage()) }).catch(noop);
    }

    function renderMore() {
      setView(shell('More', 'more', [button({ label: 'Settings', text: 'Settings', icon: 'settings', onClick: () => go('settings') })]));
    }

    function renderSettings() {
      const s = S3.read(storage());
      const size = T.sizeWord(readMain().size);
      const line = T.timeoutLine(S3.chillState(storage(), Date.now()));
      const together = S3.wordOf(S3.TOGETHER, s.together);
      const battery = S3.wordOf(S3.BATTERY, s.battery);
      const screens = S3.wordOf(S3.SCREENS, s.screens);
      const stayOff = S3.stayOffLine(s.stayOff.apps.length, s.stayOff.hideFromShares);
      const choice = (field) => () => go('choice', { field });
      const tiles = [
        setting({ name: 'Size', value: size, icon: 'scale', onClick: choice('size') }),
        tileSwitch({ name: 'Powers', value: s.powers ? 'On' : 'Off', icon: 'power', on: s.powers, label: 'Powers', onClick: () => save3d({ powers: !s.powers }) }),
        setting({ name: 'TimeOut', value: line, icon: 'chill', onClick: choice('timeout') }),
        setting({ name: 'Together', value: together, icon: 'together', label: `Play together: ${together}`, onClick: choice('together') }),
        setting({ name: 'Battery', value: battery, icon: 'battery', label: `Battery saver: ${battery}`, onClick: choice('battery') }),
        setting({ name: 'Screens', value: screens, icon: 'screens', onClick: choice('screens') }),
        setting({ name: 'Stay off', value: stayOff, icon: 'stayoff', onClick: () => go('stay-off') }),
        setting({ name: 'More ▸', value: 'Theme…', icon: 'more', label: 'More settings: Theme, Bar', onClick: () => go('settings-more') }),
      ];
      setView(shell('Settings', 'gear', tiles));
    }

    const CHOICES = new Map([
      ['size', { title: 'Size', icon: 'scale', list: T.SIZE_WORDS }],
      ['together', { title: 'Play together', icon: 'together', list: S3.TOGETHER }],
      ['battery', { title: 'Battery saver', icon: 'battery', list: S3.BATTERY }],
      ['timeout', { title: 'TimeOut', icon: 'chill', list: S3.CHILL_FOR }],
      ['screens', { title: 'Screens', icon: 'screens', list: S3.SCREENS }],
    ]);

    function chosenValue(field) {
      if (field === 'size') return readMain().size;
      if (field === 'timeout') return S3.chillState(storage(), Date.now()).picked;
      return S3.read(storage())[field];
    }

    function pick(field, value) {
      if (field === 'size') {
        if (saveMain({ size: value }, ['size'])) back();
        return;
      }
      if (field === 'timeout') {
        const store = storage();
        const ok = value === 'off' ? S3.stopChill(store) : S3.startChill(store, Number(value), Date.now());
        if (!ok) {
          showStatus(SAVE_FAILED);
          return;
        }
        emit('settings-changed');
        back();
        return;
      }
      if (save3d({ [field]: value })) back();
    }

    function renderChoice(entry) {
      const field = typeof entry.field === 'string' && CHOICES.has(entry.field) ? entry.field : null;
      if (!field) {
        back();
        return;
      }
      const { title, icon: ic, list } = CHOICES.get(field);
      const now = chosenValue(field);
      const radios = list.map(([value, word]) => radio({ label: word, checked: value === now, onClick: () => pick(field, value) }));
      setView(shell(title, ic, [group(radios, 'choices', 'radiogroup')]));
    }

    function renderSettingsMore() {
      const light = root.dataset.theme === 'light';
      setView(
        shell('More', 'more', [
          setting({ name: 'Theme', value: light ? 'Light' : 'Dark', icon: light ? 'sun' : 'moon', onClick: () => go('theme') }),
          setting({ name: 'Bar', value: upright() ? 'Upright' : 'Flat', icon: 'bar', onClick: () => go('dock') }),
        ]),
      );
    }

    function renderTheme() {
      const light = root.dataset.theme === 'light';
      const choose = (word) => () => {
        root.dataset.theme = word;
        setRaw(T.THEME_KEY, word);
        back();
      };
      const radios = [
        radio({ label: 'Light', icon: 'sun', checked: light, onClick: choose('light') }),
        radio({ label: 'Dark', icon: 'moon', checked: !light, onClick: choose('dark') }),
      ];
      setView(shell('Theme', light ? 'sun' : 'moon', [group(radios, 'choices', 'radiogroup')]));
    }

    function renderDock() {
      const radios = T.WAYS.map(([word, dock]) => {
        const checked = T.isUpright(dock) === upright();
        return radio({ label: word, icon: word === 'Flat' ? 'flat' : 'upright', checked, onClick: () => (checked ? back() : setDock(dock)) });
      });
      setView(shell('Bar', 'bar', [group(radios, 'choices', 'radiogroup')], 'Drag it anywhere'));
    }

    function renderStayOff() {
      ui.apps = null;
      const s = S3.read(storage());
      const { overFullscreen, hideFromShares, apps } = s.stayOff;
      const body = [
        toggle({ name: 'Over full-screen apps', icon: 'stayoff', on: overFullscreen, onClick: () => save3d({ stayOff: { overFullscreen: !overFullscreen } }) }),
        toggle({ name: 'While sharing your screen', icon: 'screens', on: hideFromShares, onClick: () => save3d({ stayOff: { hideFromShares: !hideFromShares } }) }),
      ];
      for (const name of apps) {
        const b = button({ label: `Remove ${name}`, text: name, cls: 'app', onClick: () => save3d({ stayOff: { apps: apps.filter((n) => n !== name) } }) });
        b.classList.remove('text-only');
        b.appendChild(icon('close'));
        body.push(b);
      }
      body.push(button({ label: 'Add an app', text: 'Add an app', icon: 'stayoff', disabled: apps.length >= S3.MAX_APPS, onClick: () => go('stay-off-add') }));
      setView(shell('Stay off', 'stayoff', body, S3.appsLine(apps.length)));
    }

    function askApps() {
      const visit = { asking: true, names: [] };
      ui.apps = visit;
      const still = () => ui.apps === visit && current().page === 'stay-off-add';
      invoke('open_apps', {})
        .then(
          (v) => {
            visit.names = T.appsFromAnswer(v);
          },
          () => {
            visit.names = [];
            if (still()) showStatus('Couldn’t list the open apps.', 2400);
          },
        )
        .then(() => {
          visit.asking = false;
          if (still()) render();
        });
    }

    function renderAddApp() {
      if (ui.apps === null) askApps();
      const listed = S3.read(storage()).stayOff.apps;
      const offer = T.offerApps(ui.apps.names, listed);
      const body = offer.length
        ? offer.map((name) =>
            button({
              label: `Add ${name}`,
              text: name,
              icon: 'stayoff',
              onClick: () => {
                if (save3d({ stayOff: { apps: [...listed, name] } })) back();
              },
            }),
          )
        : [heading(ui.apps.asking ? 'Looking for open apps…' : 'No other apps are open')];
      setView(shell('Add an app', 'stayoff', body, 'Pets stay off while it is in front'));
    }

    const PAGES = new Map([
      ['home', renderHome],
      ['pets', renderPets],
      ['pet', renderPet],
      ['looks', renderLooks],
      ['more', renderMore],
      ['choice', renderChoice],
      ['settings', renderSettings],
      ['settings-more', renderSettingsMore],
      ['stay-off', renderStayOff],
      ['stay-off-add', renderAddApp],
      ['theme', renderTheme],
      ['dock', renderDock],
    ]);

    // ---- Input ---------------------------------------------------------------------------------

    function onKey(e) {
      ui.keyboardNav = true;
      const t = e.target;
      if (t && t.classList && t.classList.contains('search')) {
        if (e.key === 'Escape' && t.value !== '') {
          e.preventDefault();
          ui.query = '';
          render();
          return;
        }
        if (e.key === 'Home' || e.key === 'End') return;
        if (e.key === 'ArrowLeft' && (t.selectionStart > 0 || t.selectionEnd > 0)) return;
        if (e.key === 'ArrowRight' && t.selectionEnd < t.value.length) return;
      }
      if (e.key === 'Escape') {
        e.preventDefault();
        back();
        return;
      }
      const list = controls();
      const to = T.focusMove(e.key, ui.dock, list.indexOf(document.activeElement), list.length);
      if (to === null) return;
      e.preventDefault();
      if (to >= 0) list[to].focus();
    }

    function onPress(e) {
      ui.keyboardNav = false;
      hideTip();
      if (e.button === 0 && e.isPrimary) {
        ui.press = { sx: e.screenX, sy: e.screenY, x: e.clientX, y: e.clientY };
        ui.dragged = false;
      } else {
        ui.press = null;
      }
    }

    // A press that travels 4 pixels hands the bar to the app's drag.
    function onMove(e) {
      const p = ui.press;
      if (!p || !(e.buttons & 1) || Math.hypot(e.screenX - p.sx, e.screenY - p.sy) < 4) return;
      ui.press = null;
      ui.dragged = true;
      invoke('team_drag', { grabX: p.x, grabY: p.y }).catch(noop);
    }

    // The click that ends a drag is not a click on the control under it; a keyboard click
    // (detail 0) always is.
    function onClick(e) {
      if (!ui.dragged || e.detail === 0) return;
      ui.dragged = false;
      e.preventDefault();
      e.stopPropagation();
    }

    // ---- Start ---------------------------------------------------------------------------------

    ui.dock = T.dockFrom(getRaw(T.DOCK_KEY));
    ui.stack = T.pageStack(new window.URLSearchParams(window.location.search).get('page') || '');
    window.addEventListener('keydown', onKey);
    window.addEventListener('pointerdown', onPress, true);
    window.addEventListener('pointermove', onMove, true);
    window.addEventListener('pointerup', () => (ui.press = null), true);
    window.addEventListener('pointercancel', () => (ui.press = null), true);
    window.addEventListener('click', onClick, true);
    document.addEventListener('mouseover', overTip);
    root.addEventListener('mouseleave', hideTip);
    document.addEventListener('mouseout', (e) => e.relatedTarget === null && hideTip());
    window.addEventListener('blur', hideTip);
    window.addEventListener('storage', () => render());
    statusEl.addEventListener('click', hideStatus);
    listen('settings-changed', () => render());
    listen('stage-changed', () => refreshStage());
    listen('team-open-page', (word) => openPage(word));
    listen('art', (v) => takeArt(v));
    invoke('art_state', {}).then(takeArt, noop);
    root.dataset.theme = T.themeFrom(getRaw(T.THEME_KEY));
    applyDock();
    refreshStage();
    syncStage();
    render();
  }
})(globalThis);
