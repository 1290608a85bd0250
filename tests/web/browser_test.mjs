// The web build in headless Chromium: serves a copy of build-web/ with python3's http.server,
// opens it with puppeteer-core and checks the page against what the desktop build makes
// (tests/web/web_reference), in named scenes run in order on one page. What the listener hears is
// recorded by an AudioWorklet that an init script puts between the page's output and the
// context's destination. Exit 0 when every check holds, 1 when one fails, 77 when Chromium cannot
// start (scripts/test then skips the stage with a line saying so).
//   node tests/web/browser_test.mjs <build-web> <web_reference>
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';
import {
  PLAIN_PAGE, TRANSPORT_LABELS, check, compareText, contiguity, decodePng, failures, findStart, firstSound, pollUntil,
  recorderProcessor, referenceTool, serve, sleep,
} from './lib_web.mjs';
import { accessScene } from './access_scene.mjs';
import { inStep, openProbed, starterHoles } from './sync_probe.mjs';

const [pageDir, reference] = process.argv.slice(2);
// Debian's chromium, found on PATH (puppeteer wants a path); $CHROMIUM names another.
const CHROMIUM = process.env.CHROMIUM || (process.env.PATH || '').split(':').map((d) => path.join(d, 'chromium'))
  .find((f) => fs.existsSync(f)) || 'chromium';
const RATE = 44100;
const MODULE_CHECK_FRAMES = RATE / 2;  // the module's sounding start, correlated
const MEASURE_SECONDS = 8;             // each CPU reading

// --- what the desktop build makes ---------------------------------------------------------------
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lantern-web-test-'));
const ref = referenceTool(reference);
const layout = JSON.parse(ref('layout'));
ref('module', path.join(work, 'module.mod'));
ref('starter', path.join(work, 'starter.raw'));
ref('render', path.join(work, 'module.mod'), path.join(work, 'module.raw'), '1.5');
const FRAMES = { missing: 'frame-1.rgba', moduleReady: 'frame1.rgba', modulePlaying: 'frame1-1.rgba' };
ref('frame', path.join(work, FRAMES.missing), '-1');
ref('frame', path.join(work, FRAMES.moduleReady), '1');
ref('frame', path.join(work, FRAMES.modulePlaying), '1', '1');
const pcm = (file) => { const b = fs.readFileSync(file); return new Int16Array(b.buffer, b.byteOffset, b.length >> 1); };
const starter = pcm(path.join(work, 'starter.raw'));
const STARTER_FRAMES = starter.length / 2;
const moduleRender = pcm(path.join(work, 'module.raw'));

// --- a copy of the page, served as any static server would, and a plain page to measure against --
const PAGE_FILES = ['index.html', 'page.js', 'access.js', 'sound_output.js', 'lantern.js', 'lantern.wasm', 'lantern_sound.js', 'lantern_sound.wasm', 'icon-192.png', 'icon-512.png',
  'manifest.json', 'sw.js'];
const pageCopy = (name) => {
  const dir = path.join(work, name);
  fs.mkdirSync(path.join(dir, 'tracks'), { recursive: true });
  for (const f of PAGE_FILES) fs.copyFileSync(path.join(pageDir, f), path.join(dir, f));
  return dir;
};
const site = pageCopy('site');
fs.writeFileSync(path.join(site, 'reference.html'), PLAIN_PAGE);
const { child: server, root: URL_ROOT } = await serve(site);
// The same page with no disk but the first: the starter is the one track, so it sounds whenever
// the timing of a key is taken.
const { child: bareServer, root: BARE_ROOT } = await serve(pageCopy('bare'));

