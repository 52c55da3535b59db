// The real shell (GTK + WebKitGTK) through a small program built on it: windows with their
// options, pages served under a strict policy, the page bridge and its access list, app events,
// page storage, click-through and transparency as the screen shows them, and the exit rules.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

import { Desktop, buildDir } from './lib/desktop.mjs';
import { Program } from './lib/program.mjs';
import { Screenshot, near, rgb } from './lib/screen.mjs';
import { waitFor } from './lib/wait.mjs';

const demoBin = path.join(buildDir, 'tests/e2e/shell_demo/shell_demo');
const skip = existsSync(demoBin) ? false : 'shell_demo not built';

// What the demo's pages and windows are made of (tests/e2e/shell_demo).
const BACKGROUND = '307050';
const SQUARE = [216, 30, 91];
const BELOW = [20, 60, 200];
const TOP = { x: 100, y: 100, width: 400, height: 200 };
const IN_SQUARE = [170, 170];       // top page, inside its square
const BESIDE_SQUARE = [250, 170];   // top page, transparent, nothing but the desktop below
const OVER_BELOW = [400, 250];      // top page, transparent, over the window "below"

let desktop;
const programs = [];

function startDemo(dataDir, ...args) {
  const demo = new Program(demoBin, [dataDir, ...args], desktop.env);
  programs.push(demo);
  return demo;
}

// The value of the demo's line "report <label> <what> <json>".
async function report(demo, label, what, options) {
  const prefix = `report ${label} ${what} `;
  const line = await demo.line(prefix, options);
  return JSON.parse(line.slice(prefix.length));
}

