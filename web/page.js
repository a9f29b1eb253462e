// The page: the controls, the canvas view and the address, around the
// module's Session. Every result comes from the module; this file only
// passes the controls' values in and shows what comes out.
'use strict';

const kBoxIds = { red: 4000, green: 4001, blue: 4002, size: 4003 };
const kMaxZoom = 64;
// Pictures up to this many pixels are scored as soon as the page is idle;
// larger ones when the score is clicked, since scoring takes far longer
// than rendering.
const kAutoScorePixels = 1 << 19;

const $ = (id) => document.getElementById(id);

const page = {
  module: null,
  session: null,
  commands: [],
  method: 'ordered',  // the method the settings re-render
  zoom: 1,
  comparing: false,
  renders: 0,          // counts the canvases painted, for tests
  lastResponse: 0,     // ms from the last input event to its canvas painted
  scoreTimer: 0,
};

function commandNamed(name) {
  return page.commands.find((c) => c.name === name);
}

function showMessage(text) {
  $('message').textContent = text;
}

// ---- the address: the settings after #, in tramelle-cli's names ----

function settingsFromAddress() {
  const params = new URLSearchParams(location.hash.slice(1));
  const problems = [];
  const levels = params.get('levels');
  if (levels !== null) {
    const parts = levels.split(',');
    if (parts.length === 1) parts.push(parts[0], parts[0]);
    if (parts.length !== 3) {
      problems.push(`levels needs one count or three R,G,B, not "${levels}"`);
    } else {
      $('red').value = parts[0];
      $('green').value = parts[1];
      $('blue').value = parts[2];
    }
  }
  if (params.has('size')) $('size').value = params.get('size');
  const flag = (key, on, off, box) => {
    if (!params.has(key)) return;
    const value = params.get(key);
    if (value !== on && value !== off) {
      problems.push(`${key} needs ${on} or ${off}, not "${value}"`);
      return;
    }
    $(box).checked = value === on;
  };
  flag('light', 'linear', 'srgb', 'linear');
  flag('serpentine', 'on', 'off', 'serpentine');
  flag('weights', 'equal', 'green', 'equal');
  if (params.has('palette')) {
    const spec = params.get('palette');
    const builtIn = [...$('palette').options].some((o) => o.value === spec && o.dataset.builtIn);
    $('palette').value = builtIn || spec === 'levels' ? spec : 'list';
    if (!builtIn && spec !== 'levels') $('palette-colours').value = spec;
  }
  if (params.has('palette-from')) {
    $('palette').value = 'picture';
    $('palette-count').value = params.get('palette-from');
  }
  if (params.has('mix')) $('mix').value = params.get('mix');
  if (params.has('strength')) $('strength').value = params.get('strength');
  const choice = choosePalette();
  if (choice) problems.push(choice);
  const method = params.get('method');
  if (method !== null) {
    const row = commandNamed(method);
    if (row && row.kind === 'method') {
      page.method = method;
    } else {
      problems.push(`method needs a method's command-line name, not "${method}"`);
    }
  }
  showMessage(problems.join('; '));
}

function updateAddress() {
  const params = new URLSearchParams();
  params.set('method', page.method);
  const [r, g, b] = ['red', 'green', 'blue'].map((id) => $(id).value);
  params.set('levels', r === g && g === b ? r : `${r},${g},${b}`);
  params.set('size', $('size').value);
  if ($('linear').checked) params.set('light', 'linear');
  if ($('serpentine').checked) params.set('serpentine', 'on');
  if ($('equal').checked) params.set('weights', 'equal');
  const palette = $('palette').value;
  if (palette === 'picture') params.set('palette-from', $('palette-count').value);
  if (palette === 'list') params.set('palette', $('palette-colours').value);
  if ($('palette').selectedOptions[0]?.dataset.builtIn) params.set('palette', palette);
  if ($('mix').selectedIndex > 0) params.set('mix', $('mix').value);
  if ($('strength').value !== '1') params.set('strength', $('strength').value);
  history.replaceState(null, '', '#' + params.toString().replaceAll('%2C', ','));
}

// ---- the palette ----

