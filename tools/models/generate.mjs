#!/usr/bin/env node
// Builds every pet model, clip set, picture and pet.json from code.
//
//   node tools/models/generate.mjs --out DIR [--only id,id,...] [--jobs N]
//
// DIR/web/    files served as built-in (embedded beside web/): 3d/<id>/pet.json of every
//             walker, the built-in cat's model and coats, the bar faces, the stage menu's
//             coat faces
// DIR/packs/  the pack directory tools/packs reads: one folder per pack pet holding its
//             files under the paths its pack lists them by, and pack.json naming the
//             designs and their files (every other file is a base file)
// The same inputs give the same bytes.
import { mkdirSync, writeFileSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createHash } from 'node:crypto';
import { Worker } from 'node:worker_threads';
import { cpus } from 'node:os';
import { WALKERS } from './lib/breeds.mjs';
import { EXTRA_BUILDS } from './lib/extras.mjs';

const here = dirname(fileURLToPath(import.meta.url));

export function toolDigest() {
  const h = createHash('sha256');
  const walk = (dir) => {
    for (const name of readdirSync(dir).sort()) {
      const p = join(dir, name);
      if (name.endsWith('.mjs')) h.update(relative(here, p)).update(readFileSync(p));
      else if (!name.includes('.')) walk(p);
    }
  };
  walk(here);
  return h.digest('hex');
}

function parseArgs(argv) {
  const args = { out: null, only: null, jobs: Math.min(8, cpus().length) };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--out') args.out = argv[++i];
    else if (argv[i] === '--only') args.only = argv[++i].split(',').filter(Boolean);
    else if (argv[i] === '--jobs') args.jobs = Math.max(1, Number(argv[++i]) || 1);
    else throw new Error(`unknown argument ${argv[i]}`);
  }
  if (!args.out) throw new Error('usage: generate.mjs --out DIR [--only id,...] [--jobs N]');
  return args;
}

function writeOut(root, rel, bytes) {
  const p = join(root, rel);
  mkdirSync(dirname(p), { recursive: true });
  writeFileSync(p, bytes);
}

// Runs the per-pet jobs on worker threads; each answers a list of files to write.
async function runJobs(tasks, jobs) {
  const results = new Array(tasks.length);
  let next = 0;
  const worker = () =>
    new Promise((resolve, reject) => {
      const w = new Worker(join(here, 'lib', 'worker.mjs'));
      const feed = () => {
        if (next >= tasks.length) {
          w.terminate().then(resolve, reject);
          return;
        }
        const i = next++;
        w.once('message', (msg) => {
          if (msg.error) {
            w.terminate();
            reject(new Error(`${tasks[i].id}: ${msg.error}`));
            return;
          }
          results[i] = msg.files;
          feed();
        });
        w.postMessage(tasks[i]);
      };
      w.once('error', reject);
      feed();
    });
  await Promise.all(Array.from({ length: Math.min(jobs, tasks.length) }, worker));
  return results;
}

export async function generate({ out, only = null, jobs = 4 }) {
  const digest = toolDigest();
  const ids = only ?? [...WALKERS, ...EXTRA_BUILDS.keys()];
  for (const id of ids) if (!WALKERS.includes(id) && !EXTRA_BUILDS.has(id)) throw new Error(`not a pet with a model: ${id}`);
  for (const sub of ['web', 'packs']) if (existsSync(join(out, sub))) rmSync(join(out, sub), { recursive: true });
  const tasks = ids.map((id) => ({ kind: 'pet', id, toolDigest: digest }));
  const results = await runJobs(tasks, jobs);
  for (const files of results) for (const f of files) writeOut(out, f.path, Buffer.from(f.bytes));
  return { ids };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = parseArgs(process.argv.slice(2));
  const t0 = Date.now();
  generate(args).then(
    ({ ids }) => console.log(`models: ${ids.length} pets into ${args.out} in ${((Date.now() - t0) / 1000).toFixed(1)} s`),
    (e) => {
      console.error(`models: ${e.stack || e}`);
      process.exit(1);
    },
  );
}
