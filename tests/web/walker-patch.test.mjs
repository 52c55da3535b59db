// The drawn patch: a pet gone past a screen side still gets a view of at least 1 x 1 pt, a patch
// inside the view keeps it, and the bowl widens the patch.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { nextView, patchOf } from '../../web/3d/walker-patch.mjs';

const C = 100;
const scr = { w: 800, h: 600 };

test('the view: never empty, even for a patch wholly off the screen', () => {
  const rows = [
    // [patch, last view]
    [{ x0: 900, x1: 1000, y0: 40, y1: 140 }, null], // past the right side
    [{ x0: -300, x1: -200, y0: 40, y1: 140 }, null], // past the left side
    [{ x0: 100, x1: 200, y0: 700, y1: 800 }, null], // above the top
    [{ x0: 900, x1: 1000, y0: 40, y1: 140 }, { x: 10, y: 10, w: 5, h: 5 }],
  ];
  for (const [patch, view] of rows) {
    const v = nextView({ view, tooBig: 0 }, patch, scr, C).view;
    assert.ok(v.w >= 1 && v.h >= 1 && Number.isInteger(v.w) && Number.isInteger(v.h), JSON.stringify({ patch, v }));
  }
});

test('the view is kept while the patch fits, set again when it does not', () => {
  const box = { x0: 300, x1: 400, y0: 40, y1: 120 };
  const first = nextView({ view: null, tooBig: 0 }, patchOf(box, C, null), scr, C);
  assert.equal(first.changed, true);
  const again = nextView(first, patchOf({ ...box, x0: 305, x1: 405 }, C, null), scr, C);
  assert.equal(again.changed, false);
  const bowl = patchOf(box, C, { x: 150, halfW: 90, y0: 10, y1: 70 });
  assert.equal(bowl.x0, 60);
  assert.equal(bowl.y0, 10);
  assert.equal(nextView(again, bowl, scr, C).changed, true);
});
