// The page's sound. The player mixes blocks of 16-bit stereo ahead of what plays, on the page's
// main thread, and they wait in a queue where the audio is made: an AudioWorklet where the page
// is a secure context (https, localhost), else a ScriptProcessorNode with large blocks. This one
// file is both the worklet's module and a script of the page.
'use strict';

// How often the worklet says how much it has played: its word is what asks for more.
const SOUND_REPORT_FRAMES = 2048;

// Blocks of interleaved samples, played out in order; silence once none is left.
class SoundQueue {
  constructor() {
    this.blocks = [];
    this.offset = 0;  // frames of the first block already played
    this.played = 0;  // frames taken from the queue so far
  }

  push(block) { this.blocks.push(block); }

  read(left, right) {
    let i = 0;
    while (i < left.length && this.blocks.length > 0) {
      const block = this.blocks[0];
      const n = Math.min(left.length - i, (block.length >> 1) - this.offset);
      for (let k = 0, s = 2 * this.offset; k < n; ++k, s += 2) {
        left[i + k] = block[s];
        right[i + k] = block[s + 1];
      }
      i += n;
      this.offset += n;
      if (2 * this.offset >= block.length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    left.fill(0, i);
    right.fill(0, i);
    this.played += i;
  }
}

if (typeof registerProcessor === 'function') {
  registerProcessor('lantern-output', class extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new SoundQueue();
      this.unreported = 0;
      this.port.onmessage = (e) => this.queue.push(e.data);
    }

    process(inputs, outputs) {
      const out = outputs[0];
      this.queue.read(out[0], out[1] || out[0]);
      this.unreported += out[0].length;
      if (this.unreported >= SOUND_REPORT_FRAMES) {
        this.unreported = 0;
        this.port.postMessage(this.queue.played);
      }
      return true;
    }
  });
}

// The engine's end (platform/audio-engine/web_output.cpp): `open` with the player's rate, then
// `push` for each block it mixes when asked through Module._lantern_sound_render. `onblock` runs
// after each block: the page runs the player's steps there while no animation frames come.
// eslint-disable-next-line no-unused-vars
// With `throughElement`, the sound reaches the speakers through an <audio> element playing it as
// a stream: Chromium on Android shows the lock screen's controls only while a media element plays.
function lanternSoundOutput(audio, workletUrl, throughElement) {
  const AHEAD_SECONDS = 0.5;    // a main thread busy for less than this is not heard
  const BLOCK_FRAMES = 2048;    // mixed per request
  const SCRIPT_FRAMES = 4096;   // a ScriptProcessorNode replays a late block stale: large ones
  const useWorklet = !!audio && window.isSecureContext && typeof AudioWorkletNode === 'function';
  const workletReady = useWorklet ? audio.audioWorklet.addModule(workletUrl) : Promise.reject(new Error('no worklet'));
  workletReady.catch(() => {});
  const sound = { onblock: null, kind: '', element: null };
  let open = false;
  let rate = 0;
  let node = null;
  let queue = null;  // the ScriptProcessorNode's, on this thread
  let sent = 0;
  let played = 0;
  let phase = 0;     // where the next output frame falls, in the player's frames (rate conversion only)
  let last = [0, 0]; // the previous block's last frame (rate conversion only)

  function fill() {
    while (open && node && sent - played < AHEAD_SECONDS * audio.sampleRate) {
      const before = sent;
      Module._lantern_sound_render(BLOCK_FRAMES);
      if (sent === before) return;
      if (sound.onblock) sound.onblock();
    }
  }

  // The samples as floats at the context's rate: exact when the browser gave the player's rate,
  // else straight lines between the player's frames.
  function toContext(pcm) {
    const frames = pcm.length >> 1;
    if (audio.sampleRate === rate) {
      const out = new Float32Array(pcm.length);
      for (let i = 0; i < pcm.length; ++i) out[i] = pcm[i] / 32768;
      return out;
    }
    const step = rate / audio.sampleRate;
    const out = new Float32Array(2 * (Math.ceil((frames + 1) / step) + 1));
    const at = (j, c) => (j < 0 ? last[c] : pcm[2 * j + c] / 32768);
    let n = 0;
    let t = phase;
    for (; t < frames - 1; t += step, ++n) {
      const j = Math.floor(t), f = t - j;
      out[2 * n] = at(j, 0) * (1 - f) + at(j + 1, 0) * f;
      out[2 * n + 1] = at(j, 1) * (1 - f) + at(j + 1, 1) * f;
    }
    phase = t - frames;
    last = [at(frames - 1, 0), at(frames - 1, 1)];
    return out.subarray(0, 2 * n);
  }

  function startWorklet() {
    node = new AudioWorkletNode(audio, 'lantern-output', { numberOfInputs: 0, outputChannelCount: [2] });
    node.port.onmessage = (e) => { played = e.data; fill(); };
    sound.kind = 'worklet';
  }

  function startScript() {
    node = audio.createScriptProcessor(SCRIPT_FRAMES, 0, 2);
    queue = new SoundQueue();
    node.onaudioprocess = (e) => {
      const out = e.outputBuffer;
      queue.read(out.getChannelData(0), out.getChannelData(out.numberOfChannels > 1 ? 1 : 0));
      played = queue.played;
      fill();
    };
    sound.kind = 'script';
  }

  sound.open = function (playerRate) {
    if (!audio || open) return 0;
    open = true;
    rate = playerRate;
    sent = played = phase = 0;
    last = [0, 0];
    const begin = (start) => {
      if (!open || node) return;
      start();
      if (throughElement && typeof audio.createMediaStreamDestination === 'function') {
        const stream = audio.createMediaStreamDestination();
        node.connect(stream);
        sound.element = sound.element || document.body.appendChild(document.createElement('audio'));
        sound.element.srcObject = stream.stream;
        sound.resume();
      } else {
        node.connect(audio.destination);
      }
      fill();
    };
    workletReady.then(() => begin(startWorklet), () => begin(startScript));
    return 1;
  };

  // The element, like the context, may wait for the listener's first tap or key.
  sound.resume = function () {
    if (sound.element && sound.element.paused) sound.element.play().catch(() => {});
  };

  sound.push = function (pcm) {
    const block = toContext(pcm);
    sent += block.length >> 1;
    if (queue) queue.push(block);
    else node.port.postMessage(block, [block.buffer]);
  };

  sound.close = function () {
    open = false;
    if (node) node.disconnect();
    node = null;
    queue = null;
  };
  return sound;
}