const AUTOPLAY = '--autoplay-policy=no-user-gesture-required';
const launch = (profile, args) => puppeteer.launch({
  executablePath: CHROMIUM,
  headless: true,
  userDataDir: path.join(work, profile),
  args: ['--headless=new', '--no-sandbox', ...args, '--disable-audio-output', '--disable-gpu', '--disable-quic',
    '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});

// --- what runs in the page before its own scripts -------------------------------------------------
// The recorder: every AudioContext gets an AudioWorklet at its destination; whatever the page
// connects to the destination goes through it, and it sends what plays back in 16 bits (the page
// hands over x / 32768, so a sample not whole there was changed on the way). The page's own
// worklet module is loaded after the recorder's, so nothing it plays is missed.
function recorderScript(capacity, code) {
  const rec = { frames: 0, inexact: 0, rate: 0, pcm: new Int16Array(capacity * 2), context: null };
  window.lanternRec = rec;
  const moduleUrl = URL.createObjectURL(new Blob([code], { type: 'application/javascript' }));
  const addModule = AudioWorklet.prototype.addModule;
  const connect = AudioNode.prototype.connect;
  const recorders = new WeakMap();  // context -> promise of its recorder node
  const ready = new WeakMap();      // context -> its recorder node, once made
  const recorderOf = (ctx) => {
    if (!recorders.has(ctx)) {
      recorders.set(ctx, addModule.call(ctx.audioWorklet, moduleUrl).then(() => {
        const node = new AudioWorkletNode(ctx, 'lantern-test-recorder',
          { outputChannelCount: [2], channelCount: 2, channelCountMode: 'explicit' });
        node.port.onmessage = (e) => {
          if (typeof e.data === 'number') return;  // the context frame it began at
          const block = e.data;
          for (let i = 0; i < block.length && rec.frames < capacity; i += 2, ++rec.frames) {
            const l = block[i] * 32768, r = block[i + 1] * 32768;
            if (!Number.isInteger(l) || !Number.isInteger(r)) ++rec.inexact;
            rec.pcm[2 * rec.frames] = l;
            rec.pcm[2 * rec.frames + 1] = r;
          }
        };
        connect.call(node, ctx.destination);
        ready.set(ctx, node);
        return node;
      }));
    }
    return recorders.get(ctx);
  };
  const Base = window.AudioContext;
  window.AudioContext = function (...args) {
    const ctx = new Base(...args);
    rec.context = ctx;
    rec.rate = ctx.sampleRate;
    recorderOf(ctx);
    return ctx;
  };
  window.AudioContext.prototype = Base.prototype;
  AudioWorklet.prototype.addModule = function (...args) {
    const ctx = rec.context;
    return (ctx && ctx.audioWorklet === this ? recorderOf(ctx) : Promise.resolve()).then(() => addModule.apply(this, args));
  };
  AudioNode.prototype.connect = function (target, ...rest) {
    // A stream for a media element is heard too: it is recorded on the way, and still fed.
    if (target instanceof MediaStreamAudioDestinationNode) {
      connect.call(this, target, ...rest);
      if (ready.has(this.context)) connect.call(this, ready.get(this.context), ...rest);
      else recorderOf(this.context).then((node) => connect.call(this, node, ...rest));
      return target;
    }
    if (!(target instanceof AudioDestinationNode)) return connect.call(this, target, ...rest);
    // At once when the recorder is there: a worklet plays from the moment it exists.
    if (ready.has(this.context)) connect.call(this, ready.get(this.context), ...rest);
    else recorderOf(this.context).then((node) => connect.call(this, node, ...rest));
    return target;
  };
  // Frames drawn: each task that draws on the canvas counts once.
  const draws = { frames: 0, pending: false };
  window.lanternDraws = draws;
  const counted = (proto, name) => {
    const f = proto[name];
    proto[name] = function (...a) {
      if (!draws.pending) { draws.pending = true; ++draws.frames; queueMicrotask(() => { draws.pending = false; }); }
      return f.apply(this, a);
    };
  };
  for (const proto of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype])
    for (const name of ['drawArrays', 'drawElements']) counted(proto, name);
  for (const name of ['putImageData', 'drawImage']) counted(CanvasRenderingContext2D.prototype, name);
}

// A standard-mapping pad as the Gamepad API shows one: absent until plugged in, then in
// navigator.getGamepads() with a timestamp that moves whenever a button changes.
function padScript() {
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
}

// The Media Session as the lock screen sees it: the handlers the page sets and the latest position
// it gives, kept where the test can call and read them.
function mediaSessionScript() {
  const media = { handlers: {}, position: null };
  window.lanternMedia = media;
  if (!window.MediaSession) return;
  const setHandler = MediaSession.prototype.setActionHandler, setPosition = MediaSession.prototype.setPositionState;
  MediaSession.prototype.setActionHandler = function (name, handler) { media.handlers[name] = handler; return setHandler.call(this, name, handler); };
  MediaSession.prototype.setPositionState = function (state) { media.position = state; return setPosition.call(this, state); };
}

// A page of the player with the recorder; `insecure` makes it take its fallback sound.
async function openPlayer(browser, { insecure = false, hash = '', root = URL_ROOT, viewport = null, init = null, userAgent = '' } = {}) {
  const page = await browser.newPage();
  if (userAgent) await page.setUserAgent(userAgent);
  await page.setViewport(viewport || { width: layout.width, height: layout.height, deviceScaleFactor: 1 });
  const errors = [];
  page.on('console', (msg) => {
    if (msg.type() !== 'error') return;
    // The browser's own note of a 404 is how a disk not yet inserted looks; the page says nothing.
    const url = msg.location()?.url || '';
    if (/status of 404/.test(msg.text()) && /\/tracks\/[^/]+$/.test(url)) return;
    // Offline, the service worker answers so for a track it never kept.
    if (/status of 504/.test(msg.text()) && /\/tracks\/[^/]+$/.test(url)) return;
    errors.push(msg.text());
  });
  page.on('pageerror', (err) => errors.push(String(err)));
  await page.evaluateOnNewDocument(recorderScript, 300 * RATE, recorderProcessor('lantern-test-recorder'));
  await page.evaluateOnNewDocument(padScript);
  await page.evaluateOnNewDocument(mediaSessionScript);
  if (insecure) await page.evaluateOnNewDocument(() => Object.defineProperty(window, 'isSecureContext', { get: () => false }));
  if (init) await page.evaluateOnNewDocument(init);
  const loadAt = Date.now();
  await page.goto(root + hash, { waitUntil: 'load' });
  await page.waitForFunction(() => window.lanternFirstFrameAt !== undefined, { timeout: 15000 });
  return { page, errors, wallMs: Date.now() - loadAt };
}

const recFrames = (page) => page.evaluate(() => window.lanternRec.frames);
// The recording from frame `from` on (to its end, or `count` frames), as 16-bit stereo.
const recPcm = async (page, from = 0, count = Infinity) => {
  const b64 = await page.evaluate((from, count) => {
    const rec = window.lanternRec;
    const end = Math.min(rec.frames, from + count);
    const bytes = new Uint8Array(rec.pcm.buffer, 4 * from, 4 * Math.max(0, end - from));
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }, from, count === Infinity ? 1e12 : count);
  const buf = Buffer.from(b64, 'base64');
  return new Int16Array(buf.buffer, buf.byteOffset, buf.length >> 1);
};
const waitRecorded = (page, frames, seconds) => pollUntil(() => recFrames(page), (n) => n >= frames, seconds, 250);

// The whole starter in the recording from frame `from` on: where it begins, how many of its frames
// play in order, and every break (a hole of silence, a block dropped or played twice).
async function starterPlayed(page, from) {
  const got = await recPcm(page, from);
  const at = findStart(got, starter, 4096);
  if (at < 0) return { at: -1, breaks: -1, same: 0 };
  const { same, breaks } = contiguity(got, at, starter);
  return { at: from + at, same, breaks };
}

// CPU of a browser's processes, in cores, over `seconds`.
async function browserCpu(browser, seconds) {
  const root = browser.process().pid;
  const ticks = () => {
    const parent = new Map(), used = new Map();
    for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
        const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        parent.set(Number(pid), Number(f[1]));
        used.set(Number(pid), Number(f[11]) + Number(f[12]));
      } catch { /* ended meanwhile */ }
    }
    const ours = (pid) => { for (let p = pid, hops = 0; p > 1 && hops < 20; p = parent.get(p), ++hops) if (p === root) return true; return false; };
    const out = new Map();
    for (const [pid, t] of used) if (ours(pid)) out.set(pid, t);
    return out;
  };
  const a = ticks();
  await sleep(seconds * 1000);
  const b = ticks();
  let total = 0;
  for (const [pid, t] of b) total += t - (a.get(pid) ?? t);
  return total / 100 / seconds;  // USER_HZ
}

// Animation frames and the frames the page drew, over `seconds` (the page in front).
const pacing = (page, seconds) => page.evaluate((ms) => new Promise((done) => {
  const drawn0 = window.lanternDraws.frames;
  let raf = 0;
  const t0 = performance.now();
  const count = () => { ++raf; if (performance.now() - t0 < ms) requestAnimationFrame(count); else done({ raf, drawn: window.lanternDraws.frames - drawn0, seconds: (performance.now() - t0) / 1000 }); };
  requestAnimationFrame(count);
}), seconds * 1000);

// --- the screen ------------------------------------------------------------------------------------
// Text pixels of the given rows and the transport labels that differ from the desktop's frame.
// `view` says where the frame lands: the shot it is in, its whole factor and its corner.
async function compareOnce(page, rows, refFile, view = null) {
  const { shot, n, x0, y0 } = view || { shot: decodePng(await page.screenshot({ type: 'png' })), n: 1, x0: 0, y0: 0 };
  const want = fs.readFileSync(path.join(work, refFile));
  const regions = rows.map((i) => (typeof i === 'number' ? { x: 0, y: layout.rows[i].y, w: layout.width, h: layout.line_h } : i));
  for (const name of TRANSPORT_LABELS) regions.push(layout[name]);
  return compareText(shot, want, layout.width, regions, { n, x0, y0 });
}
// Polled: the screen may be a few frames behind the event that changes it.
async function checkRows(page, rows, refFile, label, seconds = 5) {
  const r = await pollUntil(() => compareOnce(page, rows, refFile), (v) => v.wrong === 0, seconds, 250);
  check(r.glyphs > 500 && r.wrong === 0, `${label}: ${r.glyphs - r.wrong} of ${r.glyphs} text pixels as on the desktop`);
}
// The notes' text is drawn in one opaque grey, in a panel on the right half of the screen.
const notesPixels = async (page) => {
  const shot = decodePng(await page.screenshot({ type: 'png' }));
  let n = 0;
  for (let y = 30; y < layout.height - 30; ++y) for (let x = layout.width / 2; x < layout.width; ++x) {
    const s = (y * shot.width + x) * 4;
    if (shot.data[s] === 0xdc && shot.data[s + 1] === 0xdc && shot.data[s + 2] === 0xdc) ++n;
  }
  return n;
};
const notesUntil = (page, want) => pollUntil(() => notesPixels(page), want, 5);
const clickAt = async (page, r) => { await page.mouse.click(r.x + 2, r.y + 2); await page.mouse.move(2, 2); };
const rowRect = (i) => ({ x: layout.rows[i].x, y: layout.rows[i].y, w: layout.rows[i].w, h: layout.line_h });

