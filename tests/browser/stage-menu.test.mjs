// The pet menu on the stage page in Chromium: stub pets post their bodies and right presses,
// a fake `__shell` records what the page posts to the app, and the page is served under the
// program's policy with its style nonce, so a style the menu made would be refused and reported.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { clearSent, logs, post, runFor, sentTo, stageHarness } from './lib/stage-page.mjs';

const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SCREEN = { w: 800, h: 600, floor: 40, menu: 25, left: 0, right: 800, seamL: 0, seamR: 0 };
const BEAGLE = [300, 420, 40, 140]; // on the floor, 100 pt tall
const PUG = [600, 680, 40, 110];

// The coat faces are generated: the build's, else made here.
let faces;
let tmp;
function coatFaces() {
  const built = process.env.BW_BUILD_DIR && path.join(process.env.BW_BUILD_DIR, 'models/web');
  if (built && fs.existsSync(path.join(built, 'stage-coat-tuxedo.webp'))) return built;
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-menu-'));
  execFileSync(process.execPath, [path.join(REPO, 'tools/models/generate.mjs'), '--out', tmp, '--only', 'cat-biscuit'], { stdio: 'ignore' });
  return path.join(tmp, 'web');
}
const shots = () => {
  const dir = process.env.MENU_SHOTS || path.join(tmp || os.tmpdir(), 'menu-shots');
  fs.mkdirSync(dir, { recursive: true });
  return dir;
};

