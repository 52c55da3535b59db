// The bar's main settings under "orrinvale.settings": one reader and one writer rule, so every
// page agrees on what the stored object means. Pure functions; no page elements, no timers.
(function (global) {
  'use strict';

  const KEY = 'orrinvale.settings';
  const SIZES = Object.freeze({ s: 0.75, m: 1, l: 1.25 });
  const DEFAULTS = Object.freeze({ size: 'l' });

  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const isPlain = (v) => typeof v === 'object' && v !== null && !Array.isArray(v);

  function sanitizeSettings(stored) {
    const out = { size: DEFAULTS.size };
    if (isPlain(stored) && typeof stored.size === 'string' && own(SIZES, stored.size)) {
      out.size = stored.size;
    }
    return out;
  }

  // What to write back after a change. Fields this build does not know are carried over as
  // stored; a field is written only when the change made it differ from what was shown, or when
  // the user picked it, so an untouched default never lands in a store that never had it.
  function settingsToStore(prev, shown, next, chosen) {
    const out = {};
    if (isPlain(prev)) {
      for (const k of Object.keys(prev)) {
        if (k !== '__proto__') out[k] = prev[k];
      }
    }
    const picked = Array.isArray(chosen) ? chosen : [];
    const seen = isPlain(shown) ? shown : {};
    if (isPlain(next)) {
      for (const k of Object.keys(next)) {
        if (k === '__proto__') continue;
        const differs = JSON.stringify(next[k]) !== JSON.stringify(own(seen, k) ? seen[k] : undefined);
        if (differs || picked.includes(k)) out[k] = next[k];
      }
    }
    return out;
  }

  global.OrrinvaleSettings = Object.freeze({ KEY, SIZES, DEFAULTS, sanitizeSettings, settingsToStore });
})(globalThis);
