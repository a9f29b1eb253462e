// Takes the README's pictures of the page in headless Chromium:
// docs/screenshot-web.png, the built-in photograph at 2x after "ordered" (4
// levels, 8x8), the pointer's pixel explained, and the score; and
// docs/screenshot-web-palette.png, the same after "blue64" to PICO-8.
// Usage: TRAMELLE_WEB_BUILD=build-web CHROMIUM=/usr/bin/chromium node tests/web/screenshot.mjs
import { spawn } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(process.env.TRAMELLE_WEB_BUILD ?? 'build-web');
const server = spawn(process.execPath, [join(here, '../../scripts/serve-web.mjs'), join(build, 'site'), '0'],
                     { stdio: ['ignore', 'pipe', 'inherit'] });
const address = await new Promise((done) => server.stdout.once('data', (d) => done(String(d).trim())));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: [...(process.getuid() === 0 ? ['--no-sandbox'] : []), '--force-color-profile=srgb'],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 860, deviceScaleFactor: 1 });
  await page.goto(`${address}#method=ordered&levels=4&size=8`);
  await page.waitForSelector('body[data-state="ready"]');
  await page.click('#zoom-in');
  const box = await (await page.$('#canvas')).boundingBox();
  await page.mouse.move(box.x + 2 * 200, box.y + 2 * 150);
  await page.waitForFunction(() => document.getElementById('score').textContent !== '');
  await page.screenshot({ path: join(here, '../../docs/screenshot-web.png') });
  await page.goto('about:blank');
  await page.goto(`${address}#method=blue64&levels=4&size=8&palette=pico8`);
  await page.waitForSelector('body[data-state="ready"]');
  await page.click('#zoom-in');
  await page.mouse.move(box.x + 2 * 200, box.y + 2 * 150);
  await page.waitForFunction(() => document.getElementById('score').textContent !== '');
  await page.screenshot({ path: join(here, '../../docs/screenshot-web-palette.png') });
} finally {
  await browser.close();
  server.kill();
}
