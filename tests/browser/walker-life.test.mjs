// The walker page's life in Chromium (software WebGL) with a generated dog, a fake stage host, a
// fake clock and a seeded random source: it walks to a pointer and sits when nothing calls, gives
// up a home it cannot reach, walks back in when the screen shrinks, posts its body box ten times
// a second, and draws into a canvas no bigger than the patch round it, which follows it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openWalker, walkerHost } from './lib/walker-host.mjs';

const ID = 'dog-doberman';
const OPTIONAL = /\/3d\/lib\/(apart|climb|move-rules|hoop|wallrun|chill-pause)\.js$/;
const SCREEN = { w: 800, h: 600, floor: 40, menu: 25, left: 0, right: 800 };

let host;

before(async () => {
  host = await walkerHost([ID], { seed: 11, name: 'walker-life' });
});

after(async () => {
  if (host) await host.close();
});

// The dog in a fake stage under the fake clock, started on SCREEN.
async function startDog({ x = null, screen = SCREEN } = {}) {
  const base = await openWalker(host, ID, { x, screen, optional: OPTIONAL });
  const { page, frame } = base;
  const dog = {
    ...base,
    // Moves the page's clock on, a second of frames per call.
    async advance(seconds, each) {
      for (let s = 0; s < seconds; s++) {
        if (each) await frame.evaluate(each, s);
        await frame.evaluate(() => window.__clock.advance(1000));
      }
    },
    state: () => frame.evaluate(() => window.OrrinvaleWalker.state),
    posts: (name) => page.evaluate((n) => fakeStage.posts.filter((p) => p.name === n), name),
  };
  return dog;
}

test('it walks to a pointer that moved, and sits when nothing calls', async () => {
  const dog = await startDog({ x: 200 });
  await dog.advance(1);
  // The pointer sweeps in along the floor, then rests at x 650.
  await dog.frame.evaluate(() => {
    for (let i = 0; i <= 10; i++) window.catMouse(400 + i * 25, 60);
  });
  await dog.advance(8);
  let s = await dog.state();
  let text = await dog.lines();
  assert.ok(text.includes('follow: pointer at 650,60'), text.join('\n'));
  assert.ok(Math.abs(s.x - (650 - 95)) <= 25, `stopped near the pointer: x ${s.x}`);
  assert.equal(s.face, 1);
  // Nothing calls: the pointer stays where it is, no other pet is out. It sits within a while.
  await dog.advance(40);
  text = await dog.lines();
  const after = text.slice(text.indexOf('follow: lost interest') + 1);
  assert.ok(after.some((l) => l.startsWith('clip Sit_start ')), after.join('\n'));
  assert.ok(!after.some((l) => l.startsWith('walk: ')), 'no walk without a purpose');
  s = await dog.state();
  assert.ok(Math.abs(s.x - (650 - 95)) <= 25, `it stayed: x ${s.x}`);
  assert.deepEqual(dog.errors(), []);
  assert.ok(!text.some((l) => l.startsWith('error')), text.filter((l) => l.startsWith('error')).join('\n'));
  await dog.page.close();
});

test('a home it cannot reach: "homeOff" after 20 s, and it lives on as usual', async () => {
  const dog = await startDog();
  await dog.frame.evaluate(() => {
    // Its top too near the menu bar for her to stand on: no way up, not even off a screen edge.
    window.catWindows([{ id: 7, x0: 100, x1: 700, top: 500, bottom: 100, app: '' }]);
    window.chillPlan({ on: true, win: 7, x: 400, home: true, mode: 'win' });
  });
  await dog.advance(19);
  assert.deepEqual(await dog.posts('homeOff'), []);
  await dog.advance(2);
  const off = await dog.posts('homeOff');
  assert.deepEqual(off.map((p) => p.v), [true]);
  const text = await dog.lines();
  assert.ok(text.includes('home: seat on window 7'));
  assert.ok(text.includes('home: not on window 7 after 20 s, she lives as usual until the next home'));
  const chill = await dog.posts('chill');
  assert.ok(chill.length >= 2, 'the Chill report went');
  assert.ok(chill.every((p) => typeof p.v.w === 'number' && Array.isArray(p.v.ways)));
  await dog.page.close();
});

test('a screen that shrinks under it walks it back in first', async () => {
  const dog = await startDog({ x: 700 });
  await dog.advance(1);
  await dog.frame.evaluate(() => window.catScreen({ w: 500, right: 500 }));
  await dog.advance(10);
  const text = await dog.lines();
  assert.ok(text.some((l) => /^corner: at x 700, outside 70\.\.430; walks back in$/.test(l)), text.join('\n'));
  const s = await dog.state();
  assert.ok(s.x <= 438 && s.x >= 380, `back in at x ${s.x}`);
  await dog.page.close();
});

test('"rect" ten times a second; a canvas the size of the patch that follows the pet', async () => {
  const dog = await startDog({ x: 150 });
  await dog.advance(1);
  const before = (await dog.posts('rect')).length;
  await dog.advance(3);
  const rects = (await dog.posts('rect')).slice(before);
  assert.ok(Math.abs(rects.length - 30) <= 1, `${rects.length} in 3 s`);
  const box = (r) => Array.isArray(r) && r.length === 4 && r[0] < r[1] && r[2] < r[3];
  assert.ok(rects.every((p) => box(p.v)), 'each a box');

  // The canvas: where it is and how big, in CSS pixels of the 800 x 600 page.
  const canvas = () =>
    dog.frame.evaluate(() => {
      const c = document.querySelector('canvas');
      const m = /translate\((-?[\d.]+)px, (-?[\d.]+)px\)/.exec(c.style.transform);
      return { x: Number(m[1]), top: Number(m[2]), w: c.clientWidth, h: c.clientHeight, bw: c.width, bh: c.height };
    });
  const check = async () => {
    const c = await canvas();
    const s = await dog.state();
    const r = s.rect;
    // The canvas holds the body box (y up on the stage, down on the page).
    assert.ok(c.x <= r.x0 && c.x + c.w >= r.x1, `x ${c.x}..${c.x + c.w} holds ${r.x0}..${r.x1}`);
    const y0 = 600 - c.top - c.h;
    assert.ok(y0 <= r.y0 && y0 + c.h >= r.y1, `y ${y0}..${y0 + c.h} holds ${r.y0}..${r.y1}`);
    // No larger than the patch rule allows: the patch (box + 0.3 CAT_PX a side, 0.15 below
    // and 0.25 above) widened by 0.6 CAT_PX a side when last set (the pose may have changed a
    // little since: 20 pt of slack a side).
    const pw = r.x1 - r.x0 + 60;
    const ph = r.y1 - r.y0 + 40;
    assert.ok(c.w <= pw + 120 + 40 && c.h <= ph + 120 + 40, `canvas ${c.w} x ${c.h}, patch ${pw} x ${ph}`);
    assert.ok(c.w <= 450 && c.h <= 300, `canvas ${c.w} x ${c.h}`);
    assert.equal(c.bw, c.w, 'device pixel ratio 1');
    return { c, s };
  };
  const first = await check();
  await dog.frame.evaluate(() => {
    for (let i = 0; i <= 10; i++) window.catMouse(300 + i * 40, 60);
  });
  await dog.advance(6);
  const second = await check();
  assert.ok(second.s.x - first.s.x > 200, `walked from ${first.s.x} to ${second.s.x}`);
  const moved = second.c.x - first.c.x;
  assert.ok(Math.abs(moved - (second.s.x - first.s.x)) < 80, `the canvas moved ${moved}`);
  await dog.page.close();
});