let h;
before(async () => {
  faces = coatFaces();
  h = stageHarness({ serve: { mounts: [['/', faces]], styleNonce: 'bWVudS10ZXN0' } });
  await h.start();
  await h.browser.context.addInitScript(() => {
    const seen = [];
    Object.defineProperty(window, '__violations', { value: seen });
    document.addEventListener('securitypolicyviolation', (e) => seen.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
});

after(async () => {
  await h?.stop();
  if (tmp) fs.rmSync(tmp, { recursive: true, force: true });
});

// A stage with these pets up and the screen known; `storage` is stored before anything opens.
async function stage(ids, { storage = {} } = {}) {
  const s = await h.stageWith(ids);
  await s.page.evaluate(
    ([screen, st]) => {
      for (const [k, v] of Object.entries(st)) localStorage.setItem(k, v);
      window.stageScreen(screen);
    },
    [SCREEN, storage],
  );
  s.clean = async () => {
    assert.deepEqual(s.unexpected(), []);
    assert.deepEqual(await s.page.evaluate(() => window.__violations.slice()), []);
    await s.page.evaluate(() => localStorage.clear());
    await s.page.close();
  };
  return s;
}

// The open capsule as drawn: its items, name, box from its place on the page, and more.
const capsule = (page) =>
  page.evaluate((h) => {
    const all = [...document.querySelectorAll('.menu-capsule')];
    const el = all[all.length - 1];
    if (!el) return { count: 0 };
    const r = el.getBoundingClientRect();
    const name = el.querySelector('.menu-name');
    return {
      count: all.length,
      label: el.getAttribute('aria-label'),
      role: el.getAttribute('role'),
      shown: el.classList.contains('shown'),
      below: el.classList.contains('below'),
      rect: [r.left, r.top, r.width, r.height],
      box: [r.left, r.right, h - r.bottom, h - r.top],
      items: [...el.querySelectorAll('.menu-item')].map((b) => b.getAttribute('aria-label')),
      tabbable: [...el.querySelectorAll('.menu-item')].filter((b) => b.tabIndex >= 0).length,
      roles: [...new Set([...el.querySelectorAll('.menu-item')].map((b) => b.getAttribute('role')))],
      hover: [...el.querySelectorAll('.menu-item.hover')].map((b) => b.getAttribute('aria-label')),
      on: [...el.querySelectorAll('.menu-item.on')].map((b) => b.getAttribute('aria-label')),
      current: [...el.querySelectorAll('[aria-current="true"]')].map((b) => b.getAttribute('aria-label')),
      off: [...el.querySelectorAll('.menu-item.off')].map((b) => b.getAttribute('aria-label')),
      faces: [...el.querySelectorAll('img.menu-face')].map((i) => i.getAttribute('src')),
      icons: el.querySelectorAll('svg.menu-icon').length,
      name: name && name.classList.contains('shown') ? name.textContent : null,
      nameHtml: name ? name.innerHTML : null,
    };
  }, SCREEN.h);

const live = (page) => page.evaluate(() => ({ id: OrrinvaleMenu.live.id, box: OrrinvaleMenu.live.box, boxes: OrrinvaleMenu.live.boxes }));
// The centre of an item, in page pixels.
const itemAt = (page, label) =>
  page.evaluate((l) => {
    const all = [...document.querySelectorAll('.menu-capsule')];
    const b = [...all[all.length - 1].querySelectorAll('.menu-item')].find((x) => x.getAttribute('aria-label') === l);
    const r = b.getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  }, label);
const click = async (page, label) => {
  const [x, y] = await itemAt(page, label);
  await page.mouse.click(x, y);
};
const menuPosts = async (page) => (await sentTo(page)).filter((p) => ['menubox', 'menumove', 'choose'].includes(p.name)).map((p) => [p.name, p.v]);
// Where the menu would put a capsule of this size for this rect, as a box.
const boxFor = (page, rect, size) =>
  page.evaluate(([r, s, sc]) => OrrinvaleMenu.boxOf(OrrinvaleMenu.place(r, sc, s), sc), [rect, size, SCREEN]);

test('a right press opens the capsule over the pet; its box goes to the app; Sit is chosen', async () => {
  const s = await stage(['dog-beagle']);
  const { page } = s;
  const beagle = s.frames['dog-beagle'];
  await post(beagle, 'rect', BEAGLE);
  await clearSent(page);
  await post(beagle, 'menu', 1);

  let c = await capsule(page);
  assert.equal(c.count, 1);
  assert.equal(c.role, 'menu');
  assert.equal(c.label, 'Beagle');
  assert.deepEqual(c.items, ['Climb this window', 'Come down', 'Sit', 'More']);
  assert.deepEqual(c.roles, ['menuitem']);
  assert.equal(c.tabbable, 0);
  assert.equal(c.icons, 4);
  // The page is served under the program's policy: a style a script made would be refused.
  await page.evaluate(() => document.body.appendChild(document.createElement('p')).setAttribute('style', 'color: red'));
  assert.equal((await page.evaluate(() => window.__violations.splice(0))).length, 1);
  s.errors.splice(0);
  // 24 px items and 2 px padding; just above the head, centred on the pet.
  assert.deepEqual(c.rect, [310, 600 - 140 - 8 - 28, 100, 28]);
  assert.equal(c.below, false);
  assert.deepEqual(await menuPosts(page), [['menubox', c.box]]);
  assert.deepEqual(c.box, await boxFor(page, BEAGLE, { w: 100, h: 28 }));
  assert.deepEqual((await live(page)).id, 'dog-beagle');
  assert.ok((await logs(page)).includes('stage: menu dog-beagle open'));
  // Faded in after two frames.
  assert.equal(c.shown, false);
  await runFor(page, 40);
  assert.equal((await capsule(page)).shown, true);

  // The web view's own menu never opens over the stage.
  assert.equal(await page.evaluate(() => document.dispatchEvent(new MouseEvent('contextmenu', { cancelable: true }))), false);

  await clearSent(page);
  await click(page, 'Sit');
  assert.deepEqual(await menuPosts(page), [
    ['choose', 'stage:dog-beagle:sit'],
    ['menubox', null],
  ]);
  assert.equal((await live(page)).id, null);
  // The capsule fades out and is gone 130 ms later.
  assert.equal((await capsule(page)).count, 1);
  await runFor(page, 130);
  assert.equal((await capsule(page)).count, 0);
  await s.clean();
});

test('hovering shows one name and ring, from mouse moves and from the app’s pointer alone', async () => {
  const s = await stage(['dog-beagle']);
  const { page } = s;
  await post(s.frames['dog-beagle'], 'rect', BEAGLE);
  await post(s.frames['dog-beagle'], 'menu', 1);
  const [x, y] = await itemAt(page, 'Sit');
  await page.mouse.move(x, y);
  let c = await capsule(page);
  assert.deepEqual(c.hover, ['Sit']);
  assert.equal(c.name, 'Sit');
  // The name sits above the capsule, centred over its item.
  const nameBox = await page.evaluate(() => {
    const r = document.querySelector('.menu-name').getBoundingClientRect();
    return [r.left + r.width / 2, r.bottom];
  });
  assert.ok(Math.abs(nameBox[0] - x) <= 1, `name centre ${nameBox[0]}, item ${x}`);
  assert.ok(Math.abs(nameBox[1] - (c.rect[1] - 3)) <= 1, `name bottom ${nameBox[1]}`);
  await page.mouse.move(5, 5);
  c = await capsule(page);
  assert.deepEqual(c.hover, []);
  assert.equal(c.name, null);

  // The stage window does not always get mouse moves: the app's pointer alone finds the item.
  const [cx, cy] = await itemAt(page, 'Come down');
  await page.evaluate(([px, py]) => window.stagePointer(px, py, 0), [cx, SCREEN.h - cy]);
  c = await capsule(page);
  assert.deepEqual(c.hover, ['Come down']);
  assert.equal(c.name, 'Come down');
  await page.evaluate(() => window.stagePointer(700, 500, 0));
  assert.deepEqual((await capsule(page)).hover, []);
  await s.clean();
});

test('a view is drawn in place with a new box; TimeOut is started from the menu', async () => {
  const s = await stage(['dog-beagle']);
  const { page } = s;
  await post(s.frames['dog-beagle'], 'rect', BEAGLE);
  await post(s.frames['dog-beagle'], 'menu', 1);
  await clearSent(page);
  await click(page, 'More');
  const c = await capsule(page);
  assert.equal(c.count, 1);
  assert.deepEqual(c.items.slice(0, 4), ['Back', 'Fresh water', 'Come here', 'TimeOut']);
  assert.deepEqual(c.items.slice(-2), ['Open Brindlewick bar', 'Put Beagle away']);
  // One ready pet: no Playtime switch.
  assert.ok(!c.items.includes('Play together'));
  const width = c.rect[2];
  assert.equal(width, c.items.length * 24 + 4);
  assert.deepEqual(await menuPosts(page), [['menubox', await boxFor(page, BEAGLE, { w: width, h: 28 })]]);
  assert.deepEqual((await live(page)).boxes, [c.box]);

  await click(page, 'TimeOut');
  assert.deepEqual((await capsule(page)).items, ['Back', '15 min', '30 min', '1 hour', 'Until I stop']);
  await clearSent(page);
  const now = await page.evaluate(() => Date.now());
  await click(page, '15 min');
  assert.deepEqual(await menuPosts(page), [['menubox', null]]);
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('orrinvale.settings.3d')));
  assert.deepEqual([stored.chill, stored.chillUntil - now, stored.chillMin], [true, 15 * 60000, 15]);
  // Reopened, it says how long is left and offers Off.
  await runFor(page, 14 * 60000 - 1000);
  await post(s.frames['dog-beagle'], 'menu', 1);
  await click(page, 'More');
  await click(page, 'TimeOut: 2 min');
  const t = await capsule(page);
  assert.deepEqual(t.items, ['Back', '15 min', '30 min', '1 hour', 'Until I stop', 'Off']);
  assert.deepEqual(t.on, ['15 min']);
  await click(page, 'Off');
  assert.equal((await live(page)).id, null);
  const after = JSON.parse(await page.evaluate(() => localStorage.getItem('orrinvale.settings.3d')));
  assert.deepEqual([after.chill, after.chillUntil], [false, 0]);
  await s.clean();
});

test('the app’s close: a box 4e-7 off or from before a move closes it, one of an earlier open does not', async () => {
  const s = await stage(['dog-beagle']);
  const { page } = s;
  const beagle = s.frames['dog-beagle'];
  await post(beagle, 'rect', BEAGLE);
  await post(beagle, 'menu', 1);
  const first = (await live(page)).box;
  await page.evaluate((b) => window.stageMenuClose([b[0] + 4e-7, b[1], b[2], b[3]]), first);
  assert.equal((await live(page)).id, null);

  // Open again, then the pet walks off: a box the capsule has moved on from still closes it.
  await post(beagle, 'menu', 1);
  const before = (await live(page)).box;
  await runFor(page, 400);
  await post(beagle, 'rect', [400, 520, 40, 140]);
  const l = await live(page);
  assert.notDeepEqual(l.box, before);
  assert.deepEqual(l.boxes, [before, l.box]);
  await page.evaluate((b) => window.stageMenuClose(b), before);
  assert.equal((await live(page)).id, null);

  // A box of an earlier open (where the pet stood then) leaves this one open.
  await post(beagle, 'menu', 1);
  await page.evaluate((b) => window.stageMenuClose(b), first);
  await page.evaluate((b) => window.stageMenuClose([b[0], b[1], b[2] + 2e-6, b[3]]), (await live(page)).box);
  await page.evaluate(() => window.stageMenuClose('nonsense'));
  assert.equal((await live(page)).id, 'dog-beagle');
  await page.evaluate((b) => window.stageMenuClose(b), (await live(page)).box);
  assert.equal((await live(page)).id, null);
  await s.clean();
});

test('following: 16 px or more, at most every 300 ms, held while the pointer is near, ending beside the stopped pet', async () => {
  const s = await stage(['dog-beagle']);
  const { page } = s;
  const beagle = s.frames['dog-beagle'];
  const at = (dx) => [BEAGLE[0] + dx, BEAGLE[1] + dx, BEAGLE[2], BEAGLE[3]];
  const moves = async () => (await menuPosts(page)).filter((p) => p[0] === 'menumove').map((p) => p[1]);
  const size = { w: 100, h: 28 };
  await post(beagle, 'rect', at(0));
  await post(beagle, 'menu', 1);
  await runFor(page, 400);
  await clearSent(page);

  await post(beagle, 'rect', at(15));
  assert.deepEqual(await moves(), [], 'under 16 px');
  await post(beagle, 'rect', at(16));
  assert.deepEqual(await moves(), [await boxFor(page, at(16), size)]);
  // Within 300 ms of that move: held back, then made with the latest place.
  await post(beagle, 'rect', at(40));
  await post(beagle, 'rect', at(60));
  await runFor(page, 299);
  assert.equal((await moves()).length, 1);
  await runFor(page, 1);
  assert.deepEqual((await moves()).slice(1), [await boxFor(page, at(60), size)]);

  // The pointer on the capsule, or within 24 px of it, holds it; leaving lets it go.
  await runFor(page, 400);
  await clearSent(page);
  const box = (await live(page)).box;
  await page.evaluate(([x, y]) => window.stagePointer(x, y, 0), [box[1] + 23, box[3] + 23]);
  await post(beagle, 'rect', at(200));
  await runFor(page, 1000);
  assert.deepEqual(await moves(), []);
  await page.evaluate(() => window.stagePointer(5, 5, 0));
  assert.deepEqual(await moves(), [await boxFor(page, at(200), size)]);
  const c = await capsule(page);
  assert.deepEqual(c.box, await boxFor(page, at(200), size));

  // A held move belongs to its open: a close drops it, and so does an open on another pet.
  await runFor(page, 400);
  await clearSent(page);
  await post(beagle, 'rect', at(260));
  await post(beagle, 'rect', at(300));
  await post(beagle, 'menu', 1);
  await runFor(page, 400);
  assert.deepEqual(await moves(), [await boxFor(page, at(260), size)]);
  await post(beagle, 'menu', 1);
  await runFor(page, 400);
  await clearSent(page);
  await post(beagle, 'rect', at(200));
  await post(beagle, 'rect', at(150));
  await page.evaluate(([r, sc]) => OrrinvaleMenu.live.open('dog-pug', r, sc), [PUG, SCREEN]);
  await runFor(page, 400);
  assert.equal((await live(page)).id, 'dog-pug');
  assert.equal((await moves()).length, 1, 'only the move made before the other open');
  await s.clean();
});

test('a second right press closes it, one on another pet moves it, a grab closes it', async () => {
  const s = await stage(['dog-pug', 'dog-beagle']);
  const { page } = s;
  const beagle = s.frames['dog-beagle'];
  const pug = s.frames['dog-pug'];
  await post(beagle, 'rect', BEAGLE);
  await post(pug, 'rect', PUG);
  await post(beagle, 'menu', 1);
  await clearSent(page);
  await post(beagle, 'menu', 1);
  assert.deepEqual(await menuPosts(page), [['menubox', null]]);
  assert.equal((await live(page)).id, null);

  await post(beagle, 'menu', 1);
  await clearSent(page);
  await post(pug, 'menu', 1);
  assert.equal((await live(page)).id, 'dog-pug');
  const c = await capsule(page);
  assert.equal(c.label, 'Pug');
  assert.deepEqual(await menuPosts(page), [['menubox', c.box]]);
  // Two ready pets (as the stage's play tick counts them): the Playtime switch is offered, and
  // a click on it starts Playtime.
  await page.evaluate(() => OrrinvaleTogether.live.setCount(2));
  await click(page, 'More');
  assert.deepEqual((await capsule(page)).items.slice(-4), ['Hoop', 'Play together', 'Open Brindlewick bar', 'Put Pug away']);
  await click(page, 'Play together');
  assert.equal((await live(page)).id, null);
  assert.equal(await page.evaluate(() => OrrinvaleTogether.live.running()), true);
  await post(pug, 'menu', 1);
  await click(page, 'More');
  assert.deepEqual((await capsule(page)).on, ['Stop playing']);
  // The beagle's moves do not move the pug's menu.
  await runFor(page, 400);
  await clearSent(page);
  await post(beagle, 'rect', [100, 220, 40, 140]);
  await runFor(page, 400);
  assert.deepEqual(await menuPosts(page), []);

  await post(beagle, 'grab', true);
  assert.equal((await live(page)).id, null);
  assert.deepEqual(await menuPosts(page), [['menubox', null]]);
  // A flock has no menu; a rect that is not a box opens nothing.
  assert.equal(await page.evaluate(() => (OrrinvaleMenu.live.open('bfly-tails', [0, 1, 0, 1], { w: 800, h: 600 }), OrrinvaleMenu.live.id)), null);
  assert.equal(await page.evaluate(() => (OrrinvaleMenu.live.open('dog-pug', [5, 1, 0, 1], { w: 800, h: 600 }), OrrinvaleMenu.live.id)), null);
  assert.equal(await page.evaluate(() => (OrrinvaleMenu.live.open('dog-pug', [0, 1, 0, 1], null), OrrinvaleMenu.live.id)), null);
  // Escape closes it.
  await post(pug, 'menu', 1);
  await page.keyboard.press('Escape');
  assert.equal((await live(page)).id, null);
  await s.clean();
});

test('a new worn look repaints the marks and faces in place, with no new box', async () => {
  const looks = JSON.stringify({
    d: [
      ['red', 'Red'],
      ['tom', 'Tom & "Jo"'],
      ['bad', '<b>Bold</b>'],
      ['blue', 'Blue'],
    ],
  });
  const s = await stage(['cat-biscuit', 'dog-beagle'], {
    storage: { 'looks:dog-beagle': looks, 'design:dog-beagle': 'red', coat: 'bw_photo' },
  });
  const { page } = s;
  const beagle = s.frames['dog-beagle'];
  await post(beagle, 'rect', BEAGLE);
  await post(beagle, 'menu', 1);
  await click(page, 'Design');
  let c = await capsule(page);
  assert.deepEqual(c.items, ['Back', 'Red', 'Tom & "Jo"', 'Blue']);
  assert.deepEqual(c.on, ['Red']);
  assert.deepEqual(c.current, ['Red']);
  await clearSent(page);
  // Another page (here a pet's frame) wears a new design: the stage page hears the storage event.
  await beagle.evaluate(() => localStorage.setItem('design:dog-beagle', 'blue'));
  await page.waitForFunction(() => document.querySelector('.menu-item.on')?.getAttribute('aria-label') === 'Blue');
  c = await capsule(page);
  assert.deepEqual([c.on, c.current], [['Blue'], ['Blue']]);
  assert.deepEqual(await menuPosts(page), []);

  // A name is shown as text, exactly.
  const [x, y] = await itemAt(page, 'Tom & "Jo"');
  await page.mouse.move(x, y);
  c = await capsule(page);
  assert.equal(c.name, 'Tom & "Jo"');
  assert.equal(c.nameHtml, 'Tom &amp; "Jo"');
  assert.equal(await click(page, 'Tom & "Jo"'), undefined);
  assert.deepEqual((await menuPosts(page)).slice(0, 1), [['choose', 'stage:dog-beagle:design-2']]);

  // Biscuit's Coat item wears her coat's face; her coat view shows all five and marks hers.
  await post(s.frames['cat-biscuit'], 'rect', [100, 200, 40, 120]);
  await post(s.frames['cat-biscuit'], 'menu', 1);
  c = await capsule(page);
  assert.deepEqual(c.faces, ['stage-coat-bw.webp']);
  await clearSent(page);
  await beagle.evaluate(() => localStorage.setItem('coat', 'live'));
  await page.waitForFunction(() => document.querySelector('img.menu-face')?.getAttribute('src') === 'stage-coat-orange.webp');
  assert.deepEqual(await menuPosts(page), []);
  await click(page, 'Coat');
  c = await capsule(page);
  assert.deepEqual(c.faces, ['stage-coat-tuxedo.webp', 'stage-coat-bw.webp', 'stage-coat-orange.webp', 'stage-coat-white.webp', 'stage-coat-black.webp']);
  assert.deepEqual([c.on, c.current], [['Orange'], ['Orange']]);
  // The faces load (a refused or missing one would be in the errors).
  await page.waitForFunction(() => [...document.querySelectorAll('img.menu-face')].every((i) => i.complete && i.naturalWidth > 0));
  await s.clean();
});

test('a close and a reopen within 130 ms keep the new capsule', async () => {
  const s = await stage(['dog-beagle']);
  const { page } = s;
  const beagle = s.frames['dog-beagle'];
  await post(beagle, 'rect', BEAGLE);
  await post(beagle, 'menu', 1);
  await post(beagle, 'menu', 1);
  await runFor(page, 50);
  await post(beagle, 'menu', 1);
  await runFor(page, 300);
  const c = await capsule(page);
  assert.equal(c.count, 1);
  assert.equal(c.shown, true);
  assert.equal((await live(page)).id, 'dog-beagle');
  await s.clean();
});

test('screenshots: a dog’s capsule light and dark, Biscuit’s coats, a capsule below, every icon', async () => {
  const s = await stage(['cat-biscuit', 'dog-beagle'], { storage: { coat: 'live' } });
  const { page } = s;
  const dir = shots();
  // Fades run on the browser's own time, not the test's clock.
  const settle = async () => {
    await runFor(page, 200);
    await new Promise((r) => setTimeout(r, 300));
  };
  // A busy desktop behind the glass and a box where each pet stands.
  await page.evaluate(([bx, cx, h]) => {
    const bar = document.createElement('div');
    bar.style.position = 'fixed';
    bar.style.left = '0';
    bar.style.right = '0';
    bar.style.top = '0';
    bar.style.height = '25px';
    bar.style.background = 'rgba(240, 240, 240, 0.9)';
    document.body.insertBefore(bar, document.body.firstChild);
    const b = document.body.style;
    b.background =
      'repeating-linear-gradient(45deg, #2a6f97 0 18px, #f4d35e 18px 36px, #ee964b 36px 54px, #0d3b66 54px 72px)';
    for (const [r, colour, id] of [
      [bx, '#7a4a2a', 'beagle-box'],
      [cx, '#d08a3a', 'biscuit-box'],
    ]) {
      const d = document.createElement('div');
      d.style.position = 'fixed';
      d.style.left = r[0] + 'px';
      d.style.width = r[1] - r[0] + 'px';
      d.style.top = h - r[3] + 'px';
      d.style.height = r[3] - r[2] + 'px';
      d.style.background = colour;
      d.style.borderRadius = '12px';
      d.id = id;
      document.body.insertBefore(d, document.body.firstChild);
    }
  }, [BEAGLE, [100, 200, 40, 120], SCREEN.h]);
  await post(s.frames['dog-beagle'], 'rect', BEAGLE);
  await post(s.frames['dog-beagle'], 'menu', 1);
  await settle();
  const [x, y] = await itemAt(page, 'Sit');
  await page.mouse.move(x, y);
  await settle();
  await page.screenshot({ path: path.join(dir, 'menu-light.png'), clip: { x: 200, y: 330, width: 320, height: 250 } });
  await page.emulateMedia({ colorScheme: 'dark' });
  await settle();
  await page.screenshot({ path: path.join(dir, 'menu-dark.png'), clip: { x: 200, y: 330, width: 320, height: 250 } });
  await page.emulateMedia({ colorScheme: 'light' });

  await post(s.frames['cat-biscuit'], 'rect', [100, 200, 40, 120]);
  await post(s.frames['cat-biscuit'], 'menu', 1);
  await click(page, 'Coat');
  await page.waitForFunction(() => [...document.querySelectorAll('img.menu-face')].every((i) => i.complete && i.naturalWidth > 0));
  await settle();
  await page.screenshot({ path: path.join(dir, 'menu-coats.png'), clip: { x: 40, y: 400, width: 260, height: 180 } });

  // On a window top 20 pt under the menu bar: below its feet.
  await page.evaluate(() => {
    const d = document.getElementById('beagle-box');
    d.style.top = '45px';
  });
  await post(s.frames['dog-beagle'], 'rect', [300, 420, 455, 555]);
  await post(s.frames['dog-beagle'], 'menu', 1);
  const [bx, by] = await itemAt(page, 'Come down');
  await page.mouse.move(bx, by);
  await settle();
  const c = await capsule(page);
  assert.equal(c.below, true);
  assert.equal(c.rect[1], 600 - 455 + 8);
  await page.screenshot({ path: path.join(dir, 'menu-below.png'), clip: { x: 200, y: 0, width: 320, height: 220 } });

  // Every icon at 15 px and at four times that, drawn as the menu draws them.
  const names = await page.evaluate(() => {
    document.querySelector('.menu-capsule')?.remove();
    const sheet = document.createElement('div');
    sheet.className = 'menu-capsule shown';
    sheet.style.left = '10px';
    sheet.style.top = '10px';
    sheet.style.maxWidth = '780px';
    for (const scale of [1, 4]) {
      for (const name of Object.keys(OrrinvaleMenu.ICONS)) {
        const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
        svg.setAttribute('viewBox', '0 0 24 24');
        svg.setAttribute('class', 'menu-icon');
        svg.style.width = 15 * scale + 'px';
        svg.style.height = 15 * scale + 'px';
        svg.style.margin = 2 * scale + 'px';
        const p = document.createElementNS('http://www.w3.org/2000/svg', 'path');
        p.setAttribute('d', OrrinvaleMenu.ICONS[name]);
        svg.appendChild(p);
        sheet.appendChild(svg);
      }
    }
    document.body.appendChild(sheet);
    return Object.keys(OrrinvaleMenu.ICONS);
  });
  assert.equal(names.length, 15);
  await page.screenshot({ path: path.join(dir, 'menu-icons.png'), clip: { x: 0, y: 0, width: 800, height: 240 } });
  await s.clean();
});

test('the Hoop items go to the stage page’s hoop menu; a hoop’s id has a menu only with it', async () => {
  const s = await stage(['dog-pug', 'dog-beagle']);
  const { page } = s;
  const pug = s.frames['dog-pug'];
  await post(pug, 'rect', PUG);
  await post(pug, 'menu', 1);
  assert.ok(await page.evaluate(() => Object.isFrozen(OrrinvaleMenu.live)));
  await click(page, 'More');
  await click(page, 'Hoop');
  let c = await capsule(page);
  assert.deepEqual(c.items, ['Back', 'Add hoop', 'Jump through', 'Course', 'Together round', 'Put hoops away']);
  // No hoop out yet: only Add hoop is offered.
  assert.deepEqual(c.off, ['Jump through', 'Course', 'Together round', 'Put hoops away']);
  await clearSent(page);
  await click(page, 'Add hoop');
  assert.equal((await live(page)).id, null);
  assert.deepEqual(await menuPosts(page), [['menubox', null]]);
  assert.ok((await logs(page)).some((l) => /^stage: hoop h\d placed$/.test(l)), (await logs(page)).join('\n'));

  // The hoop's own menu, opened as the stage page opens it at a right press on the hoop.
  const hoopId = 'hoop:h1';
  await page.evaluate(([id, sc]) => OrrinvaleMenu.live.open(id, [100, 160, 40, 150], sc), [hoopId, SCREEN]);
  c = await capsule(page);
  assert.equal(c.label, 'Hoop');
  assert.deepEqual(c.items, ['Put away', 'Start course', 'Look', 'Add hoop']);
  await clearSent(page);
  // A hoop's items are the page's own: nothing is chosen through the app.
  await click(page, 'Look');
  assert.deepEqual((await capsule(page)).items, ['Back', 'Classic']);
  assert.deepEqual((await capsule(page)).on, ['Classic']);
  await click(page, 'Back');
  await click(page, 'Put away');
  assert.equal((await menuPosts(page)).filter((p) => p[0] === 'choose').length, 0);
  assert.equal(await page.evaluate(() => OrrinvaleHoopMenu.info('dog-pug').away), false);

  // Without the hoop menu a hoop's id opens nothing and closes what is open.
  await post(pug, 'menu', 1);
  await page.evaluate(([id, sc]) => {
    delete window.OrrinvaleHoopMenu;
    OrrinvaleMenu.live.open(id, [100, 160, 40, 150], sc);
  }, [hoopId, SCREEN]);
  assert.equal((await live(page)).id, null);
  await post(pug, 'menu', 1);
  await click(page, 'More');
  assert.ok(!(await capsule(page)).items.includes('Hoop'));
  await s.clean();
});