// Gives the session the palette, mix and strength the controls hold; the
// refusal's text, or '' when all were taken. A loaded file stays chosen
// until another choice replaces it.
function choosePalette() {
  const choice = $('palette').value;
  $('palette-list').hidden = choice !== 'list';
  $('palette-from').hidden = choice !== 'picture';
  $('strength-value').textContent = $('strength').value;
  const problems = [page.session.setMix($('mix').value),
                    page.session.setStrength($('strength').value)];
  if (choice === 'list') {
    problems.push($('palette-colours').value.trim() === '' ? ''
                  : page.session.choosePalette($('palette-colours').value));
  } else if (choice === 'picture') {
    problems.push(page.session.choosePaletteFromPicture($('palette-count').value));
  } else if (choice !== 'file') {
    problems.push(page.session.choosePalette(choice));
  }
  showSwatches();
  return problems.filter(Boolean).join('; ');
}

function showSwatches() {
  const colours = page.session.paletteColours();
  const swatches = $('swatches');
  swatches.hidden = colours.length === 0;
  swatches.replaceChildren(...colours.map((colour, index) => {
    const swatch = document.createElement('span');
    swatch.style.background = colour;
    swatch.title = `${index} ${colour}`;
    return swatch;
  }));
}

// A palette file's colours, or a picture's distinct colours (decoded as
// openPicture decodes a picture).
async function loadPaletteFile(file) {
  let error;
  if (page.module.isPaletteFileName(file.name)) {
    error = page.session.loadPaletteFile(file.name, new Uint8Array(await file.arrayBuffer()));
  } else {
    let bitmap;
    try {
      bitmap = await createImageBitmap(file, {
        colorSpaceConversion: 'none', premultiplyAlpha: 'none', imageOrientation: 'from-image' });
    } catch (failure) {
      showMessage(`${file.name}: neither a palette file (.gpl, .hex, .pal, .act) nor a picture`);
      return;
    }
    error = page.session.loadPalettePicture(bitmap.width, bitmap.height, pictureBytes(bitmap), file.name);
    bitmap.close();
  }
  if (error) {
    showMessage(`${file.name}: ${error}`);
    return;
  }
  let option = [...$('palette').options].find((o) => o.value === 'file');
  if (!option) {
    option = new Option('', 'file');
    $('palette').append(option);
  }
  option.textContent = `${file.name} (file)`;
  $('palette').value = 'file';
  const problem = choosePalette();
  if (problem) showMessage(problem);
  else run(page.method);
}

function rerunWithPalette(event) {
  const problem = choosePalette();
  if (problem) {
    showMessage(problem);
    return;
  }
  run(page.method, event.timeStamp);
}

// ---- running commands ----

function applySettings() {
  for (const [id, box] of Object.entries(kBoxIds)) page.session.setBox(box, $(id).value);
  page.session.setLinearLight($('linear').checked);
  page.session.setSerpentine($('serpentine').checked);
  page.session.setGreenEmphasis(!$('equal').checked);
}

// Presses command `name`; `started` is the time of the input event that
// asked for it, for the response time.
function run(name, started = performance.now()) {
  const row = commandNamed(name);
  applySettings();
  const t0 = performance.now();
  const error = page.session.press(name);
  const t1 = performance.now();
  if (error) {
    showMessage(error);
    return false;
  }
  showMessage('');
  if (row.kind === 'view') {
    $('view-text').textContent = page.session.viewText();
    $('view-dialog').showModal();
    return true;
  }
  if (row.kind === 'method') {
    page.method = name;
    markMethod();
  }
  updateAddress();
  paint();
  const t2 = performance.now();
  page.lastResponse = t2 - started;
  $('timing').textContent =
    `${name}: ${(t1 - t0).toFixed(1)} ms to render, ${(t2 - t1).toFixed(1)} ms to show`;
  scheduleScore();
  return true;
}

function markMethod() {
  for (const button of document.querySelectorAll('.commands button')) {
    button.setAttribute('aria-pressed', String(button.dataset.name === page.method));
  }
}

function scheduleScore() {
  clearTimeout(page.scoreTimer);
  const score = $('score');
  const pixels = page.session.width() * page.session.height();
  if (pixels > kAutoScorePixels) {
    score.textContent = 'score: click to compute';
    return;
  }
  score.textContent = '';
  page.scoreTimer = setTimeout(showScore, 50);
}

function showScore() {
  $('score').textContent = page.session.score();
}

// ---- the canvas ----

