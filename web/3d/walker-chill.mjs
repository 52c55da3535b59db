// The walker's side of Chill as pure functions: the stage's seat plan, the home seat's clock,
// the report the page sends back and the pause that menu words put on Chill.

export const HOME_GIVE_UP_MS = 20000;
export const CHILL_NEAR = 40;
export const STUCK_TRIES = 3;
export const REPORT_GAP_MS = 500;

const fin = (v) => typeof v === 'number' && Number.isFinite(v);

// Only an object with on exactly true switches Chill on; anything else turns it off.
export function parsePlan(m) {
  if (!m || typeof m !== 'object' || m.on !== true) return { on: false, mode: 'win', win: null, x: null, home: false };
  const seat = fin(m.win) && fin(m.x);
  return {
    on: true,
    mode: m.mode === 'branch' ? 'branch' : 'win',
    win: seat ? m.win : null,
    x: seat ? m.x : null,
    home: m.home === true,
  };
}

// A new home plan restarts the home clock only when its window differs from the last plan's
// (or the last plan was no home).
export function homeRestarts(last, plan) {
  return plan.on && plan.home && plan.win !== null && !(last && last.on && last.home && last.win === plan.win);
}

// One frame of the home clock. `h` {since (ms of the page clock when asked or last sat on)}.
// Answers "sat" (restart), "wait" (in the air or carried: the clock holds), "off" (give up) or
// "run".
export function homeStep(onHome, held, nowMs, since) {
  if (onHome) return 'sat';
  if (held) return 'wait';
  return nowMs - since > HOME_GIVE_UP_MS ? 'off' : 'run';
}

// The report: {w, ways, at, stuck, busy}.
export function report({ bodySpan, C, ways, onWin, x, fails, busy }) {
  const w = Math.round(bodySpan > 0 ? bodySpan : 1.2 * C);
  const list = [];
  for (const g of ways || []) {
    if (!g || !fin(g.id) || !fin(g.x) || !(g.H >= 0)) continue;
    list.push([g.id, Math.round(g.x) - w / 2, Math.round(g.x) + w / 2]);
  }
  return { w, ways: list, at: onWin !== null ? [onWin, Math.round(x)] : null, stuck: fails >= STUCK_TRIES, busy: !!busy };
}

// Whether a report goes now: only a changed text, at most every 500 ms, except a change of busy.
export function reportDue(text, busy, last, nowMs) {
  if (last && text === last.text) return false;
  if (!last) return true;
  if (busy !== last.busy) return true;
  return nowMs - last.at >= REPORT_GAP_MS;
}

const PAUSE_WORDS = new Set(['feed', 'water', 'pounce', 'follow', 'climb', 'jump', 'leap', 'down', 'goto', 'enter', 'exit', 'clip']);

// A menu word pauses Chill when its first part is one of the moves and its second is not "off".
export function pausesChill(word) {
  const parts = String(word).split(' ');
  return PAUSE_WORDS.has(parts[0]) && parts[1] !== 'off';
}
