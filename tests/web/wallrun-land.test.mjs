// The landing on a top: the jump's own gravity and the spring that dips exactly as deep as asked.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { firstDip, jumpGravity, landingPlan, landingSpring, springAt } from '../../web/3d/lib/wallrun-land.js';

test('the jump falls in its own time for a pet that runs slowly for its size', () => {
  assert.deepEqual(jumpGravity(2600, 600, 100), { Jg: 2600, slow: 1 });
  const horse = jumpGravity(2600, 300, 100); // 300² / 100 = 900
  assert.equal(horse.Jg, 900);
  assert.ok(Math.abs(horse.slow - Math.sqrt(2600 / 900)) < 1e-12);
  assert.deepEqual(jumpGravity(2600, 0, 100), { Jg: 2600, slow: 1 });
});

test('the first dip equals the asked depth over a table of speeds and depths', () => {
  for (const vT of [-60, -150, -400, -900, -1500]) {
    for (const deep of [3, 8, 15, 30, 45]) {
      for (const damp of [0.5, 0.65]) {
        const s = landingSpring({ vT, deep, damp });
        assert.ok(Math.abs(s.dip.depth - deep) <= 0.5, `vT ${vT} deep ${deep}: ${s.dip.depth}`);
        // It is the first dip: going down until then, and no lower over a fine walk to it.
        let low = 0;
        for (let i = 1; i <= 200; i++) low = Math.min(low, springAt(s, (s.dip.t * i) / 200));
        assert.ok(Math.abs(-low - s.dip.depth) < 1e-6 * Math.max(1, deep) + 1e-9);
        assert.ok(Number.isFinite(s.w) && s.w > 0);
      }
    }
  }
});

test('a touch above the standing height, and the dip never shallower than that offset', () => {
  const s = landingSpring({ A0: 10, vT: -300, deep: 12, damp: 0.55 });
  assert.ok(Math.abs(s.dip.depth - 12) <= 0.5);
  assert.equal(springAt(s, 0), 10);
  const under = landingSpring({ A0: -20, vT: -100, deep: 5, damp: 0.5 });
  assert.equal(under.deep, 20, 'a touch already 20 under dips at least that far');
});

test('a gait-carried landing is stiffened until its dip ends in time, at most 40 times', () => {
  const slow = landingSpring({ vT: -60, deep: 40, damp: 0.55, carried: { landT: 0.4 } });
  assert.ok(slow.stiffened > 0);
  assert.ok(firstDip(slow).t <= 2 * 0.4 + 1e-9 || slow.stiffened === 40);
  const never = landingSpring({ vT: -1, deep: 1e4, damp: 0.55, carried: { landT: 1e-4 } });
  assert.equal(never.stiffened, 40);
  const planted = landingSpring({ vT: -60, deep: 40, damp: 0.55 });
  assert.equal(planted.stiffened, 0);
});

test('the landing\'s timeline: planted it slides to a stop, carried on it eases to the speed out', () => {
  const base = { low: 445, Jg: 2600, slow: 1, merge: 0.12, standY: 45, trot: 200 };
  // Planted (the dog): dips exactly its planted depth, slides vx x brake / 2, then stands still.
  const dog = landingPlan({ ...base, family: 'dog', planted: true, hit: { y: 445, vy: -300 }, vx: 220, vE: 160 });
  assert.equal(dog.tFree, 0);
  assert.equal(dog.vOut, 0);
  assert.equal(dog.brake, 0.24);
  assert.ok(Math.abs(dog.spring.dip.depth - 0.15 * 45) <= 0.5);
  assert.ok(Math.abs(dog.at(dog.brake).along - (220 * 0.24) / 2) < 1e-9);
  assert.equal(dog.at(dog.total).along, dog.at(dog.brake).along, 'no further once stopped');
  assert.equal(dog.at(dog.total).v, 0);
  assert.ok(dog.total >= 0.4 - 1e-12);
  assert.ok(Math.abs(dog.at(dog.total).offset) < 1e-9 && dog.at(dog.total).share === 0, 'the pelvis handed back to the pose');
  // Carried on (the horse), touching 20 points over its standing height: a free fall onto it
  // first, then the spring; the speed eases from vx to the speed out.
  const slow = 1.7;
  const horse = landingPlan({ ...base, family: 'horse', planted: false, hit: { y: 465, vy: -100 }, vx: 250, vE: 160, Jg: 900, slow });
  assert.ok(horse.tFree > 0);
  assert.ok(Math.abs(horse.at(horse.tFree).offset) < 1e-6, 'at its standing height when the spring takes over');
  assert.ok(Math.abs(horse.at(horse.tFree / 2).offset - (20 - 100 * horse.tFree / 2 - (900 * (horse.tFree / 2) ** 2) / 2)) < 1e-9);
  assert.equal(horse.vOut, 160);
  assert.ok(Math.abs(horse.at(horse.total).v - 160) < 1e-9);
  assert.ok(Math.abs(horse.at(horse.total).along - ((250 + 160) / 2) * horse.total) < 1e-9);
  assert.ok(horse.total >= 0.4 * slow - 1e-12);
  assert.ok(horse.spring.stiffened <= 40);
  // Into the run when faster than 1.5 trots, else the trot.
  for (const [vx, run] of [[250, false], [301, true], [600, true]]) {
    assert.equal(landingPlan({ ...base, family: 'horse', planted: false, hit: { y: 445, vy: -300 }, vx, vE: 160 }).run, run, `vx ${vx}`);
  }
  assert.equal(landingPlan({ ...base, family: 'dog', planted: true, hit: { y: 445, vy: -300 }, vx: 600, vE: 160 }).run, false, 'a planted landing stands');
});
