// A program under test: its stdout and stderr read line by line, commands written to stdin.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';

import { waitFor } from './wait.mjs';

export class Program {
  constructor(bin, args, env) {
    this.proc = spawn(bin, args, { env, stdio: ['pipe', 'pipe', 'pipe'] });
    this.lines = [];  // every stdout line, in order
    this.errors = []; // every stderr line, in order
    this.closed = false;  // exited, and every output line read
    this.exit = new Promise((resolve) => {
      this.proc.on('close', (code, signal) => {
        this.closed = true;
        resolve({ code, signal });
      });
    });
    createInterface({ input: this.proc.stdout }).on('line', (l) => this.lines.push(l));
    createInterface({ input: this.proc.stderr }).on('line', (l) => this.errors.push(l));
    this.proc.stdin.on('error', () => {});  // the program may be gone already
  }

  get pid() {
    return this.proc.pid;
  }

  get running() {
    return this.proc.exitCode === null && this.proc.signalCode === null;
  }

  send(line) {
    this.proc.stdin.write(line + '\n');
  }

  // The first stdout line (from `from` on) that `match` accepts (a prefix, a RegExp or a
  // function); waits for it.
  async line(match, { from = 0, timeoutMs = 10000 } = {}) {
    const test = typeof match === 'string' ? (l) => l.startsWith(match)
               : match instanceof RegExp ? (l) => match.test(l) : match;
    return waitFor(`a line matching ${match}`, () => {
      if (this.closed && this.lines.slice(from).findIndex(test) < 0) {
        throw new Error(`the program ended before a line matching ${match}\n` +
                        this.errors.slice(-20).join('\n'));
      }
      return this.lines.slice(from).find(test);
    }, { timeoutMs });
  }

  // Sends a command and waits for the answer line that it produces.
  async ask(command, match, options = {}) {
    const from = this.lines.length;
    this.send(command);
    return this.line(match, { from, ...options });
  }

  has(match) {
    const test = typeof match === 'string' ? (l) => l.startsWith(match) : match;
    return this.lines.some((l) => (match instanceof RegExp ? match.test(l) : test(l)));
  }

  async exited(timeoutMs = 10000) {
    let timer;
    const limit = new Promise((_, reject) => {
      timer = setTimeout(() => reject(new Error('the program did not exit')), timeoutMs);
    });
    try {
      return await Promise.race([this.exit, limit]);
    } finally {
      clearTimeout(timer);
    }
  }

  // Sanitizer reports the program wrote to stderr (a failure even when it kept going).
  sanitizerReports() {
    const start = this.errors.findIndex((l) => /runtime error:|ERROR: (Address|Leak|Undefined)Sanitizer/.test(l));
    return start < 0 ? '' : this.errors.slice(start, start + 40).join('\n');
  }

  stop() {
    if (this.running) this.proc.kill('SIGKILL');
  }
}
