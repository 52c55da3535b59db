// The wall run's checks: the same wall, the let-go's fall, the sides turned down, giving up looking.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fallAt, hopelessAfter, letGo, makeTurnedDown, sameWall, takesWall } from '../../web/3d/lib/wallrun-checks.js';
import { planSide, planUp } from '../../web/3d/lib/wallrun-plan.js';

const PET = { family: 'dog', height: 50, body: 60, shoulder: 30, hip: 32, catchReach: 65, tallest: 80, restTall: 50, runUp: 300, stride: 100 };
const SCREEN = { w: 1920, h: 1080, floor: 40, menu: 30, left: 0, right: 1920 };
const W = { id: 1, x0: 800, x1: 1200, top: 400, bottom: 40 };
const PLAN = planSide(W, 'L', { pet: PET, wins: [W], screen: SCREEN });
const move = (phase, extra = {}) => ({ plan: PLAN, phase, top0: 400, ride: 0, screen0: SCREEN, ...extra });

test('the same wall: a top that settles, follows or moves; a side ridden or let go', async (t) => {
  const rows = [
    // [why, window now, phase, gone or the plan's top and wall]
    ['settled by 1 point in the catch', { ...W, top: 401 }, 'catch', { topY: 400, wallX: 800 }],
    ['moved 2.5 points in the run-up: followed', { ...W, top: 402.5 }, 'runup', { topY: 402.5, wallX: 800 }],
    ['moved 3 points before the plant: followed', { ...W, top: 397 }, 'plant', { topY: 397, wallX: 800 }],
    ['moved 2.5 points on the wall', { ...W, top: 402.5 }, 'wall', 'top-moved:wall'],
    ['moved 4 points in the run-up', { ...W, top: 404 }, 'runup', 'top-moved:runup'],
    ['nudged 8 points (under 0.15 bodies)', { ...W, x0: 808 }, 'wall', { topY: 400, wallX: 808, landX: 848 }],
    ['nudged 10 points (over 0.15 bodies)', { ...W, x0: 790 }, 'wall', 'wall-moved'],
    ['closed', null, 'wall', 'window-closed'],
    ['no longer whole', { ...W, x1: NaN }, 'runup', 'window-closed'],
  ];
  for (const [why, w, phase, want] of rows) {
    await t.test(why, () => {
      const r = sameWall(move(phase), w ? [w] : [], SCREEN, PET);
      if (typeof want === 'string') assert.equal(r.gone, want);
      else for (const [k, v] of Object.entries(want)) assert.equal(r.plan[k], v, k);
    });
  }
  await t.test('the ride adds up over the frames', () => {
    const first = sameWall(move('wall'), [{ ...W, x0: 805 }], SCREEN, PET);
    assert.equal(first.ride, 5);
    const back = sameWall({ ...move('wall'), plan: first.plan, ride: first.ride }, [{ ...W, x0: 799 }], SCREEN, PET);
    assert.equal(back.gone, 'wall-moved', '5 there and 6 back is 11 of the 9 allowed');
  });
  await t.test('the screen changed, or a window came over the side or the top', () => {
    assert.equal(sameWall(move('wall'), [W], { ...SCREEN, floor: 50 }, PET).gone, 'screen-changed');
    const side = { id: 2, x0: 760, x1: 790, top: 300, bottom: 100 };
    assert.equal(sameWall(move('wall'), [side, W], SCREEN, PET).gone, 'covered');
    const top = { id: 3, x0: 780, x1: 1150, top: 600, bottom: 420 };
    assert.equal(sameWall(move('wall'), [top, W], SCREEN, PET).gone, 'covered');
    const behind = { id: 4, x0: 760, x1: 790, top: 300, bottom: 100 };
    assert.equal(sameWall(move('wall'), [W, behind], SCREEN, PET).gone, undefined);
  });
});

test('a let-go comes down half a pet off the wall, never in no time', () => {
  const G = 2600;
  const p = { x: 808, y: 300 };
  const f = letGo({ p, v: { x: 0, y: 100 }, wallX: 800, d: 1, pet: PET, screen: SCREEN, G, bounds: [0, 1920] });
  assert.equal(f.x1, 800 - 44);
  const land = fallAt(f, p, { x: 0, y: 100 }, G, f.air);
  assert.ok(Math.abs(land.x - f.x1) < 1e-9);
  assert.ok(Math.abs(land.y - (SCREEN.floor + PET.hip)) < 1e-6, `the pelvis at ${land.y} at the floor`);
  assert.ok(Math.abs(f.turnT - 0.8 * f.air) < 1e-12);
  const low = letGo({ p: { x: 808, y: 60 }, v: { x: 0, y: -300 }, wallX: 800, d: 1, pet: PET, screen: SCREEN, G });
  assert.equal(low.air, 0.15);
  const kept = letGo({ p, v: { x: 0, y: 0 }, wallX: 20, d: 1, pet: PET, screen: SCREEN, G, bounds: [10, 1900] });
  assert.equal(kept.x1, 10, 'kept inside the floor bounds');
  const edge = letGo({ p: { x: 30, y: 300 }, v: { x: 0, y: 0 }, wallX: 0, d: -1, pet: PET, screen: SCREEN, G, edge: 0 });
  assert.equal(edge.x1, 44 + 25, 'off the screen edge: a dog comes down half a height further out');
});

test('sides turned down are forgotten when their window closes or changes', () => {
  const td = makeTurnedDown();
  td.add(W, '1:L', SCREEN);
  td.add({ id: 2, x0: 10, x1: 200, top: 300, bottom: 40 }, '2:R', SCREEN);
  assert.deepEqual(td.list([W, { id: 2, x0: 10, x1: 200, top: 300, bottom: 40 }], SCREEN), ['1:L', '2:R']);
  assert.deepEqual(td.list([{ ...W, top: 401 }], SCREEN), []);
  assert.equal(td.size, 0, 'nothing kept for a closed or changed window');
  td.add(W, '1:L', SCREEN);
  assert.deepEqual(td.list([W], { ...SCREEN, h: 1000 }), [], 'the screen changed');
});

test('no way and no window busy: stop looking at once', () => {
  const pos = { x: 100, y: 40 };
  assert.equal(hopelessAfter(planUp({ pet: PET, pos, wins: [], screen: SCREEN })), true);
  const busy = planUp({ pet: PET, pos, wins: [W], screen: SCREEN, busy: ['1:L', '1:R', 'edge:L', 'edge:R'] });
  assert.equal(hopelessAfter(busy), false, 'another pet may leave the wall');
  assert.equal(hopelessAfter(planUp({ pet: PET, pos, wins: [W], screen: SCREEN })), false, 'a way');
});

test('for an asked climb pets passing on the floor or resting on the top leave the wall', () => {
  const rows = [
    // [feet y, asked, takes]
    [40, true, false],
    [52, true, false],
    [53, true, true],
    [387, true, true],
    [388, true, false],
    [40, false, true],
  ];
  for (const [y, asked, takes] of rows) assert.equal(takesWall(y, PLAN, PET, SCREEN, asked), takes, `feet at ${y}`);
});
