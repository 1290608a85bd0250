// The web build in a second engine: headless Firefox (Debian's firefox-esr) driven by puppeteer-core
// over WebDriver BiDi opens a copy of build-web/ and checks that it loads without an error, that
// the transport labels are the desktop's pixel for pixel (tests/web/web_reference) and that the
// player's sound blocks keep coming, as the desktop mixes them. Firefox plays only to a sound
// server (its AudioContext stays suspended without one), so the test runs its own PulseAudio with
// a null sink, as tests/e2e/pulse_test.cpp does. Exit 0 when every check holds, 1 when one fails,
// 77 when Firefox cannot start (with one line saying so and why).
//   node tests/web/firefox_smoke.mjs <build-web> <web_reference>
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import {
  TRANSPORT_LABELS, check, compareText, decodePng, failures, pollUntil, referenceTool, serve,
} from './lib_web.mjs';

const [pageDir, reference] = process.argv.slice(2);
const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';
const RATE = 44100;
const MATCH_FRAMES = 4096;  // handed-over frames that must be the starter's to place them in it

// --- what the desktop build makes ---------------------------------------------------------------
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lantern-firefox-smoke-'));
const ref = referenceTool(reference);
const layout = JSON.parse(ref('layout'));
ref('starter', path.join(work, 'starter.raw'));
ref('frame', path.join(work, 'frame-1.rgba'), '-1');
const starterBytes = fs.readFileSync(path.join(work, 'starter.raw'));
const starter = new Int16Array(starterBytes.buffer, starterBytes.byteOffset, starterBytes.length >> 1);
const missingFrame = fs.readFileSync(path.join(work, 'frame-1.rgba'));

// The page alone, no tracks: the starter is the one track that plays, the others show missing.
const PAGE_FILES = ['index.html', 'page.js', 'access.js', 'sound_output.js', 'lantern.js', 'lantern.wasm', 'lantern_sound.js', 'lantern_sound.wasm', 'icon-192.png', 'icon-512.png',
  'manifest.json', 'sw.js'];
const site = path.join(work, 'site');
fs.mkdirSync(path.join(site, 'tracks'), { recursive: true });
for (const f of PAGE_FILES) fs.copyFileSync(path.join(pageDir, f), path.join(site, f));
const { child: server, root: URL_ROOT } = await serve(site);

// A PulseAudio daemon of the test's own: its runtime folder and home in `work`, one null sink.
const pulseSocket = path.join(work, 'pulse', 'run', 'native');
for (const d of ['run', 'home']) fs.mkdirSync(path.join(work, 'pulse', d), { recursive: true });
const pulse = spawn('pulseaudio', ['--daemonize=no', '-n', '--exit-idle-time=-1', '--use-pid-file=no', '--disable-shm=yes',
  '--log-level=error', '-L', `module-null-sink sink_name=lantern rate=${RATE} format=s16le channels=2`,
  '-L', `module-native-protocol-unix auth-anonymous=1 socket=${pulseSocket}`],
{ env: { ...process.env, XDG_RUNTIME_DIR: path.join(work, 'pulse', 'run'), HOME: path.join(work, 'pulse', 'home') }, stdio: 'ignore' });
pulse.on('error', () => {});  // not installed: the sound check says so
const pulseEnv = { ...process.env, PULSE_SERVER: `unix:${pulseSocket}` };
const pulseUp = await pollUntil(() => {
  try { execFileSync('pactl', ['info'], { env: pulseEnv, stdio: 'ignore', timeout: 3000 }); return true; } catch { return false; }
}, (v) => v || pulse.exitCode !== null, 5, 50);

let browser;
try {
  browser = await puppeteer.launch({
    browser: 'firefox',
    executablePath: FIREFOX,
    headless: true,
    env: pulseEnv,
    userDataDir: path.join(work, 'profile'),
    // Headless, no visitor clicks: sound must start as it does for one who allows autoplay.
    extraPrefsFirefox: { 'media.autoplay.default': 0 },
  });
} catch (e) {
  console.log(`web: Firefox smoke test SKIPPED: Firefox cannot start (${String(e.message).split('\n')[0]})`);
  server.kill();
  pulse.kill();
  fs.rmSync(work, { recursive: true, force: true });
  process.exit(77);
}

