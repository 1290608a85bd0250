// The sound worklet's side of the engine, built into lantern_sound.js after the engine's own
// glue (lanternSoundEngine). The page compiles lantern_sound.wasm and hands the module over: a
// worklet cannot fetch. The engine mixes each render quantum as the context asks for it, so a
// command takes effect in the next one, and reports each channel back to the page
// (platform/audio-engine/worklet_engine.cpp). Where the page has no worklet, the page runs the
// same SoundEngineRunner itself, under a ScriptProcessorNode.
'use strict';

// A worklet's scope has neither a clock nor a random source of its own; the engine's C library
// asks for both (libopenmpt seeds from the random one).
if (typeof performance === 'undefined') globalThis.performance = { now: () => Date.now() };
if (typeof crypto === 'undefined') {
  globalThis.crypto = {
    getRandomValues(bytes) {
      for (let i = 0; i < bytes.length; ++i) bytes[i] = Math.floor(Math.random() * 256);
      return bytes;
    },
  };
}

class SoundEngineRunner {
  // `report(bytes)` gets each report; `outRate` is the context's rate.
  constructor(wasmModule, outRate, report) {
    const engine = {
      instantiateWasm: (imports, done) => {
        const instance = new WebAssembly.Instance(wasmModule, imports);
        done(instance, wasmModule);
        return instance.exports;
      },
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
    };
    // The glue's factory instantiates at once with the module given: its calls are ready now.
    lanternSoundEngine(engine);
    this.engine = engine;
    this.outRate = outRate;
    this.rate = 0;  // the engine's, once opened
    this.report = report;
    // Rate conversion only (a context that would not run at the engine's rate): the engine's frames
    // waiting to be read (`pending` of them), and where the next output frame falls among them.
    // Kept and reused: nothing is allocated per block once they have grown.
    this.left = new Float32Array(0);
    this.right = new Float32Array(0);
    this.pending = 0;
    this.at = 0;
  }

  take(msg) {
    const e = this.engine;
    if (msg.bytes) {
      const image = e._lantern_worklet_alloc(msg.bytes.length);
      e.HEAPU8.set(msg.bytes, image);
      e._lantern_worklet_load(msg.serial, msg.kind, msg.id, msg.flags, image, msg.bytes.length);
    } else if (msg.pictures !== undefined) {
      e._lantern_worklet_pictures(msg.pictures ? 1 : 0);
    } else {
      if (msg[1] === 1) this.rate = msg[3];  // opened at this rate
      e._lantern_worklet_command(msg[0], msg[1], msg[2], msg[3], msg[4]);
    }
  }

  // Mixes the engine's next `frames` frames into `left` and `right` from `offset` on.
  mixInto(left, right, offset, frames) {
    const e = this.engine;
    const pcm = e.HEAP16;
    for (let i = offset, s = e._lantern_worklet_render(frames) >> 1, end = offset + frames; i < end; ++i, s += 2) {
      left[i] = pcm[s] / 32768;
      right[i] = pcm[s + 1] / 32768;
    }
  }

  // Fills one block of output; `endFrame` is the context frame just after it.
  render(left, right, endFrame) {
    const e = this.engine;
    let mixed = left.length;
    if (this.rate === this.outRate || this.rate === 0) this.mixInto(left, right, 0, left.length);
    else mixed = this.convert(left, right);
    const size = e._lantern_worklet_report_due(mixed, endFrame);
    if (size > 0) {
      const data = e._lantern_worklet_report_data();
      this.report(e.HEAPU8.slice(data, data + size));
    }
  }

  // Straight lines between the engine's frames, at the context's rate; returns the engine frames mixed.
  convert(left, right) {
    const step = this.rate / this.outRate;
    const need = Math.ceil(this.at + step * left.length) + 2;
    if (this.left.length < need) {
      const l = new Float32Array(need), r = new Float32Array(need);
      l.set(this.left.subarray(0, this.pending));
      r.set(this.right.subarray(0, this.pending));
      this.left = l;
      this.right = r;
    }
    const mixed = Math.max(0, need - this.pending);
    if (mixed > 0) this.mixInto(this.left, this.right, this.pending, mixed);
    this.pending += mixed;
    let t = this.at;
    for (let i = 0; i < left.length; ++i, t += step) {
      const j = Math.floor(t), f = t - j;
      left[i] = this.left[j] * (1 - f) + this.left[j + 1] * f;
      right[i] = this.right[j] * (1 - f) + this.right[j + 1] * f;
    }
    const used = Math.floor(t);
    this.left.copyWithin(0, used, this.pending);
    this.right.copyWithin(0, used, this.pending);
    this.pending -= used;
    this.at = t - used;
    return mixed;
  }
}

if (typeof registerProcessor === 'function') {
  registerProcessor('lantern-engine', class extends AudioWorkletProcessor {
    constructor(options) {
      super();
      // What stops the engine is said once on the page, where it can be read.
      try {
        this.runner = new SoundEngineRunner(options.processorOptions.module, sampleRate,
          (bytes) => this.port.postMessage(bytes, [bytes.buffer]));
      } catch (e) {
        this.port.postMessage({ error: String(e && e.stack || e) });
        throw e;
      }
      this.port.onmessage = (e) => this.runner.take(e.data);
    }

    process(inputs, outputs) {
      const out = outputs[0];
      this.runner.render(out[0], out[1] || out[0], currentFrame + out[0].length);
      return true;
    }
  });
}
