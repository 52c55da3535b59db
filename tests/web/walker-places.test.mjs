// Where a walker may stand and walk: window-top stretches, the ranges, the walk's goal, what a
// new window list does to a pet on a window, and the drop's time.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import * as P from '../../web/3d/walker-places.mjs';

const C = 100;
const SCR = { w: 1440, h: 900, floor: 0, menu: 25, left: 0, right: 1440 };
const win = (id, x0, x1, top, bottom = top - 400) => ({ id, x0, x1, top, bottom, app: '' });
const MENU_LINE = SCR.h - SCR.menu; // 875

test('topSegments: head room, floor clearance, windows in front and short pieces', () => {
  const cases = [
    // [why, windows front to back, expected stretches [id, a, b]]
    ['2 CAT_PX under the menu line is a perch (1.05 CAT_PX of head room is the rule)', [win(1, 100, 700, MENU_LINE - 2 * C)], [[1, 100, 700]]],
    ['1 CAT_PX under the menu line: no head room', [win(1, 100, 700, MENU_LINE - 1 * C)], []],
    ['1.2 CAT_PX over the floor: too low', [win(1, 100, 700, SCR.floor + 1.2 * C)], []],
    ['1.3 CAT_PX over the floor: just high enough', [win(1, 100, 700, SCR.floor + 1.3 * C)], [[1, 100, 700]]],
    ['a top past the screen sides is cut to the screen', [win(1, -300, 2000, 500)], [[1, 0, 1440]]],
    [
      'a window in front whose bottom lies 1 CAT_PX over the top cuts it, with 0.3 CAT_PX either side',
      [win(2, 300, 500, 900, 500 + C), win(1, 0, 1000, 500)],
      [[1, 0, 270], [1, 530, 1000]],
    ],
    ['a window in front whose top is 5 pt under the top leaves it whole', [win(2, 300, 700, 495, 100), win(1, 0, 1000, 500)], [[2, 300, 700], [1, 0, 1000]]],
    [
      'a front window that covers all but short pieces: pieces under 2.6 CAT_PX are dropped',
      [win(2, 200, 700, 800, 520), win(1, 0, 1000, 500)],
      [[1, 730, 1000]],
    ],
    ['the Chill plank never covers a top (too short to be a stretch itself)', [win(P.PLANK_ID, 300, 500, 560, 520), win(1, 0, 1000, 500)], [[1, 0, 1000]]],
  ];
  for (const [why, wins, want] of cases) {
    const got = P.topSegments(wins, SCR, C).map((s) => [s.id, s.a, s.b]);
    assert.deepEqual(got, want, why);
  }
});

test('ranges: floor, push-back and target, on the floor and on a window, an open quiet side and the hoop wall', () => {
  const base = { scr: SCR, C, support: { kind: 'floor' }, x: 700, segs: [], hoopEdge: null, quietSide: 0, corridor: null, wall: null };
  assert.deepEqual(P.floorBounds(base), [95, 1345]);
  assert.deepEqual(P.moveBounds(base), [70, 1370]);
  assert.deepEqual(P.moveBounds({ ...base, quietSide: -1 }), [-230, 1370], 'the open left side lies 3 CAT_PX further out');
  assert.deepEqual(P.moveBounds({ ...base, quietSide: 1 }), [70, 1670]);
  assert.deepEqual(P.floorBounds({ ...base, hoopEdge: { lo: -200, hi: 1345 } }), [-200, 1345], 'the open hoop edge widens the floor');
  assert.deepEqual(P.bounds({ ...base, corridor: [300, 400] }), [300, 400], 'the climb corridor wins');
  assert.deepEqual(P.surfaceRange({ ...base, corridor: [300, 400] }), [95, 1345]);
  assert.deepEqual(P.floorBounds({ ...base, wall: ([lo, hi]) => [lo, Math.min(hi, 600)] }), [95, 600], 'the hoop wall cuts it');
  const segs = P.topSegments([win(7, 200, 800, 500)], SCR, C);
  const onWin = { ...base, support: { kind: 'win', id: 7, x0: 200, top: 500 }, segs, x: 500 };
  assert.deepEqual(P.moveBounds(onWin), [250, 750]);
  assert.deepEqual(P.bounds(onWin), [280, 720]);
  assert.deepEqual(P.moveBounds({ ...onWin, x: 210 }), [210, 210], 'off its stretch: nowhere to go');
  assert.equal(P.groundHeight(SCR, onWin.support, [win(7, 200, 800, 520)], 500), 520);
  assert.equal(P.groundHeight(SCR, onWin.support, [], 505), 505, 'a window gone: where the pet is');
});

test('walkGoal: back in from outside first, the overlap of the ranges, no overlap no walk', () => {
  const push = [70, 1370];
  const target = [95, 1345];
  assert.equal(P.walkGoal(1379, 200, push, target), 1370, '9 pt outside: back to the range, whatever the target');
  assert.equal(P.walkGoal(1377, 200, push, target), 200, '7 pt outside: walks where asked');
  assert.equal(P.walkGoal(500, 5000, push, target), 1345);
  assert.equal(P.walkGoal(500, -40, push, target), 95);
  assert.equal(P.walkGoal(500, 300, push, [1400, 1500]), null, 'no overlap');
  assert.equal(P.walkGoal(500, NaN, push, target), null);
});

test('the window watcher: small moves carry, big ones and covers drop, a closed window drops', () => {
  const sup = { kind: 'win', id: 7, x0: 200, top: 500 };
  const at = (wins, x = 500) => P.watchWindows(sup, wins, P.topSegments(wins, SCR, C), x, C);
  assert.deepEqual(at([win(7, 300, 900, 500)]), { carry: [100, 0] }, '100 pt sideways carries a 100 pt pet');
  assert.deepEqual(at([win(7, 500, 1100, 500)]), { fall: 'the window jumped away' }, '300 pt drops it');
  assert.deepEqual(at([win(7, 200, 800, 660)]), { fall: 'the window jumped away' }, '1.6 CAT_PX up');
  assert.deepEqual(at([win(7, 200, 800, 640)]), { carry: [0, 140] });
  assert.deepEqual(at([]), { fall: 'the window closed' });
  assert.deepEqual(at([win(9, 300, 700, 900, 520), win(7, 200, 800, 500)]), { fall: 'nothing left under its paws' }, 'covered');
  assert.deepEqual(at([win(7, 200, 800, 860)]), { fall: 'the window jumped away' });
  assert.equal(at([win(7, 200, 800, 500)]), null, 'unchanged');
  assert.equal(P.watchWindows({ kind: 'floor' }, [], [], 500, C), null);
});

test('dropTime: a floor at or above the pet lands at once', () => {
  assert.equal(P.dropTime(0, 2600), 0);
  assert.equal(P.dropTime(-30, 2600), 0);
  assert.equal(P.dropTime(NaN, 2600), 0);
  assert.ok(Math.abs(P.dropTime(1300, 2600) - 1) < 1e-12);
});

test('windows from the stage are checked: any number that is not finite drops the window', () => {
  const list = P.cleanWindows([win(1, 0, 100, 500), { id: 2, x0: 0, x1: NaN, top: 1, bottom: 0 }, null, { id: '3', x0: 0, x1: 1, top: 1, bottom: 0 }]);
  assert.deepEqual(list.map((w) => w.id), [1]);
  assert.deepEqual(P.cleanWindows('nope'), []);
});
