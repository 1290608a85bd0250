// What the browser tests (browser_test.mjs in Chromium, firefox_smoke.mjs in Firefox) share: the
// check lines, the desktop reference tool, the static server, polling, the screenshot decoder and
// the text-pixel comparison with the desktop.
import { execFileSync, spawn } from 'node:child_process';
import zlib from 'node:zlib';

// The transport bar's labels, as web_reference's layout names them.
export const TRANSPORT_LABELS = ['Space: Play/Pause', 'Esc: Quit', '< Prev', 'Next >'];

// One line a check; the failed ones are kept for the test's last word.
export const failures = [];
export const check = (ok, what) => { console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`); if (!ok) failures.push(what); };

// Runs the desktop build's web_reference tool; SDL's disk driver announces itself on standard
// error, so only standard output is kept.
export const referenceTool = (reference) => (...args) => execFileSync(reference, args,
  { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], env: { ...process.env, SDL_VIDEODRIVER: 'dummy' } });

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page the player's CPU is measured against: a 640x480 picture drawn anew every animation frame.
export const PLAIN_PAGE = `<!doctype html><canvas width="640" height="480"></canvas><script>
const g = document.querySelector('canvas').getContext('2d'), picture = g.createImageData(640, 480);
let n = 0;
const draw = () => { picture.data.fill(n++ & 255); g.putImageData(picture, 0, 0); requestAnimationFrame(draw); };
requestAnimationFrame(draw);
</script>`;

// The source of a recorder for a page's init script: an AudioWorklet processor registered as `name`
// that passes its input on and posts it in blocks of 4096 stereo frames, after a first message
// with the context frame of its first sample.
export const recorderProcessor = (name) => `registerProcessor('${name}', class extends AudioWorkletProcessor {
  constructor() { super(); this.block = new Float32Array(8192); this.n = 0; this.told = false; }
  process(inputs, outputs) {
    if (!this.told) { this.told = true; this.port.postMessage(currentFrame); }
    const left = inputs[0][0], right = inputs[0][1] || left, out = outputs[0];
    for (let i = 0; i < out[0].length; ++i) {
      const l = left ? left[i] : 0, r = right ? right[i] : 0;
      out[0][i] = l; out[1][i] = r;
      this.block[2 * this.n] = l; this.block[2 * this.n + 1] = r;
      if (++this.n === 4096) { this.port.postMessage(this.block, [this.block.buffer]); this.block = new Float32Array(8192); this.n = 0; }
    }
    return true;
  }
});`;

// Asks `probe` until `done` holds of its answer or `seconds` pass; returns the last answer.
export const pollUntil = async (probe, done, seconds = 10, everyMs = 100) => {
  const until = Date.now() + seconds * 1000;
  for (;;) {
    const value = await probe();
    if (done(value) || Date.now() >= until) return value;
    await sleep(everyMs);
  }
};

// python3's http.server on a free port of 127.0.0.1 (a secure context): the process and its address.
export const serve = async (dir) => {
  const child = spawn('python3', ['-m', 'http.server', '--bind', '127.0.0.1', '0'], { cwd: dir, stdio: ['ignore', 'pipe', 'ignore'] });
  const port = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (d) => { text += d; const m = /port (\d+)/.exec(text); if (m) resolve(Number(m[1])); });
    child.on('exit', () => reject(new Error('http.server ended')));
  });
  return { child, root: `http://127.0.0.1:${port}/` };
};

// Text pixels of `regions` (in frame coordinates) in a decoded screenshot against the desktop's
// RGBA frame `want` (`width` wide), where magenta marks what the desktop did not draw. `view` says
// where the frame lands in the shot: its whole factor and its corner.
export function compareText(shot, want, width, regions, { n = 1, x0 = 0, y0 = 0 } = {}) {
  let glyphs = 0, wrong = 0;
  for (const r of regions) {
    for (let y = r.y; y < r.y + r.h; ++y) for (let x = r.x; x < r.x + r.w; ++x) {
      const o = (y * width + x) * 4;
      if (want[o] === 0xff && want[o + 1] === 0 && want[o + 2] === 0xff) continue;  // the key: not drawn
      ++glyphs;
      let same = true;  // every screen pixel of the frame pixel's n-by-n block
      for (let k = 0; k < n * n; ++k) {
        const s = ((y0 + n * y + Math.floor(k / n)) * shot.width + x0 + n * x + (k % n)) * 4;
        same &&= shot.data[s] === want[o] && shot.data[s + 1] === want[o + 1] && shot.data[s + 2] === want[o + 2];
      }
      if (!same) ++wrong;
    }
  }
  return { glyphs, wrong };
}

// A PNG as the browsers write their screenshots: 8-bit RGB or RGBA, not interlaced.
export function decodePng(buf) {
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

// --- recorded sound against what the desktop makes (16-bit stereo, interleaved) ------------------------
// The frame where `piece`'s first `n` frames begin (searching from frame `from`), or -1.
export function findStart(pcm, piece, n, from = 0) {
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

// How `piece` plays in `pcm` from frame `at`: frames heard in order, and the breaks where what
// plays leaves it (silence inserted, a stretch skipped or played again) before it picks up again.
export function contiguity(pcm, at, piece, searchFrames = 5 * 44100) {
  const total = piece.length / 2;
  const WINDOW = 64;  // frames that must match to pick the piece up again
  const key = (a, f) => `${a[2 * f]},${a[2 * f + 1]},${a[2 * f + 2]},${a[2 * f + 3]},${a[2 * f + 4]},${a[2 * f + 5]}`;
  let index = null;  // piece frame keys -> where they occur (built on the first break)
  let i = at, j = 0, same = 0, breaks = 0;
  while (j < total && 2 * i + 1 < pcm.length) {
    if (pcm[2 * i] === piece[2 * j] && pcm[2 * i + 1] === piece[2 * j + 1]) { ++i; ++j; ++same; continue; }
    ++breaks;
    if (!index) {
      index = new Map();
      for (let f = 0; f + 3 <= total; ++f) {
        const k = key(piece, f);
        if (/^(0,)*0$/.test(k)) continue;  // silence is everywhere: it says nothing of where
        if (!index.has(k)) index.set(k, []);
        index.get(k).push(f);
      }
    }
    let found = false;
    for (let s = i; !found && s + WINDOW < pcm.length / 2 && s < i + searchFrames; ++s) {
      for (const f of index.get(key(pcm, s)) || []) {
        if (f + WINDOW <= total && countEqual(pcm, s, piece, f, WINDOW) === WINDOW) { i = s; j = f; found = true; break; }
      }
    }
    if (!found) break;
  }
  return { same, breaks };
}

export function firstSound(pcm, from) {
  for (let f = Math.max(0, Math.floor(from)); 2 * f + 1 < pcm.length; ++f) if (pcm[2 * f] !== 0 || pcm[2 * f + 1] !== 0) return f;
  return -1;
}
