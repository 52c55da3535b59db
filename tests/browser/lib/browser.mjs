// Debian's Chromium through playwright-core: headless, no network of its own, a fresh profile
// per run. Pages opened here collect their uncaught errors and console errors for the tests.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const CHROMIUM = '/usr/bin/chromium';
export const FLAGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Options: args (flags added to FLAGS, such as software WebGL for the 3D pages).
export async function launchBrowser({ args = [] } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'bw-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: [...FLAGS, ...args],
    viewport: { width: 800, height: 600 },
  });
  return {
    context,
    async close() {
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens a new page at url; `errors` gathers uncaught exceptions, console errors (a policy
// refusal shows up there) and failed loads (but the browser's own favicon request) from the page
// and its frames.
export async function openPage(context, url) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(`pageerror: ${e.message}`));
  page.on('console', (m) => {
    // Failed loads are reported with their address below.
    if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) errors.push(`console: ${m.text()}`);
  });
  page.on('response', (r) => {
    if (r.status() >= 400 && new URL(r.url()).pathname !== '/favicon.ico') errors.push(`${r.status()}: ${r.url()}`);
  });
  await page.goto(url);
  return { page, errors };
}

// The frame whose address path is exactly pathname (query ignored).
export function frameAt(page, pathname) {
  return page.frames().find((f) => {
    try {
      return new URL(f.url()).pathname === pathname;
    } catch {
      return false;
    }
  });
}
