// A virtual X desktop of a test file's own (Xvfb, openbox, picom, or another window manager and
// compositor), with a fresh HOME and XDG directories, and the X tools the tests use on it.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = process.env.BW_BUILD_DIR || path.join(root, 'build/test');

export class Desktop {
  // Starts the desktop; `env` then carries DISPLAY and the fresh home directories. `wm` names
  // the window manager and `compositor` "picom", "own" (the window manager's) or "none"; the
  // defaults are scripts/desktop's.
  static start(size = '1280x800', { wm, compositor } = {}) {
    const args = ['start', size];
    if (wm || compositor) args.push(wm ?? 'openbox');
    if (compositor) args.push(compositor);
    const out = execFileSync(path.join(root, 'scripts/desktop'), args, { encoding: 'utf8' });
    const display = /DISPLAY=(:\d+)/.exec(out)[1];
    return new Desktop(display);
  }

  constructor(display) {
    this.display = display;
    this.home = mkdtempSync(path.join(os.tmpdir(), 'bw-e2e-'));
    const dir = (name) => {
      const p = path.join(this.home, name);
      mkdirSync(p, { recursive: true, mode: 0o700 });
      return p;
    };
    this.env = {
      ...process.env,
      DISPLAY: display,
      HOME: this.home,
      XDG_CONFIG_HOME: dir('.config'),
      XDG_DATA_HOME: dir('.local/share'),
      XDG_STATE_HOME: dir('.local/state'),
      XDG_CACHE_HOME: dir('.cache'),
      XDG_RUNTIME_DIR: dir('run'),
      ASAN_OPTIONS: 'detect_leaks=0',
    };
    delete this.env.WAYLAND_DISPLAY;
  }

  // A directory of its own under the fresh home.
  dir(name) {
    const p = path.join(this.home, name);
    mkdirSync(p, { recursive: true, mode: 0o700 });
    return p;
  }

  run(bin, args = []) {
    return execFileSync(bin, args, { env: this.env, encoding: 'utf8' });
  }

  // Paints the desktop background one colour ('rrggbb'); the compositor shows it too.
  setBackground(hex) {
    this.run(path.join(buildDir, 'tests/e2e/root_colour/root_colour'), [hex]);
  }

  xdotool(...args) {
    return this.run('xdotool', args.map(String));
  }

  // One request stream, so the server moves the pointer before it presses (`mousemove --sync`
  // would wait for a move that never comes when the pointer is already there).
  click(x, y, button = 1) {
    this.xdotool('mousemove', x, y, 'click', button);
  }

  // Starts or stops the picom compositor.
  compositor(on) {
    execFileSync(path.join(root, 'scripts/desktop'), ['compositor', this.display, on ? 'on' : 'off']);
  }

  stop() {
    execFileSync(path.join(root, 'scripts/desktop'), ['stop', this.display]);
    rmSync(this.home, { recursive: true, force: true });
  }
}
