// A loopback HTTPS server for the client's tests.
//   node loopback_https_server.mjs DIR
// DIR holds key.pem, cert.pem and routes.json: {"host/path": {"status", "headers", "body"}}
// (a key without a host matches any host). Each request is appended to DIR/requests.log as
// "host path" before it is answered. Prints "port N" once listening; exits when its standard
// input closes, so it never outlives the test that started it.
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';

const dir = process.argv[2];
const routes = JSON.parse(fs.readFileSync(path.join(dir, 'routes.json'), 'utf8'));
const log = path.join(dir, 'requests.log');

const server = https.createServer(
  {key: fs.readFileSync(path.join(dir, 'key.pem')), cert: fs.readFileSync(path.join(dir, 'cert.pem'))},
  (req, res) => {
    const host = req.headers.host ?? '';
    fs.appendFileSync(log, `${host} ${req.url}\n`);
    const route = routes[`${host}${req.url}`] ?? routes[req.url];
    if (!route) {
      res.writeHead(404, {'content-type': 'text/plain'});
      res.end('not here');
      return;
    }
    res.writeHead(route.status, route.headers ?? {});
    res.end(route.body ?? '');
  });

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`port ${server.address().port}\n`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
