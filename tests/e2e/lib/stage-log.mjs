// The program's stage log on a test desktop, read as it grows, and a loopback port that leads
// nowhere (for a program that must not reach the maker's hosts).
import { readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';

import { waitFor } from './wait.mjs';

export function stageLogFile(desktop) {
  return path.join(desktop.env.XDG_STATE_HOME, 'com.orrinvale.app', 'stage.log');
}

// Whole lines only, so a count of them is where the next run's lines begin.
export function stageLogLines(desktop) {
  try {
    return readFileSync(stageLogFile(desktop), 'utf8').split('\n').slice(0, -1);
  } catch {
    return [];
  }
}

// The first line from `from` on that `pattern` matches (a RegExp, or text the line contains).
// A time-out tells the log's last lines and the program's last errors (`errors` gives them).
export async function loggedLine(desktop, pattern, { from = 0, timeoutMs, everyMs = 200, errors = () => [] } = {}) {
  const test = typeof pattern === 'string' ? (l) => l.includes(pattern) : (l) => pattern.test(l);
  try {
    return await waitFor(`${pattern} in stage.log`, () => stageLogLines(desktop).slice(from).find(test),
                         { timeoutMs, everyMs });
  } catch (e) {
    e.message += `\nstage.log:\n${stageLogLines(desktop).slice(-40).join('\n')}\nstderr:\n` +
                 `${errors().slice(-30).join('\n')}`;
    throw e;
  }
}

// A loopback port nobody listens on: connections to it are refused.
export function closedPort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}