// --- the scenes ------------------------------------------------------------------------------------
const ctx = {};

async function sizeAndStart(browser) {
  const gz = PAGE_FILES.reduce((n, f) => n + zlib.gzipSync(fs.readFileSync(path.join(pageDir, f)), { level: 9 }).length, 0);
  check(gz <= 3e6, `the page's files take ${(gz / 1e6).toFixed(2)} MB with gzip (at most 3)`);
  const extra = fs.readdirSync(pageDir).filter((f) => !PAGE_FILES.includes(f) && f !== 'tracks');
  check(extra.length === 0, `build-web/ holds the site alone (${extra.length ? 'also ' + extra.join(', ') : 'nothing else'})`);
  Object.assign(ctx, await openPlayer(browser));
  const { page } = ctx;
  const firstFrameMs = await page.evaluate(() => window.lanternFirstFrameAt);
  // The aim is 1.5 s on a quiet machine (docs/performance.md); this guards against a page that
  // stalls, with room for a test machine busy with other stages.
  check(firstFrameMs <= 6000, `the first frame within 6 s of the page load (${firstFrameMs.toFixed(0)} ms; ${ctx.wallMs} ms wall)`);
  // Real MO3 tracks carry MP3- or Vorbis-compressed samples; without a decoder they load silent or not at all.
  // libopenmpt lives in the sound worklet's engine: a second one, made here, is asked.
  const features = await page.evaluate(async () => {
    if (typeof lanternSoundEngine !== 'function') {
      await new Promise((resolve, reject) => {
        const script = Object.assign(document.createElement('script'), { src: 'lantern_sound.js', onload: resolve, onerror: reject });
        document.head.appendChild(script);
      });
    }
    const module = await WebAssembly.compile(await (await fetch('lantern_sound.wasm')).arrayBuffer());
    const e = { instantiateWasm: (imports, done) => { const i = new WebAssembly.Instance(module, imports); done(i, module); return i.exports; } };
    lanternSoundEngine(e);
    const key = new TextEncoder().encode('library_features\0');
    const at = e._malloc(key.length);
    e.HEAPU8.set(key, at);
    const text = e._openmpt_get_string(at);
    e._free(at);
    let end = text;
    while (e.HEAPU8[end] !== 0) ++end;
    const features = new TextDecoder().decode(e.HEAPU8.slice(text, end));
    e._openmpt_free_string(text);
    return features;
  });
  check(/\+MPG123\b/.test(features) && /\+STBVORBIS\b/.test(features),
    `the sound engine's libopenmpt decodes MP3 and Vorbis samples (${features.trim()})`);
  await page.mouse.move(2, 2);
  await checkRows(page, [1, 2, 3, 4], FRAMES.missing, 'missing rows and transport labels');
}

// The listener hears the whole starter, every sample as the desktop makes it, nothing in between.
async function starterHeard() {
  const { page } = ctx;
  await waitRecorded(page, 2 * RATE, 20);
  const head = await pollUntil(() => recPcm(page), (got) => findStart(got, starter, 4096) >= 0, 10, 250);
  const begin = findStart(head, starter, 4096);
  await waitRecorded(page, begin + STARTER_FRAMES + RATE / 10, 30);
  const { rate, inexact, kind } = await page.evaluate(() => ({ rate: window.lanternRec.rate, inexact: window.lanternRec.inexact, kind: Module.lanternSound.kind }));
  check(rate === RATE && kind === 'worklet', `the page's sound runs at ${RATE} Hz (${rate}) through an AudioWorklet (${kind})`);
  check(inexact === 0, `every sample heard is a 16-bit value, nothing resampled or mixed on the way (${inexact} not)`);
  const s = await starterPlayed(page, Math.max(0, begin - 4096));
  check(s.same === STARTER_FRAMES && s.breaks === 0,
    `the whole starter heard bit for bit: ${s.same} of ${STARTER_FRAMES} frames in order, ${s.breaks} holes or repeats`);
}

async function nextAndNotes() {
  const { page } = ctx;
  // Away from the starter's own restart at its end: what restarts it now is the click, heard at once.
  await sleep(2000);
  const before = await recFrames(page);
  await clickAt(page, layout['Next >']);
  await waitRecorded(page, before + 1.5 * RATE, 10);
  const again = findStart(await recPcm(page, before), starter, 4096);
  check(again >= 0, `"Next >" restarts the only ready track (heard ${again} frames after the click)`);
  ctx.restartedAt = before + Math.max(0, again);

  const notesBefore = await notesPixels(page);
  await clickAt(page, { x: layout.badge.x + layout.badge.w / 2 - 2, y: layout.badge.y + layout.badge.h / 2 - 2 });
  const open = await notesUntil(page, (n) => n > 1000);
  check(open > 1000 && notesBefore < 100, `the badge opens the notes (${notesBefore} then ${open} pixels of their text)`);
  await clickAt(page, { x: 0, y: 0 });  // a click outside the panel closes it
  const closed = await notesUntil(page, (n) => n < 100);
  check(closed < 100, `a click outside the notes closes them (${closed} pixels of their text left)`);
}

// A disk inserted: the module's row turns ready and plays after the starter.
async function diskInserted() {
  const { page } = ctx;
  fs.copyFileSync(path.join(work, 'module.mod'), path.join(site, 'tracks', layout.rows[1].file));
  // Within one five-second look (and its download and load).
  await checkRows(page, [1, 2, 3, 4], FRAMES.moduleReady, `"${layout.rows[1].file}" ready, the rest still missing`, 12);
  const starterEnd = ctx.restartedAt + STARTER_FRAMES;
  await waitRecorded(page, starterEnd + RATE, 30);
  const after = await recPcm(page, starterEnd);
  const played = firstSound(after, 0);
  const wantAt = firstSound(moduleRender, 0);
  const r = played >= 0 && wantAt >= 0 ? correlation(after, played, moduleRender, wantAt, MODULE_CHECK_FRAMES) : 0;
  check(r >= 0.999, `the module after the starter sounds as the desktop engine renders it (correlation ${r.toFixed(6)}, from ${played} frames after the starter)`);
}

