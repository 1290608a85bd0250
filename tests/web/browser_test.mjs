// The web build in headless Chromium: serves a copy of build-web/ with python3's http.server,
// opens it with puppeteer-core and checks the page against what the desktop build makes
// (tests/web/web_reference). Exit 0 when every check holds, 1 when one fails, 77 when Chromium
// cannot start (scripts/test then skips the stage with a line saying so).
//   node tests/web/browser_test.mjs <build-web> <web_reference>
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const [pageDir, reference] = process.argv.slice(2);
// Debian's chromium, found on PATH (puppeteer wants a path); $CHROMIUM names another.
const CHROMIUM = process.env.CHROMIUM || (process.env.PATH || '').split(':').map((d) => path.join(d, 'chromium'))
  .find((f) => fs.existsSync(f)) || 'chromium';
const RATE = 44100;
const STARTER_CHECK_FRAMES = 3 * RATE;  // the first seconds of the starter, bit for bit
const MODULE_CHECK_FRAMES = RATE / 2;   // the module's sounding start, correlated
const failures = [];
const check = (ok, what) => { console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`); if (!ok) failures.push(what); };
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// --- what the desktop build makes ---------------------------------------------------------------
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lantern-web-test-'));
// SDL's disk driver announces itself on standard error; only standard output is of use here.
const ref = (...args) => execFileSync(reference, args,
  { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], env: { ...process.env, SDL_VIDEODRIVER: 'dummy' } });
const layout = JSON.parse(ref('layout'));
ref('module', path.join(work, 'module.mod'));
ref('starter', path.join(work, 'starter.raw'));
ref('render', path.join(work, 'module.mod'), path.join(work, 'module.raw'), '1.5');
for (const ready of ['-1', '1']) ref('frame', path.join(work, `frame${ready}.rgba`), ready);
const pcm = (file) => { const b = fs.readFileSync(file); return new Int16Array(b.buffer, b.byteOffset, b.length >> 1); };
const starter = pcm(path.join(work, 'starter.raw'));
const moduleRender = pcm(path.join(work, 'module.raw'));

// --- the page's size: at most 3 MB with gzip, the album aside ------------------------------------
const PAGE_FILES = ['index.html', 'page.js', 'lantern.js', 'lantern.wasm'];
const gz = PAGE_FILES.reduce((n, f) => n + zlib.gzipSync(fs.readFileSync(path.join(pageDir, f)), { level: 9 }).length, 0);
check(gz <= 3e6, `the page's files take ${(gz / 1e6).toFixed(2)} MB with gzip (at most 3)`);

// --- a copy of the page, served as any static server would --------------------------------------
const site = path.join(work, 'site');
fs.mkdirSync(path.join(site, 'tracks'), { recursive: true });
for (const f of PAGE_FILES) fs.copyFileSync(path.join(pageDir, f), path.join(site, f));
const server = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '0'], { cwd: site, stdio: ['ignore', 'pipe', 'ignore'] });
const port = await new Promise((resolve, reject) => {
  let text = '';
  server.stdout.on('data', (d) => { text += d; const m = /port (\d+)/.exec(text); if (m) resolve(Number(m[1])); });
  server.on('exit', () => reject(new Error('http.server ended')));
});

