// The hoop on the walker page in Chromium (software WebGL) with the generated dog, a fake stage
// host, a fake clock and a seeded random source: a single ring answers "ready" then "jumped" with
// the body inside the ring at the crossing; a chain of two close rings goes in one flight; a
// clip order touches the rim and the clean retry comes back the other way; "end" stops her with
// no report; an order during a press waits, and is refused after 4.5 s; an invalid order is
// ignored; the running jump outside the "jump" phase is refused and logged.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { openWalker, walkerHost } from './lib/walker-host.mjs';

const ID = 'dog-doberman';
const CAT = 'cat-sphynx';
const OPTIONAL = /\/3d\/lib\/(apart|wallrun)\.js$/;
const SCREEN = { w: 1600, h: 800, floor: 40, menu: 25, left: 0, right: 1600 };

let host;

before(async () => {
  host = await walkerHost([ID, CAT], { seed: 7, name: 'hoop' });
});

after(async () => {
  if (host) await host.close();
});

async function startDog(x = 500, id = ID) {
  const base = await openWalker(host, id, { x, screen: SCREEN, optional: OPTIONAL });
  const { page, frame } = base;
  const dog = {
    ...base,
    advance: (seconds, step = 250) => base.advance(seconds, step),
    reports: async () => page.evaluate(() => fakeStage.posts.filter((p) => p.name === 'hoop').map((p) => p.v)),
    // Stands her on the floor at x, facing right, in her life.
    async place(px) {
      await frame.evaluate((x) => {
        const W = window.OrrinvaleWalker.W;
        W.support = { kind: 'floor' };
        W.pos.x = x;
        W.pos.y = W.scr.floor;
        W.face = 1;
        W.run(W.life(), 'life');
      }, px);
    },
    // Sends a layout and an order through the page's listener.
    async send(...msgs) {
      await frame.evaluate((list) => list.forEach((m) => window.hoopOrder(m)), msgs);
    },
    // Records her feet and the crossing test for every frame while the hoop owns her.
    async track() {
      await frame.evaluate(() => {
        const W = window.OrrinvaleWalker.W;
        window.hoopTrack = [];
        const after = W.climb.afterFrame;
        W.climb.afterFrame = (...a) => {
          after(...a);
          window.hoopTrack.push({ x: W.pos.x, y: W.pos.y, pose: W.pose, rect: W.rect && { ...W.rect }, clip: W.clips.currentName() });
        };
      });
    },
  };
  // The standing height settles over a few seconds of her standing life.
  await dog.advance(3);
  return dog;
}

// A ring standing on the floor at x as the stage stands one: centre 100 pt above the floor, radius 64 pt.
const ring = (x, over = 100) => ({ x, y: SCREEN.floor + over, tilt: 0, r: 64, h: SCREEN.floor + over + 64, foot: SCREEN.floor });
const order = (id, hoop, extra = {}) => ({ id, op: 'hoop', hoop, from: 'L', clip: false, level: 'learning', at: 0, shyRefuse: 0, ...extra });

test('a single ring: "ready", then "jumped", the body through the opening; the log tells the steps', async () => {
  const dog = await startDog();
  await dog.place(500);
  await dog.track();
  const r = ring(900);
  await dog.send({ op: 'layout', hoops: [r] }, order(1, r));
  await dog.advance(12);
  const reports = await dog.reports();
  assert.deepEqual(reports, [[1, 'ready'], [1, 'jumped']], (await dog.lines()).filter((l) => l.startsWith('hoop')).join('\n'));
  const text = await dog.lines();
  for (const step of ['installed', 'layout', 'start', 'plan', 'takeoff', 'land', 'report', 'runout', 'stopped', 'end'])
    assert.ok(text.some((l) => l.startsWith(`hoop: ${step} {`)), `${step}\n${text.filter((l) => l.startsWith('hoop')).join('\n')}`);
  // Crossing the ring plane in the air, her box lies inside the opening.
  const track = await dog.frame.evaluate(() => window.hoopTrack);
  const cross = track.findIndex((p, i) => i > 0 && track[i - 1].x < r.x && p.x >= r.x);
  assert.ok(cross > 0, 'she passed the ring');
  const at = track[cross];
  assert.equal(at.pose, 'air');
  assert.ok(at.rect.y0 >= r.y - r.r - 2 && at.rect.y1 <= r.y + r.r + 2, `box ${JSON.stringify(at.rect)} in ring ${r.y - r.r}..${r.y + r.r}`);
  const end = track.at(-1);
  assert.ok(end.x > r.x + 40, 'ran out past the ring');
  assert.equal(end.y, SCREEN.floor);
  // The running jump played, and only inside the jump.
  assert.ok(track.some((p) => p.clip === 'Jump_Run_IP'));
  assert.deepEqual(dog.errors(), []);
  await dog.page.close();
});

