// A session bus of a test's own and the stand-in tray on it (bw_tray_host), which takes the
// program's StatusNotifierItem and reads its menu over D-Bus as a panel would.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';

import { buildDir } from './desktop.mjs';
import { waitFor } from './wait.mjs';

export const trayHostBin = path.join(buildDir, 'tests/e2e/tray_host/bw_tray_host');
export const haveTrayHost = () => existsSync(trayHostBin);

// A private session bus: the stand-in owns the watcher name, which must not meet another
// test's. Answers {address, stop()}.
export function startBus() {
  return new Promise((resolve, reject) => {
    const proc = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
                       { stdio: ['ignore', 'pipe', 'ignore'] });
    proc.on('error', reject);
    createInterface({ input: proc.stdout }).once('line', (address) =>
      resolve({ address: address.trim(), stop: () => proc.kill() }));
  });
}

export class TrayHost {
  // Starts the stand-in on the bus in `env` (DBUS_SESSION_BUS_ADDRESS) and waits until it owns
  // the watcher name.
  static async start(env) {
    const host = new TrayHost(env);
    await host.take((l) => l.ready, 'the stand-in tray');
    return host;
  }

  constructor(env) {
    this.proc = spawn(trayHostBin, [], { env, stdio: ['pipe', 'pipe', 'ignore'] });
    this.lines = [];
    this.proc.stdin.on('error', () => {});  // it may be gone already
    createInterface({ input: this.proc.stdout }).on('line', (line) => {
      try {
        this.lines.push(JSON.parse(line));
      } catch {
        // not one of its answers
      }
    });
  }

  // The first line `match` accepts, taken out of the list.
  take(match, what, timeoutMs = 30000) {
    return waitFor(what, () => {
      const i = this.lines.findIndex(match);
      return i < 0 ? null : this.lines.splice(i, 1)[0];
    }, { timeoutMs });
  }

  async ask(cmd) {
    this.proc.stdin.write(cmd + '\n');
    const word = cmd.split(' ')[0];
    const reply = await this.take((l) => l.cmd === word, `an answer to ${cmd}`, 10000);
    if (reply.error) throw new Error(`${cmd}: ${reply.error}`);
    return reply;
  }

  // Waits for the item of the process `pid` to register.
  registered(pid) {
    return this.take((l) => l.registered && l.registered.pid === pid, `the item of ${pid} to register`);
  }

  // The labels of the menu's top items (separators as '-').
  async menuLabels() {
    const { layout } = await this.ask('layout');
    return layout.children.map((c) => (c.props.type === 'separator' ? '-' : c.props.label));
  }

  stop() {
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill();
  }
}
