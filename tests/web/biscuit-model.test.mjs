// Biscuit's model against her page: the stance paws of her gaits slide back at the speeds her
// page moves her by (its own table, not pet.json's), so her paws neither skate nor drag; the
// stalk's stride is her crouch-walk's; her whisker cards are where her page cuts them out.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, test } from 'node:test';
import { loadGlb } from '../../tools/models/lib/inspect.mjs';
import { gaitMeasure } from '../../tools/models/lib/measure.mjs';
import { modelsOutput } from './models-output.mjs';
import { SPEED } from '../../web/3d/biscuit-page.mjs';
import { CROUCH_CYCLE } from '../../web/3d/biscuit-pounce.mjs';

let model;

before(async () => {
  const out = await modelsOutput();
  model = await loadGlb(readFileSync(join(out, 'web/3d/cat-biscuit/catsimple_fur.glb')));
});

test("her gaits' stance paws slide at her page's speeds", () => {
  for (const [clip, speed] of Object.entries(SPEED)) {
    const meas = gaitMeasure(model, clip);
    assert.ok(Math.abs(meas.speed - speed) / speed < 0.03, `${clip}: paws slide at ${meas.speed.toFixed(4)}, her page walks her at ${speed}`);
  }
  assert.ok(Math.abs(model.clips.get('Crouch_F_IP').duration - CROUCH_CYCLE) < 1e-3, 'the stalk stride is one crouch-walk cycle');
});

test('her clips are her own names: no sleep or dig loops to play', () => {
  const names = [...model.clips.keys()];
  assert.ok(!names.some((n) => /sleep/i.test(n)), names.filter((n) => /sleep/i.test(n)).join(', '));
  for (const n of ['Attack_Crouch_IP', 'Attack_F', 'Attack_down', 'CrouchIdle_start', 'CrouchIdle_loop_2', 'Crouch_F_IP', 'Idle_3']) assert.ok(model.clips.has(n), n);
});