async function touchPadFullscreen() {
  const { page } = ctx;
  // Two tracks are ready now: one tap on "Next >" leaves the module for the starter, where a tap
  // that also counted as a second click would come back to the module.
  const next = layout['Next >'];
  const beforeTap = await recFrames(page);
  await page.touchscreen.tap(next.x + 2, next.y + 2);
  await waitRecorded(page, beforeTap + 1.5 * RATE, 10);
  const tapped = findStart(await recPcm(page, beforeTap), starter, 4096);
  check(tapped >= 0, `a tap on "Next >" acts as one click (starter heard ${tapped} frames after the tap)`);

  // Y on a plugged-in pad opens the notes and closes them again.
  await page.evaluate(() => { window.lanternPad.plug(); return window.lanternPad.frames(3); });
  const pressY = () => page.evaluate(async () => {
    window.lanternPad.set(3, true);
    await window.lanternPad.frames(3);
    window.lanternPad.set(3, false);
    await window.lanternPad.frames(3);
  });
  await pressY();
  const padOpen = await notesUntil(page, (n) => n > 1000);
  await pressY();
  const padClosed = await notesUntil(page, (n) => n < 100);
  check(padOpen > 1000 && padClosed < 100, `controller Y opens and closes the notes (${padOpen} then ${padClosed} pixels of their text)`);

  // Fullscreen on a 1400x1000 display: the frame at 2x, centred, black around it. Headless Chromium
  // keeps the emulated viewport in fullscreen, so the test gives the page the whole display itself.
  const DISPLAY = { w: 1400, h: 1000 };
  const cdp = await page.target().createCDPSession();
  const viewport = (w, h) => cdp.send('Emulation.setDeviceMetricsOverride',
    { width: w, height: h, deviceScaleFactor: 1, mobile: false, screenWidth: DISPLAY.w, screenHeight: DISPLAY.h });
  const fullscreenUntil = (want) => pollUntil(() => page.evaluate(() => document.fullscreenElement?.tagName || ''), (el) => (el !== '') === want, 3);
  const scaledView = async () => {
    const n = Math.min(Math.floor(DISPLAY.w / layout.width), Math.floor(DISPLAY.h / layout.height));
    const x0 = (DISPLAY.w - n * layout.width) / 2, y0 = (DISPLAY.h - n * layout.height) / 2;
    const look = async () => {
      const shot = decodePng(Buffer.from((await cdp.send('Page.captureScreenshot', { format: 'png' })).data, 'base64'));
      let lit = 0;  // border pixels that are not black
      for (let y = 0; y < shot.height; ++y) for (let x = 0; x < shot.width; ++x) {
        if (x >= x0 && x < x0 + n * layout.width && y >= y0 && y < y0 + n * layout.height) continue;
        const o = (y * shot.width + x) * 4;
        if (shot.data[o] | shot.data[o + 1] | shot.data[o + 2]) ++lit;
      }
      // Rows 2-4 only: row 1 may be the one playing now.
      const text = await compareOnce(page, [2, 3, 4], FRAMES.moduleReady, { shot, n, x0, y0 });
      return { ok: shot.width === DISPLAY.w && lit === 0 && text.glyphs > 500 && text.wrong === 0, n, x0, y0, lit, ...text };
    };
    return pollUntil(look, (v) => v.ok, 5, 250);
  };
  const fullscreenCase = async (what, toggle) => {
    await viewport(layout.width, layout.height);
    await toggle();
    const on = await fullscreenUntil(true);
    await viewport(DISPLAY.w, DISPLAY.h);
    const v = await scaledView();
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
  // Switched on one way and off another, the next press switches at once; a quick tap (a key let
  // go before the next frame) counts too.
  const f11Tap = () => page.keyboard.press('F11');
  const mixed = [];
  for (const toggle of [doubleClick, f11, f11Tap, doubleClick, f11Tap, f11]) {
    await toggle();
    mixed.push(await fullscreenUntil(mixed.length % 2 === 0) !== '' ? 'on' : 'off');
    // The browser's switch ends after the page sees it; a press within it may be lost, as a click is.
    await sleep(500);
  }
  check(mixed.join(' ') === 'on off on off on off', `F11 and a double-click undo each other, one press each (${mixed.join(' ')})`);
  await fullscreenCase('F11', f11);
  await cdp.detach();
  // Detached, the override goes and the tab takes its window's size: later clicks aim at 640x480.
  await page.setViewport({ width: layout.width, height: layout.height, deviceScaleFactor: 1 });
}

// What the lock screen shows of the page and what the tab and the address say.
const mediaShown = (page) => page.evaluate(() => {
  const m = navigator.mediaSession.metadata;
  return { title: m?.title, artist: m?.artist, album: m?.album, artwork: m ? m.artwork.map((a) => `${a.src.replace(/^.*\//, '')} ${a.sizes}`).join(', ') : '',
    state: navigator.mediaSession.playbackState, tab: document.title, hash: location.hash, position: window.lanternMedia.position,
    handlers: Object.keys(window.lanternMedia.handlers).sort().join(' ') };
});
const shownLine = (m) => `"${m.title}", ${m.state}, ${m.hash}, tab "${m.tab}"`;
// The listener hears something (or, paused, nothing) in the latest half second.
const sounding = async (page) => {
  const end = await recFrames(page);
  return (await recPcm(page, Math.max(0, end - RATE / 2))).some((v) => v !== 0);
};

// The lock screen's controls do what the buttons do; it shows the playing track.
async function mediaSession() {
  const { page } = ctx;
  const media = (name, details = {}) => page.evaluate((name, details) => window.lanternMedia.handlers[name]({ action: name, ...details }), name, details);
  const titled = (row) => (m) => m.title === layout.rows[row].title && m.hash === `#track=${row}`;
  // The starter from its start (12 s: the steps below are done within it), the module ready after it.
  await page.evaluate(() => Module._web_action(Module.lanternActions.PLAY_TRACK, 0));
  const m0 = await pollUntil(() => mediaShown(page), titled(0), 5);
  const artOk = await page.evaluate(() => Promise.all(navigator.mediaSession.metadata.artwork.map(async (a) => {
    const r = await fetch(a.src);
    const bitmap = await createImageBitmap(await r.blob());
    return `${bitmap.width}x${bitmap.height}` === a.sizes;
  })).then((all) => all.length === 2 && all.every(Boolean)));
  check(titled(0)(m0) && m0.artist === 'TAPE.HUM' && m0.album === 'LANTERN.KLX' && m0.state === 'playing' && artOk &&
    m0.tab.startsWith(layout.rows[0].title) && m0.handlers === 'nexttrack pause play previoustrack seekbackward seekforward seekto',
    `the Media Session shows "${m0.title}" by ${m0.artist} on ${m0.album} (${m0.state}; artwork ${m0.artwork}, ${artOk ? 'each image its size' : 'not as given'}); ` +
    `the tab "${m0.tab}", the address ${m0.hash}; handlers: ${m0.handlers}`);
  const steps = [
    ['nexttrack', {}, titled(1), null],
    ['previoustrack', {}, titled(0), null],
    ['nexttrack', {}, titled(1), null],
  ];
  const seen = [];
  let ok = true;
  const step = async (name, details, want, heard) => {
    await media(name, details);
    const m = await pollUntil(() => mediaShown(page), want, 5);
    // Paused and resumed, the sound stops and goes on.
    const s = heard === null ? null : (await sleep(1200), await sounding(page));
    ok &&= want(m) && (heard === null || s === heard);
    seen.push(`${name}: ${shownLine(m)}${s === null ? '' : s ? ', sound' : ', silence'}`);
  };
  for (const [name, details, want, heard] of steps) await step(name, details, want, heard);
  // Seeking within the module: where it lands is what the lock screen's position says.
  const length = (await mediaShown(page)).position?.duration || 0;
  const at = Math.min(2, length / 3);
  // The module plays on between the steps, so a relative seek counts from where the last one landed
  // and may land up to 0.4 s later than that (the steps' own round trips).
  const seeks = [['seekto', { seekTime: at }, () => at], ['seekforward', { seekOffset: 1 }, (last) => last + 1],
    ['seekbackward', { seekOffset: 1 }, (last) => last - 1]];
  const landed = [];
  let seekOk = length > 0;
  let last = 0;
  for (const [name, details, target] of seeks) {
    const want = target(last);
    const near = (pos) => (name === 'seekto' ? Math.abs(pos - want) <= 0.25 : pos - want >= -0.15 && pos - want <= 0.4);
    await media(name, details);
    // The action enters the next frame's input, as a key would.
    const landedAt = (m) => m.position?.position ?? -1;
    const pos = landedAt(await pollUntil(() => mediaShown(page), (m) => near(landedAt(m)), 2, 50));
    seekOk &&= near(pos);
    landed.push(`${name} ${JSON.stringify(details)}: ${pos.toFixed(2)} s (want ${want.toFixed(2)})`);
    last = pos;
  }
  check(seekOk, `Media Session seeking in the module (${length.toFixed(2)} s long): ${landed.join('; ')}`);
  // Pause and play in the starter, which sounds throughout.
  await step('previoustrack', {}, titled(0), true);
  await step('pause', {}, (m) => titled(0)(m) && m.state === 'paused', false);
  await step('play', {}, (m) => titled(0)(m) && m.state === 'playing', true);
  check(ok, `the Media Session's handlers act as the buttons do: ${seen.join('; ')}`);
}

// The plain page's browser CPU, in front in a browser of its own.
async function plainPageCpu(profile) {
  const plain = await launch(profile, [AUTOPLAY]);
  try {
    const refPage = await plain.newPage();
    await refPage.setViewport({ width: layout.width, height: layout.height, deviceScaleFactor: 1 });
    await refPage.goto(`${URL_ROOT}reference.html`, { waitUntil: 'load' });
    await sleep(1000);
    return await browserCpu(plain, MEASURE_SECONDS);
  } finally {
    await plain.close();
  }
}

// In front: frames at the animation-frame rate, and the browser's CPU beside a plain page's.
async function pacedInFront() {
  const { page } = ctx;
  const paced = await pacing(page, 4);
  const fps = paced.drawn / paced.seconds, rafRate = paced.raf / paced.seconds;
  check(Math.abs(fps - rafRate) <= 0.02 * rafRate,
    `frames in front: ${fps.toFixed(1)} a second, the animation-frame rate ${rafRate.toFixed(1)} (within 2 %)`);
  const playerCpu = await browserCpu(ctx.browser, MEASURE_SECONDS);
  ctx.plainCpu = await plainPageCpu('profile-plain');
  // The aim is 1.5x; the check holds the line at 4x, where frames on a zero-delay timer took 7.7-8.5x.
  check(playerCpu <= 4 * ctx.plainCpu,
    `CPU in front: the player's browser ${playerCpu.toFixed(3)} cores, a plain page drawing 640x480 every animation frame ${ctx.plainCpu.toFixed(3)} (${(playerCpu / ctx.plainCpu).toFixed(2)}x; aim 1.5x, at most 4x)`);
}

// Hidden behind another tab: nothing drawn, little CPU, and the album goes on to the next track.
async function albumInBackground() {
  const { page, browser } = ctx;
  // Counted before the click: the starter starts at once, and the count runs behind what is heard.
  const clickedAt = await recFrames(page);
  await clickAt(page, rowRect(0));  // the starter from its start
  await sleep(3000);
  const other = await browser.newPage();
  await other.goto('about:blank');
  await other.bringToFront();
  const hidden = await pollUntil(() => page.evaluate(() => document.visibilityState), (v) => v === 'hidden', 5);
  const drawn0 = await page.evaluate(() => window.lanternDraws.frames);
  const hiddenCpu = await browserCpu(browser, MEASURE_SECONDS);
  const drawn = (await page.evaluate(() => window.lanternDraws.frames)) - drawn0;
  check(hidden === 'hidden' && drawn === 0, `hidden (${hidden}): ${drawn} frames drawn in ${MEASURE_SECONDS} s`);
  // The aim is a third of the plain page; the sound's own work keeps it near half here.
  check(hiddenCpu <= 0.75 * ctx.plainCpu,
    `CPU hidden: ${hiddenCpu.toFixed(3)} cores (${(hiddenCpu / ctx.plainCpu).toFixed(2)}x the plain page's ${ctx.plainCpu.toFixed(3)}; aim 0.33x, at most 0.75x)`);
  // The starter's end and the module after it, heard while hidden.
  const s = await starterPlayed(page, Math.max(0, clickedAt - 8192));
  await waitRecorded(page, s.at + STARTER_FRAMES + RATE, 20);
  const stillHidden = await page.evaluate(() => document.visibilityState);
  const after = await recPcm(page, s.at + STARTER_FRAMES);
  const played = firstSound(after, 0), wantAt = firstSound(moduleRender, 0);
  const r = played >= 0 ? correlation(after, played, moduleRender, wantAt, MODULE_CHECK_FRAMES) : 0;
  check(stillHidden === 'hidden' && s.breaks === 0 && r >= 0.999,
    `hidden, the starter (heard ${s.at - clickedAt} frames after the click) ends and the module follows as the desktop renders it ` +
    `(correlation ${r.toFixed(6)}, ${played - wantAt} frames later than on the desktop's start)`);
  await page.bringToFront();
  await other.close();
  // Row 1's title alone: the time beside it moves on.
  await checkRows(page, [rowRect(1), 2, 3, 4], FRAMES.modulePlaying, 'back in front, the module is the row playing');
}

// On pages of their own, as a listener has them from the load: the whole starter at the
// destination (quiet, and with a 300 ms long task every 2 s), the bars showing what is heard (their
// lead over what reaches the destination plus the latency the context reports), Space and "."
// heard at once.
async function heardInStep(browser) {
  const holes = (h) => (h === null ? 'its first sound never heard'
    : `${h.breaks} breaks, the longest hole beyond its own silences ${h.holeMs.toFixed(0)} ms`);
  const page = await openProbed(browser, BARE_ROOT, layout);
  try {
    const quiet = await starterHoles(page, starter);
    check(quiet !== null && quiet.breaks === 0 && quiet.holeMs === 0, `from the load, the whole starter at the destination: ${holes(quiet)}`);
    const s = await inStep(page, layout, starter);
    check(Math.abs(s.earMs) < 100 && s.r > 0.9,
      `the bars show what is heard: ${s.leadMs.toFixed(0)} ms ahead of the destination, plus the ${s.reportedMs.toFixed(0)} ms the ` +
      `context reports to the speakers: ${s.earMs.toFixed(0)} ms ahead of the ear (r ${s.r.toFixed(3)} over ${s.pictures} pictures; aim within 35 ms)`);
    check(s.pauseMs <= 100 && s.playMs <= 100,
      `Space heard at once: silence ${s.pauseMs.toFixed(0)} ms after the pause key, sound ${s.playMs.toFixed(0)} ms after the play key (aim 50 ms)`);
    check(s.nextMs <= 150, `"." heard at once: the starter from its start ${s.nextMs.toFixed(0)} ms after the key (aim 100 ms)`);
  } finally {
    await page.close();
  }
  const busy = await openProbed(browser, BARE_ROOT, layout, { longTasks: true });
  try {
    const h = await starterHoles(busy, starter);
    check(h !== null && h.breaks === 0 && h.holeMs === 0, `a 300 ms long task every 2 s is not heard: from the load, ${holes(h)}`);
  } finally {
    await busy.close();
  }
}

// With the main thread slowed 4x for 20 s, the starter still reaches the listener whole. A machine
// busy with other work slows the page further still: one more try is allowed, and its load is said.
async function starterThrottled() {
  let heard = await throttledStarter();
  if (!heard.ok) {
    const first = `${heard.line}; load average ${os.loadavg()[0].toFixed(1)}`;
    heard = await throttledStarter();
    heard.line += ` (second try; the first: ${first})`;
  }
  check(heard.ok, heard.line);
  check(ctx.errors.length === 0, `no console errors${ctx.errors.length ? ': ' + ctx.errors.slice(0, 5).join(' | ') : ''}`);
}

async function throttledStarter() {
  const { page } = ctx;
  const cdp = await page.target().createCDPSession();
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  try {
    const clickedAt = await recFrames(page);
    await clickAt(page, rowRect(0));
    // Only the latest second and a half is looked at while throttled: reading the whole recording out
    // of the page would itself hold its main thread.
    const startAt = async () => {
      const end = await recFrames(page);
      const at = findStart(await recPcm(page, Math.max(clickedAt, end - 1.5 * RATE)), starter, 4096);
      return at >= 0 ? Math.max(clickedAt, end - 1.5 * RATE) + at : -1;
    };
    const at = await pollUntil(startAt, (v) => v >= 0, 15, 200);
    await waitRecorded(page, at + STARTER_FRAMES + RATE / 10, 20);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    const whole = await starterPlayed(page, Math.max(0, at - 8192));
    return {
      ok: at >= 0 && whole.same === STARTER_FRAMES && whole.breaks === 0,
      line: `4x CPU throttling: the whole starter heard bit for bit (from ${at - clickedAt} frames after the click), ${whole.same} of ${STARTER_FRAMES} frames in order, ${whole.breaks} holes or repeats`,
    };
  } finally {
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    await cdp.detach();
  }
}

// A browser that holds sound back until the visitor acts, on a page that is not a secure context
// (the fallback sound); Esc.
async function heldSoundFallbackEsc() {
  const strict = await launch('profile-strict', []);
  try {
    const { page } = await openPlayer(strict, { insecure: true });
    const state = () => page.evaluate(() => ({
      line: document.getElementById('sound').hidden ? '' : document.getElementById('sound').textContent,
      context: window.lanternRec.context?.state,
      kind: Module.lanternSound.kind,
      stopped: !document.getElementById('stopped').hidden,
    }));
    const held = await state();
    // The line covers none of the controls: over the picture where there are none when the
    // picture fills the page, in the black border below it when there is one.
    const lineBox = () => page.evaluate(() => { const r = document.getElementById('sound').getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; });
    const controls = [layout['Space: Play/Pause'], layout['Esc: Quit'], layout['< Prev'], layout['Next >'], layout.badge,
      ...layout.rows.map((r, i) => rowRect(i))];
    const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
    const inPicture = await lineBox();
    const covered = controls.filter((c) => overlaps(inPicture, c)).length;
    const BORDERED = { width: 800, height: 700 };
    await page.setViewport({ ...BORDERED, deviceScaleFactor: 1 });
    // With WebGL the picture fills the width (1x would fill 80 %), 800x600; drawn by the CPU, 1x.
    const share = await page.evaluate(() => Module.lanternFillShare);
    const full = Math.min(BORDERED.width / layout.width, BORDERED.height / layout.height);
    const pictureBottom = (BORDERED.height + layout.height * (1 >= share * full ? 1 : full)) / 2;
    const inBorder = await pollUntil(lineBox, (b) => b.y >= pictureBottom, 3);
    await page.setViewport({ width: layout.width, height: layout.height, deviceScaleFactor: 1 });
    check(covered === 0 && inPicture.y >= 0 && inPicture.y + inPicture.h <= layout.height && inBorder.y >= pictureBottom && inBorder.y + inBorder.h <= BORDERED.height,
      `the sound line covers ${covered} controls at ${layout.width}x${layout.height} (at y ${inPicture.y.toFixed(0)}-${(inPicture.y + inPicture.h).toFixed(0)}); ` +
      `at ${BORDERED.width}x${BORDERED.height} it sits in the border below the picture (y ${inBorder.y.toFixed(0)}, the picture ends at ${pictureBottom})`);
    // Nothing but the sound waits for the click: the screen moves on.
    const first = await page.screenshot({ type: 'png' });
    const moving = await pollUntil(async () => !first.equals(await page.screenshot({ type: 'png' })), (v) => v, 5, 250);
    check(held.line === 'click to start sound' && held.context === 'suspended' && moving,
      `without a click the line says "${held.line}", the sound is ${held.context}, the screen ${moving ? 'moves' : 'stands still'}`);
    await clickAt(page, { x: layout.badge.x + layout.badge.w / 2 - 2, y: layout.badge.y + layout.badge.h / 2 - 2 });  // also opens the notes
    const started = await pollUntil(state, (s) => s.line === '' && s.context === 'running', 5);
    check(started.line === '' && started.context === 'running', `after a click the line is ${started.line ? 'still shown' : 'gone'} and the sound ${started.context}`);
    // The fallback cannot keep a late block from being heard (the browser replays or drops it), so
    // the starter is looked for from any of its first half-seconds; every sample heard from there
    // must still be the starter's, in order, and its breaks are reported.
    const starterIn = async () => {
      const pcm = await recPcm(page);
      for (let skip = 0; skip <= 2 * RATE; skip += RATE / 2) {
        const at = findStart(pcm, starter.subarray(2 * skip), 4096);
        if (at >= 0) return { at, skip };
      }
      return { at: -1, skip: 0 };
    };
    const heard = await pollUntil(starterIn, (h) => h.at >= 0, 10, 250);
    await waitRecorded(page, heard.at + 4.5 * RATE, 10);
    const piece = starter.subarray(2 * heard.skip, 2 * (heard.skip + 6 * RATE));
    const c = heard.at >= 0 ? contiguity(await recPcm(page, heard.at), 0, piece) : { same: 0, breaks: -1 };
    check(started.kind === 'script' && c.same >= 3 * RATE,
      `not a secure context: the sound through a ScriptProcessorNode (${started.kind}), the starter heard bit for bit in order ` +
      `(${c.same} frames of 3 s from ${heard.skip / RATE} s into it, ${c.breaks} breaks)`);
    // Esc quits as on the desktop, the notes open or not; the page then says so.
    const open = await notesUntil(page, (n) => n > 1000);
    await page.keyboard.press('Escape');
    const quit = await pollUntil(state, (s) => s.stopped, 5);
    check(open > 1000 && !started.stopped && quit.stopped, `Esc with the notes open (${open} pixels of their text) stops the player: the stop line ${quit.stopped ? 'shows' : 'does not show'}`);
  } finally {
    await strict.close();
  }
}

// A link names a track: it starts with that track once its file is there; a bad one is ignored.
async function trackLinks(browser) {
  const linked = path.join(site, 'tracks', layout.rows[2].file);
  fs.copyFileSync(path.join(work, 'module.mod'), linked);
  try {
    for (const [hash, row] of [['#track=2', 2], ['#track=x', 0], ['#track=99', 0]]) {
      const { page, errors } = await openPlayer(browser, { hash });
      try {
        const m = await pollUntil(() => mediaShown(page), (v) => v.title === layout.rows[row].title && v.hash === `#track=${row}`, 10);
        check(m.title === layout.rows[row].title && m.hash === `#track=${row}` && m.state === 'playing' && errors.length === 0,
          `opened at ${hash}: ${shownLine(m)} (want row ${row}); ${errors.length ? 'console errors: ' + errors.slice(0, 3).join(' | ') : 'no console error'}`);
      } finally {
        await page.close();
      }
    }
  } finally {
    fs.rmSync(linked, { force: true });
  }
}

// Offline after one visit: the service worker brings the page, the starter and the module back
// with the server gone. Its own server: another origin, so nothing of the other scenes is cached.
async function offline(browser) {
  let { child, root } = await serve(site);
  const { page, errors } = await openPlayer(browser, { root });
  try {
    const controlled = () => page.evaluate(() => !!navigator.serviceWorker.controller);
    // The module of the earlier scene is fetched before the worker runs; it is handed over to be kept.
    const kept = () => page.evaluate((url) => caches.open('lantern-tracks').then((c) => c.match(url)).then((r) => !!r), `${root}tracks/${layout.rows[1].file}`);
    const online = await pollUntil(async () => (await controlled()) && (await kept()), (v) => v, 15, 250);
    const caches = await page.evaluate(() => caches.keys());
    child.kill();
    await new Promise((done) => (child.exitCode !== null ? done() : child.once('exit', done)));
    const refused = await fetch(root).then(() => 'answered', () => 'refused');
    await page.reload({ waitUntil: 'load' });
    const framed = await pollUntil(() => page.evaluate(() => window.lanternFirstFrameAt !== undefined), (v) => v, 15);
    const again = await controlled();
    const heard = await pollUntil(async () => findStart(await recPcm(page), starter, 4096), (at) => at >= 0, 15, 250);
    check(online && refused === 'refused' && framed && again && heard >= 0,
      `offline: a service worker controlled the page (${online}; caches ${caches.join(', ')}), the server gone (a request from here ${refused}), ` +
      `reloaded: controlled ${again}, the screen ${framed ? 'up' : 'not up'}, the starter ${heard >= 0 ? `heard from frame ${heard}` : 'not heard'}`);
    // The module's row, once ready from the cache, plays as the desktop renders it: picked while
    // paused, so nothing else is heard before it.
    await page.evaluate(() => window.lanternMedia.handlers.pause({ action: 'pause' }));
    await sleep(1000);
    const from = await recFrames(page);
    // The row as a click picks it: it plays once loaded.
    await page.evaluate(() => Module._web_action(Module.lanternActions.PLAY_TRACK, 1));
    const rowReady = (await pollUntil(() => mediaShown(page), (m) => m.title === layout.rows[1].title, 15)).title === layout.rows[1].title;
    await waitRecorded(page, from + 1.5 * RATE, 10);
    const after = await recPcm(page, from);
    const played = firstSound(after, 0), wantAt = firstSound(moduleRender, 0);
    const r = played >= 0 && rowReady ? correlation(after, played, moduleRender, wantAt, MODULE_CHECK_FRAMES) : 0;
    check(rowReady && r >= 0.999 && errors.length === 0,
      `offline, the module fetched on the earlier visit plays as the desktop renders it (correlation ${r.toFixed(6)}); ` +
      `${errors.length ? 'console errors: ' + errors.slice(0, 3).join(' | ') : 'no console error'}`);
  } finally {
    await page.close();
    child.kill();
  }
}

// Where the frame should land in device pixels: the largest 4:3 rectangle, centred.
const filledRect = (w, h) => {
  const s = Math.min(w / layout.width, h / layout.height);
  const fw = Math.floor(layout.width * s), fh = Math.floor(layout.height * s);
  return { x: Math.floor((w - fw) / 2), y: Math.floor((h - fh) / 2), w: fw, h: fh };
};
// The lit pixels' bounding box (the picture's backdrop is grey, the border black).
const litBox = async (page) => {
  const shot = decodePng(await page.screenshot({ type: 'png' }));
  let x0 = shot.width, y0 = shot.height, x1 = -1, y1 = -1;
  for (let y = 0; y < shot.height; ++y) for (let x = 0; x < shot.width; ++x) {
    const o = (y * shot.width + x) * 4;
    if ((shot.data[o] | shot.data[o + 1] | shot.data[o + 2]) === 0) continue;
    if (x < x0) x0 = x; if (x > x1) x1 = x; if (y < y0) y0 = y; if (y > y1) y1 = y;
  }
  return { w: shot.width, h: shot.height, box: { x: x0, y: y0, w: x1 - x0 + 1, h: y1 - y0 + 1 } };
};
const PHONE_DPR = 3;
const phoneViewport = (w, h) => ({ width: w, height: h, deviceScaleFactor: PHONE_DPR, isMobile: true, hasTouch: true });
// The picture in landscape, then portrait: where it lands in device pixels, portrait's last.
async function fillsPhone(page, how) {
  let view = null;
  for (const [name, w, h] of [['landscape', 844, 390], ['portrait', 390, 844]]) {
    await page.setViewport(phoneViewport(w, h));
    const want = filledRect(w * PHONE_DPR, h * PHONE_DPR);
    const near = (a, b) => Math.abs(a - b) <= 2;
    const seen = await pollUntil(() => litBox(page), (v) => near(v.box.x, want.x) && near(v.box.y, want.y) && near(v.box.w, want.w) && near(v.box.h, want.h), 5, 250);
    const b = seen.box;
    const share = Math.max(b.w / seen.w, b.h / seen.h);
    check(share >= 0.9 && near(b.x, want.x) && near(b.y, want.y) && near(b.w, want.w) && near(b.h, want.h),
      `phone ${name} ${w}x${h} at ${PHONE_DPR}x, ${how}: the picture fills ${(100 * b.w / seen.w).toFixed(1)} % of the width and ${(100 * b.h / seen.h).toFixed(1)} % of the height ` +
      `(${b.w}x${b.h} at (${b.x}, ${b.y}) of ${seen.w}x${seen.h} device pixels; want ${want.w}x${want.h} at (${want.x}, ${want.y}))`);
    view = want;
  }
  return view;
}
// A phone's GPU, as the page sees it: the browser's WebGL is not named a CPU's.
function gpuScript() {
  const real = WebGLRenderingContext.prototype.getParameter;
  WebGLRenderingContext.prototype.getParameter = function (p) {
    const v = real.call(this, p);
    return typeof v === 'string' && /swiftshader|llvmpipe|software/i.test(v) ? 'a phone GPU' : v;
  };
}

// On a phone (puppeteer's emulation, 3 device pixels a CSS pixel): the picture fills the limiting
// side, in portrait and landscape, drawn by WebGL in device pixels as on a phone, and by the
// software renderer (as here, with no GPU); a tap acts once where it is seen; a swipe scrolls the notes.
async function phone(browser) {
  const DPR = PHONE_DPR;
  const gpu = await openPlayer(browser, { viewport: phoneViewport(390, 844), init: gpuScript });
  try {
    await fillsPhone(gpu.page, 'WebGL in device pixels');
    check(gpu.errors.length === 0, `the phone page with WebGL: ${gpu.errors.length ? 'console errors: ' + gpu.errors.slice(0, 3).join(' | ') : 'no console error'}`);
  } finally {
    await gpu.page.close();
  }
  // Two tracks on the disk, the second linked: once it plays, one tap on "Next >" goes back to the
  // first and two would land on the second again.
  fs.copyFileSync(path.join(work, 'module.mod'), path.join(site, 'tracks', layout.rows[1].file));
  const { page, errors } = await openPlayer(browser, { hash: '#track=1', viewport: phoneViewport(390, 844) });
  try {
    const view = await fillsPhone(page, 'software renderer');
    // Frame coordinates to CSS pixels of the portrait page.
    const css = (fx, fy) => ({ x: (view.x + (fx + 0.5) * view.w / layout.width) / DPR, y: (view.y + (fy + 0.5) * view.h / layout.height) / DPR });
    const titled = (row) => (m) => m.title === layout.rows[row].title && m.hash === `#track=${row}`;
    await pollUntil(() => mediaShown(page), titled(1), 10);
    const next = layout['Next >'];
    const at = css(next.x + next.w / 2, next.y + next.h / 2);
    await page.touchscreen.tap(at.x, at.y);
    await sleep(1000);
    const m = await mediaShown(page);
    check(titled(0)(m), `a tap on "Next >" on the phone acts once: from the linked row 1 to ${shownLine(m)}`);

    // The notes open with a tap on the badge; a swipe up over them moves their text.
    const badge = css(layout.badge.x + layout.badge.w / 2, layout.badge.y + layout.badge.h / 2);
    await page.touchscreen.tap(badge.x, badge.y);
    const panel = { x: Math.round(css(layout.width * 0.55, 0).x * DPR), y: Math.round(css(0, 60).y * DPR),
      w: Math.round(view.w * 0.4), h: Math.round(view.h * 0.6) };
    const panelShot = async () => {
      const shot = decodePng(await page.screenshot({ type: 'png' }));
      let grey = 0;
      const rows = [];
      for (let y = panel.y; y < panel.y + panel.h; ++y) {
        let row = 0;
        for (let x = panel.x; x < panel.x + panel.w; ++x) {
          const o = (y * shot.width + x) * 4;
          if (shot.data[o] >= 0xc0 && shot.data[o] === shot.data[o + 1] && shot.data[o] === shot.data[o + 2]) { ++grey; ++row; }
        }
        rows.push(row);
      }
      return { grey, rows };
    };
    const opened = await pollUntil(panelShot, (v) => v.grey > 2000, 5, 250);
    const from = css(layout.width * 0.75, layout.height * 0.7), to = css(layout.width * 0.75, layout.height * 0.3);
    await page.touchscreen.touchStart(from.x, from.y);
    for (let i = 1; i <= 8; ++i) {
      await page.touchscreen.touchMove(from.x, from.y + (to.y - from.y) * i / 8);
      await sleep(30);
    }
    await page.touchscreen.touchEnd();
    const moved = await pollUntil(panelShot, (v) => v.rows.some((n, i) => n !== opened.rows[i]), 3, 250);
    const changed = moved.rows.filter((n, i) => n !== opened.rows[i]).length;
    check(opened.grey > 2000 && moved.grey > 2000 && changed > 50,
      `a swipe up over the open notes scrolls them: ${changed} of ${panel.h} rows of their text changed, the notes still open (${moved.grey} text pixels)`);
    check(errors.length === 0, `the phone page: ${errors.length ? 'console errors: ' + errors.slice(0, 3).join(' | ') : 'no console error'}`);
  } finally {
    await page.close();
  }
}

// Chromium on Android shows lock-screen controls only while a media element plays: there the
// sound goes through an <audio> element, and what it is handed stays the player's samples.
async function android(browser) {
  const UA = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Mobile Safari/537.36';
  const { page, errors } = await openPlayer(browser, { userAgent: UA, viewport: phoneViewport(390, 844) });
  try {
    const element = () => page.evaluate(() => {
      const e = Module.lanternSound.element;
      return e ? { playing: !e.paused, t: e.currentTime, stream: e.srcObject instanceof MediaStream } : null;
    });
    const first = await pollUntil(element, (e) => e?.playing && e.t > 0, 10);
    // Reading the recording out holds the page's thread (and so its sound) up: only once there is
    // enough of it, and then at most once a second.
    const heard = await pollUntil(async () => ((await recFrames(page)) >= 5 * RATE ? starterPlayed(page, 0) : { same: 0 }),
      (h) => h.same >= 2 * RATE, 20, 1000);
    const later = await element();
    check(first?.playing && first.stream && later.t > first.t && heard.at >= 0 && heard.same >= 2 * RATE && heard.breaks === 0 && errors.length === 0,
      `Android: the sound plays through an <audio> element (${first?.playing ? 'playing' : 'not playing'} a stream, its clock ${first?.t.toFixed(2)} then ${later?.t.toFixed(2)} s); ` +
      `the starter handed to it bit for bit (${heard.same} frames in order from frame ${heard.at}, ${heard.breaks} breaks); ${errors.length ? 'console errors: ' + errors.slice(0, 3).join(' | ') : 'no console error'}`);
  } finally {
    await page.close();
  }
}

// The player's page as a listener has it (none of this test's recorder and probes), in its own
// browser: its CPU in front and then hidden behind another tab.
async function listenerCpu() {
  const browser = await launch('profile-listener', [AUTOPLAY]);
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: layout.width, height: layout.height, deviceScaleFactor: 1 });
    await page.goto(URL_ROOT, { waitUntil: 'load' });
    await page.waitForFunction(() => window.lanternFirstFrameAt !== undefined, { timeout: 15000 });
    await sleep(4000);  // past the logo's first pulse, whose pictures the frames draw and keep
    const front = await browserCpu(browser, MEASURE_SECONDS);
    const other = await browser.newPage();
    await other.goto('about:blank');
    await other.bringToFront();
    await pollUntil(() => page.evaluate(() => document.visibilityState), (v) => v === 'hidden', 5);
    await sleep(1000);
    const hidden = await browserCpu(browser, MEASURE_SECONDS);
    return { front, hidden };
  } finally {
    await browser.close();
  }
}

