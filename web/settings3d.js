// The stage's settings under "orrinvale.settings.3d" (TimeOut, play together, battery saver,
// screens, stay-off), the cast the bar offers, and the raw Hoop profile. Every page reads and
// writes these keys only through this object, so the bar, the stage page and the pet menu never
// disagree. No page elements, no timers; the clock is passed in where it matters.
(function (global) {
  'use strict';

  const KEY = 'orrinvale.settings.3d';
  const HOOP_KEY = 'orrinvale.hoop.3d';

  const freezeList = (rows) => Object.freeze(rows.map((r) => Object.freeze(r)));

  const TOGETHER = freezeList([
    ['often', 'Often'],
    ['sometimes', 'Now and then'],
    ['off', 'Off'],
  ]);
  const BATTERY = freezeList([
    ['auto', 'Auto'],
    ['on', 'On'],
    ['off', 'Off'],
  ]);
  const SCREENS = freezeList([
    ['main', 'This one'],
    ['all', 'All'],
  ]);
  // TimeOut's choices: minutes as text, "0" until the user stops it, "off" not running.
  const CHILL_FOR = freezeList([
    ['off', 'Off'],
    ['15', '15 min'],
    ['30', '30 min'],
    ['60', '1 hour'],
    ['0', 'Until I stop'],
  ]);

  const CHILL_MAX_PAUSE = 5 * 60000;
  // An end farther ahead than this comes from a corrupt store or a clock set back.
  const CHILL_MAX_LEFT = 61 * 60000;
  const CHILL_MINUTES = Object.freeze([15, 30, 60]);
  const MAX_APPS = 32;
  const MAX_APP_NAME = 64;

  const DEFAULTS = Object.freeze({
    powers: true,
    chill: false,
    chillUntil: 0,
    chillMin: 0,
    together: 'sometimes',
    battery: 'auto',
    screens: 'main',
    stayOff: Object.freeze({ overFullscreen: false, hideFromShares: false, apps: Object.freeze([]) }),
  });

  const CAST = Object.freeze([
    'cat-biscuit',
    'dog-doberman',
    'dog-rottweiler',
    'dog-dalmatian',
    'dog-pitbull',
    'dog-bullterrier',
    'dog-jrterrier',
    'dog-boxer',
    'dog-pug',
    'dog-toyterrier',
    'dog-beagle',
    'dog-labrador',
    'dog-frenchie',
    'cat-sphynx',
    'cat-abyssinian',
    'cat-mau',
    'cat-bombay',
    'cat-russianblue',
    'cat-bobtail',
    'cat-panther',
    'cat-donskoy',
    'horse-g10',
    'lion-c2',
    'birds-bluebirds',
    'birds-backyard',
    'birds-bright',
    'birds-europe',
    'bats-colony',
    'bfly-garden',
    'bfly-rainforest',
    'bfly-tails',
    'bfly-electric',
  ]);

  const isPlain = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);
  const oneOf = (list, v, dflt) => (list.some((row) => row[0] === v) ? v : dflt);

  // Own fields of a stored object, never "__proto__" (a parsed store may carry one).
  function ownFields(src) {
    const out = {};
    if (isPlain(src)) {
      for (const k of Object.keys(src)) {
        if (k !== '__proto__') out[k] = src[k];
      }
    }
    return out;
  }

  function sanitizeApps(raw) {
    if (!Array.isArray(raw)) return [];
    const out = [];
    for (const item of raw) {
      if (out.length >= MAX_APPS) break;
      if (typeof item !== 'string') continue;
      const name = item.trim().slice(0, MAX_APP_NAME);
      if (name === '' || out.includes(name)) continue;
      out.push(name);
    }
    return out;
  }

  function sanitize(raw) {
    const src = isPlain(raw) ? raw : {};
    const chill = src.chill === true;
    let chillUntil = 0;
    const until = src.chillUntil;
    if (chill && typeof until === 'number' && Number.isFinite(until) && until > 0) {
      chillUntil = Math.floor(until);
    }
    const chillMin = chillUntil > 0 && CHILL_MINUTES.includes(src.chillMin) ? src.chillMin : 0;
    const stay = isPlain(src.stayOff) ? src.stayOff : {};
    return {
      powers: typeof src.powers === 'boolean' ? src.powers : DEFAULTS.powers,
      chill,
      chillUntil,
      chillMin,
      together: oneOf(TOGETHER, src.together, DEFAULTS.together),
      battery: oneOf(BATTERY, src.battery, DEFAULTS.battery),
      screens: oneOf(SCREENS, src.screens, DEFAULTS.screens),
      stayOff: {
        overFullscreen: typeof stay.overFullscreen === 'boolean' ? stay.overFullscreen : false,
        hideFromShares: typeof stay.hideFromShares === 'boolean' ? stay.hideFromShares : false,
        apps: sanitizeApps(stay.apps),
      },
    };
  }

  // The stored object after a change: fields a later build wrote are kept, at the top and
  // inside stayOff; a stayOff change is merged into the stored stayOff.
  function toStore(raw, change) {
    const base = isPlain(raw) ? raw : {};
    const now = sanitize(base);
    const delta = ownFields(change);
    const merged = Object.assign({}, now, delta);
    merged.stayOff = Object.assign({}, now.stayOff, ownFields(delta.stayOff));
    const next = sanitize(merged);
    const out = Object.assign(ownFields(base), next);
    out.stayOff = Object.assign(ownFields(base.stayOff), next.stayOff);
    return out;
  }

  function parseStored(store, key) {
    try {
      return JSON.parse(store.getItem(key));
    } catch (e) {
      return null;
    }
  }

  function read(store) {
    return sanitize(parseStored(store, KEY));
  }

  function write(store, change) {
    if (!store) return false;
    let text;
    try {
      text = store.getItem(KEY);
    } catch (e) {
      // A store we cannot read must not be overwritten: the fields we could not see would be lost.
      return false;
    }
    let stored = null;
    try {
      stored = JSON.parse(text);
    } catch (e) {
      stored = null;
    }
    try {
      store.setItem(KEY, JSON.stringify(toStore(stored, change)));
      return true;
    } catch (e) {
      return false;
    }
  }

  function pickFor(left) {
    for (const m of CHILL_MINUTES) {
      if (left <= m * 60000) return String(m);
    }
    return '60';
  }

  function chillState(store, now) {
    const t = typeof now === 'number' ? now : Date.now();
    const s = read(store);
    if (!s.chill) return { on: false, timed: false, left: 0, until: 0, expired: false, picked: null };
    if (s.chillUntil === 0) return { on: true, timed: false, left: 0, until: 0, expired: false, picked: '0' };
    const left = s.chillUntil - t;
    if (left > 0 && left <= CHILL_MAX_LEFT) {
      const picked = s.chillMin > 0 ? String(s.chillMin) : pickFor(left);
      return { on: true, timed: true, left, until: s.chillUntil, expired: false, picked };
    }
    return { on: false, timed: true, left: 0, until: s.chillUntil, expired: true, picked: null };
  }

  function startChill(store, minutes, now) {
    if (!store || (minutes !== 0 && !CHILL_MINUTES.includes(minutes))) return false;
    const t = typeof now === 'number' ? now : Date.now();
    const chillUntil = minutes === 0 ? 0 : t + minutes * 60000;
    return write(store, { chill: true, chillUntil, chillMin: minutes });
  }

  function stopChill(store) {
    if (!store) return false;
    return write(store, { chill: false, chillUntil: 0 });
  }

  // Credits a pause of Playtime to a running TimeOut, only when nobody started or changed the
  // TimeOut meanwhile (its stored end is still the one Playtime saw).
  function extendChill(store, was, gap) {
    const positive = (v) => typeof v === 'number' && v > 0;
    if (!store || !positive(was) || !positive(gap)) return false;
    const s = read(store);
    if (s.chill !== true || s.chillUntil !== was) return false;
    return write(store, { chillUntil: was + Math.min(gap, CHILL_MAX_PAUSE) });
  }

  function wordOf(list, value) {
    if (!Array.isArray(list)) return '';
    const row = list.find((r) => Array.isArray(r) && r[0] === value);
    return row ? row[1] : '';
  }

  function appsLine(n) {
    if (n === 0) return 'No apps';
    if (n === 1) return '1 app';
    return `${n} apps`;
  }

  function stayOffLine(n, sharing) {
    if (!sharing) return appsLine(n);
    return n === 0 ? 'When sharing' : `Sharing, ${appsLine(n)}`;
  }

  function readHoop(store) {
    return parseStored(store, HOOP_KEY);
  }

  function writeHoop(store, profile) {
    if (!store) return false;
    try {
      store.setItem(HOOP_KEY, JSON.stringify(profile));
      return true;
    } catch (e) {
      return false;
    }
  }

  global.OrrinvaleSettings3d = Object.freeze({
    KEY,
    HOOP_KEY,
    DEFAULTS,
    TOGETHER,
    BATTERY,
    SCREENS,
    CHILL_FOR,
    CHILL_MAX_LEFT,
    MAX_APPS,
    MAX_APP_NAME,
    CAST,
    sanitize,
    sanitizeApps,
    toStore,
    read,
    write,
    chillState,
    startChill,
    stopChill,
    extendChill,
    wordOf,
    appsLine,
    stayOffLine,
    readHoop,
    writeHoop,
  });
})(globalThis);
