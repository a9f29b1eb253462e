// The page in headless Chromium, served as ./run --web serves it, driven by
// real clicks, keys and a file given to its input; its canvas, zoomed view,
// explanation, download and command line are checked against tramelle-cli.
// Environment: TRAMELLE_WEB_SITE (build-web/site), TRAMELLE_CLI, CHROMIUM.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import puppeteer from 'puppeteer-core';

import { decodePng, encodePng, readPpm, shellWords } from './pictures.mjs';

const cli = process.env.TRAMELLE_CLI;
const site = process.env.TRAMELLE_WEB_SITE;
const server = join(dirname(fileURLToPath(import.meta.url)), '../../scripts/serve-web.mjs');

let folder;
let serving;
let address;
let browser;
let page;

before(async () => {
  assert.ok(cli && site && process.env.CHROMIUM, 'TRAMELLE_CLI, TRAMELLE_WEB_SITE and CHROMIUM must be set');
  folder = mkdtempSync(join(tmpdir(), 'tramelle-page-'));
  serving = spawn(process.execPath, [server, site, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  address = await new Promise((resolve, reject) => {
    serving.stdout.once('data', (data) => resolve(String(data).trim()));
    serving.once('exit', (code) => reject(new Error(`the server ended with ${code}`)));
  });
  assert.match(address, /^http:\/\/127\.0\.0\.1:\d+\/$/);
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM,
    headless: true,
    // Root cannot use Chromium's sandbox; the colour profile keeps
    // screenshots in the canvas's own sRGB values; WebGL, which reads
    // translucent pictures, runs in software without a GPU.
    args: [...(process.getuid() === 0 ? ['--no-sandbox'] : []), '--force-color-profile=srgb',
           '--enable-unsafe-swiftshader', '--disable-dev-shm-usage'],
  });
  page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 900, deviceScaleFactor: 1 });
  const client = await page.createCDPSession();
  await client.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
});

after(async () => {
  await browser?.close();
  serving?.kill();
  rmSync(folder, { recursive: true, force: true });
});

function cliCanvas(args) {
  const out = join(folder, 'cli.ppm');
  execFileSync(cli, [...args, '--save', out], { stdio: ['ignore', 'ignore', 'inherit'] });
  return readPpm(readFileSync(out));
}

// The canvas's own pixels, as the page drew them.
async function pageCanvas() {
  const { width, height, base64 } = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    }
    return { width: canvas.width, height: canvas.height, base64: btoa(text) };
  });
  return { width, height, rgba: Buffer.from(base64, 'base64') };
}

function assertSameCanvas(actual, expected, what) {
  assert.equal(`${actual.width}x${actual.height}`, `${expected.width}x${expected.height}`, what);
  const at = actual.rgba.findIndex((byte, i) => byte !== expected.rgba[i]);
  if (at >= 0) {
    const pixel = at >> 2;
    assert.fail(`${what}: pixel ${pixel % actual.width},${Math.floor(pixel / actual.width)} ` +
                `differs (byte ${at & 3}: ${actual.rgba[at]} for ${expected.rgba[at]})`);
  }
}

const renders = () => page.evaluate(() => document.body.dataset.renders);
const text = (selector) => page.$eval(selector, (e) => e.value ?? e.textContent);

// Loads the page afresh (not as a change of the address after #, which
// keeps the session) at `hash`.
async function openPage(hash) {
  await page.goto('about:blank');
  await page.goto(`${address}${hash}`);
  await page.waitForSelector('body[data-state="ready"]');
}

// Types `value` into a level box as a user does, and leaves the box.
async function typeInto(selector, value) {
  await page.click(selector, { clickCount: 3 });
  await page.keyboard.type(value);
  await page.keyboard.press('Tab');
}