const AUTOPLAY = '--autoplay-policy=no-user-gesture-required';
const launch = (profile, args) => puppeteer.launch({
  executablePath: CHROMIUM,
  headless: true,
  userDataDir: path.join(work, profile),
  args: ['--headless=new', '--no-sandbox', ...args, '--disable-audio-output', '--disable-gpu', '--disable-quic',
    '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
let browser, strict = null;
try {
  browser = await launch('profile', [AUTOPLAY]);
} catch (e) {
  console.log(`web: Chromium cannot start (${String(e.message).split('\n')[0]})`);
  server.kill();
  process.exit(77);
}

try {
  const page = await browser.newPage();
  await page.setViewport({ width: layout.width, height: layout.height, deviceScaleFactor: 1 });
  const consoleErrors = [];
  page.on('console', (msg) => {
    if (msg.type() !== 'error') return;
    // The browser's own note of a 404 is how a disk not yet inserted looks; the page says nothing.
    const url = msg.location()?.url || '';
    if (/status of 404/.test(msg.text()) && /\/tracks\/[^/]+$/.test(url)) return;
    consoleErrors.push(msg.text());
  });
  page.on('pageerror', (err) => consoleErrors.push(String(err)));
  // The tap: every block the page hands to WebAudio, after SDL has filled it, back in 16 bits
  // (SDL converted each sample as x / 32768, so nothing resampled means every value is whole).
  await page.evaluateOnNewDocument((capacity) => {
    const tap = { rate: 0, frames: 0, inexact: 0, pcm: new Int16Array(capacity * 2) };
    window.lanternTap = tap;
    const make = AudioContext.prototype.createScriptProcessor;
    AudioContext.prototype.createScriptProcessor = function (...args) {
      const node = make.apply(this, args);
      tap.rate = this.sampleRate;
      let handler = null;
      // SDL assigns onaudioprocess; the listener below runs what it assigned, then copies the block.
      Object.defineProperty(node, 'onaudioprocess', { get: () => handler, set: (fn) => { handler = fn; } });
      node.addEventListener('audioprocess', (e) => {
        if (handler) handler(e);
        const out = e.outputBuffer;
        const left = out.getChannelData(0), right = out.getChannelData(out.numberOfChannels > 1 ? 1 : 0);
        for (let i = 0; i < out.length && tap.frames < capacity; ++i, ++tap.frames) {
          const l = left[i] * 32768, r = right[i] * 32768;
          if (!Number.isInteger(l) || !Number.isInteger(r)) ++tap.inexact;
          tap.pcm[2 * tap.frames] = l;
          tap.pcm[2 * tap.frames + 1] = r;
        }
      });
      return node;
    };
  }, 60 * RATE);
  // A standard-mapping pad as the Gamepad API shows one: absent until plugged in, then in
  // navigator.getGamepads() with a timestamp that moves whenever a button changes.
  await page.evaluateOnNewDocument(() => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
    const pad = { id: 'Test pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard', timestamp: 1,
      axes: [0, 0, 0, 0], buttons };
    let pads = [];
    Navigator.prototype.getGamepads = function () { return pads; };
    window.lanternPad = {
      plug() {
        pads = [pad];
        const e = new Event('gamepadconnected');
        e.gamepad = pad;
        window.dispatchEvent(e);
      },
      set(i, down) { buttons[i] = { pressed: down, touched: down, value: down ? 1 : 0 }; pad.timestamp += 1; },
      // The player samples the pad once a frame, and a frame may be long on a busy machine: wait frames, not time.
      frames(n) { return new Promise((done) => { const step = () => (n-- > 0 ? requestAnimationFrame(step) : done()); step(); }); },
    };
  });
  const tapFrames = () => page.evaluate(() => window.lanternTap.frames);
  const tapPcm = async () => Int16Array.from(await page.evaluate(() => Array.from(window.lanternTap.pcm.subarray(0, 2 * window.lanternTap.frames))));

  const loadAt = Date.now();
  await page.goto(`http://127.0.0.1:${port}/`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.lanternFirstFrameAt !== undefined, { timeout: 15000 });
  const firstFrameMs = await page.evaluate(() => window.lanternFirstFrameAt);
  console.log(`first frame ${firstFrameMs.toFixed(0)} ms after navigation start (${Date.now() - loadAt} ms wall)`);
  // The aim is 1.5 s on a quiet machine (docs/performance.md); this guards against a page that
  // stalls, with room for a test machine busy with other stages.
  check(firstFrameMs <= 6000, `the first frame within 6 s of the page load (${firstFrameMs.toFixed(0)} ms)`);
  // Real MO3 tracks carry MP3- or Vorbis-compressed samples; without a decoder they load silent or not at all.
  const features = await page.evaluate(() => {
    const key = new TextEncoder().encode('library_features\0');
    const at = Module._malloc(key.length);
    Module.HEAPU8.set(key, at);
    const text = Module._openmpt_get_string(at);
    Module._free(at);
    let end = text;
    while (Module.HEAPU8[end] !== 0) ++end;
    const features = new TextDecoder().decode(Module.HEAPU8.slice(text, end));
    Module._openmpt_free_string(text);
    return features;
  });
  check(/\+MPG123\b/.test(features) && /\+STBVORBIS\b/.test(features),
    `the page's libopenmpt decodes MP3 and Vorbis samples (${features.trim()})`);

  // --- the screen at 1x against the desktop's ----------------------------------------------------
  await page.mouse.move(2, 2);
  await sleep(1500);
  // Polled for up to `seconds`: the screen may be a few frames behind the event that changes it.
  const compareRows = async (rows, refFile, label, seconds = 0) => {
    const until = Date.now() + seconds * 1000;
    for (;;) {
      const r = await compareOnce(rows, refFile);
      if (r.wrong === 0 || Date.now() >= until) {
        check(r.glyphs > 500 && r.wrong === 0, `${label}: ${r.glyphs - r.wrong} of ${r.glyphs} text pixels as on the desktop`);
        return r.wrong === 0;
      }
      await sleep(250);
    }
  };
  // `view` says where the frame lands: the shot it is in, its whole factor and its corner.
  const compareOnce = async (rows, refFile, view = null) => {
    const { shot, n, x0, y0 } = view || { shot: decodePng(await page.screenshot({ type: 'png' })), n: 1, x0: 0, y0: 0 };
    const want = fs.readFileSync(refFile);
    const regions = [];
    for (const i of rows) regions.push({ x: 0, y: layout.rows[i].y, w: layout.width, h: layout.line_h });
    for (const name of ['Space: Play/Pause', 'Esc: Quit', '< Prev', 'Next >']) regions.push(layout[name]);
    let glyphs = 0, wrong = 0;
    for (const r of regions) {
      for (let y = r.y; y < r.y + r.h; ++y) for (let x = r.x; x < r.x + r.w; ++x) {
        const o = (y * layout.width + x) * 4;
        if (want[o] === 0xff && want[o + 1] === 0 && want[o + 2] === 0xff) continue;  // the key: not drawn
        ++glyphs;
        // Every screen pixel of the frame pixel's n-by-n block.
        let same = true;
        for (let k = 0; k < n * n; ++k) {
          const s = ((y0 + n * y + Math.floor(k / n)) * shot.width + x0 + n * x + (k % n)) * 4;
          same &&= shot.data[s] === want[o] && shot.data[s + 1] === want[o + 1] && shot.data[s + 2] === want[o + 2];
        }
        if (!same) ++wrong;
      }
    }
    return { glyphs, wrong };
  };
  await compareRows([1, 2, 3, 4], path.join(work, 'frame-1.rgba'), 'missing rows and transport labels', 5);

  // --- the starter, bit for bit -------------------------------------------------------------------
  await page.waitForFunction((n) => window.lanternTap.frames >= n, { timeout: 20000 }, STARTER_CHECK_FRAMES + RATE);
  const { rate, inexact } = await page.evaluate(() => ({ rate: window.lanternTap.rate, inexact: window.lanternTap.inexact }));
  check(rate === RATE, `the page's audio runs at ${RATE} Hz (${rate})`);
  check(inexact === 0, `every tapped sample is a 16-bit value, nothing resampled before WebAudio (${inexact} not)`);
  let pcm = await tapPcm();
  const at = findStart(pcm, starter, 4096);
  const same = at >= 0 ? countEqual(pcm, at, starter, 0, STARTER_CHECK_FRAMES) : 0;
  check(same === STARTER_CHECK_FRAMES, `the starter's first ${STARTER_CHECK_FRAMES / RATE} s bit for bit (${same} frames equal, from tap frame ${at})`);

  // --- "Next >" with one ready track restarts it; the badge opens the notes -------------------------
  const before = await tapFrames();
  const next = layout['Next >'];
  await page.mouse.click(next.x + 2, next.y + 2);
  await page.mouse.move(2, 2);
  await page.waitForFunction((n) => window.lanternTap.frames >= n, { timeout: 10000 }, before + RATE);
  pcm = await tapPcm();
  const restart = findStart(pcm, starter, 4096, before - 8192);
  check(restart >= before - 8192, `"Next >" restarts the only ready track (starter again at tap frame ${restart})`);

  // The notes' text is drawn in one opaque grey, in a panel on the right half of the screen.
  const notesPixels = (shot) => {
    let n = 0;
    for (let y = 30; y < layout.height - 30; ++y) for (let x = layout.width / 2; x < layout.width; ++x) {
      const s = (y * shot.width + x) * 4;
      if (shot.data[s] === 0xdc && shot.data[s + 1] === 0xdc && shot.data[s + 2] === 0xdc) ++n;
    }
    return n;
  };
  // Polled: a frame under load may take a while to show what a click did.
  const notesUntil = async (want, on = page) => {
    let n = 0;
    for (let tries = 0; tries < 30; ++tries) {
      n = notesPixels(decodePng(await on.screenshot({ type: 'png' })));
      if (want(n)) break;
      await sleep(100);
    }
    return n;
  };
  const notesBefore = notesPixels(decodePng(await page.screenshot({ type: 'png' })));
  const badge = layout.badge;
  await page.mouse.click(badge.x + badge.w / 2, badge.y + badge.h / 2);
  await page.mouse.move(2, 2);
  const notesOpen = await notesUntil((n) => n > 1000);
  check(notesOpen > 1000 && notesBefore < 100, `the badge opens the notes (${notesBefore} then ${notesOpen} pixels of their text)`);
  await page.mouse.click(2, 2);  // a click outside the panel closes it
  await page.mouse.move(2, 2);
  const notesClosed = await notesUntil((n) => n < 100);
  check(notesClosed < 100, `a click outside the notes closes them (${notesClosed} pixels of their text left)`);

  // --- a disk inserted: the module's row turns ready and plays after the starter -------------------
  const restartedAt = restart;
  fs.copyFileSync(path.join(work, 'module.mod'), path.join(site, 'tracks', layout.rows[1].file));
  // Within one five-second look (and its download and load).
  await compareRows([1, 2, 3, 4], path.join(work, 'frame1.rgba'), `"${layout.rows[1].file}" ready, the rest still missing`, 12);
  const starterEnd = restartedAt + starter.length / 2;
  await page.waitForFunction((n) => window.lanternTap.frames >= n, { timeout: 30000 }, starterEnd + RATE);
  const after = await tapPcm();
  const played = firstSound(after, starterEnd);
  const wantAt = firstSound(moduleRender, 0);
  const r = played >= 0 && wantAt >= 0 ? correlation(after, played, moduleRender, wantAt, MODULE_CHECK_FRAMES) : 0;
  check(r >= 0.999, `the module after the starter sounds as the desktop engine renders it (correlation ${r.toFixed(6)}, from ${played - starterEnd} frames after the starter)`);

  // --- touch, a game controller, fullscreen -------------------------------------------------------
  // Two tracks are ready now: one tap on "Next >" leaves the module for the starter, where a tap
  // that also counted as a second click would come back to the module.
  const beforeTap = await tapFrames();
  await page.touchscreen.tap(next.x + 2, next.y + 2);
  await page.waitForFunction((n) => window.lanternTap.frames >= n, { timeout: 10000 }, beforeTap + RATE);
  const tapped = findStart(await tapPcm(), starter, 4096, beforeTap - 8192);
  check(tapped >= beforeTap - 8192, `a tap on "Next >" acts as one click (starter again at tap frame ${tapped}, tapped at ${beforeTap})`);

  // Y on a plugged-in pad opens the notes and closes them again.
  await page.evaluate(() => { window.lanternPad.plug(); return window.lanternPad.frames(3); });
  const pressY = () => page.evaluate(async () => {
    window.lanternPad.set(3, true);
    await window.lanternPad.frames(3);
    window.lanternPad.set(3, false);
    await window.lanternPad.frames(3);
  });
  await pressY();
  const padOpen = await notesUntil((n) => n > 1000);
  await pressY();
  const padClosed = await notesUntil((n) => n < 100);
  check(padOpen > 1000 && padClosed < 100, `controller Y opens and closes the notes (${padOpen} then ${padClosed} pixels of their text)`);

  // Fullscreen on a 1400x1000 display: the frame at 2x, centred, black around it. Headless Chromium
  // keeps the emulated viewport in fullscreen, so the test gives the page the whole display itself.
  const DISPLAY = { w: 1400, h: 1000 };
  const cdp = await page.target().createCDPSession();
  const viewport = (w, h) => cdp.send('Emulation.setDeviceMetricsOverride',
    { width: w, height: h, deviceScaleFactor: 1, mobile: false, screenWidth: DISPLAY.w, screenHeight: DISPLAY.h });
  const fullscreenElement = () => page.evaluate(() => document.fullscreenElement?.tagName || '');
  const fullscreenUntil = async (want) => {
    let el = '';
    for (let tries = 0; tries < 30 && (el !== '') !== want; ++tries) { await sleep(100); el = await fullscreenElement(); }
    return el;
  };
  const scaledView = async (seconds) => {
    const n = Math.min(Math.floor(DISPLAY.w / layout.width), Math.floor(DISPLAY.h / layout.height));
    const x0 = (DISPLAY.w - n * layout.width) / 2, y0 = (DISPLAY.h - n * layout.height) / 2;
    const until = Date.now() + seconds * 1000;
    for (;;) {
      const shot = decodePng(Buffer.from((await cdp.send('Page.captureScreenshot', { format: 'png' })).data, 'base64'));
      let lit = 0;  // border pixels that are not black
      for (let y = 0; y < shot.height; ++y) for (let x = 0; x < shot.width; ++x) {
        if (x >= x0 && x < x0 + n * layout.width && y >= y0 && y < y0 + n * layout.height) continue;
        const o = (y * shot.width + x) * 4;
        if (shot.data[o] | shot.data[o + 1] | shot.data[o + 2]) ++lit;
      }
      const text = await compareOnce([2, 3, 4], path.join(work, 'frame1.rgba'), { shot, n, x0, y0 });
      const ok = shot.width === DISPLAY.w && lit === 0 && text.glyphs > 500 && text.wrong === 0;
      if (ok || Date.now() >= until) return { ok, n, x0, y0, lit, ...text };
      await sleep(250);
    }
  };
  const fullscreenCase = async (what, toggle) => {
    await viewport(layout.width, layout.height);
    await toggle();
    const on = await fullscreenUntil(true);
    await viewport(DISPLAY.w, DISPLAY.h);
    const v = await scaledView(5);
    await toggle();
    const off = await fullscreenUntil(false);
    await viewport(layout.width, layout.height);
    check(on !== '' && v.ok && off === '', `${what} turns fullscreen on (${on || 'nothing'}) and off (${off || 'nothing'}); ` +
      `the frame at ${v.n}x from (${v.x0}, ${v.y0}): ${v.glyphs - v.wrong} of ${v.glyphs} text pixels as on the desktop, ${v.lit} border pixels lit`);
  };
  const f11 = async () => {
    await page.keyboard.down('F11');
    await sleep(200);  // held as a real key is, across frames
    await page.keyboard.up('F11');
  };
  // An empty spot of the screen: the two clicks under the double-click do nothing there.
  const doubleClick = () => page.mouse.click(300, 150, { count: 2 });
  await fullscreenCase('a double-click', doubleClick);
  // Switched on one way and off another, the next press switches at once (F11 first used here:
  // nothing remembered of an earlier F11 may help).
  const mixed = [];
  // A quick tap too: a key let go before the next frame still counts.
  const f11Tap = () => page.keyboard.press('F11');
  for (const toggle of [doubleClick, f11, f11Tap, doubleClick, f11Tap, f11]) {
    await toggle();
    mixed.push(await fullscreenUntil(mixed.length % 2 === 0) !== '' ? 'on' : 'off');
    // The browser's switch ends after the page sees it; a press within it may be lost, as a click is.
    await sleep(500);
  }
  check(mixed.join(' ') === 'on off on off on off',
    `F11 and a double-click undo each other, one press each (${mixed.join(' ')})`);
  await fullscreenCase('F11', f11);

  check(consoleErrors.length === 0, `no console errors${consoleErrors.length ? ': ' + consoleErrors.slice(0, 5).join(' | ') : ''}`);
  await browser.close();

  // --- a browser that holds sound back until the visitor acts; Esc -------------------------------
  strict = await launch('profile-strict', []);
  const quiet = await strict.newPage();
  await quiet.setViewport({ width: layout.width, height: layout.height, deviceScaleFactor: 1 });
  await quiet.goto(`http://127.0.0.1:${port}/`, { waitUntil: 'load' });
  await quiet.waitForFunction(() => window.lanternFirstFrameAt !== undefined, { timeout: 15000 });
  const state = () => quiet.evaluate(() => ({
    sound: document.getElementById('sound').hidden ? '' : document.getElementById('sound').textContent,
    context: window.Module.SDL2.audioContext?.state,
    stopped: !document.getElementById('stopped').hidden,
  }));
  const held = await state();
  // Nothing but the sound waits for the click: the screen moves on (polled, up to five seconds).
  const first = await quiet.screenshot({ type: 'png' });
  let moving = false;
  for (let tries = 0; tries < 20 && !moving; ++tries) {
    await sleep(250);
    moving = !first.equals(await quiet.screenshot({ type: 'png' }));
  }
  check(held.sound === 'click to start sound' && held.context === 'suspended' && moving,
    `without a click the line says "${held.sound}", the sound is ${held.context}, the screen ${moving ? 'moves' : 'stands still'}`);
  const pollState = async (want) => {
    let s = await state();
    for (let tries = 0; tries < 50 && !want(s); ++tries) { await sleep(100); s = await state(); }
    return s;
  };
  await quiet.mouse.click(badge.x + badge.w / 2, badge.y + badge.h / 2);  // the first click also opens the notes
  await quiet.mouse.move(2, 2);
  const started = await pollState((s) => s.sound === '' && s.context === 'running');
  check(started.sound === '' && started.context === 'running', `after a click the line is ${started.sound ? 'still shown' : 'gone'} and the sound ${started.context}`);

  // Esc quits as on the desktop, the notes open or not; the page then says so.
  const open = await notesUntil((n) => n > 1000, quiet);
  await quiet.keyboard.press('Escape');
  const quit = await pollState((s) => s.stopped);
  check(open > 1000 && !started.stopped && quit.stopped, `Esc with the notes open (${open} pixels of their text) stops the player: the stop line ${quit.stopped ? 'shows' : 'does not show'}`);
} finally {
  if (browser.connected) await browser.close();
  if (strict) await strict.close();
  server.kill();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failures.length === 0 ? 'web: browser test passed' : `web: ${failures.length} check(s) failed`);
process.exit(failures.length === 0 ? 0 : 1);

// --- helpers --------------------------------------------------------------------------------------
// The tap frame where `piece`'s first `n` frames begin (searching from frame `from`), or -1.
function findStart(pcm, piece, n, from = 0) {
  const frames = pcm.length / 2;
  outer: for (let f = Math.max(0, from); f + n <= frames; ++f) {
    for (let i = 0; i < 2 * n; ++i) if (pcm[2 * f + i] !== piece[i]) continue outer;
    return f;
  }
  return -1;
}

function countEqual(a, at, b, bt, n) {
  let k = 0;
  for (; k < n && 2 * (at + k) + 1 < a.length && 2 * (bt + k) + 1 < b.length; ++k)
    if (a[2 * (at + k)] !== b[2 * (bt + k)] || a[2 * (at + k) + 1] !== b[2 * (bt + k) + 1]) break;
  return k;
}

function firstSound(pcm, from) {
  for (let f = Math.max(0, Math.floor(from)); 2 * f + 1 < pcm.length; ++f) if (pcm[2 * f] !== 0 || pcm[2 * f + 1] !== 0) return f;
  return -1;
}

function correlation(a, at, b, bt, n) {
  let sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, k = 0;
  for (; k < n && 2 * (at + k) + 1 < a.length && 2 * (bt + k) + 1 < b.length; ++k) {
    for (let c = 0; c < 2; ++c) {
      const x = a[2 * (at + k) + c], y = b[2 * (bt + k) + c];
      sa += x; sb += y; saa += x * x; sbb += y * y; sab += x * y;
    }
  }
  const m = 2 * k;
  if (k < n) return 0;
  const cov = sab - (sa * sb) / m, va = saa - (sa * sa) / m, vb = sbb - (sb * sb) / m;
  return va > 0 && vb > 0 ? cov / Math.sqrt(va * vb) : 0;
}

// A PNG as Chromium writes its screenshots: 8-bit RGB or RGBA, not interlaced.
function decodePng(buf) {
  let p = 8, width = 0, height = 0, type = 0;
  const idat = [];
  while (p < buf.length) {
    const len = buf.readUInt32BE(p), kind = buf.toString('ascii', p + 4, p + 8), body = buf.subarray(p + 8, p + 8 + len);
    if (kind === 'IHDR') { width = body.readUInt32BE(0); height = body.readUInt32BE(4); type = body[9]; if (body[8] !== 8 || body[12] !== 0) throw new Error('unexpected PNG'); }
    if (kind === 'IDAT') idat.push(body);
    p += 12 + len;
  }
  const bpp = type === 6 ? 4 : type === 2 ? 3 : 0;
  if (!bpp) throw new Error(`PNG colour type ${type}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * bpp, out = Buffer.alloc(width * height * 4), line = Buffer.alloc(stride), prev = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const f = raw[y * (stride + 1)], src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= bpp ? line[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      let v = src[i];
      if (f === 1) v += a; else if (f === 2) v += b; else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) { const pp = a + b - c, pa = Math.abs(pp - a), pb = Math.abs(pp - b), pc = Math.abs(pp - c); v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c; }
      line[i] = v & 0xff;
    }
    for (let x = 0; x < width; ++x) { out[(y * width + x) * 4] = line[x * bpp]; out[(y * width + x) * 4 + 1] = line[x * bpp + 1]; out[(y * width + x) * 4 + 2] = line[x * bpp + 2]; out[(y * width + x) * 4 + 3] = bpp === 4 ? line[x * bpp + 3] : 255; }
    line.copy(prev);
  }
  return { width, height, data: out };
}
