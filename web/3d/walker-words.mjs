// The walker's command words as plain data: one word and a snapshot of the page in, one action
// out. The page (walker-commands.mjs) carries the action out; keeping the choice here lets it be
// tested without a model, a clock or a stage.

const has = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

// A set of ids that answers only for its own entries: "constructor" or "__proto__" from a word
// must never find something through the prototype.
function idSet(list) {
  const o = Object.create(null);
  for (const id of list || []) o[String(id)] = true;
  return (id) => has(o, String(id));
}

const SLOT2 = /^(?:[1-9]|[1-9][0-9])$/;
const SLOT1 = /^[1-9]$/;

const positive = (v) => typeof v === 'number' && Number.isFinite(v) && v > 0;

// "sit a": min(120, a), 20 when a is missing, 0 or anything but a positive number.
export function sitSeconds(a) {
  const n = a === undefined ? NaN : Number(a);
  return Math.min(120, positive(n) ? n : 20);
}

// "sleep a" or "clip n" with sleep in its name: a, else the clip's third part, else 30.
export function sleepSeconds(a, clipName) {
  const n = a === undefined ? NaN : Number(a);
  if (positive(n)) return n;
  if (clipName) {
    const third = Number(String(clipName).split('_')[2]);
    if (positive(third)) return third;
  }
  return 30;
}

const QUIET_SIDES = ['left', 'right'];

// s: {designIds, worn, accIds, offeredAccIds, started, quiet ({phase, side} or null), locked, inAir}
// Returns {act, ...}; `lines` are log lines the action writes before anything else.
export function wordAction(word, s) {
  const parts = String(word).trim().split(/\s+/);
  const [k, a, b] = parts;
  if (k === 'design') {
    const isDesign = idSet(s.designIds);
    let id = a;
    if (a !== undefined && SLOT2.test(a) && !isDesign(a)) {
      const slot = (s.designIds || [])[Number(a) - 1];
      if (slot === undefined) return { act: 'log', lines: [`design: no design ${a}`] };
      id = slot;
    } else if (!isDesign(a)) return { act: 'log', lines: [`design: no design ${a === undefined ? '' : a}`] };
    if (id === s.worn) return { act: 'designAlready', id, lines: [`design: already ${id}`] };
    return { act: 'design', id };
  }
  if (k === 'acc') {
    const isAcc = idSet(s.accIds);
    let id = a;
    if (a !== undefined && SLOT1.test(a) && !isAcc(a)) {
      const slot = (s.offeredAccIds || [])[Number(a) - 1];
      if (slot === undefined) return { act: 'log', lines: [`acc: no accessory ${a}`] };
      id = slot;
    } else if (!isAcc(a)) return { act: 'log', lines: [`acc: no accessory ${a === undefined ? '' : a}`] };
    return { act: 'acc', id, how: b === 'on' || b === 'off' ? b : 'toggle' };
  }
  if (k === 'glance') {
    const x = a === undefined ? NaN : Number(a);
    const y = b === undefined ? NaN : Number(b);
    if (!Number.isFinite(x) || !Number.isFinite(y)) return { act: 'log', lines: ['glance: say glance x y'] };
    if (s.quiet || !s.started) return { act: 'log', lines: ['glance: not now'] };
    return { act: 'glance', x, y, lines: [`glance: at ${Math.round(x)},${Math.round(y)}`] };
  }
  if (k === 'toy' && a === 'off') return { act: 'log', lines: ['toy: a press or a key, she stops'] };
  if (k === 'toy') return { act: 'toy' };
  if (k === 'quiet') {
    if (parts.length !== 3 || !['out', 'in'].includes(a) || !QUIET_SIDES.includes(b)) {
      return { act: 'log', lines: ['quiet: say out or in, then left or right'] };
    }
    const side = b === 'left' ? -1 : 1;
    if (a === 'out') {
      if (s.quiet && s.quiet.phase !== 'in') return { act: 'log', lines: ['quiet: already out'] };
      return { act: 'quiet', phase: 'out', side };
    }
    if (!s.quiet) return { act: 'quietNotOut', side: b, lines: ['quiet: not out'] };
    return { act: 'quiet', phase: 'in', side };
  }
  if (s.quiet) return { act: 'log', lines: [`quiet: ${k} held`] };
  if (s.locked) return { act: 'defer' };
  return { ...petWord(k, a), clearsAway: true };
}

// The rows a pet acts on (the away-life ends before any of them, even one that does nothing).
function petWord(k, a) {
  if (k === 'feed') return { act: 'feed', food: 'food' };
  if (k === 'water') return { act: 'feed', food: 'water' };
  if (k === 'pounce') return { act: 'pounce' };
  if (k === 'follow') return { act: 'follow' };
  if (k === 'climb' || k === 'jump') return { act: 'climb' };
  if (k === 'leap') return { act: 'leap' };
  if (k === 'down') return { act: 'down' };
  if (k === 'goto') {
    const x = a === undefined ? NaN : Number(a);
    if (!Number.isFinite(x)) return { act: 'log', lines: ['goto: say goto x'] };
    return { act: 'goto', x };
  }
  if (k === 'sleep') return { act: 'sleep', seconds: sleepSeconds(a) };
  if (k === 'clip' && a !== undefined && /sleep/i.test(a)) return { act: 'sleep', seconds: sleepSeconds(undefined, a) };
  if (k === 'sit') return { act: 'sit', seconds: sitSeconds(a) };
  if (k === 'clip' && a !== undefined) return { act: 'clip', name: a };
  return { act: 'none' };
}

const BUSY = ['pet', 'feed', 'pounce', 'climb', 'down', 'follow', 'away'];

// Why the pet will not play with the toy, the first reason that holds, or null.
// s: {quiet, locked, inAir, chillRests, away, pressed, pointerOver, label, pose, onWindow,
//     inFloorZone, dx, dy (pointer minus pet, stage points), C}
export function toyRefusal(s) {
  if (s.quiet) return 'quiet';
  if (s.locked || s.inAir) return 'mid-air';
  if (s.chillRests) return 'chill';
  if (s.away) return 'away';
  if (s.pressed) return 'pressed';
  if (s.pointerOver) return 'pointer on her';
  const label = s.label || '';
  if (BUSY.includes(label) || label.startsWith('cmd')) return `busy: ${label}`;
  if (s.pose !== 'stand' && s.pose !== 'sit') return `pose ${s.pose}`;
  if (s.onWindow ? Math.abs(s.dy) >= 2.2 * s.C : !s.inFloorZone) return 'wrong level';
  const side = Math.abs(s.dx);
  if (!(side >= s.C && side <= 9 * s.C)) return 'out of range';
  return null;
}

export const DEFER_S = 10;

// The word kept while the pet is mid-move: one at a time, the newest wins, and it goes stale
// after 10 s of wall time (the landing may never come in time to make sense of it).
export function makeDeferral() {
  let kept = null;
  return {
    get word() {
      return kept ? kept.word : null;
    },
    // Returns the log lines of keeping it.
    offer(word, nowMs) {
      const lines = [];
      if (kept) lines.push(`command replaced: ${kept.word} by ${word}`);
      kept = { word, until: nowMs + DEFER_S * 1000 };
      lines.push(`command deferred: mid-air, runs on landing: ${word}`);
      return lines;
    },
    // Once free: {run: word}, {dropped: word, line} or null.
    take(nowMs) {
      if (!kept) return null;
      const k = kept;
      kept = null;
      if (nowMs > k.until) return { dropped: k.word, line: `command dropped: mid-air too long: ${k.word}` };
      return { run: k.word };
    },
  };
}