test('two close rings in a chain: both reported with their course index, in one flight', async () => {
  const dog = await startDog();
  await dog.place(400);
  const a = ring(800, 80);
  const b = ring(940, 80);
  await dog.send({ op: 'layout', hoops: [a, b] }, order(4, a, { course: [a, b], i: 0, chain: true, together: 0.3, mix: 0 }));
  await dog.advance(14);
  const reports = await dog.reports();
  const text = await dog.lines();
  assert.deepEqual(reports, [[4, 'ready'], [4, 'jumped', 0], [4, 'jumped', 1]], text.filter((l) => l.startsWith('hoop')).join('\n'));
  assert.ok(text.some((l) => l.startsWith('hoop: group {"n":2')), 'one flight');
  assert.equal(text.filter((l) => l.startsWith('hoop: takeoff')).length, 1);
  await dog.page.close();
});

test('a clip order: "clipped", then the clean retry the other way', async () => {
  const dog = await startDog();
  await dog.place(500);
  const r = ring(900);
  await dog.send({ op: 'layout', hoops: [r] }, order(2, r, { clip: true }));
  await dog.advance(20);
  const reports = await dog.reports();
  const text = (await dog.lines()).filter((l) => l.startsWith('hoop'));
  assert.deepEqual(reports, [[2, 'ready'], [2, 'clipped'], [2, 'jumped']], (await dog.lines()).slice(-60).join('\n'));
  const takeoffs = text.filter((l) => l.startsWith('hoop: takeoff'));
  assert.equal(takeoffs.length, 2);
  const x0s = takeoffs.map((l) => JSON.parse(l.slice('hoop: takeoff '.length)).x0);
  assert.ok(x0s[0] < r.x && x0s[1] > r.x, `second take-off from the far side: ${x0s}`);
  await dog.page.close();
});

test('"end" stops her with no report; a press holds an order, then it is refused', async () => {
  const dog = await startDog();
  await dog.place(500);
  const r = ring(1100);
  await dog.send({ op: 'layout', hoops: [r] }, order(3, r));
  await dog.advance(1);
  await dog.send({ id: 3, op: 'end' });
  await dog.advance(2);
  assert.deepEqual(await dog.reports(), [[3, 'ready']]);
  assert.equal(await dog.frame.evaluate(() => window.OrrinvaleWalker.W.climb.hoopOwns()), false);
  // Invalid orders: nine rings, r 0, an unknown op: nothing at all.
  const nine = Array.from({ length: 9 }, (_, i) => ring(300 + i * 100));
  await dog.send(order(5, r, { course: nine, chain: true }), order(6, { ...r, r: 0 }), { id: 7, op: 'jump' });
  await dog.advance(1);
  assert.deepEqual(await dog.reports(), [[3, 'ready']]);
  // Pressed: waits, refused after 4.5 s.
  await dog.frame.evaluate(() => (window.OrrinvaleWalker.W.pressed = true));
  await dog.send(order(8, r));
  await dog.advance(4);
  assert.deepEqual(await dog.reports(), [[3, 'ready']]);
  await dog.advance(1);
  assert.deepEqual(await dog.reports(), [[3, 'ready'], [8, 'refused']]);
  // Released within the wait: the order starts.
  await dog.send(order(9, r));
  await dog.advance(1);
  await dog.frame.evaluate(() => (window.OrrinvaleWalker.W.pressed = false));
  await dog.advance(1);
  assert.deepEqual((await dog.reports()).slice(2), [[9, 'ready']]);
  await dog.page.close();
});