function webProcesses(pid) {
  const children = readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim();
  return children ? children.split(/\s+/).map(Number).filter((child) => {
    try {
      return readFileSync(`/proc/${child}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  }) : [];
}

before(() => {
  if (skip) return;
  desktop = Desktop.start();
  desktop.setBackground(BACKGROUND);
});

after(() => {
  for (const p of programs) p.stop();
  if (desktop) desktop.stop();
});

describe('one running demo', { skip }, () => {
  let demo;

  before(async () => {
    demo = startDemo(desktop.dir('demo'));
    await demo.line('started', { timeoutMs: 20000 });
    await demo.line('ready top', { timeoutMs: 20000 });
    await demo.line('ready events', { timeoutMs: 20000 });
  });

  after(async () => {
    if (demo.running) {
      demo.send('quit 0');
      await demo.exited();
    }
    assert.equal(demo.sanitizerReports(), '');
  });

  test('a page calls a command through __shell.invoke and gets its reply', async () => {
    assert.deepEqual(await report(demo, 'top', 'ping'), { label: 'top', n: 42 });
    assert.equal(await report(demo, 'top', 'secret'), 1);
  });

  test('a command the access list does not admit for the window is refused before the handler',
       async () => {
    assert.equal(await report(demo, 'below', 'secret-refused'), 'secret not allowed for window below');
    assert.equal(await report(demo, 'below', 'listen-refused'),
                 'shell:listen not allowed for window below');
    assert.equal(await report(demo, 'below', 'emit-refused'),
                 'shell:emit not allowed for window below');
    assert.equal(await report(demo, 'below', 'close-refused'),
                 'shell:close not allowed for window below');
    // The handler saw the admitted call only.
    assert.equal(await demo.ask('stats', 'secret-calls'), 'secret-calls 1');
    assert.deepEqual(demo.lines.filter((l) => l.startsWith('secret-call ')), ['secret-call top 1']);
    assert.equal(await demo.ask('labels', 'labels'), 'labels below events top');
  });

  test('app events reach the listening page, JSON intact; a page emits to listening pages',
       async () => {
    assert.deepEqual(await report(demo, 'events', 'greet'), {
      text: 'hi </script><!-- \u2028 "q" \'a\' `b` ${x} \\ \u00e9',
      n: 1.5,
      list: [1, 2, null],
    });
    assert.deepEqual(await report(demo, 'events', 'note'), { from: 'events' });
    // The refused window's emit reached nobody, and it never heard "greet".
    assert.ok(!demo.has('report events note {"from":"below"}'));
    assert.ok(!demo.has('report below greet'));
  });

  test('malformed messages to the channel are refused, and the label is never the page\'s word',
       async () => {
    const answers = (await report(demo, 'top', 'hostile')).map((a) => JSON.parse(a));
    const invalid = { err: 'invalid message' };
    assert.deepEqual(answers, [invalid, invalid, invalid, invalid, { err: 'invalid event name' },
                               invalid, invalid, { ok: { label: 'top', n: 2 } }]);
  });

  test('pages are served under their policy, with the window\'s response hook and streamed files',
       async () => {
    // The second inline script carries no digest: blocked, and the page saw the violation.
    assert.equal(await report(demo, 'top', 'csp-blocked'), 'script-src-elem');
    assert.deepEqual(await report(demo, 'top', 'fetch'), {
      status: 200, hook: 'top /data.json', type: 'application/json', body: { answer: 42 },
    });
    let text = '';
    for (let i = 0; text.length < 300000; i++) text += `line ${i}\n`;
    assert.deepEqual(await report(demo, 'top', 'file'),
                     { length: text.length, head: text.slice(0, 16), tail: text.slice(-16) });
    assert.equal(await report(demo, 'top', 'missing'), 404);
    assert.ok(!demo.has('report top csp-broken'));
  });

  test('page storage is shared between windows, with storage events', async () => {
    assert.equal(await report(demo, 'top', 'visits'), 0);
    await demo.line('report events storage {"key":"shared","value":"from-top"}');
  });

  test('the screen shows the page\'s square and, beside it, the desktop', async () => {
    const shots = desktop.dir('shots');
    // Both windows are painted by the compositor in their own time on a loaded machine.
    const shot = await waitFor('the square and the window below on screen', () => {
      const s = Screenshot.take(desktop, shots);
      return near(s.pixel(...IN_SQUARE), SQUARE) && near(s.pixel(...OVER_BELOW), BELOW) ? s : null;
    }, { timeoutMs: 10000, everyMs: 200 });
    assert.deepEqual(shot.pixel(...BESIDE_SQUARE), rgb(BACKGROUND), shot.file);
  });

  test('a click on the transparent, click-through window reaches the window below', async () => {
    const count = (label) => demo.lines.filter((l) => l === `clicked ${label}`).length;
    const buttons = (label) => demo.lines.filter((l) => l.startsWith(`event ${label} button-`));
    desktop.click(...OVER_BELOW);
    await demo.line((l) => l === 'clicked below');
    assert.equal(count('top'), 0);
    assert.deepEqual(buttons('top'), []);
    await waitFor('the release', () => buttons('below').length === 2);
    assert.deepEqual(buttons('below'), ['event below button-press 1', 'event below button-release 1']);

    // Without click-through the same click is the top window's, and so are its button events.
    // A right click: no menu of the web view's own may open and take the next click.
    await demo.ask('click-through top off', 'done click-through');
    desktop.click(...OVER_BELOW, 3);
    await demo.line((l) => l === 'clicked top');
    assert.equal(count('below'), 1);
    await waitFor('the release', () => buttons('top').length === 2);
    assert.deepEqual(buttons('top'), ['event top button-press 3', 'event top button-release 3']);

    await demo.ask('click-through top on', 'done click-through');
    desktop.click(...OVER_BELOW);
    await waitFor('a second click below', () => count('below') === 2);
    assert.equal(count('top'), 1);
  });

  test('window geometry in physical pixels, moves and resizes as events', async () => {
    const g = (await demo.ask('geometry top', 'geometry top')).split(' ').slice(2);
    assert.deepEqual(g, [TOP.x, TOP.y, TOP.width, TOP.height, TOP.x, TOP.y, TOP.width,
                         TOP.height, 1, 'light'].map(String));
    // A decorated window's outer frame is larger than its inner size and encloses it.
    const e = (await demo.ask('geometry events', 'geometry events')).split(' ').slice(2).map(Number);
    const [ix, iy, iw, ih, ox, oy, ow, oh] = e;
    assert.ok(ox <= ix && oy < iy && ow >= iw && oh > ih, `events geometry ${e}`);

    let from = demo.lines.length;
    await demo.ask('move top 120 110', 'done move');
    await demo.line('event top moved 120 110', { from });
    from = demo.lines.length;
    await demo.ask('resize top 300 150', 'done resize');
    await demo.line('event top resized 300 150', { from });
    const moved = (await demo.ask('geometry top', 'geometry top')).split(' ').slice(2, 6);
    assert.deepEqual(moved, ['120', '110', '300', '150']);
  });

  test('the tray icon and its menu are published without a tray host; a menu click reaches the '
       + 'handler with the item id', async () => {
    assert.equal(await demo.ask('tray', 'tray', { timeoutMs: 5000 }),
                 'tray ok, unknown item: no menu item nope');
    if (!process.env.DBUS_SESSION_BUS_ADDRESS) return;  // nothing to look at it through

    const bus = (dest, objectPath, method, ...args) =>
      busWithin(5, dest, objectPath, method, ...args);
    const busWithin = (seconds, dest, objectPath, method, ...args) =>
      execFileSync('gdbus', ['call', '--session', '--timeout', String(seconds), '--dest', dest,
                             '--object-path', objectPath, '--method', method, '--', ...args],
                   { env: desktop.env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    const item = '/org/ayatana/NotificationItem/main';
    const tryBus = (...args) => {
      try {
        return busWithin(1, ...args);
      } catch {
        return null;  // a name gone meanwhile, or a connection without the item
      }
    };
    // The demo's connection that publishes the item (it does so once connected to the bus);
    // the demo's other connections may not answer at all.
    const name = await waitFor('the tray item on the session bus', () => {
      const names = bus('org.freedesktop.DBus', '/org/freedesktop/DBus',
                        'org.freedesktop.DBus.ListNames').match(/':\d+\.\d+'/g) || [];
      // Newest first: the tray's connection is the demo's latest.
      const newest = names.map((n) => n.slice(1, -1))
        .sort((a, b) => Number(b.split('.')[1]) - Number(a.split('.')[1]));
      return newest.find((n) => {
        const pid = tryBus('org.freedesktop.DBus', '/org/freedesktop/DBus',
                           'org.freedesktop.DBus.GetConnectionUnixProcessID', n);
        return pid && Number(/uint32 (\d+)/.exec(pid)[1]) === demo.pid &&
               tryBus(n, item, 'org.freedesktop.DBus.Properties.Get',
                      'org.kde.StatusNotifierItem', 'Id');
      });
    }, { timeoutMs: 5000, everyMs: 200 });

    // The item: its id, the tooltip as its title, the second picture as a PNG of its own.
    const props = bus(name, item, 'org.freedesktop.DBus.Properties.GetAll',
                      'org.kde.StatusNotifierItem');
    assert.match(props, /'Id': <'main'>/);
    assert.match(props, /'Title': <'Demo: a tray icon'>/);
    const icon = /'IconName': <'([^']+)'>/.exec(props)[1];
    assert.equal(execFileSync('identify', ['-format', '%w %h %[pixel:p{3,3}]', icon],
                              { encoding: 'utf8' }),
                 '21 18 srgba(50,100,200,0.501961)');

    // The menu: relabelled item, submenu, separator, in order; clicks come back by id.
    const layout = bus(name, `${item}/Menu`, 'com.canonical.dbusmenu.GetLayout', '0', '-1', '[]');
    const labels = [...layout.matchAll(/\((\d+), \{[^}]*?'(?:label|type)': <'([^']+)'>/g)]
      .map((m) => [Number(m[1]), m[2]]);
    assert.deepEqual(labels.map((l) => l[1]), ['Show', 'Pets', 'Out', 'separator', 'Quit']);
    const id = (label) => labels.find((l) => l[1] === label)[0];
    for (const [label, expected] of [['Show', 'menu hide'], ['Out', 'menu stage:a:out']]) {
      const from = demo.lines.length;
      bus(name, `${item}/Menu`, 'com.canonical.dbusmenu.Event', String(id(label)), 'clicked',
          '<0>', '0');
      await demo.line((l) => l === expected, { from });
    }
  });
});

test('closing, web process loss, the exit veto, and page storage across runs', { skip },
     async () => {
  const dataDir = desktop.dir('lifecycle');
  const demo = startDemo(dataDir);
  await demo.line('ready top', { timeoutMs: 20000 });
  await demo.line('ready events', { timeoutMs: 20000 });
  assert.equal(await report(demo, 'top', 'visits'), 0);

  // A page closes its own window through the bridge (run by a script the shell evaluates).
  demo.send('eval events __shell.closeWindow()');
  await demo.line('event events destroyed');
  assert.equal(await demo.ask('labels', 'labels'), 'labels below top');

  // The web processes die: each window hears of it and the shell logs it.
  const victims = webProcesses(demo.pid);
  assert.ok(victims.length > 0, 'no web process found');
  for (const pid of victims) process.kill(pid, 'SIGKILL');
  await demo.line('event top web-process-gone');
  await demo.line('event below web-process-gone');
  await waitFor('the log line', () => demo.errors.some((l) => /^web process of window top /.test(l)));

  // The last window closing asks to exit without a code; the demo refuses and keeps running.
  await demo.ask('close top', 'done close top');
  demo.send('destroy below');
  await demo.line('event below destroyed');
  await demo.line('exit-request none');
  assert.equal(await demo.ask('labels', 'labels'), 'labels');
  assert.ok(demo.running);

  // An exit with a code ends the loop with it.
  demo.send('quit 3');
  assert.equal((await demo.exited()).code, 3);
  assert.ok(demo.has((l) => l === 'exit-request 3'));
  assert.ok(demo.has((l) => l === 'exited 3'));

  // Page storage outlives the process.
  const again = startDemo(dataDir);
  assert.equal(await report(again, 'top', 'visits', { timeoutMs: 20000 }), 1);
  again.send('quit 0');
  assert.equal((await again.exited()).code, 0);
  assert.ok(readdirSync(path.join(dataDir, 'pages')).length > 0);
  assert.equal(demo.sanitizerReports() + again.sanitizerReports(), '');
});

test('a failing setup step ends the program with code 1 and its error', { skip }, async () => {
  const demo = startDemo(desktop.dir('failing'), '--fail-setup');
  assert.equal((await demo.exited()).code, 1);
  assert.ok(demo.errors.includes('error while running setup: the demo was asked to fail'),
            demo.errors.join('\n'));
  assert.ok(!demo.has('started'));
});
