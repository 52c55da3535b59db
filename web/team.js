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
    /^(?!\s)(?:(?![<>\u0000-\u001F\u007F-\u009F\u200B-\u200F\u2028-\u202E\u2060-\u2069\uFEFF])[\s\S]){1,80}(?<!\s)$/u;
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

})(globalThis);
