// Self-update in the real program on a virtual desktop. A copy of the test-only build
// (brindlewick-testhost, "A") trusts a certificate authority and an update key made here and
// reaches the maker's hosts at a loopback HTTPS host offering release 99.0.0, whose package is a
// small program ("B") that writes down how it was started. A downloads B ahead of time; started
// again, it checks B once more, puts it in place of its own file, starts it and ends. A tampered
// stored package is forgotten and A runs on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync,
         writeFileSync } from 'node:fs';
import https from 'node:https';
import os from 'node:os';
import path from 'node:path';

import { Desktop, buildDir } from './lib/desktop.mjs';
import { Program } from './lib/program.mjs';
import { waitFor } from './lib/wait.mjs';

const testhost = path.join(buildDir, 'tests/e2e/brindlewick-testhost');
const updatesTool = path.join(buildDir, 'tools/updates/brindlewick-updates');
const programB = path.join(buildDir, 'tests/e2e/bw_update_b');
const skip = ![testhost, updatesTool, programB].every(existsSync) ? 'the test programs are not built' : false;

const MAKER_HOSTS = ['orrinvale.app', 'www.orrinvale.app', 'download.orrinvale.app',
                     'orrinvale.net', 'www.orrinvale.net', 'download.orrinvale.net'];
const VERSION = '99.0.0';
const SLOW = 120000;

let work;
let desktop;
let host;
let env;
let manifest;
let bBytes;
let programA;  // the copy of the program that the update replaces

const dataDir = () => path.join(desktop.env.XDG_DATA_HOME, 'com.orrinvale.app');
const statePath = () => path.join(dataDir(), 'updates.json');
const packagePath = () => path.join(dataDir(), 'update.pkg');
const readState = () => {
  try {
    return JSON.parse(readFileSync(statePath(), 'utf8'));
  } catch {
    return null;
  }
};

function makeCertificates(dir) {
  const run = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: 'ignore' });
  writeFileSync(path.join(dir, 'ext.cnf'),
                `subjectAltName=${MAKER_HOSTS.map((h) => `DNS:${h}`).join(',')}\n` +
                'basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n');
  run('req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Brindlewick test CA',
      '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign');
  run('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
      '-keyout', 'key.pem', '-out', 'server.csr', '-subj', '/CN=www.orrinvale.app');
  run('x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
      '-out', 'cert.pem', '-days', '2', '-extfile', 'ext.cnf');
}

// The update host: the manifest at "/api/update" (any query) and B at "/pkg/b".
function startHost(dir) {
  const requests = [];
  const server = https.createServer(
    { key: readFileSync(path.join(dir, 'key.pem')), cert: readFileSync(path.join(dir, 'cert.pem')) },
    (req, res) => {
      requests.push(`${req.headers.host} ${req.url}`);
      if (req.url.startsWith('/api/update?')) {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(manifest);
      } else if (req.url === '/pkg/b') {
        res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': bBytes.length });
        res.end(bBytes);
      } else {
        res.writeHead(404);
        res.end();
      }
    });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      port: server.address().port,
      requests,
      stop: () => new Promise((r) => server.close(r)),
    }));
  });
}

function freshA() {
  copyFileSync(testhost, programA);
  chmodSync(programA, 0o755);
}

before(async () => {
  if (skip) return;
  work = mkdtempSync(path.join(os.tmpdir(), 'bw-updates-e2e-'));
  makeCertificates(work);
  const publicKey = execFileSync(updatesTool, ['new-key', path.join(work, 'update.key')], { encoding: 'utf8' }).trim();
  execFileSync(updatesTool, ['release', path.join(work, 'update.key'), programB, VERSION,
                             'https://download.orrinvale.app/pkg/b', path.join(work, 'release')],
               { stdio: 'ignore' });
  manifest = readFileSync(path.join(work, 'release', 'manifest.json'));
  bBytes = readFileSync(programB);
  host = await startHost(work);
  desktop = Desktop.start('1024x768');
  programA = path.join(work, 'brindlewick');
  env = {
    ...desktop.env,
    BW_TESTHOST_CA: path.join(work, 'ca.pem'),
    BW_TESTHOST_PACK_KEY: 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=',
    BW_TESTHOST_PORT: String(host.port),
    BW_TESTHOST_UPDATE_KEY: publicKey,
    BW_TESTHOST_FIRST_TICK_MS: '300',
    BW_UPDATE_B_MARKER: path.join(work, 'b.json'),
    ORRINVALE_HANDOFF: '0',
  };
  mkdirSync(dataDir(), { recursive: true });
  // No pet needs to come out for this.
  writeFileSync(path.join(dataDir(), 'away.json'), '["cat-biscuit"]');
});

after(async () => {
  await host?.stop();
  desktop?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

test('A downloads B ahead of time, then installs it at its next start and hands over', { skip }, async () => {
  freshA();
  let a = new Program(programA, [], env);
  const pending = await waitFor('the package stored and pending', () => {
    const s = readState();
    return s && s.pending && existsSync(packagePath()) ? s.pending : null;
  }, { timeoutMs: SLOW, everyMs: 200 });
  assert.equal(pending.version, VERSION);
  assert.equal(pending.tries, 0);
  assert.deepEqual(readFileSync(packagePath()), bBytes);
  assert.ok(host.requests.some((r) => r.startsWith('www.orrinvale.app /api/update?c=stable&t=linux&a=')));
  a.stop();
  await a.exited(20000);

  // The next start installs before anything else: B takes A's place and is started.
  a = new Program(programA, [], env);
  const { code } = await a.exited(SLOW);
  assert.equal(code, 0, a.errors.slice(-20).join('\n'));
  assert.deepEqual(readFileSync(programA), bBytes);
  const started = await waitFor('B started', () => {
    try {
      return JSON.parse(readFileSync(env.BW_UPDATE_B_MARKER, 'utf8'));
    } catch {
      return null;
    }
  }, { timeoutMs: 20000, everyMs: 100 });
  assert.equal(started.exe, programA);
  assert.deepEqual(started.handoff, ['1'], 'ORRINVALE_HANDOFF=1, once');
  assert.deepEqual(started.fds.sort((x, y) => x - y), [0, 1, 2], 'no descriptor of A past the standard three');
  const s = readState();
  assert.equal(s.pending.tries, 1);
  assert.equal(a.sanitizerReports(), '');
});

test('a tampered stored package is forgotten and A runs on', { skip }, async () => {
  freshA();
  rmSync(env.BW_UPDATE_B_MARKER, { force: true });
  const tampered = Buffer.from(bBytes);
  tampered[tampered.length - 1] ^= 0xff;
  writeFileSync(packagePath(), tampered);
  const s = readState();
  s.pending.tries = 0;
  writeFileSync(statePath(), JSON.stringify(s));
  // No tick in this run: only the install step at start looks at the package.
  const a = new Program(programA, [], { ...env, BW_TESTHOST_FIRST_TICK_MS: '600000' });
  await waitFor('the package forgotten', () => !existsSync(packagePath()) && readState()?.pending === undefined,
                { timeoutMs: SLOW, everyMs: 200 });
  assert.ok(a.running, 'A runs on');
  assert.deepEqual(readFileSync(programA), readFileSync(testhost));
  assert.ok(!existsSync(env.BW_UPDATE_B_MARKER));
  a.stop();
  await a.exited(20000);
});
