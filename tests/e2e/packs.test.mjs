// Pack downloads in the real program on a virtual desktop: the test-only build of it
// (brindlewick-testhost) trusts a certificate authority made here and a pack key made here, and
// reaches the maker's hosts at a loopback HTTPS host serving a release of the generated beagle.
// It downloads the pack, stores and checks every file, and the beagle comes out on the stage;
// restarted with the host gone, the beagle is shown from the stored pack.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync,
         statSync, writeFileSync } from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';

import { Desktop, buildDir } from './lib/desktop.mjs';
import { makeRelease, packsTool } from './lib/pack-release.mjs';
import { Program } from './lib/program.mjs';
import { Screenshot, near, rgb } from './lib/screen.mjs';
import { waitFor } from './lib/wait.mjs';

const PET = 'dog-beagle';
const testhost = path.join(buildDir, 'tests/e2e/brindlewick-testhost');
const petSource = path.join(buildDir, 'models/packs', PET);
const skip = ![testhost, packsTool, petSource].every(existsSync)
  ? 'the test programs or the generated pack are not built' : false;

const SCREEN = { w: 1280, h: 800 };
const BACKGROUND = '304060';
const MAKER_HOSTS = ['orrinvale.app', 'www.orrinvale.app', 'download.orrinvale.app',
                     'orrinvale.net', 'www.orrinvale.net', 'download.orrinvale.net'];
// Minutes, not seconds: a sanitizer build drawing with a software renderer starts slowly.
const SLOW = 180000;

let work;
let desktop;
let program;
let host;
let env;
let release;  // {list: bytes, files: Map(digest -> bytes)}

const dataDir = () => path.join(desktop.env.XDG_DATA_HOME, 'com.orrinvale.app');
const filesDir = () => path.join(dataDir(), 'art', 'files');
const logFile = () => path.join(desktop.env.XDG_STATE_HOME, 'com.orrinvale.app', 'stage.log');
// Whole lines only, so a count of them is where the next run's lines begin.
const logLines = () => {
  try {
    return readFileSync(logFile(), 'utf8').split('\n').slice(0, -1);
  } catch {
    return [];
  }
};
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

async function logged(pattern, from = 0) {
  const test = typeof pattern === 'string' ? (l) => l.includes(pattern) : (l) => pattern.test(l);
  try {
    return await waitFor(`${pattern} in stage.log`, () => logLines().slice(from).find(test),
                         { timeoutMs: SLOW, everyMs: 200 });
  } catch (e) {
    e.message += `\nstage.log:\n${logLines().slice(-40).join('\n')}\nstderr:\n` +
                 `${program.errors.slice(-30).join('\n')}`;
    throw e;
  }
}

// The loopback download host: "/packs/list" and "/packs/<digest>" from the release.
function startHost(dir) {
  const requests = [];
  const sockets = new Set();
  const server = https.createServer(
    { key: readFileSync(path.join(dir, 'key.pem')), cert: readFileSync(path.join(dir, 'cert.pem')) },
    (req, res) => {
      requests.push(req.url);
      const name = req.url.startsWith('/packs/') ? req.url.slice('/packs/'.length) : '';
      const body = name === 'list' ? release.list : release.files.get(name);
      if (!body) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': body.length });
      res.end(body);
    });
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      port: server.address().port,
      requests,
      stop() {
        for (const s of sockets) s.destroy();
        return new Promise((r) => server.close(r));
      },
    }));
  });
}

