// The page's sound. The engine mixes where the sound is made: in an AudioWorklet (lantern_sound.js,
// its module compiled here from lantern_sound.wasm and handed over), a render quantum at a time,
// so the controls are heard at once. The player's calls on this thread
// (platform/audio-engine/page_engine.cpp) come here as commands, in order, and the worklet's
// reports go back to them. Where the page is not a secure context there is no worklet: the page
// runs the same engine itself under a ScriptProcessorNode.
'use strict';

// With `throughElement`, the sound reaches the speakers through an <audio> element playing it as
// a stream: Chromium on Android shows the lock screen's controls only while a media element plays.
// eslint-disable-next-line no-unused-vars
function lanternSoundOutput(audio, engineUrl, wasmUrl, throughElement) {
  const SCRIPT_FRAMES = 4096;   // a ScriptProcessorNode replays a late block stale: large ones
  const HIDDEN_STEP_REPORTS = 4; // the player's steps while no animation frames come: every 46 ms
  const useWorklet = !!audio && window.isSecureContext && typeof AudioWorkletNode === 'function';
  // `onblock` runs the player's steps while the tab is hidden; `kind` says which output plays.
  const sound = { onblock: null, kind: '', element: null, reports: 0 };
  const compiled = audio ? compileEngine() : Promise.reject(new Error('no audio'));
  compiled.catch(() => {});
  const workletReady = useWorklet ? audio.audioWorklet.addModule(engineUrl) : Promise.reject(new Error('no worklet'));
  workletReady.catch(() => {});
  let open = false;
  let node = null;
  let runner = null;  // the engine on this thread (ScriptProcessorNode)
  let waiting = [];   // commands sent before the output exists

  function compileEngine() {
    const response = fetch(wasmUrl);
    if (WebAssembly.compileStreaming) {
      return WebAssembly.compileStreaming(response).catch(() =>
        fetch(wasmUrl).then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b)));
    }
    return response.then((r) => r.arrayBuffer()).then((b) => WebAssembly.compile(b));
  }

  function send(msg, transfer) {
    if (node && node.port) node.port.postMessage(msg, transfer || []);
    else if (runner) runner.take(msg);
    else waiting.push([msg, transfer]);
  }

  function deliver(bytes) {
    if (!open || !Module._lantern_page_report) return;
    const at = Module._lantern_page_report_buffer(bytes.length);
    Module.HEAPU8.set(bytes, at);
    Module._lantern_page_report(bytes.length);
    sound.reports += 1;
    if (sound.onblock && sound.reports % HIDDEN_STEP_REPORTS === 0) sound.onblock();
  }

  function startWorklet(module) {
    node = new AudioWorkletNode(audio, 'lantern-engine', {
      numberOfInputs: 0, outputChannelCount: [2], processorOptions: { module },
    });
    node.port.onmessage = (e) => (e.data.error ? console.error('the sound engine stopped: ' + e.data.error) : deliver(e.data));
    node.onprocessorerror = () => console.error('the sound engine stopped');
    sound.kind = 'worklet';
  }

  // The engine's glue is a script of the page too; the runner comes with it.
  function loadEngineScript() {
    if (typeof SoundEngineRunner === 'function') return Promise.resolve();
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = engineUrl;
      script.onload = resolve;
      script.onerror = reject;
      document.head.appendChild(script);
    });
  }

  function startScript(module) {
    // eslint-disable-next-line no-undef
    runner = new SoundEngineRunner(module, audio.sampleRate, deliver);
    node = audio.createScriptProcessor(SCRIPT_FRAMES, 0, 2);
    node.onaudioprocess = (e) => {
      const out = e.outputBuffer;
      const end = Math.round(e.playbackTime * audio.sampleRate) + out.length;
      runner.render(out.getChannelData(0), out.getChannelData(out.numberOfChannels > 1 ? 1 : 0), end);
    };
    sound.kind = 'script';
  }

  function begin(start, module) {
    if (!open || node) return;
    start(module);
    const queued = waiting;
    waiting = [];
    queued.forEach(([msg, transfer]) => send(msg, transfer));
    sendPictures();
    if (throughElement && typeof audio.createMediaStreamDestination === 'function') {
      const stream = audio.createMediaStreamDestination();
      node.connect(stream);
      sound.element = sound.element || document.body.appendChild(document.createElement('audio'));
      sound.element.srcObject = stream.stream;
      sound.resume();
    } else {
      node.connect(audio.destination);
    }
  }

  // Spectra travel only while the page is seen.
  function sendPictures() { send({ pictures: document.visibilityState !== 'hidden' }); }
  document.addEventListener('visibilitychange', () => { if (open && node) sendPictures(); });

  sound.open = function (playerRate) {
    if (!audio || open) return 0;
    open = true;
    waiting = [];
    compiled.then((module) => workletReady.then(() => begin(startWorklet, module),
      () => loadEngineScript().then(() => begin(startScript, module))))
      .catch((e) => console.error('the sound engine would not start: ' + e));
    return 1;
  };

  sound.command = function (serial, kind, id, a, b) { send([serial, kind, id, a, b]); };
  sound.load = function (serial, kind, id, flags, bytes) {
    send({ serial, kind, id, flags, bytes }, [bytes.buffer]);
  };

  // The latency the context reports from the graph to the speakers, looked at once a second: in
  // Firefox the question waits on the audio thread, and asked at every frame it hung the page.
  let latency = 0;
  const readLatency = () => { if (audio) latency = (audio.outputLatency || 0) + (audio.baseLatency || 0); };
  if (audio) {
    // Also as soon as the context runs, so the first second is not drawn a latency early.
    audio.addEventListener('statechange', readLatency);
    setInterval(readLatency, 1000);
  }

  // The context frame at the speakers now: where the context stands, less that latency.
  sound.heardFrame = function () {
    return audio ? (audio.currentTime - latency) * audio.sampleRate : 0;
  };

  // The element, like the context, may wait for the listener's first tap or key.
  sound.resume = function () {
    if (sound.element && sound.element.paused) sound.element.play().catch(() => {});
  };

  sound.close = function () {
    open = false;
    if (node) node.disconnect();
    node = null;
    runner = null;
    waiting = [];
  };
  return sound;
}