// The CPU of the player's page as a listener has it, beside the plain page's, each in its own browser:
// run last, so that the other scenes keep their timing.
async function cpuAsListened() {
  const { front, hidden } = await listenerCpu();
  const plainCpu = await plainPageCpu('profile-plain-2');
  check(front <= 2.5 * plainCpu,
    `CPU in front, the page as a listener has it: ${front.toFixed(3)} cores, the plain page ${plainCpu.toFixed(3)} (${(front / plainCpu).toFixed(2)}x; aim 1.5x, at most 2.5x)`);
  check(hidden <= 0.5 * plainCpu,
    `CPU hidden, the page as a listener has it: ${hidden.toFixed(3)} cores (${(hidden / plainCpu).toFixed(2)}x the plain page's; aim 0.33x, at most 0.5x)`);
}

const SCENES = [
  ['size and start', sizeAndStart],
  ['starter heard', starterHeard],
  ['next and notes', nextAndNotes],
  ['disk inserted', diskInserted],
  ['touch, pad, fullscreen', touchPadFullscreen],
  ['paced in front', pacedInFront],
  ['album in the background', albumInBackground],
  ['starter under throttling', starterThrottled],
  ['media session', mediaSession],
  ['held sound, fallback, Esc', heldSoundFallbackEsc],
  ['links to tracks', trackLinks],
  ['screen readers and keyboards', (browser) => accessScene(() => openPlayer(browser), layout)],
  ['phone', phone],
  ['Android', android],
  ['offline', offline],
  ['in step with what is heard', heardInStep],
  ['CPU as a listener has it', cpuAsListened],
];

