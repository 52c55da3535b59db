// The wall run's page modules in node: copied next to npm's three.js (a page gets three from
// "./three.module.js" beside them) and imported from there, the same three for the tests' rigs.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const LIB = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../web/3d/lib');

let dir = null;
export async function loadWallrunLib() {
  if (!dir) {
    dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-wallrun-lib-'));
    for (const f of fs.readdirSync(LIB)) if (/^(climb|wallrun|gait).*\.js$/.test(f) || f === 'package.json') fs.copyFileSync(path.join(LIB, f), path.join(dir, f));
    fs.symlinkSync(fileURLToPath(import.meta.resolve('three')), path.join(dir, 'three.module.js'));
    const d = dir;
    process.on('exit', () => fs.rmSync(d, { recursive: true, force: true }));
  }
  const at = (f) => pathToFileURL(path.join(dir, f)).href;
  return { mod: (f) => import(at(f)), three: () => import(at('three.module.js')) };
}
