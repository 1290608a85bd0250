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
import { referenceTool, serve } from '../tests/web/lib_web.mjs';
import { inStep, openProbed, starterHoles } from '../tests/web/sync_probe.mjs';

const args = process.argv.slice(2);
const runsAt = args.indexOf('--runs');
const RUNS = runsAt >= 0 ? Number(args[runsAt + 1]) : 1;
const [pageDir, reference] = args.filter((a, i) => !a.startsWith('--') && !(i > 0 && args[i - 1] === '--runs'));
if (!pageDir || !fs.existsSync(path.join(pageDir, 'lantern.wasm')) || !reference) {
  console.error('usage: node bench/web_sync.mjs <build-web> <web_reference> [--runs N]');
  process.exit(2);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lantern-web-sync-'));
const ref = referenceTool(reference);
const layout = JSON.parse(ref('layout'));
ref('starter', path.join(work, 'starter.raw'));
const starterBytes = fs.readFileSync(path.join(work, 'starter.raw'));
const starter = new Int16Array(starterBytes.buffer, starterBytes.byteOffset, starterBytes.length >> 1);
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

const browser = await launch();
try {
  for (let run = 1; run <= RUNS; ++run) {
    const holes = (h) => (h === null ? 'its first sound never heard'
      : `${h.breaks === 0 ? 'whole' : `${h.breaks} break(s)`}, longest hole ${h.holeMs.toFixed(0)} ms`);
    const page = await openProbed(browser, root, layout);
    console.log(`run ${run}, quiet: the starter from load: ${holes(await starterHoles(page, starter))}`);
    const s = await inStep(page, layout, starter);
    console.log(`run ${run}: bars lead the graph by ${s.leadMs.toFixed(0)} ms (r ${s.r.toFixed(3)} over ${s.pictures} pictures); ` +
      `the context reports ${s.reportedMs.toFixed(0)} ms more to the speakers: ${s.earMs.toFixed(0)} ms ahead of the ear`);
    console.log(`run ${run}: Space (pause) -> silence ${s.pauseMs.toFixed(0)} ms, Space (play) -> sound ${s.playMs.toFixed(0)} ms, ` +
      `"." -> the starter from its start ${s.nextMs.toFixed(0)} ms`);
    await page.close();
    for (const [label, how] of [['4x throttled', { throttle: 4 }], ['a 300 ms long task every 2 s', { longTasks: true }]]) {
      const p = await openProbed(browser, root, layout, how);
      console.log(`run ${run}, ${label}: the starter from load: ${holes(await starterHoles(p, starter))}`);
      await p.close();
    }
  }
} finally {
  await browser.close();
  server.kill();
  fs.rmSync(work, { recursive: true, force: true });
}