try {
  ctx.browser = await launch('profile', [AUTOPLAY]);
} catch (e) {
  console.log(`web: Chromium cannot start (${String(e.message).split('\n')[0]})`);
  server.kill();
  bareServer.kill();
  process.exit(77);
}
// LANTERN_WEB_SCENES='name;name' runs those scenes alone (those needing the page need its first scenes too).
const only = process.env.LANTERN_WEB_SCENES ? process.env.LANTERN_WEB_SCENES.split(';') : null;
try {
  for (const [name, scene] of SCENES.filter(([n]) => !only || only.includes(n))) {
    const t0 = Date.now();
    console.log(`-- ${name}`);
    try {
      await scene(ctx.browser);
    } catch (e) {
      check(false, `${name}: ${String(e.stack || e).split('\n').slice(0, 3).join(' / ')}`);
      if (!ctx.page) break;  // nothing later can run without the page
    }
    console.log(`   (${((Date.now() - t0) / 1000).toFixed(1)} s)`);
  }
} finally {
  await ctx.browser.close();
  server.kill();
  bareServer.kill();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failures.length === 0 ? 'web: browser test passed' : `web: ${failures.length} check(s) failed`);
process.exit(failures.length === 0 ? 0 : 1);

// --- helpers --------------------------------------------------------------------------------------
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

