// The web build in a second engine: headless Firefox (Debian's firefox-esr) driven by puppeteer-core
// over WebDriver BiDi opens a copy of build-web/ and checks that it loads without an error, that
// the transport labels are the desktop's pixel for pixel (tests/web/web_reference), that the whole
// starter reaches the destination as the desktop makes it, and that the bars and Space keep in
// step with what is heard. Firefox plays only to a sound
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
import { inStep, openProbed, starterHoles } from './sync_probe.mjs';

const [pageDir, reference] = process.argv.slice(2);
const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';
const RATE = 44100;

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
  const errors = [];
  const page = await openProbed(browser, URL_ROOT, layout, {
    prepare: (p) => {
      p.on('console', (msg) => { if (msg.type() === 'error') errors.push(msg.text()); });
      p.on('pageerror', (err) => errors.push(String(err)));
    },
  });
  await page.waitForFunction(() => window.lanternFirstFrameAt !== undefined, { timeout: 15000 });
  const version = await browser.version();

  await page.mouse.move(2, 2);
  const labels = TRANSPORT_LABELS.map((name) => layout[name]);
  const look = async () => compareText(decodePng(await page.screenshot({ type: 'png' })), missingFrame, layout.width, labels);
  const text = await pollUntil(look, (v) => v.wrong === 0, 5, 250);
  check(text.glyphs > 300 && text.wrong === 0,
    `transport labels (${TRANSPORT_LABELS.join(', ')}): ${text.glyphs - text.wrong} of ${text.glyphs} text pixels as on the desktop`);

  // What reaches the destination, from the load: the whole starter, as the desktop makes it.
  const holes = await starterHoles(page, starter);
  const kind = await page.evaluate(() => Module.lanternSound.kind);
  check(holes !== null && holes.breaks === 0 && holes.holeMs === 0,
    `the whole starter at the destination bit for bit, through the ${kind || 'missing'} output` +
    `${pulseUp ? '' : ' (no PulseAudio server would start for Firefox to play to)'}: ` +
    (holes === null ? 'its first sound never heard' : `${holes.breaks} breaks, longest hole ${holes.holeMs.toFixed(0)} ms`));
  const s = await inStep(page, layout, starter);
  check(Math.abs(s.earMs) < 100 && s.pauseMs <= 100 && s.playMs <= 100,
    `in step: the bars ${s.earMs.toFixed(0)} ms ahead of the ear (${s.leadMs.toFixed(0)} ms of the destination plus ${s.reportedMs.toFixed(0)} ms ` +
    `reported; r ${s.r.toFixed(3)}), Space heard ${s.pauseMs.toFixed(0)} ms (pause) and ${s.playMs.toFixed(0)} ms (play) after the key (aims 35 and 50 ms)`);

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