describe('the page in headless Chromium', () => {
  test('a link shows its result for the built-in photograph without a click', async () => {
    await openPage('#method=cluster8&levels=3,4,5&size=8&light=linear');
    assert.equal(await text('#message'), '');
    assert.equal(await text('#zoom'), '1×');
    assertSameCanvas(await pageCanvas(),
                     cliCanvas(['--levels', '3,4,5', '--light', 'linear', '--press', 'cluster8']),
                     'the link');
  });

  test('the page as one file works from file://', async () => {
    await page.goto('about:blank');
    await page.goto(`${pathToFileURL(join(site, '../tramelle.html'))}#method=blue16&levels=2&size=8`);
    await page.waitForSelector('body[data-state="ready"]');
    assertSameCanvas(await pageCanvas(), cliCanvas(['--levels', '2', '--press', 'blue16']), 'file://');
  });

  test('clicks on methods and typed levels give the CLI\'s canvases', async () => {
    await openPage('#method=ordered&levels=4&size=8');
    // The panel keeps what earlier presses left (the matrix store), so the
    // CLI runs every step the page took.
    const steps = ['--levels', '4', '--size', '8', '--press', 'ordered'];
    const check = async (more, what) => {
      steps.push(...more);
      assertSameCanvas(await pageCanvas(), cliCanvas(steps), what);
    };
    await typeInto('#red', '2');
    await check(['--red', '2', '--press', 'ordered'], 'ordered after typing red');
    await typeInto('#size', '16');
    await check(['--size', '16', '--press', 'ordered'], 'ordered after typing the size');
    for (const method of ['atkinson', 'modified-random', 'supercell', 'blue64', 'select2']) {
      await page.click(`#methods button[data-name="${method}"]`);
      await check(['--press', method], method);
    }
    await page.click('#serpentine');
    await check(['--serpentine', 'on', '--press', 'select2'], 'select2 again, serpentine');
    await page.select('#preset', '2');
    assert.deepEqual(await Promise.all(['#red', '#green', '#blue'].map(text)), ['8', '8', '4']);
    await check(['--preset', '2', '--press', 'select2'], 'select2 after preset 2');
    await page.click('#methods button[data-name="stucki"]');
    await check(['--press', 'stucki'], 'stucki, serpentine');
    assert.equal(new URL(page.url()).hash, '#method=stucki&levels=8,8,4&size=16&serpentine=on');

    // The page's command line makes the same canvas.
    const words = shellWords(await text('#command-line'));
    assert.equal(words[0], 'tramelle-cli');
    assertSameCanvas(await pageCanvas(), cliCanvas(words.slice(1)), words.join(' '));
  });

  test('every method button gives the CLI\'s canvas, the custom one after a matrix file', async () => {
    await openPage('#method=ordered&levels=3,5,4&size=16&light=linear');
    const matrix = join(folder, 'matrix.txt');
    writeFileSync(matrix, '0 128 32\n192 64 224\n96 255 160\n');
    await (await page.$('#matrix-file')).uploadFile(matrix);
    await page.waitForFunction(() => new URL(location.href).hash.includes('method=custom'));
    const steps = ['--levels', '3,5,4', '--size', '16', '--light', 'linear', '--press', 'ordered',
                   '--matrix', matrix, '--press', 'custom'];
    assertSameCanvas(await pageCanvas(), cliCanvas(steps), 'custom');
    const methods = await page.$$eval('#methods button', (all) => all.map((b) => b.dataset.name));
    for (const name of ['ordered', 'modified-random', 'blue64', 'custom', 'sierra-lite']) assert.ok(methods.includes(name), name);
    for (const method of methods) {
      await page.click(`#methods button[data-name="${method}"]`);
      steps.push('--press', method);
      assertSameCanvas(await pageCanvas(), cliCanvas(steps), method);
    }
  });

  test('zoom shows every canvas pixel as a crisp square, and the pointer\'s pixel is explained', async () => {
    await openPage('#method=tile8&levels=4&size=8');
    const canvas = await pageCanvas();
    await page.click('#viewport');
    await page.keyboard.down('Control');
    await page.keyboard.press('Equal');
    await page.keyboard.press('Equal');
    await page.keyboard.up('Control');
    assert.equal(await text('#zoom'), '3×');
    await page.click('#actual');
    await page.click('#zoom-in');
    await page.click('#zoom-in');
    assert.equal(await text('#zoom'), '3×');
    await page.evaluate(() => { const v = document.getElementById('viewport'); v.scrollLeft = v.scrollTop = 0; });
    const box = await (await page.$('#canvas')).boundingBox();
    assert.equal(box.width, 1200);
    const shot = decodePng(Buffer.from(await page.screenshot({
      clip: { x: box.x, y: box.y, width: 240, height: 240 }, type: 'png' })));
    for (let y = 0; y < shot.height; ++y) {
      for (let x = 0; x < shot.width; ++x) {
        const shown = shot.rgba.readUInt32LE(4 * (y * shot.width + x));
        const pixel = canvas.rgba.readUInt32LE(4 * (Math.floor(y / 3) * canvas.width + Math.floor(x / 3)));
        if (shown !== pixel) assert.fail(`the zoomed view at ${x},${y} shows ${shown.toString(16)} for ${pixel.toString(16)}`);
      }
    }
    for (const [x, y] of [[5, 7], [70, 33]]) {
      await page.mouse.move(box.x + 3 * x + 1, box.y + 3 * y + 2);
      const expected = execFileSync(cli, ['--levels', '4', '--size', '8', '--press', 'tile8',
                                          '--explain', `${x},${y}`], { encoding: 'utf8' });
      assert.equal(`${await text('#explain')}\n`, expected);
    }
  });

  test('holding \\ shows the source, and letting go the canvas again', async () => {
    await openPage('#method=white-noise&levels=2&size=8');
    const canvas = await pageCanvas();
    await page.click('#viewport');
    await page.keyboard.down('Backslash');
    assertSameCanvas(await pageCanvas(), cliCanvas(['--press', 'source']), 'while held');
    await page.keyboard.up('Backslash');
    assertSameCanvas(await pageCanvas(), canvas, 'after letting go');
  });

  test('a file given to the input is dithered as the CLI dithers it, and Ctrl+S downloads the canvas', async () => {
    const width = 61;
    const height = 45;
    const rgba = new Uint8Array(width * height * 4);
    for (let i = 0; i < width * height; ++i) {
      rgba.set([(i * 5) & 255, (i * 3 + 17) & 255, ((i >> 3) * 7) & 255, i % 3 ? 255 : (i * 37) & 255], 4 * i);
    }
    const png = join(folder, 'given.png');
    writeFileSync(png, encodePng(width, height, rgba));
    await openPage('#method=floyd-steinberg&levels=3&size=8');
    const before = await renders();
    await (await page.$('#file')).uploadFile(png);
    await page.waitForFunction((n) => document.body.dataset.renders !== n, {}, before);
    const expected = cliCanvas(['--picture', png, '--levels', '3', '--press', 'floyd-steinberg']);
    assertSameCanvas(await pageCanvas(), expected, 'the given file');

    await page.click('#viewport');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyS');
    await page.keyboard.up('Control');
    const saved = join(folder, 'tramelle-floyd-steinberg.png');
    for (let tries = 0; tries < 100 && !existsSync(saved); ++tries) await new Promise((r) => setTimeout(r, 100));
    assertSameCanvas(decodePng(readFileSync(saved)), expected, 'the downloaded PNG');
  });

  test('a palette chosen from the list, typed or from the picture gives the CLI\'s canvas and swatches', async () => {
    await openPage('#method=blue16&levels=2&size=8');
    const swatches = () => page.$$eval('#swatches span', (all) => all.map((s) => s.title));
    assert.deepEqual(await swatches(), []);
    assert.equal(await page.$eval('#swatches', (e) => e.hidden), true);
    const steps = [];
    const check = async (more, what) => {
      steps.push(...more);
      assertSameCanvas(await pageCanvas(), cliCanvas([...steps, '--press', 'blue16']), what);
    };
    const shown = (selector) => page.$eval(selector, (e) => e.offsetParent !== null);
    assert.deepEqual([await shown('#palette-colours'), await shown('#palette-count')], [false, false]);
    await page.select('#palette', 'gameboy');
    await check(['--palette', 'gameboy'], 'gameboy');
    assert.deepEqual(await swatches(), ['0 #0f380f', '1 #306230', '2 #8bac0f', '3 #9bbc0f']);
    await page.select('#mix', 'yliluoma');
    await check(['--mix', 'yliluoma'], 'gameboy, yliluoma');
    await page.select('#palette', 'list');
    assert.deepEqual([await shown('#palette-colours'), await shown('#palette-count')], [true, false]);
    await typeInto('#palette-colours', '#000 white #c00');
    await check(['--palette', '#000 white #c00'], 'a typed list');
    assert.deepEqual(await swatches(), ['0 #000000', '1 #ffffff', '2 #cc0000']);
    await page.select('#palette', 'picture');
    assert.deepEqual([await shown('#palette-colours'), await shown('#palette-count')], [false, true]);
    await typeInto('#palette-count', '5');
    await check(['--palette-from', '5'], 'five from the picture');
    assert.equal((await swatches()).length, 5);
    assert.equal(new URL(page.url()).hash, '#method=blue16&levels=2&size=8&palette-from=5&mix=yliluoma');
    await page.click('#methods button[data-name="atkinson"]');
    assertSameCanvas(await pageCanvas(), cliCanvas([...steps, '--press', 'atkinson']), 'atkinson');
    const words = shellWords(await text('#command-line'));
    assertSameCanvas(await pageCanvas(), cliCanvas(words.slice(1)), words.join(' '));
    await typeInto('#palette-count', '300');
    assert.match(await text('#message'), /--palette-from needs a colour count from 2 to 256, not "300"/);
    await page.select('#palette', 'levels');
    assert.equal(await page.$eval('#swatches', (e) => e.hidden), true);
    assertSameCanvas(await pageCanvas(), cliCanvas(['--press', 'atkinson']), 'levels again');
  });

  test('Load palette… takes a palette file or a picture, and refuses anything else', async () => {
    await openPage('#method=jarvis&levels=2&size=8');
    const gpl = join(folder, 'three.gpl');
    writeFileSync(gpl, 'GIMP Palette\nName: three\n#\n20 20 60\n230 220 200\n170 40 30\n');
    const upload = async (path) => {
      const before = await renders();
      await (await page.$('#palette-file')).uploadFile(path);
      await page.waitForFunction((n) => document.body.dataset.renders !== n ||
                                 document.getElementById('message').textContent !== '', {}, before);
    };
    await upload(gpl);
    assert.equal(await text('#message'), '');
    assert.equal(await page.$eval('#palette', (e) => e.selectedOptions[0].textContent), 'three.gpl (file)');
    assertSameCanvas(await pageCanvas(), cliCanvas(['--palette', gpl, '--press', 'jarvis']), 'three.gpl');
    const swatch = new Uint8Array([0, 0, 0, 255, 255, 255, 255, 255, 40, 90, 200, 255, 0, 0, 0, 255]);
    const png = join(folder, 'swatch.png');
    writeFileSync(png, encodePng(2, 2, swatch));
    await upload(png);
    assert.deepEqual(await page.$$eval('#swatches span', (all) => all.map((s) => s.title)),
                     ['0 #000000', '1 #ffffff', '2 #285ac8']);
    assertSameCanvas(await pageCanvas(), cliCanvas(['--palette', png, '--press', 'jarvis']), 'swatch.png');
    const canvas = await pageCanvas();
    const bad = join(folder, 'bad.hex');
    writeFileSync(bad, '00ff00\nnot a colour\n');
    await upload(bad);
    assert.match(await text('#message'), /bad\.hex.*line 2/);
    assertSameCanvas(await pageCanvas(), canvas, 'after the refused file');
  });

  test('a link with a palette, a mix and a strength shows the CLI\'s canvas', async () => {
    await openPage('#method=ordered&levels=2&size=8&palette=eink-bwr&mix=nearest&strength=0.5');
    assert.equal(await text('#message'), '');
    assert.equal(await text('#strength-value'), '0.5');
    assertSameCanvas(await pageCanvas(),
                     cliCanvas(['--strength', '0.5', '--levels', '2', '--size', '8', '--palette',
                                'eink-bwr', '--mix', 'nearest', '--press', 'ordered']), 'the link');
  });

  test('a view shows the CLI\'s text, and a refusal leaves the canvas', async () => {
    await openPage('#method=ordered&levels=4&size=4');
    const canvas = await pageCanvas();
    await page.click('#views button[data-name="matrix-view"]');
    const shown = await text('#view-text');
    await page.keyboard.press('Escape');
    const printed = execFileSync(cli, ['--levels', '4', '--size', '4', '--press', 'ordered',
                                       '--press', 'matrix-view'], { encoding: 'utf8' });
    assert.match(shown, /15 +135/);
    assert.equal(shown.trimEnd(), printed.trimEnd());
    await typeInto('#green', '1');
    assert.match(await text('#message'), /green level count box \(4001\) holds "1"/);
    assertSameCanvas(await pageCanvas(), canvas, 'after the refusal');
  });
});
