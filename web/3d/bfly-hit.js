// The butterflies' press box: the square the stage catches presses in, drawn round the resting
// butterfly nearest the pointer. It lies wholly inside the pick-up circle, so a press the stage
// catches in it always lands on that butterfly.
(function (global) {
  'use strict';

  const REACH = 0.7; // a press picks up the resting butterfly within 0.7 S
  const HALF = REACH / Math.SQRT2; // half the side of the press box, in S

  const isNum = (v) => typeof v === 'number' && Number.isFinite(v);

  // flies: [{x, y, state, riding, shown}] in page points (origin top-left, y down); ptr: {x, y}
  // in the page's frame; S the size in points; H the page height. Answers [x0, x1, y0, y1] in
  // stage points (origin bottom-left) taken inward to whole points, or null.
  function grabBox(flies, ptr, S, H) {
    if (!Array.isArray(flies) || !ptr || typeof ptr !== 'object') return null;
    if (!isNum(ptr.x) || !isNum(ptr.y) || !isNum(S) || !(S > 0) || !isNum(H)) return null;
    let best = null;
    let bestD = Infinity;
    for (const f of flies) {
      // A butterfly still landing or riding the pointer moves: a box left behind would catch
      // a press after it had gone.
      if (!f || f.shown !== true || f.riding === true || f.state !== 'rest') continue;
      if (!isNum(f.x) || !isNum(f.y)) continue;
      const d = Math.hypot(f.x - ptr.x, f.y - ptr.y);
      if (d < bestD) {
        bestD = d;
        best = f;
      }
    }
    if (!best) return null;
    const h = S * HALF;
    const y = H - best.y;
    return [Math.ceil(best.x - h), Math.floor(best.x + h), Math.ceil(y - h), Math.floor(y + h)];
  }

  global.BflyHit = Object.freeze({ REACH, HALF, grabBox });
})(globalThis);
