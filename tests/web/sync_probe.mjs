// How far a page's picture and sound are from what reaches its destination, for the browser test
// and bench/web_sync.mjs: a probe put into the page before its scripts (a recorder AudioWorklet in
// front of the destination, noting the context frame of its first sample; the bars of every
// picture put on the canvas, with the context frame it was drawn at; the keys with theirs), and
// the analysis of what it saw.
import { contiguity, findStart, recorderProcessor, sleep } from './lib_web.mjs';

export const SYNC_RATE = 44100;
const FFT = 2048;
const HOP = 128;                         // a render quantum: the pictures' stamps fall on it
const LAGS = [-1.0 * SYNC_RATE, 1.5 * SYNC_RATE];  // searched for the bars' lead, in frames (behind by a whole output latency too)
const SILENT_RUN = 1024;                 // zero frames in a row that count as the pause heard

// Runs in the page (evaluateOnNewDocument), given the bars' layout and the recorder's source.
export function probeScript(bars, code) {
  const probe = { context: null, first: -1, chunks: [], frames: 0, pictures: [], keys: [] };
  window.lanternSync = probe;
  const moduleUrl = URL.createObjectURL(new Blob([code], { type: 'application/javascript' }));
  const addModule = AudioWorklet.prototype.addModule;
  const connect = AudioNode.prototype.connect;
  let recorder = null;
  const recorderOf = (ctx) => {
    recorder = recorder || addModule.call(ctx.audioWorklet, moduleUrl).then(() => {
      const node = new AudioWorkletNode(ctx, 'lantern-sync-recorder', { outputChannelCount: [2], channelCount: 2, channelCountMode: 'explicit' });
      node.port.onmessage = (e) => {
        if (typeof e.data === 'number') { probe.first = e.data; return; }
        const pcm = new Int16Array(e.data.length);
        for (let i = 0; i < pcm.length; ++i) pcm[i] = Math.round(e.data[i] * 32768);
        probe.chunks.push(pcm);
        probe.frames += pcm.length / 2;
      };
      connect.call(node, ctx.destination);
      return node;
    });
    return recorder;
  };
  const Base = window.AudioContext;
  window.AudioContext = function (...a) {
    const ctx = new Base(...a);
    probe.context = ctx;
    recorderOf(ctx);
    return ctx;
  };
  window.AudioContext.prototype = Base.prototype;
  AudioWorklet.prototype.addModule = function (...a) { return recorderOf(probe.context).then(() => addModule.apply(this, a)); };
  AudioNode.prototype.connect = function (target, ...rest) {
    if (!(target instanceof AudioDestinationNode) && !(target instanceof MediaStreamAudioDestinationNode)) return connect.call(this, target, ...rest);
    recorderOf(this.context).then((node) => connect.call(this, node, ...rest));
    return target;
  };
  const now = () => (probe.context ? Math.round(probe.context.currentTime * probe.context.sampleRate) : -1);
  window.addEventListener('keydown', (e) => probe.keys.push({ key: e.key, frame: now() }), true);
  // Each picture the player puts on its canvas: every bar's height in frame pixels (black from the
  // baseline up), as the player lays them out.
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
    const result = put.call(this, image, ...rest);
    const ctx = probe.context;
    if (!ctx || ctx.state !== 'running' || image.width < bars.window_w) return result;
    const s = Math.min(image.width / bars.window_w, image.height / bars.window_h);
    const x0 = Math.floor((image.width - bars.window_w * s) / 2) + Math.round(bars.x * s);
    const base = Math.floor((image.height - bars.window_h * s) / 2) + Math.round(bars.y * s) + Math.round(bars.h * s) - 1;
    const step = Math.round(bars.w * s) / bars.count;
    const heights = new Uint8Array(bars.count);
    for (let i = 0; i < bars.count; ++i) {
      const x = Math.round(x0 + i * step);
      let h = 0;
      for (let o = (base * image.width + x) * 4; h < bars.h * s && image.data[o] === 0 && image.data[o + 1] === 0 && image.data[o + 2] === 0;
        o -= image.width * 4) ++h;
      heights[i] = Math.round(h / s);
    }
    probe.pictures.push({ frame: now(), heights: Array.from(heights) });
    return result;
  };
}

