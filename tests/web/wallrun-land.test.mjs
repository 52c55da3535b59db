// The landing on a top: the jump's own gravity and the spring that dips exactly as deep as asked.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { firstDip, jumpGravity, landingSpring, springAt } from '../../web/3d/lib/wallrun-land.js';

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