function paint() {
  const canvas = $('canvas');
  const w = page.session.width();
  const h = page.session.height();
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
    setZoom(page.zoom);
  }
  const bytes = new Uint8ClampedArray(page.session.rgba(page.comparing));
  canvas.getContext('2d').putImageData(new ImageData(bytes, w, h), 0, 0);
  $('command-line').value = page.session.commandLine();
  showSwatches();
  page.renders += 1;
  document.body.dataset.renders = String(page.renders);
}

// Integer zoom about a point of the viewport (its centre by default).
function setZoom(zoom, about) {
  const viewport = $('viewport');
  const canvas = $('canvas');
  const old = page.zoom;
  page.zoom = Math.max(1, Math.min(kMaxZoom, Math.round(zoom)));
  const px = about ? about.x : viewport.clientWidth / 2;
  const py = about ? about.y : viewport.clientHeight / 2;
  const picX = (viewport.scrollLeft + px) / old;
  const picY = (viewport.scrollTop + py) / old;
  canvas.style.width = `${canvas.width * page.zoom}px`;
  canvas.style.height = `${canvas.height * page.zoom}px`;
  viewport.scrollLeft = picX * page.zoom - px;
  viewport.scrollTop = picY * page.zoom - py;
  $('zoom').textContent = `${page.zoom}×`;
}

function fitZoom() {
  const viewport = $('viewport');
  const canvas = $('canvas');
  setZoom(Math.floor(Math.min(viewport.clientWidth / canvas.width,
                              viewport.clientHeight / canvas.height)));
}

function setComparing(on) {
  if (page.comparing === on) return;
  page.comparing = on;
  $('compare').setAttribute('aria-pressed', String(on));
  paint();
}

function explainAt(event) {
  const rect = $('canvas').getBoundingClientRect();
  const x = Math.floor((event.clientX - rect.left) / page.zoom);
  const y = Math.floor((event.clientY - rect.top) / page.zoom);
  const line = page.session.explain(x, y);
  if (line) $('explain').textContent = line;
}

// ---- pictures in ----

// The RGBA bytes of a decoded picture, straight (not premultiplied) alpha.
// A 2D canvas keeps its pixels premultiplied, which changes the colours of
// pixels that are neither opaque nor clear; WebGL hands back a texture's
// bytes as uploaded, so a picture with such pixels is read through it where
// the browser offers it.
function pictureBytes(bitmap) {
  const { width, height } = bitmap;
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(bitmap, 0, 0);
  const rgba = context.getImageData(0, 0, width, height).data;
  let translucent = false;
  for (let i = 3; i < rgba.length && !translucent; i += 4) translucent = rgba[i] !== 255;
  return translucent ? straightBytes(bitmap) ?? rgba : rgba;
}

function straightBytes(bitmap) {
  const { width, height } = bitmap;
  const gl = new OffscreenCanvas(width, height).getContext('webgl2');
  if (!gl || Math.max(width, height) > gl.getParameter(gl.MAX_TEXTURE_SIZE)) return null;
  gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
  gl.bindFramebuffer(gl.FRAMEBUFFER, gl.createFramebuffer());
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D,
                          gl.getParameter(gl.TEXTURE_BINDING_2D), 0);
  const rgba = new Uint8Array(width * height * 4);
  gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
  const ok = gl.getError() === gl.NO_ERROR;
  gl.getExtension('WEBGL_lose_context')?.loseContext();
  return ok ? rgba : null;
}

// Decodes a picture file as the browser shows it, without colour
// management, to the RGBA bytes the module takes.
async function openPicture(blob, name) {
  const started = performance.now();
  let bitmap;
  try {
    bitmap = await createImageBitmap(blob, {
      colorSpaceConversion: 'none',
      premultiplyAlpha: 'none',
      imageOrientation: 'from-image',
    });
  } catch (error) {
    showMessage(`${name}: not a picture this browser can decode`);
    return;
  }
  const { width, height } = bitmap;
  if (width * height > page.module.maxPixels) {
    showMessage(`${name}: ${width} x ${height} pixels is more than the page takes`);
    return;
  }
  const error = page.session.setPicture(width, height, pictureBytes(bitmap), name);
  bitmap.close();
  if (error) {
    showMessage(`${name}: ${error}`);
    return;
  }
  document.title = `${name} – Tramelle`;
  run(page.method, started);
}

function useBuiltInPicture() {
  const started = performance.now();
  page.session.useBuiltInPicture();
  document.title = 'Tramelle';
  run(page.method, started);
}

// ---- pictures out ----

