// The body box and the drawn patch as pure functions: the canvas covers only the patch round the
// pet (not the whole stage window), moves with it by translation and changes size only when the
// patch outgrows it or has long been much smaller.

export const TOO_BIG_FRAMES = 45;

// The body box from the world points of the bones that bound it: [x0, x1, y0, y1] widened.
export function bodyBox(points, C) {
  let x0 = Infinity;
  let x1 = -Infinity;
  let y0 = Infinity;
  let y1 = -Infinity;
  for (const p of points) {
    if (!p) continue;
    if (p.x < x0) x0 = p.x;
    if (p.x > x1) x1 = p.x;
    if (p.y < y0) y0 = p.y;
    if (p.y > y1) y1 = p.y;
  }
  if (!Number.isFinite(x0) || !Number.isFinite(y0)) return null;
  return { x0: x0 - 0.12 * C, x1: x1 + 0.12 * C, y0: y0 - 0.05 * C, y1: y1 + 0.2 * C };
}

// The patch to draw: the body box with room for the pose to change, and the bowl when shown
// ({x, base, R} in points: its half width R and its base height).
export function patchOf(box, C, bowl) {
  let x0 = box.x0 - 0.3 * C;
  let x1 = box.x1 + 0.3 * C;
  let y0 = box.y0 - 0.15 * C;
  let y1 = box.y1 + 0.25 * C;
  if (bowl) {
    x0 = Math.min(x0, bowl.x - bowl.halfW);
    x1 = Math.max(x1, bowl.x + bowl.halfW);
    y0 = Math.min(y0, bowl.y0);
    y1 = Math.max(y1, bowl.y1);
  }
  return { x0, x1, y0, y1 };
}

const inside = (p, v) => v && p.x0 >= v.x && p.x1 <= v.x + v.w && p.y0 >= v.y && p.y1 <= v.y + v.h;

// The view for this frame. `state` {view, tooBig}: the last view and how many frames in a row
// it was more than three times the patch's area. Answers the new state; `changed` when the view
// was set again.
export function nextView(state, patch, scr, C) {
  const area = Math.max(1, (patch.x1 - patch.x0) * (patch.y1 - patch.y0));
  const v = state.view;
  const tooBig = v && v.w * v.h > 3 * area ? state.tooBig + 1 : 0;
  // What of the patch lies on the screen is what the view must hold.
  const seen = {
    x0: Math.max(0, patch.x0),
    x1: Math.min(scr.w, patch.x1),
    y0: Math.max(0, patch.y0),
    y1: Math.min(scr.h, patch.y1),
  };
  const offScreen = seen.x0 >= seen.x1 || seen.y0 >= seen.y1;
  if (v && (offScreen || inside(seen, v)) && tooBig <= TOO_BIG_FRAMES) return { view: v, tooBig, changed: false };
  const m = 0.6 * C;
  const x0 = Math.floor(Math.max(0, patch.x0 - m));
  const x1 = Math.ceil(Math.min(scr.w, patch.x1 + m));
  const y0 = Math.floor(Math.max(0, patch.y0 - m));
  const y1 = Math.ceil(Math.min(scr.h, patch.y1 + m));
  const view = { x: x0, y: y0, w: Math.max(1, x1 - x0), h: Math.max(1, y1 - y0) };
  return { view, tooBig: 0, changed: true };
}

// The canvas's offset from the page's top-left corner, in CSS pixels (y down).
export function canvasOffset(view, scr) {
  return [view.x, scr.h - view.y - view.h];
}
