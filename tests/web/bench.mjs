// The page's speed, printed (not a test): a press of "ordered" (4 levels,
// 8x8 Bayer) at 400x400 and 4000x4000 in node and in headless Chromium,
// the median of several runs, beside which bench/'s
// BM_Render/tiled_bayer_8_portable gives the native portable kernel; and
// how long the page takes from a click on a method to its canvas painted,
// at 1000x1000.
// Usage: TRAMELLE_WEB_BUILD=build-web CHROMIUM=/usr/bin/chromium node tests/web/bench.mjs
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const build = resolve(process.env.TRAMELLE_WEB_BUILD ?? 'build-web');
const here = dirname(fileURLToPath(import.meta.url));

// Runs in node and in the page alike: the median press time in ms of
// `name` on the built-in photograph enlarged `factor` times (each pixel a
// factor x factor square, as bench/'s EnlargedPhotograph does).
function timePresses(module, factor, name, runs) {
  const session = new module.Session();
  const small = new Uint8Array(session.rgba(true));
  const edge = 400 * factor;
  const big = new Uint8Array(edge * edge * 4);
  const view = new Uint32Array(big.buffer);
  const words = new Uint32Array(small.buffer);
  for (let y = 0; y < edge; ++y) {
    for (let x = 0; x < edge; ++x) view[y * edge + x] = words[Math.floor(y / factor) * 400 + Math.floor(x / factor)];
  }
  if (factor !== 1) session.setPicture(edge, edge, big, 'enlarged.png');
  for (const [box, text] of [[4000, '4'], [4001, '4'], [4002, '4'], [4003, '8']]) session.setBox(box, text);
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const start = performance.now();
    session.press(name);
    times.push(performance.now() - start);
  }
  session.delete();
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const results = [];
const node = await createRequire(import.meta.url)(join(build, 'bin/tramelle.js'))();
for (const factor of [1, 10]) {
  results.push(['node', `${400 * factor}²`, timePresses(node, factor, 'ordered', factor === 1 ? 51 : 7)]);
}

const server = spawn(process.execPath, [join(here, '../../scripts/serve-web.mjs'), join(build, 'site'), '0'],
                     { stdio: ['ignore', 'pipe', 'inherit'] });
const address = await new Promise((done) => server.stdout.once('data', (d) => done(String(d).trim())));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: process.getuid() === 0 ? ['--no-sandbox'] : [],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900 });
  await page.goto(`${address}#method=ordered&levels=4&size=8`);
  await page.waitForSelector('body[data-state="ready"]');
  for (const factor of [1, 10]) {
    const ms = await page.evaluate(
      `(${timePresses})(window.tramellePage.module, ${factor}, 'ordered', ${factor === 1 ? 51 : 7})`);
    results.push(['chromium', `${400 * factor}²`, ms]);
  }
  // The page's own session at 1000x1000: clicks on buttons, timed from the
  // click's event to the canvas written and to the next frame.
  await page.evaluate(() => {
    const p = window.tramellePage;
    const edge = 1000;
    const rgba = new Uint8Array(edge * edge * 4).map((_, i) => (i % 4 === 3 ? 255 : (i * 31) & 255));
    p.session.setPicture(edge, edge, rgba, 'thousand.png');
  });
  for (const method of ['ordered', 'cluster8', 'blue64', 'white-noise', 'floyd-steinberg', 'modified-random']) {
    const samples = [];
    const frames = [];
    for (let i = 0; i < 7; ++i) {
      await page.evaluate(() => {
        window.clickedAt = 0;
        document.addEventListener('click', (e) => { window.clickedAt = e.timeStamp; }, { once: true, capture: true });
      });
      await page.click(`#methods button[data-name="${method}"]`);
      samples.push(await page.evaluate(() => window.tramellePage.lastResponse));
      frames.push(await page.evaluate(() => new Promise((done) =>
        requestAnimationFrame(() => done(performance.now() - window.clickedAt)))));
    }
    samples.sort((a, b) => a - b);
    frames.sort((a, b) => a - b);
    results.push([`page click→canvas, ${method}`, '1000²', samples[3]]);
    results.push([`page click→next frame, ${method}`, '1000²', frames[3]]);
  }
} finally {
  await browser.close();
  server.kill();
}
for (const [where, size, ms] of results) console.log(`${where.padEnd(40)} ${size.padStart(6)} ${ms.toFixed(2).padStart(9)} ms`);