function download() {
  $('canvas').toBlob((blob) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = `tramelle-${page.session.canvasMethod()}.png`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }, 'image/png');
}

async function copyCanvas() {
  const blob = await new Promise((done) => $('canvas').toBlob(done, 'image/png'));
  try {
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
  } catch (error) {
    showMessage(`the canvas could not be copied: ${error.message}`);
  }
}

async function copyCommand() {
  const text = $('command-line').value;
  try {
    await navigator.clipboard.writeText(text);
    showMessage('');
  } catch (error) {
    $('command-line').select();
    document.execCommand('copy');
  }
}

// ---- building the controls ----

function commandButton(row, onClick = (event) => run(row.name, event.timeStamp)) {
  const button = document.createElement('button');
  button.type = 'button';
  button.dataset.name = row.name;
  button.title = `${row.description} (--press ${row.name})`;
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = row.name;
  button.append(name, ' ', row.description);
  if (row.label) {
    const label = document.createElement('span');
    label.className = 'label';
    label.lang = 'ja';
    label.textContent = `「${row.label}」`;
    button.append(label);
  }
  button.addEventListener('click', onClick);
  return button;
}

function createControls() {
  const groups = { method: $('methods'), picture: $('pictures'), view: $('views') };
  for (const row of page.commands) groups[row.kind].append(commandButton(row));
  $('pictures').append(commandButton(
    { name: 'clear', description: 'Clear the canvas (right click)', label: '' }, clearCanvas));

  for (const [index, preset] of page.module.presets().entries()) {
    $('preset').append(new Option(`${preset.label} (${preset.red}, ${preset.green}, ${preset.blue})`, index));
  }
  $('preset').prepend(new Option('choose one to fill the level boxes', '', true, true));
  $('preset').options[0].disabled = true;
  $('preset').addEventListener('change', (event) => {
    page.session.selectPreset(Number($('preset').value));
    for (const [id, box] of Object.entries(kBoxIds)) $(id).value = page.session.box(box);
    run(page.method, event.timeStamp);
  });
  $('palette').append(new Option('Levels (no palette)', 'levels', true, true));
  for (const palette of page.module.palettes()) {
    const option = new Option(`${palette.name} (${palette.size}) ${palette.title}`, palette.name);
    option.dataset.builtIn = 'yes';
    option.title = palette.colours.join(' ');
    $('palette').append(option);
  }
  $('palette').append(new Option('Colours typed…', 'list'), new Option('From the picture…', 'picture'));
  for (const mix of page.module.mixes()) $('mix').append(new Option(mix, mix));
  for (const id of ['palette', 'palette-colours', 'palette-count', 'mix', 'strength']) {
    $(id).addEventListener('change', rerunWithPalette);
  }
  $('strength').addEventListener('input', () => { $('strength-value').textContent = $('strength').value; });
  $('palette-file').addEventListener('change', () => {
    const file = $('palette-file').files[0];
    $('palette-file').value = '';
    if (file) loadPaletteFile(file);
  });
  const rerun = (event) => run(page.method, event.timeStamp);
  for (const id of Object.keys(kBoxIds)) $(id).addEventListener('change', rerun);
  for (const id of ['linear', 'serpentine', 'equal']) $(id).addEventListener('change', rerun);

  $('file').addEventListener('change', () => {
    const file = $('file').files[0];
    if (file) openPicture(file, file.name);
    $('file').value = '';
  });
  $('builtin').addEventListener('click', useBuiltInPicture);
  $('matrix-file').addEventListener('change', async () => {
    const file = $('matrix-file').files[0];
    $('matrix-file').value = '';
    if (!file) return;
    const error = page.session.loadMatrix(await file.text(), file.name);
    if (error) {
      showMessage(`${file.name}: ${error}`);
      return;
    }
    run('custom');
  });
  $('zoom-in').addEventListener('click', () => setZoom(page.zoom + 1));
  $('zoom-out').addEventListener('click', () => setZoom(page.zoom - 1));
  $('actual').addEventListener('click', () => setZoom(1));
  $('fit').addEventListener('click', fitZoom);
  $('download').addEventListener('click', download);
  $('copy-command').addEventListener('click', copyCommand);
  $('help').addEventListener('click', () => $('help-dialog').showModal());
  $('score').addEventListener('click', showScore);
  const compare = $('compare');
  compare.addEventListener('pointerdown', () => setComparing(true));
  for (const type of ['pointerup', 'pointerleave', 'pointercancel']) {
    compare.addEventListener(type, () => setComparing(false));
  }
  createViewportHandlers();
  createKeys();
}