// In-place radix-2 FFT of (re, im), length a power of two.
function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) { [re[i], re[j]] = [re[j], re[i]]; [im[i], im[j]] = [im[j], im[i]]; }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const a = (-2 * Math.PI) / len;
    for (let i = 0; i < n; i += len) {
      for (let k = 0; k < len / 2; ++k) {
        const wr = Math.cos(a * k), wi = Math.sin(a * k);
        const xr = re[i + k + len / 2], xi = im[i + k + len / 2];
        const tr = xr * wr - xi * wi, ti = xr * wi + xi * wr;
        re[i + k + len / 2] = re[i + k] - tr; im[i + k + len / 2] = im[i + k] - ti;
        re[i + k] += tr; im[i + k] += ti;
      }
    }
  }
}

const HANN = Float64Array.from({ length: FFT }, (_, n) => 0.5 - 0.5 * Math.cos((2 * Math.PI * n) / FFT));
// The bar heights the player draws for the recorded sound's FFT_SIZE frames ending at `end`
// (the engine's mono mix, Hann window, a full-scale sine on a bin reading 0.5; gain 20, clipped).
function barsOf(pcm, end, count, height) {
  if (end < FFT || 2 * end > pcm.length) return null;
  const re = new Float64Array(FFT), im = new Float64Array(FFT);
  for (let i = 0; i < FFT; ++i) {
    const f = end - FFT + i;
    re[i] = HANN[i] * (pcm[2 * f] + pcm[2 * f + 1]) * (0.5 / 32768);
  }
  fft(re, im);
  const out = new Float64Array(count);
  for (let i = 0; i < count; ++i) {
    const v = Math.min(1, Math.max(0, (20 * Math.hypot(re[i + 1], im[i + 1])) / (FFT / 2)));
    out[i] = Math.round(height * v);
  }
  return out;
}

// The lag (frames) at which the drawn bars best match the recorded sound's, and that correlation.
export function barsLead(pcm, first, pictures, bars) {
  const cache = new Map();
  const at = (end) => { if (!cache.has(end)) cache.set(end, barsOf(pcm, end, bars.count, bars.h)); return cache.get(end); };
  let best = { lag: NaN, r: -2 };
  for (let lag = Math.round(LAGS[0] / HOP) * HOP; lag <= LAGS[1]; lag += HOP) {
    let n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (const p of pictures) {
      const want = at(Math.round((p.frame - first + lag) / HOP) * HOP);
      if (!want) continue;
      for (let i = 0; i < bars.count; ++i) {
        const x = p.heights[i], y = want[i];
        ++n; sx += x; sy += y; sxx += x * x; syy += y * y; sxy += x * y;
      }
    }
    if (n < 100 * bars.count) continue;
    const r = (sxy - (sx * sy) / n) / Math.sqrt((sxx - (sx * sx) / n) * (syy - (sy * sy) / n));
    if (r > best.r) best = { lag, r };
  }
  return best;
}

const silentFrom = (pcm, f) => { for (let k = 0; k < SILENT_RUN; ++k) if (pcm[2 * (f + k)] || pcm[2 * (f + k) + 1]) return false; return true; };
export function firstSilence(pcm, from) {
  for (let f = Math.max(0, from); 2 * (f + SILENT_RUN) <= pcm.length; ++f) if (silentFrom(pcm, f)) return f;
  return -1;
}
export function firstSounding(pcm, from) {
  for (let f = Math.max(0, from); 2 * f + 1 < pcm.length; ++f) if (pcm[2 * f] || pcm[2 * f + 1]) return f;
  return -1;
}
// The longest run of silence in `pcm` over frames [from, to).
export function longestSilence(pcm, from, to) {
  let best = 0, run = 0;
  for (let f = from; f < to && 2 * f + 1 < pcm.length; ++f) {
    run = pcm[2 * f] || pcm[2 * f + 1] ? 0 : run + 1;
    best = Math.max(best, run);
  }
  return best;
}

