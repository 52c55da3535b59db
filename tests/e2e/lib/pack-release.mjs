// Pack releases made for a test: generated pack folders built into a signed list and its files
// with a key of the test's own, and a data directory's pack store filled from such a release as
// the program would have stored it.
import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { buildDir } from './desktop.mjs';

export const packsTool = path.join(buildDir, 'tools/packs/brindlewick-packs');

// Builds a release of the pack folders `sources` ({pet id: folder}) into `dir`: the public key,
// the list's bytes and the files by digest.
export function makeRelease(dir, sources) {
  const packDir = path.join(dir, 'pack');
  for (const [id, folder] of Object.entries(sources)) cpSync(folder, path.join(packDir, id), { recursive: true });
  const publicKey = execFileSync(packsTool, ['new-key', path.join(dir, 'pack.key')],
                                 { encoding: 'utf8' }).trim().split('\n').pop().trim();
  const out = path.join(dir, 'release');
  execFileSync(packsTool, ['build', '--key', path.join(dir, 'pack.key'), '--serial', '1',
                           '--time', '1', packDir, out], { stdio: 'ignore' });
  const files = new Map();
  for (const name of readdirSync(out))
    if (name !== 'list') files.set(name, readFileSync(path.join(out, name)));
  return { publicKey, list: readFileSync(path.join(out, 'list')), files };
}

// The pack store of the app data directory `dataDir` as after a whole download of `release`.
export function storeRelease(dataDir, release) {
  const files = path.join(dataDir, 'art', 'files');
  mkdirSync(files, { recursive: true });
  writeFileSync(path.join(dataDir, 'art', 'list'), release.list);
  for (const [digest, bytes] of release.files) writeFileSync(path.join(files, digest), bytes);
}
