// Two generations from the same sources give the same bytes, file for file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { createHash } from 'node:crypto';
import { generate } from '../../tools/models/generate.mjs';

function digests(root) {
  const out = {};
  const walk = (dir) => {
    for (const name of readdirSync(dir).sort()) {
      const p = join(dir, name);
      if (statSync(p).isDirectory()) walk(p);
      else out[relative(root, p)] = createHash('sha256').update(readFileSync(p)).digest('hex');
    }
  };
  walk(root);
  return out;
}

test('two builds give identical bytes', async () => {
  const only = ['dog-frenchie', 'cat-bobtail', 'dog-bullterrier', 'lion-c2'];
  const a = mkdtempSync(join(tmpdir(), 'bw-models-a-'));
  const b = mkdtempSync(join(tmpdir(), 'bw-models-b-'));
  try {
    await generate({ out: a, only, jobs: 2 });
    await generate({ out: b, only, jobs: 1 });
    const da = digests(a);
    const db = digests(b);
    assert.ok(Object.keys(da).length >= 4 * 6, 'files written');
    assert.deepEqual(db, da);
  } finally {
    rmSync(a, { recursive: true, force: true });
    rmSync(b, { recursive: true, force: true });
  }
});