try {
  const page = await browser.newPage();
  await page.setViewport({ width: layout.width, height: layout.height, deviceScaleFactor: 1 });
  const errors = [];
  page.on('console', (msg) => { if (msg.type() === 'error') errors.push(msg.text()); });
  page.on('pageerror', (err) => errors.push(String(err)));
  await page.goto(URL_ROOT, { waitUntil: 'load' });
  await page.waitForFunction(() => window.lanternFirstFrameAt !== undefined, { timeout: 15000 });
  const version = await browser.version();

  // What the page hands its sound output from here on: the engine looks `push` up for each block.
  await page.evaluate(() => {
    const sound = Module.lanternSound, push = sound.push;
    const got = { blocks: 0, frames: 0, pcm: [] };
    window.lanternHanded = got;
    sound.push = function (pcm) {
      ++got.blocks;
      got.frames += pcm.length >> 1;
      if (got.pcm.length < 2 * 3 * 44100) got.pcm.push(...pcm);
      return push.call(this, pcm);
    };
  });

  await page.mouse.move(2, 2);
  const labels = TRANSPORT_LABELS.map((name) => layout[name]);
  const look = async () => compareText(decodePng(await page.screenshot({ type: 'png' })), missingFrame, layout.width, labels);
  const text = await pollUntil(look, (v) => v.wrong === 0, 5, 250);
  check(text.glyphs > 300 && text.wrong === 0,
    `transport labels (${TRANSPORT_LABELS.join(', ')}): ${text.glyphs - text.wrong} of ${text.glyphs} text pixels as on the desktop`);

  // Half a second is mixed ahead at the start whatever the browser does; more comes only as the
  // output plays it. Two seconds of blocks say the sound runs.
  const handed = await pollUntil(() => page.evaluate(() => ({
    blocks: window.lanternHanded.blocks, frames: window.lanternHanded.frames, kind: Module.lanternSound.kind,
    held: !document.getElementById('sound').hidden,
  })), (v) => v.frames >= 2 * RATE, 15, 250);
  const pcm = Int16Array.from(await page.evaluate(() => window.lanternHanded.pcm));
  const at = findIn(starter, pcm, MATCH_FRAMES);
  const same = at < 0 ? 0 : equalFrames(pcm, starter, at);
  const inStarter = Math.min(pcm.length, starter.length - 2 * at) >> 1;
  check(handed.frames >= 2 * RATE && !handed.held && at >= 0 && same === inStarter,
    `sound blocks arrive${pulseUp ? '' : ' (no PulseAudio server would start for Firefox to play to)'}: ${handed.blocks} blocks, ${(handed.frames / RATE).toFixed(2)} s through the ${handed.kind || 'missing'} output ` +
    `(the page ${handed.held ? 'holds it back' : 'holds nothing back'}); ${same} of ${inStarter} frames the desktop's starter from its frame ${at}`);

  check(errors.length === 0, `${version}: the page loads with no console or page error${errors.length ? ': ' + errors.slice(0, 5).join(' | ') : ''}`);
  await page.close();
} catch (e) {
  check(false, `Firefox smoke test: ${String(e.stack || e).split('\n').slice(0, 3).join(' / ')}`);
} finally {
  await browser.close();
  server.kill();
  pulse.kill();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failures.length === 0 ? `web: Firefox smoke test passed (${process.uptime().toFixed(1)} s)`
  : `web: ${failures.length} Firefox check(s) failed`);
process.exit(failures.length === 0 ? 0 : 1);

// The frame of `pcm` (stereo) where `piece`'s first `n` frames begin, or -1.
function findIn(pcm, piece, n) {
  if (piece.length < 2 * n) return -1;
  outer: for (let f = 0; 2 * (f + n) <= pcm.length; ++f) {
    for (let i = 0; i < 2 * n; ++i) if (pcm[2 * f + i] !== piece[i]) continue outer;
    return f;
  }
  return -1;
}

// Frames of `got` equal to `want` from its frame `at`, up to the first difference or either's end.
function equalFrames(got, want, at) {
  let k = 0;
  while (2 * k + 1 < got.length && 2 * (at + k) + 1 < want.length &&
    got[2 * k] === want[2 * (at + k)] && got[2 * k + 1] === want[2 * (at + k) + 1]) ++k;
  return k;
}