function clearCanvas(event) {
  event.preventDefault();
  page.session.clearCanvas();
  paint();
}

function createViewportHandlers() {
  const viewport = $('viewport');
  const canvas = $('canvas');
  canvas.addEventListener('pointermove', explainAt);
  canvas.addEventListener('contextmenu', clearCanvas);
  let drag = null;
  viewport.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    drag = { x: event.clientX, y: event.clientY, left: viewport.scrollLeft, top: viewport.scrollTop };
    viewport.setPointerCapture(event.pointerId);
    viewport.classList.add('dragging');
  });
  viewport.addEventListener('pointermove', (event) => {
    if (!drag) return;
    viewport.scrollLeft = drag.left - (event.clientX - drag.x);
    viewport.scrollTop = drag.top - (event.clientY - drag.y);
  });
  const endDrag = () => {
    drag = null;
    viewport.classList.remove('dragging');
  };
  viewport.addEventListener('pointerup', endDrag);
  viewport.addEventListener('pointercancel', endDrag);
  viewport.addEventListener('wheel', (event) => {
    if (!event.ctrlKey) return;
    event.preventDefault();
    const rect = viewport.getBoundingClientRect();
    const about = { x: event.clientX - rect.left, y: event.clientY - rect.top };
    setZoom(page.zoom + (event.deltaY < 0 ? 1 : -1), about);
  }, { passive: false });
  viewport.addEventListener('dragover', (event) => {
    event.preventDefault();
    viewport.classList.add('dropping');
  });
  viewport.addEventListener('dragleave', () => viewport.classList.remove('dropping'));
  viewport.addEventListener('drop', (event) => {
    event.preventDefault();
    viewport.classList.remove('dropping');
    const file = event.dataTransfer.files[0];
    if (file) openPicture(file, file.name);
  });
  document.addEventListener('paste', (event) => {
    const item = [...event.clipboardData.items].find((i) => i.type.startsWith('image/'));
    if (!item) return;
    event.preventDefault();
    openPicture(item.getAsFile(), 'pasted.png');
  });
}

function createKeys() {
  const typing = (event) => event.target instanceof HTMLInputElement &&
    event.target.type !== 'checkbox' && event.target.type !== 'file';
  document.addEventListener('keydown', (event) => {
    if (event.key === '\\' && !typing(event)) {
      event.preventDefault();
      if (!event.repeat) setComparing(true);
      return;
    }
    if (event.key === 'F1') {
      event.preventDefault();
      $('help-dialog').showModal();
      return;
    }
    if (!event.ctrlKey && !event.metaKey) return;
    const key = event.key.toLowerCase();
    const actions = {
      'o': () => $('file').click(),
      's': download,
      '=': () => setZoom(page.zoom + 1),
      '+': () => setZoom(page.zoom + 1),
      '-': () => setZoom(page.zoom - 1),
      '0': () => setZoom(1),
      '9': fitZoom,
    };
    if (event.shiftKey && key === 'c') {
      event.preventDefault();
      copyCommand();
      return;
    }
    if (key === 'c' && !typing(event) && !event.shiftKey &&
        window.getSelection().toString() === '') {
      event.preventDefault();
      copyCanvas();
      return;
    }
    const action = actions[key];
    if (action && !(typing(event) && (key === 'c' || key === 'v'))) {
      event.preventDefault();
      action();
    }
  });
  document.addEventListener('keyup', (event) => {
    if (event.key === '\\') setComparing(false);
  });
  window.addEventListener('blur', () => setComparing(false));
}

// ---- start ----

async function start() {
  page.module = await TramelleModule();
  page.session = new page.module.Session();
  page.commands = page.module.commands();
  createControls();
  $('red').value = $('green').value = $('blue').value = '4';
  $('size').value = '8';
  settingsFromAddress();
  // An address typed or followed is a link: its result from a fresh start.
  window.addEventListener('hashchange', () => {
    settingsFromAddress();
    page.session.useBuiltInPicture();
    setZoom(1);
    run(page.method);
  });
  run(page.method);
  document.body.dataset.state = 'ready';
}

window.tramellePage = page;
start().catch((error) => {
  document.body.dataset.state = 'failed';
  showMessage(`the page could not start: ${error.message}`);
});