// A certificate authority and the maker hosts' certificate, made for this run.
function makeCertificates(dir) {
  const run = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: 'ignore' });
  writeFileSync(path.join(dir, 'ext.cnf'),
                `subjectAltName=${MAKER_HOSTS.map((h) => `DNS:${h}`).join(',')}\n` +
                'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
  run('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Brindlewick test CA',
      '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  run('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', 'key.pem', '-out', 'server.csr', '-subj', '/CN=download.orrinvale.app');
  run('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
      '-out', 'cert.pem', '-days', '2', '-extfile', 'ext.cnf');
}

// The bounding box of what differs from the background, in screen pixels (y down), or null.
function drawn(shot) {
  const bg = rgb(BACKGROUND);
  let box = null;
  for (let y = 0; y < shot.height; y += 2) {
    for (let x = 0; x < shot.width; x += 2) {
      if (near(shot.pixel(x, y), bg, 12)) continue;
      box = box ?? { x0: x, x1: x, y0: y, y1: y };
      box.x0 = Math.min(box.x0, x);
      box.x1 = Math.max(box.x1, x);
      box.y0 = Math.min(box.y0, y);
      box.y1 = Math.max(box.y1, y);
    }
  }
  return box;
}

// Waits for the beagle on screen and answers the screenshot and where it was drawn.
async function beagleOnScreen(name) {
  return waitFor('the beagle on screen', () => {
    const shot = Screenshot.take(desktop, work, name);
    const box = drawn(shot);
    return box && box.y1 - box.y0 > 20 && box.x1 - box.x0 > 20 ? { shot, box } : null;
  }, { timeoutMs: SLOW, everyMs: 1000 });
}

function startProgram() {
  program = new Program(testhost, [], env);
  return program;
}

async function stopProgram() {
  program.stop();
  await program.exited(20000);
}

before(async () => {
  if (skip) return;
  work = mkdtempSync(path.join(os.tmpdir(), 'bw-packs-e2e-'));
  makeCertificates(work);
  release = makeRelease(work, { [PET]: petSource });
  host = await startHost(work);
  desktop = Desktop.start(`${SCREEN.w}x${SCREEN.h}`);
  desktop.setBackground(BACKGROUND);
  env = {
    ...desktop.env,
    BW_TESTHOST_CA: path.join(work, 'ca.pem'),
    BW_TESTHOST_PACK_KEY: release.publicKey,
    BW_TESTHOST_PORT: String(host.port),
  };
  // Only the beagle may come out: the built-in cat stays away.
  mkdirSync(dataDir(), { recursive: true });
  writeFileSync(path.join(dataDir(), 'away.json'), '["cat-biscuit"]');
});

after(async () => {
  program?.stop();
  await host?.stop();
  desktop?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('the beagle pack is downloaded, checked, stored and served, and the beagle comes out', { skip }, async () => {
  startProgram();
  // Every file of the release is asked for once, after the list, and stored under its digest.
  const digests = [...release.files.keys()].sort();
  await waitFor('every file stored', () => {
    try {
      return readdirSync(filesDir()).sort().join() === digests.join();
    } catch {
      return false;
    }
  }, { timeoutMs: SLOW, everyMs: 200 });
  assert.equal(host.requests[0], '/packs/list');
  assert.deepEqual(host.requests.slice(1).sort(), digests.map((d) => `/packs/${d}`));
  for (const d of digests) assert.equal(sha256(readFileSync(path.join(filesDir(), d))), d);
  assert.deepEqual(readFileSync(path.join(dataDir(), 'art', 'list')), release.list);

  // The stage brings the beagle out, and its page starts from the served pack files: its design
  // list, model and coat picture.
  await logged(`stage: ${PET} frame added`);
  await logged(new RegExp(`^${PET}: .*started: screen ${SCREEN.w}x${SCREEN.h}`));
  const design = await logged(new RegExp(`^${PET}: .*design: tricolour .*coat \\d+`));
  assert.doesNotMatch(logLines().join('\n'), /would not load|designs\.json: |frame error/, design);

  // Drawn at the bottom of the screen, and nothing anywhere else.
  const { shot, box } = await beagleOnScreen('downloaded');
  assert.ok(box.y1 >= SCREEN.h - 40, `the beagle stands on the bottom edge: ${JSON.stringify(box)} ${shot.file}`);
  assert.ok(box.y0 >= SCREEN.h / 2, `nothing drawn above the lower half: ${JSON.stringify(box)} ${shot.file}`);
  assert.equal(program.sanitizerReports(), '');
});

test('restarted with the host gone, the beagle is shown from the stored pack', { skip }, async () => {
  await stopProgram();
  await host.stop();
  const asked = host.requests.length;
  const stored = readdirSync(filesDir()).map((n) => [n, statSync(path.join(filesDir(), n)).mtimeMs]);
  const from = logLines().length;

  startProgram();
  await logged(`stage: ${PET} frame added`, from);
  await logged(new RegExp(`^${PET}: .*started: screen ${SCREEN.w}x${SCREEN.h}`), from);
  const { shot, box } = await beagleOnScreen('offline');
  assert.ok(box.y1 >= SCREEN.h - 40 && box.y0 >= SCREEN.h / 2, `${JSON.stringify(box)} ${shot.file}`);
  assert.equal(host.requests.length, asked);
  assert.deepEqual(
    readdirSync(filesDir()).map((n) => [n, statSync(path.join(filesDir(), n)).mtimeMs]), stored);
  assert.equal(program.sanitizerReports(), '');
});
