// A loopback HTTPS download host for the pack thread's tests.
//   node pack_host_server.mjs DIR
// DIR holds key.pem and cert.pem, and release/ (a pack release: "list" and one file per
// digest, served under "/packs/"). DIR/routes.json is read again on every request, so a test
// can change the host's behaviour between requests:
//   {"/packs/<name>": {
//      "status": 404,               answer with this status (default 200)
//      "location": "https://...",   a Location header
//      "body": "text",              this body instead of the release file
//      "mutate": "extra"|"short"|"flip",  one byte more, one byte fewer, or the last byte changed
//      "chunk": 1000, "delayMs": 50,      send in pieces, pausing between them
//      "stallAfter": 100,           send this many bytes, then nothing more (socket kept open)
//      "gate": "name",              send half, then wait for DIR/gates/<name> before the rest
//      "breakAfter": 100            announce the whole length, send this many bytes, cut off
//   }}
// Each request is appended to DIR/requests.log as "host path" before it is answered. Prints
// "port N" once listening; exits when its standard input closes.
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';

const dir = process.argv[2];
const log = path.join(dir, 'requests.log');
const sockets = new Set();

function routes() {
  try {
    return JSON.parse(fs.readFileSync(path.join(dir, 'routes.json'), 'utf8'));
  } catch {
    return {};
  }
}

function releaseFile(url) {
  if (!url.startsWith('/packs/')) return null;
  const name = url.slice('/packs/'.length).split('?')[0];
  if (!/^(list|[0-9a-f]{64})$/.test(name)) return null;
  try {
    return fs.readFileSync(path.join(dir, 'release', name));
  } catch {
    return null;
  }
}

function mutate(body, how) {
  if (how === 'extra') return Buffer.concat([body, Buffer.from('!')]);
  if (how === 'short') return body.subarray(0, body.length - 1);
  if (how === 'flip') {
    const copy = Buffer.from(body);
    copy[copy.length - 1] ^= 0xff;
    return copy;
  }
  return body;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitForGate(name, closed) {
  const file = path.join(dir, 'gates', name);
  while (!fs.existsSync(file) && !closed()) await sleep(10);
}

async function send(res, body, route) {
  let closed = false;
  res.on('close', () => (closed = true));
  const chunk = route.chunk ?? body.length;
  let sent = 0;
  const limit = route.stallAfter ?? route.breakAfter ?? body.length;
  const gateAt = route.gate ? Math.floor(body.length / 2) : -1;
  while (sent < limit) {
    if (sent === gateAt) await waitForGate(route.gate, () => closed);
    let end = Math.min(sent + Math.max(chunk, 1), limit);
    if (gateAt > sent && end > gateAt) end = gateAt;
    if (closed) return;
    // Handed to the socket before the next step, so a cut-off comes after these bytes.
    await new Promise((resolve) => res.write(body.subarray(sent, end), resolve));
    sent = end;
    if (route.delayMs && sent < limit) await sleep(route.delayMs);
  }
  if (route.stallAfter !== undefined) return;  // never ends; the client gives up
  if (route.breakAfter !== undefined) {
    res.socket?.destroy();
    return;
  }
  res.end();
}

const server = https.createServer(
  {key: fs.readFileSync(path.join(dir, 'key.pem')), cert: fs.readFileSync(path.join(dir, 'cert.pem'))},
  (req, res) => {
    fs.appendFileSync(log, `${req.headers.host ?? ''} ${req.url}\n`);
    const route = routes()[req.url] ?? {};
    let body = route.body !== undefined ? Buffer.from(route.body) : releaseFile(req.url);
    if (!body) {
      res.writeHead(route.status ?? 404, {'content-type': 'text/plain'});
      res.end('not here');
      return;
    }
    body = mutate(body, route.mutate);
    const headers = {'content-type': 'application/octet-stream', 'content-length': body.length};
    if (route.location) headers.location = route.location;
    res.writeHead(route.status ?? 200, headers);
    res.flushHeaders();
    send(res, body, route).catch(() => res.socket?.destroy());
  });
server.on('connection', (socket) => {
  sockets.add(socket);
  socket.on('close', () => sockets.delete(socket));
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`port ${server.address().port}\n`);
});
const quit = () => {
  for (const s of sockets) s.destroy();
  process.exit(0);
};
process.stdin.on('end', quit);
process.stdin.on('error', quit);
process.stdin.resume();
