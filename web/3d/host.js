// Host shim, the first script of every pet page. A pet page lives in a frame of the stage page
// and reaches nothing else: its posts go through here to the stage page's `__stage`; the right
// button (or control with the primary) becomes the pet's menu, since the stage window only tells
// the page about the primary button; and the page's frame timer is held to the stage's frame cap.
(function (win) {
  'use strict';

  const NAMES = Object.freeze([
    'rect',
    'grab',
    'poll',
    'log',
    'ready',
    'menu',
    'apart',
    'chill',
    'homeOff',
    'quiet',
    'hoop',
  ]);

  // The pet id is the name of the page's folder: ".../3d/<id>/index.html".
  function idFromPath(path) {
    const parts = String(path).split('/').filter((p) => p !== '');
    if (parts.length < 2) return '';
    const part = parts[parts.length - 2];
    try {
      return decodeURIComponent(part);
    } catch (e) {
      return part;
    }
  }

  let path = '';
  try {
    path = win.location.pathname;
  } catch (e) {
    path = '';
  }
  const ID = idFromPath(path);

  // The stage page's entry, looked up on every use: outside a frame, under a parent without
  // one, or under a parent we may not read, there is no stage.
  function stage() {
    try {
      const parent = win.parent;
      if (!parent || parent === win) return null;
      const s = parent.__stage;
      return s && typeof s === 'object' ? s : null;
    } catch (e) {
      return null;
    }
  }

  function post(name, v) {
    if (!NAMES.includes(name)) return;
    const s = stage();
    if (!s || typeof s.post !== 'function') return;
    try {
      s.post(ID, name, v === undefined ? null : v, win);
    } catch (e) {
      // A frame being taken off the page may find its stage gone; posts are fire-and-forget.
    }
  }

  Object.defineProperty(win, '__deskHost', {
    value: Object.freeze({ id: ID, post }),
    enumerable: true,
  });

  // Buttons. The app watches only the primary button for its let-go, so a pet must never start
  // a grab on any other; those presses become the menu or nothing, and their releases (and the
  // clicks that follow) never reach the page. Pointer and mouse events of one press are judged
  // once: the mouse event follows the decision taken on its pointer event.
  let kept = false;
  let downSeen = null; // {button, stop} of the last pointerdown, for its mousedown
  let upSeen = null; // {button, stop} of the last pointerup, for its mouseup
  let swallowClicks = false;

  function block(e) {
    e.preventDefault();
    e.stopImmediatePropagation();
  }

  function judgePress(e) {
    const button = e.button;
    const ctrl = e.ctrlKey === true;
    swallowClicks = false;
    if (button === 0 && !ctrl) {
      kept = false;
      return false;
    }
    const menu = button === 2 || (button === 0 && ctrl);
    post('log', `press button ${button}${ctrl ? ' ctrl' : ''}: ${menu ? 'menu' : 'ignored'}`);
    kept = true;
    if (menu) post('menu', 1);
    return true;
  }

  function onPress(e) {
    let stop;
    if (e.type === 'mousedown' && downSeen && downSeen.button === e.button) {
      stop = downSeen.stop;
      downSeen = null;
    } else {
      stop = judgePress(e);
      downSeen = e.type === 'pointerdown' ? { button: e.button, stop } : null;
      upSeen = null;
    }
    if (stop) block(e);
  }

  function onRelease(e) {
    let stop;
    if (e.type === 'mouseup' && upSeen && upSeen.button === e.button) {
      stop = upSeen.stop;
      upSeen = null;
    } else {
      stop = e.button !== 0 || kept;
      if (e.button === 0) kept = false;
      upSeen = e.type === 'pointerup' ? { button: e.button, stop } : null;
    }
    if (stop) {
      swallowClicks = true;
      block(e);
    }
  }

  function onClick(e) {
    if (swallowClicks) block(e);
  }

  try {
    win.addEventListener('pointerdown', onPress, true);
    win.addEventListener('mousedown', onPress, true);
    win.addEventListener('pointerup', onRelease, true);
    win.addEventListener('mouseup', onRelease, true);
    win.addEventListener('click', onClick, true);
    win.addEventListener('auxclick', onClick, true);
    win.addEventListener('dblclick', onClick, true);
    // The web view's own menu must never open over a pet.
    win.addEventListener('contextmenu', block, true);
  } catch (e) {
    // Not a page with events (a test context): nothing to guard.
  }

  // Frame pacing. Pages draw from a timer loop whose callback is named `frame`; those timers are
  // held to the stage's cap and kept on the page's own beat: each frame is due one beat after
  // the last one was due, so timers firing a little late do not slow the page down, and a page
  // that fell behind by more than a beat starts again from now instead of drawing a burst.
  const pageSetTimeout = win.setTimeout;
  if (typeof pageSetTimeout !== 'function') return;
  let frameAt = 0;
  let due = 0;

  function clock() {
    return win.performance.now();
  }

  function frameCap() {
    const s = stage();
    if (!s || typeof s.frameCap !== 'function') return 0;
    try {
      const cap = s.frameCap(ID);
      return typeof cap === 'number' && Number.isFinite(cap) && cap > 0 ? cap : 0;
    } catch (e) {
      return 0;
    }
  }

  function setTimeout(callback, delay, ...args) {
    if (typeof callback !== 'function' || callback.name !== 'frame') {
      return pageSetTimeout.apply(win, arguments);
    }
    const cap = frameCap();
    const now = clock();
    let wait = typeof delay === 'number' && Number.isFinite(delay) ? delay : 0;
    if (cap > 0) wait = Math.max(wait, 1000 / cap - (now - frameAt));
    let next = now + wait;
    if (due > 0) {
      const beat = wait + (now - frameAt);
      if (due + beat >= now - beat) next = Math.max(now, due + beat);
    }
    return pageSetTimeout.call(
      win,
      function () {
        due = next;
        frameAt = clock();
        callback.apply(win, args);
      },
      Math.max(0, next - now),
    );
  }

  win.setTimeout = setTimeout;
})(globalThis);