export const recorded = (page) => page.evaluate(() => window.lanternSync.frames);
export async function recording(page) {
  const b64 = await page.evaluate(() => {
    const all = new Int16Array(window.lanternSync.frames * 2);
    let at = 0;
    for (const c of window.lanternSync.chunks) { all.set(c, at); at += c.length; }
    const bytes = new Uint8Array(all.buffer);
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  });
  const buf = Buffer.from(b64, 'base64');
  return new Int16Array(buf.buffer, buf.byteOffset, buf.length >> 1);
}
export async function recordUntil(page, frames, seconds) {
  const until = Date.now() + seconds * 1000;
  while ((await recorded(page)) < frames && Date.now() < until) await sleep(250);
}


const msOf = (frames) => (frames / SYNC_RATE) * 1000;
const barsOfLayout = (layout) => ({ ...layout.bars, count: layout.bar_count, window_w: layout.width, window_h: layout.height });

// The page `root` serves, in a new tab of `browser` with the probe in it; 4x CPU throttling or a
// 300 ms long task every 2 s on request; `prepare(page)` before the load (to listen to it).
export async function openProbed(browser, root, layout, { throttle = 1, longTasks = false, prepare = null } = {}) {
  const page = await browser.newPage();
  if (prepare) prepare(page);
  await page.setViewport({ width: layout.width, height: layout.height, deviceScaleFactor: 1 });
  await page.evaluateOnNewDocument(probeScript, barsOfLayout(layout), recorderProcessor('lantern-sync-recorder'));
  if (longTasks) {
    await page.evaluateOnNewDocument(() => setInterval(() => { const end = performance.now() + 300; while (performance.now() < end); }, 2000));
  }
  if (throttle > 1) await (await page.target().createCDPSession()).send('Emulation.setCPUThrottlingRate', { rate: throttle });
  await page.goto(root, { waitUntil: 'load' });
  return page;
}

// The starter at the destination from the page's load, from its first sound (found by a short
// piece of it, as a break may come early): null when never heard, else its breaks (holes or
// repeats) and its longest silence beyond its own, in ms.
export async function starterHoles(page, starter) {
  await recordUntil(page, starter.length / 2 + 3 * SYNC_RATE, 60);
  const pcm = await recording(page);
  const piece = starter.subarray(2 * firstSounding(starter, 0));
  const at = findStart(pcm, piece, 256);
  if (at < 0) return null;
  const { breaks } = contiguity(pcm, at, piece);
  const hole = longestSilence(pcm, at, at + piece.length / 2) - longestSilence(piece, 0, piece.length / 2);
  return { breaks, holeMs: msOf(Math.max(0, hole)) };
}

// Once start-up is over (call after starterHoles): the bars' lead over the sound at the
// destination (the lag of the best match) and that plus the latency the context reports, the
// lead over the ear; then Space (pause, play) and "." (the starter again, the one ready track) to
// the destination, each in ms from the key's context frame (Infinity when never heard).
export async function inStep(page, layout, starter) {
  const probe = await page.evaluate(() => ({
    first: window.lanternSync.first, pictures: window.lanternSync.pictures,
    latency: (window.lanternSync.context.baseLatency || 0) + (window.lanternSync.context.outputLatency || 0),
  }));
  const pictures = probe.pictures.filter((p) => p.frame - probe.first > 2 * SYNC_RATE);
  const lead = barsLead(await recording(page), probe.first, pictures, barsOfLayout(layout));
  const key = async (name, wait) => {
    await page.keyboard.press(name);
    await sleep(wait);
    const keys = await page.evaluate(() => window.lanternSync.keys);
    return keys[keys.length - 1].frame;
  };
  // By the characters, which both Chromium's and Firefox's drivers know.
  const pauseAt = await key(' ', 1500);
  const playAt = await key(' ', 1500);
  const nextAt = await key('.', 2000);
  const after = await recording(page);
  const since = (f, at) => (f < 0 ? Infinity : msOf(f + probe.first - at));
  return {
    leadMs: msOf(lead.lag), r: lead.r, pictures: pictures.length, reportedMs: probe.latency * 1000,
    earMs: msOf(lead.lag) + probe.latency * 1000,
    pauseMs: since(firstSilence(after, pauseAt - probe.first), pauseAt),
    playMs: since(firstSounding(after, playAt - probe.first), playAt),
    nextMs: since(findStart(after, starter, 4096, nextAt - probe.first - SYNC_RATE), nextAt),
  };
}
