// Where the page's CPU goes: the player's browser and a plain page drawing 640x480 every animation
// frame, side by side in one run, each thread of each browser process by name, in front and hidden;
// with --profile, the page's main thread by function (the DevTools protocol's sampling profiler).
//   node bench/web_cpu.mjs <build-web> [--seconds N] [--profile] [--runs N]
// Build with ./scripts/web first; link with --profiling-funcs for names in the profile.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { PLAIN_PAGE, serve, sleep } from '../tests/web/lib_web.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => { const i = args.indexOf(name); return i >= 0 ? Number(args[i + 1]) : fallback; };
const SECONDS = option('--seconds', 8);
const RUNS = option('--runs', 1);
const PROFILE = args.includes('--profile');
const pageDirs = args.filter((a, i) => !a.startsWith('--') && !(i > 0 && /^--(seconds|runs)$/.test(args[i - 1])));
if (pageDirs.length === 0 || !pageDirs.every((d) => fs.existsSync(path.join(d, 'lantern.wasm')))) {
  console.error('usage: node bench/web_cpu.mjs <build-web> [<another build> ...] [--seconds N] [--runs N] [--profile]');
  process.exit(2);
}

const site = fs.mkdtempSync(path.join(os.tmpdir(), 'lantern-web-cpu-'));
pageDirs.forEach((d, i) => fs.cpSync(d, path.join(site, `page${i}`), { recursive: true }));
fs.writeFileSync(path.join(site, 'plain.html'), PLAIN_PAGE);
const { child: server, root } = await serve(site);

const launch = (name) => puppeteer.launch({
  executablePath: ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((f) => fs.existsSync(f)),
  headless: true,
  userDataDir: path.join(site, `profile-${name}`),
  args: ['--headless=new', '--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--disable-audio-output',
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});

// Ticks of every thread of the browser's processes: thread name (process type) -> ticks.
function threadTicks(root) {
  const parent = new Map(), kind = new Map();
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      parent.set(Number(pid), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const type = /--type=([a-z-]+)/.exec(cmd);
      const sub = /--utility-sub-type=([\w.]+)/.exec(cmd);
      kind.set(Number(pid), type ? (sub ? sub[1].split('.').pop() : type[1]) : 'browser');
    } catch { /* ended meanwhile */ }
  }
  const ours = (pid) => { for (let p = pid, hops = 0; p > 1 && hops < 20; p = parent.get(p), ++hops) if (p === root) return true; return false; };
  const out = new Map();
  for (const [pid] of parent) {
    if (!ours(pid)) continue;
    let tids = [];
    try { tids = fs.readdirSync(`/proc/${pid}/task`); } catch { continue; }
    for (const tid of tids) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')).replace(/[0-9]+$/, '');
        const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const key = `${kind.get(pid)}:${name}`;
        out.set(`${pid}/${tid}`, { key, ticks: Number(f[11]) + Number(f[12]) });
      } catch { /* ended meanwhile */ }
    }
  }
  return out;
}

async function measure(browser, seconds) {
  const root = browser.process().pid;
  const a = threadTicks(root);
  await sleep(seconds * 1000);
  const b = threadTicks(root);
  const byKey = new Map();
  let total = 0;
  for (const [id, { key, ticks }] of b) {
    const d = ticks - (a.get(id)?.ticks ?? ticks);
    total += d;
    byKey.set(key, (byKey.get(key) || 0) + d);
  }
  const cores = (t) => t / 100 / seconds;
  return { total: cores(total), threads: [...byKey].filter(([, t]) => t > 0).sort((x, y) => y[1] - x[1]).map(([k, t]) => [k, cores(t)]) };
}

const show = (label, m) => {
  console.log(`${label}: ${m.total.toFixed(3)} cores`);
  for (const [k, c] of m.threads.slice(0, 12)) console.log(`    ${c.toFixed(3)}  ${k}`);
};

// Self time of the main thread's functions over `seconds`, the largest first.
async function profile(page, seconds) {
  const cdp = await page.createCDPSession();
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
  await cdp.send('Profiler.start');
  await sleep(seconds * 1000);
  const { profile: p } = await cdp.send('Profiler.stop');
  const self = new Map(), byId = new Map(p.nodes.map((n) => [n.id, n]));
  const counts = new Map();
  for (const id of p.samples) counts.set(id, (counts.get(id) || 0) + 1);
  const dt = (p.endTime - p.startTime) / 1000 / p.samples.length;
  let busy = 0;
  for (const [id, c] of counts) {
    const n = byId.get(id);
    const name = n.callFrame.functionName || `(${n.callFrame.url.split('/').pop() || 'anonymous'})`;
    if (name !== '(idle)' && name !== '(program)') busy += c * dt;
    self.set(name, (self.get(name) || 0) + c * dt);
  }
  console.log(`main thread, ${seconds} s: busy ${busy.toFixed(0)} ms (idle and program aside)`);
  for (const [name, ms] of [...self].sort((x, y) => y[1] - x[1]).slice(0, 30)) console.log(`    ${ms.toFixed(0).padStart(6)} ms  ${name}`);
}

// Summed over threads: the page's main thread, its sound (the worklet, the output device, the audio
// service) and everything else.
const MAIN = /^renderer:chromium$/, SOUND = /Audio/;
const parts = (m) => {
  const sum = (re) => m.threads.filter(([k]) => re.test(k)).reduce((a, [, c]) => a + c, 0);
  return { total: m.total, main: sum(MAIN), sound: sum(SOUND) };
};
const rows = [];
try {
  for (let run = 0; run < RUNS; ++run) {
    const plain = await launch(`plain-${run}`);
    const p2 = await plain.newPage();
    await p2.setViewport({ width: 640, height: 480, deviceScaleFactor: 1 });
    await p2.goto(`${root}plain.html`, { waitUntil: 'load' });
    await sleep(1000);
    const plainCpu = await measure(plain, SECONDS);
    show(`run ${run + 1}, plain page in front`, plainCpu);
    await plain.close();
    for (let b = 0; b < pageDirs.length; ++b) {
      const player = await launch(`player-${run}-${b}`);
      const page = await player.newPage();
      await page.setViewport({ width: 640, height: 480, deviceScaleFactor: 1 });
      await page.goto(`${root}page${b}/`, { waitUntil: 'load' });
      await page.waitForFunction(() => window.lanternFirstFrameAt !== undefined, { timeout: 20000 });
      await sleep(3000);
      if (PROFILE) await profile(page, SECONDS);
      const front = await measure(player, SECONDS);
      show(`run ${run + 1}, ${pageDirs[b]} in front`, front);
      const other = await player.newPage();
      await other.goto('about:blank');
      await other.bringToFront();
      await sleep(1000);
      const hidden = await measure(player, SECONDS);
      show(`run ${run + 1}, ${pageDirs[b]} hidden`, hidden);
      await player.close();
      rows.push({ build: pageDirs[b], plain: plainCpu.total, front: parts(front), hidden: parts(hidden) });
    }
  }
} finally {
  server.kill();
  fs.rmSync(site, { recursive: true, force: true });
}
const f = (x) => x.toFixed(3);
console.log('\nbuild | plain | front: total (x plain), main, sound | hidden: total (x plain), main, sound');
for (const r of rows)
  console.log(`${r.build} | ${f(r.plain)} | ${f(r.front.total)} (${(r.front.total / r.plain).toFixed(2)}x), ${f(r.front.main)}, ${f(r.front.sound)} | ` +
    `${f(r.hidden.total)} (${(r.hidden.total / r.plain).toFixed(2)}x), ${f(r.hidden.main)}, ${f(r.hidden.sound)}`);
