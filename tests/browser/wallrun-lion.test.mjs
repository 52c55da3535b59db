// The lion's tail through a run up a window's side, on his own page in Chromium (software WebGL)
// with the generated lion, a fake stage host and a fake clock: on the wall it holds its shape
// within its limits, no joint goes under the floor or into the wall's side, and after the move it
// is the clip's again.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openWalker, walkerHost } from './lib/walker-host.mjs';

const ID = 'lion-c2';
const SCREEN = { w: 1400, h: 800, floor: 40, menu: 25, left: 0, right: 1400 };
const WIN = { id: 7, x0: 800, x1: 1200, top: 420, bottom: 20, app: '' };

let host;

before(async () => {
  host = await walkerHost([ID], { seed: 3, name: 'wallrun-lion' });
});

after(async () => {
  if (host) await host.close();
});

const phases = (text) => text.filter((l) => /^wall run: [a-z:-]+( \(|$)/.test(l)).map((l) => l.slice('wall run: '.length));

test('his tail on the wall: its shape within its limits, clear of the floor and the wall, the clip\'s after', async () => {
  const lion = await openWalker(host, ID, { x: 200, screen: SCREEN, optional: /\/3d\/lib\/apart\.js$|roar\.m4a/ });
  await lion.frame.evaluate((w) => window.catWindows([w]), WIN);
  await lion.advance(2, 250);
  await lion.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    W.pos.x = 200;
    window.tailTrack = [];
    const after = W.climb.afterFrame;
    const names = ['tail_01', 'tail_02', 'tail_03', 'tail_04', 'neck', 'Spine_base'];
    const bones = new Map();
    W.model.traverse((o) => {
      if (o.isBone && names.includes(o.name) && !bones.has(o.name)) bones.set(o.name, o);
    });
    const at = (n) => {
      const p = bones.get(n).getWorldPosition(bones.get(n).position.clone());
      return [p.x, p.y];
    };
    W.climb.afterFrame = (...a) => {
      after(...a);
      const info = W.climb.wallInfo();
      window.tailTrack.push({ phase: info.phase, joints: names.map(at), weight: info.tail, t: W.clock });
    };
    window.catCommand('climb');
  });
  await lion.advance(22, 250);
  const ph = phases(await lion.lines());
  const track = await lion.frame.evaluate(() => window.tailTrack);
  assert.deepEqual(lion.errors(), []);
  const wall = track.filter((f) => f.phase === 'wall');
  assert.ok(wall.length > 3, `frames on the wall: ${ph.join(', ')}`);
  const height = await lion.frame.evaluate(() => window.OrrinvaleWalker.W.climb.wallInfo().pet.height);
  const DEG = Math.PI / 180;
  const shape = [6, 8, 10, 8];
  let held = 0;
  for (const f of wall) {
    const [j1, j2, j3, j4, neck, pelvis] = f.joints;
    const joints = [j1, j2, j3, j4];
    for (const [x, y] of joints) {
      assert.ok(y >= SCREEN.floor + 0.1 * height - 1, `over the floor on the wall: ${y}`);
      assert.ok(x <= WIN.x0 + 1, `not into the wall's side: ${x}`);
    }
    // Each bone's angle off the back toward the belly (facing the wall, upright: the back runs
    // down, the belly is toward the wall, counter-clockwise): within 15 degrees over the back and
    // 25 past its shape, where the floor does not bend it up.
    if (joints.some(([, y]) => y < SCREEN.floor + 0.1 * height + 2)) continue;
    const back = Math.atan2(pelvis[1] - neck[1], pelvis[0] - neck[0]);
    for (let i = 0; i < 3; i++) {
      let off = Math.atan2(joints[i + 1][1] - joints[i][1], joints[i + 1][0] - joints[i][0]) - back;
      off -= 2 * Math.PI * Math.round(off / (2 * Math.PI));
      assert.ok(off >= -15 * DEG - 0.02 && off <= (shape[i] + 25) * DEG + 0.02, `bone ${i}: ${(off / DEG).toFixed(1)} degrees at ${f.t}`);
    }
    held++;
  }
  assert.ok(held > 3, 'frames with the shape held clear of the floor');
  // Back to the clip after the move.
  const lastWall = track.map((f) => f.phase).lastIndexOf('wall');
  const done = track.findIndex((f, i) => i > lastWall && f.phase === 'none');
  assert.ok(done > 0, ph.join(', '));
  const later = track.filter((f, i) => i > done && f.t - track[done].t > 0.4);
  assert.ok(later.length && later.every((f) => f.weight === 0), 'the clip\'s tail again');
  await lion.page.close();
});