test('the running jump outside the jump phase is refused and logged', async () => {
  const dog = await startDog();
  await dog.place(500);
  const r = ring(1100);
  await dog.send({ op: 'layout', hoops: [r] }, order(1, r));
  await dog.advance(0.5);
  const played = await dog.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    return { owns: W.climb.hoopOwns(), run: W.climb.guard('Jump_Run_IP'), start: W.climb.guard('JumpStart_F_IP') };
  });
  assert.deepEqual(played, { owns: true, run: false, start: true });
  const text = await dog.lines();
  assert.ok(text.some((l) => l.startsWith('guard: refused Jump_Run_IP')), text.slice(-10).join('\n'));
  await dog.page.close();
});

test('a newer order after "jumped" brings no refusal; lap pace 1.2 flies the same arc faster', async () => {
  const dog = await startDog();
  await dog.place(500);
  const r = ring(900);
  await dog.frame.evaluate(() => {
    const W = window.OrrinvaleWalker.W;
    window.hoopTimes = [];
    const log = W.log;
    W.log = (t) => {
      if (/^hoop: (takeoff|land) /.test(t)) window.hoopTimes.push([t.split(' ')[1], W.clock, t]);
      log(t);
    };
  });
  await dog.send({ op: 'layout', hoops: [r] }, order(1, r));
  for (let i = 0; i < 60; i++) {
    await dog.advance(0.25);
    if ((await dog.reports()).some((x) => x[1] === 'jumped')) break;
  }
  await dog.send(order(2, r, { pace: 1.2, from: 'R' }));
  await dog.advance(16);
  const reports = await dog.reports();
  assert.deepEqual(reports.slice(0, 2), [[1, 'ready'], [1, 'jumped']]);
  assert.ok(!reports.some((x) => x[0] === 1 && x[1] === 'refused'), JSON.stringify(reports));
  assert.deepEqual(reports.slice(2), [[2, 'ready'], [2, 'jumped']], (await dog.lines()).filter((l) => l.startsWith('hoop')).join('\n'));
  const times = await dog.frame.evaluate(() => window.hoopTimes);
  const flights = [];
  for (let i = 0; i + 1 < times.length; i += 2) flights.push(times[i + 1][1] - times[i][1]);
  assert.equal(flights.length, 2);
  // Back the other way at pace 1.2: the same kind of arc in about 1/1.2 of the time (whole frames).
  const plans = (await dog.lines()).filter((l) => l.startsWith('hoop: plan ')).map((l) => JSON.parse(l.slice('hoop: plan '.length)));
  assert.equal(plans.length, 2);
  const ratio = flights[1] / flights[0] / (plans[1].T / plans[0].T);
  assert.ok(ratio > 0.7 && ratio < 0.95, `flight time ratio ${ratio.toFixed(2)} (${flights.map((f) => f.toFixed(3))})`);
  await dog.page.close();
});

test('a cat takes the ring with her own running jump, after a short crouch at the mark', async () => {
  const cat = await startDog(500, CAT);
  await cat.place(500);
  await cat.track();
  const r = ring(900);
  await cat.send({ op: 'layout', hoops: [r] }, order(1, r));
  await cat.advance(20);
  assert.deepEqual(await cat.reports(), [[1, 'ready'], [1, 'jumped']], (await cat.lines()).slice(-40).join('\n') + JSON.stringify(cat.errors()));
  const track = await cat.frame.evaluate(() => window.hoopTrack);
  assert.ok(track.some((p) => p.clip === 'JumpRun_IP'), 'the cats\' running jump');
  const clips = (await cat.lines()).filter((l) => l.startsWith('clip '));
  assert.ok(clips.some((l) => /^clip Crouch_?Idle_start/.test(l)), clips.join('\n'));
  assert.deepEqual(cat.errors(), []);
  await cat.page.close();
});
