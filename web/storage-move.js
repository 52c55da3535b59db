// Moves the page-storage keys of the program's earlier name to the current ones, once. Loaded
// first by every page that reads settings, so no reader ever sees the old keys. This is the only
// place that names them.
(function (global) {
  'use strict';

  const MOVES = Object.freeze([
    Object.freeze(['quillfern.settings', 'orrinvale.settings']),
    Object.freeze(['quillfern.teamDock', 'orrinvale.teamDock']),
  ]);

  function parses(text) {
    try {
      JSON.parse(text);
      return true;
    } catch (e) {
      return false;
    }
  }

  // A value already under the new key wins; a malformed old value is not copied. The old key
  // goes in every case, unless the store refused something: then that pair is left for the next
  // start as it is.
  function moveOldKeys(storage) {
    const done = [];
    if (!storage) return done;
    for (const [from, to] of MOVES) {
      try {
        const old = storage.getItem(from);
        if (old == null) continue;
        let what;
        if (storage.getItem(to) == null) {
          if (parses(old)) {
            storage.setItem(to, old);
            what = 'moved';
          } else {
            what = 'malformed';
          }
        } else {
          what = 'dropped';
        }
        storage.removeItem(from);
        done.push([from, what]);
      } catch (e) {
        // Left as it is; the next page start tries again.
      }
    }
    return done;
  }

  global.OrrinvaleStorageMove = Object.freeze({ MOVES, moveOldKeys });

  let store = null;
  try {
    store = global.localStorage;
  } catch (e) {
    store = null; // storage turned off for this page
  }
  moveOldKeys(store);
})(globalThis);
