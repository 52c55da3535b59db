// Same-origin static server for the browser tests: web/ at the root, the tests' own pages under
// "/test/", each HTML page with the policy headers the program sends.
import fs from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { policyFor } from './policy.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const WEB_ROOT = path.resolve(here, '../../../web');
export const FIXTURES = path.resolve(here, '../fixtures');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.glb': 'model/gltf-binary',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm',
  '.mp3': 'audio/mpeg',
  '.m4a': 'audio/mp4',
  '.webp': 'image/webp',
};

// Fixture pet pages: any "/test/pets/<id>/index.html" is the probe page, so a test can put a
// pet of any id in a frame.
function defaultRewrite(pathname) {
  return /^\/test\/pets\/[^/]+\/index\.html$/.test(pathname) ? '/test/pet.html' : pathname;
}

function fileFor(pathname) {
  const [prefix, root] = pathname.startsWith('/test/') ? ['/test/', FIXTURES] : ['/', WEB_ROOT];
  const file = path.resolve(root, '.' + path.posix.normalize('/' + pathname.slice(prefix.length)));
  return file.startsWith(root + path.sep) ? file : null;
}

// Files of a root mounted at a path prefix ("/3d/dog-x/"), or null when outside it.
function mountedFile(pathname, [prefix, root]) {
  if (!pathname.startsWith(prefix)) return null;
  const file = path.resolve(root, '.' + path.posix.normalize('/' + pathname.slice(prefix.length)));
  return file.startsWith(path.resolve(root) + path.sep) ? file : null;
}

async function readFirst(files) {
  for (const file of files) {
    if (!file) continue;
    try {
      return { file, body: await fs.readFile(file) };
    } catch {
      // next root
    }
  }
  return { file: null, body: null };
}

// Options: stage (send the stage windows' widened policy, default true: the pages under test
// are the stage's), rewrite (pathname -> pathname, applied before the lookup), mounts ([prefix,
// directory] pairs tried in order before web/: generated files a test serves as the program's),
// styleNonce (put on every style element of a page and into its policy, as the program does).
export async function startServer({ stage = true, rewrite = defaultRewrite, mounts = [], styleNonce = '' } = {}) {
  const requests = [];
  const server = http.createServer(async (req, res) => {
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    requests.push(pathname);
    const wanted = rewrite(pathname);
    const found = await readFirst([...mounts.map((m) => mountedFile(wanted, m)), fileFor(wanted)]);
    const { file } = found;
    let { body } = found;
    if (!body) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    const ext = path.extname(file);
    const headers = { 'Content-Type': TYPES[ext] ?? 'application/octet-stream', 'Cache-Control': 'no-store' };
    if (ext === '.html') {
      let html = body.toString('utf8');
      if (styleNonce) {
        html = html.replace(/<style\b/gi, `<style nonce="${styleNonce}"`);
        body = Buffer.from(html, 'utf8');
      }
      headers['Content-Security-Policy'] = policyFor(html, { stage, styleNonce });
    }
    res.writeHead(200, headers).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
