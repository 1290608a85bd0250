// How far the page's picture and controls are from what is heard, in headless Chromium, the page
// served as any static server would: the lead of the spectrum bars over the sound, Space (pause,
// play) and "." (next) to what reaches the destination, and holes in the starter from the page's
// load (quiet, 4x CPU throttling, a 300 ms long task every 2 s).
//   node bench/web_sync.mjs <build-web> <web_reference> [--runs N]
// A recorder AudioWorklet in front of the destination notes the context frame of its first sample;
// every picture the player puts on its canvas has its bars read with the context frame it was
// drawn at. The bars' lead is the lag at which the drawn bars best match the bars the recorded
// sound gives (2048-point Hann FFT of the frames ending there, the player's scaling), plus the
// latency the context reports from the graph to the speakers.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { contiguity, findStart, recorderProcessor, referenceTool, serve, sleep } from '../tests/web/lib_web.mjs';
import { barsLead, firstSilence, firstSounding, longestSilence, probeScript, recordUntil, recording } from '../tests/web/sync_probe.mjs';

const args = process.argv.slice(2);
const runsAt = args.indexOf('--runs');
const RUNS = runsAt >= 0 ? Number(args[runsAt + 1]) : 1;
const [pageDir, reference] = args.filter((a, i) => !a.startsWith('--') && !(i > 0 && args[i - 1] === '--runs'));
if (!pageDir || !fs.existsSync(path.join(pageDir, 'lantern.wasm')) || !reference) {
  console.error('usage: node bench/web_sync.mjs <build-web> <web_reference> [--runs N]');
  process.exit(2);
}
const RATE = 44100;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lantern-web-sync-'));
const ref = referenceTool(reference);
const layout = JSON.parse(ref('layout'));
ref('starter', path.join(work, 'starter.raw'));
const starterBytes = fs.readFileSync(path.join(work, 'starter.raw'));
const starter = new Int16Array(starterBytes.buffer, starterBytes.byteOffset, starterBytes.length >> 1);
const STARTER_FRAMES = starter.length / 2;
const site = path.join(work, 'site');
fs.cpSync(pageDir, site, { recursive: true });
fs.rmSync(path.join(site, 'sw.js'), { force: true });  // a worker would serve the page from its cache between loads
const { child: server, root } = await serve(site);

// --- the browser -------------------------------------------------------------------------------------
const launch = () => puppeteer.launch({
  executablePath: ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((f) => fs.existsSync(f)),
  headless: true,
  userDataDir: fs.mkdtempSync(path.join(work, 'profile-')),
  args: ['--headless=new', '--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--disable-audio-output',
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});

const BARS = { ...layout.bars, count: layout.bar_count, window_w: layout.width, window_h: layout.height };
async function openPage(browser, { throttle = 1, longTasks = false } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: layout.width, height: layout.height, deviceScaleFactor: 1 });
  await page.evaluateOnNewDocument(probeScript, BARS, recorderProcessor('lantern-sync-recorder'));
  if (longTasks) {
    await page.evaluateOnNewDocument(() => setInterval(() => { const end = performance.now() + 300; while (performance.now() < end); }, 2000));
  }
  if (throttle > 1) await (await page.target().createCDPSession()).send('Emulation.setCPUThrottlingRate', { rate: throttle });
  await page.goto(root, { waitUntil: 'load' });
  return page;
}
// The starter from the page's load, from its first sound (found by a short piece of it, as a break
// may come early): its breaks and its longest silence beyond its own.
async function starterHoles(page) {
  await recordUntil(page, STARTER_FRAMES + 3 * RATE, 60);
  const pcm = await recording(page);
  const piece = starter.subarray(2 * firstSounding(starter, 0));
  const at = findStart(pcm, piece, 256);
  if (at < 0) return 'its first sound never heard';
  const { breaks } = contiguity(pcm, at, piece);
  const hole = longestSilence(pcm, at, at + piece.length / 2) - longestSilence(piece, 0, piece.length / 2);
  return `${breaks === 0 ? 'whole' : `${breaks} break(s)`}, longest hole ${ms(Math.max(0, hole))} ms`;
}

const ms = (frames) => ((frames / RATE) * 1000).toFixed(0);
const browser = await launch();
try {
  for (let run = 1; run <= RUNS; ++run) {
    const page = await openPage(browser);
    console.log(`run ${run}, quiet: the starter from load: ${await starterHoles(page)}`);
    // The bars over the starter's pictures once start-up is over.
    const probe = await page.evaluate(() => ({ first: window.lanternSync.first, pictures: window.lanternSync.pictures, latency: { base: window.lanternSync.context.baseLatency || 0, output: window.lanternSync.context.outputLatency || 0 } }));
    const pictures = probe.pictures.filter((p) => p.frame - probe.first > 2 * RATE);
    const pcm = await recording(page);
    const lead = barsLead(pcm, probe.first, pictures, BARS);
    const reported = ((probe.latency?.base || 0) + (probe.latency?.output || 0)) * 1000;
    console.log(`run ${run}: bars lead the graph by ${ms(lead.lag)} ms (r ${lead.r.toFixed(3)} over ${pictures.length} pictures); ` +
      `the context reports ${reported.toFixed(0)} ms more to the speakers: ${(Number(ms(lead.lag)) + reported).toFixed(0)} ms ahead of the ear`);

    // Space: pause, then play; "." restarts the starter (the only ready track).
    const key = async (name, wait) => {
      await page.keyboard.press(name);
      await sleep(wait);
      const keys = await page.evaluate(() => window.lanternSync.keys);
      return keys[keys.length - 1].frame;
    };
    const pauseAt = await key('Space', 1500);
    const playAt = await key('Space', 1500);
    const nextAt = await key('Period', 2000);
    const after = await recording(page);
    const silence = firstSilence(after, pauseAt - probe.first);
    const sound = firstSounding(after, playAt - probe.first);
    const next = findStart(after, starter, 4096, nextAt - probe.first - RATE);
    const since = (f, at) => (f < 0 ? 'never' : `${ms(f + probe.first - at)} ms`);
    console.log(`run ${run}: Space (pause) -> silence ${since(silence, pauseAt)}, Space (play) -> sound ${since(sound, playAt)}, ` +
      `"." -> the starter from its start ${since(next, nextAt)}`);
    await page.close();

    for (const [label, how] of [['4x throttled', { throttle: 4 }], ['a 300 ms long task every 2 s', { longTasks: true }]]) {
      const p = await openPage(browser, how);
      console.log(`run ${run}, ${label}: the starter from load: ${await starterHoles(p)}`);
      await p.close();
    }
  }
} finally {
  await browser.close();
  server.kill();
  fs.rmSync(work, { recursive: true, force: true });
}
