// The page around the player: the canvas, the sound (sound_output.js), started with the first
// click or key when the browser holds it back, fullscreen (F11, Alt+Enter, a double-click), and a
// line when the player stops.
'use strict';
(function () {
  var canvas = document.getElementById('canvas');
  var soundLine = document.getElementById('sound');

  // Chromium on Android shows the lock screen's controls only while a media element plays.
  var ANDROID = /Android/i.test(navigator.userAgent);
  // The player makes its samples at 44.1 kHz: a context at that rate plays them unresampled. 80 ms
  // of output wakes the browser's audio threads less often; the picture allows for it (it shows
  // the frame at the speakers). Through the element Android's sound lost blocks with it: its
  // default there.
  var audio = null;
  try {
    audio = new AudioContext(ANDROID ? { sampleRate: 44100 } : { sampleRate: 44100, latencyHint: 0.08 });
  } catch (e) {
    try { audio = new AudioContext(); } catch (e2) { audio = null; }
  }
  // The line goes where it hides nothing: in the black border below the picture when there is room,
  // else over the top of the picture, where the logo is and no control.
  var FRAME_W = 640, FRAME_H = 480, LINE_ROOM = 24, FILL_SHARE = 0.9;
  function placeSoundLine() {
    var w = window.innerWidth, h = window.innerHeight, dpr = window.devicePixelRatio || 1;
    // As the player scales: whole factors of device pixels where they fill 90 % of the limiting
    // side (any share when the CPU draws), else that side filled; fitted below 1x when smaller.
    var whole = Math.floor(Math.min(w * dpr / FRAME_W, h * dpr / FRAME_H));
    var full = Math.min(w / FRAME_W, h / FRAME_H);
    var share = window.Module && Module.lanternFillShare !== undefined ? Module.lanternFillShare : FILL_SHARE;
    var scale = whole >= 1 && whole / dpr >= share * full ? whole / dpr : full;
    var border = (h - FRAME_H * scale) / 2;
    if (border >= LINE_ROOM) {
      soundLine.style.top = '';
      soundLine.style.bottom = Math.max(0, (border - LINE_ROOM) / 2) + 'px';
    } else {
      soundLine.style.bottom = 'auto';
      soundLine.style.top = Math.max(0, border) + 6 + 'px';
    }
  }
  window.addEventListener('resize', placeSoundLine);
  function showSoundLine() {
    placeSoundLine();
    soundLine.hidden = !audio || audio.state === 'running';
  }
  function resumeSound() {
    if (audio && audio.state !== 'running' && audio.state !== 'closed') audio.resume().then(showSoundLine, showSoundLine);
    if (window.Module && Module.lanternSound) Module.lanternSound.resume();
  }
  if (audio) audio.addEventListener('statechange', showSoundLine);
  // Without it iOS's silent switch mutes the page's sound, as it does a ringtone's.
  if (navigator.audioSession) {
    try { navigator.audioSession.type = 'playback'; } catch (e) { /* kept as the browser has it */ }
  }
  // iOS lets sound start only from a touch's or a pointer's end, the others from its start.
  ['pointerdown', 'pointerup', 'keydown', 'touchend'].forEach(function (type) {
    window.addEventListener(type, resumeSound, true);
  });

  // Fullscreen is the page's own: F11, Alt+Enter and a double-click switch the same element, so each
  // undoes the others and the browser's Esc. Left to the player, the keys went through SDL, whose
  // request waited for the next input event: a quick tap was lost, with a permissions error.
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
  }
  function isFullscreenKey(e) { return e.key === 'F11' || (e.key === 'Enter' && e.altKey); }
  window.addEventListener('keydown', function (e) {
    if (!isFullscreenKey(e)) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (!e.repeat) toggleFullscreen();
  }, true);
  window.addEventListener('keyup', function (e) {
    if (isFullscreenKey(e)) e.stopImmediatePropagation();
  }, true);
  canvas.addEventListener('dblclick', toggleFullscreen);
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });

  // The player's side of the page's controls, by the actions' names (the player hands them over).
  var SEEK_STEP_SECONDS = 5;
  function act(name, arg) {
    var kinds = window.Module && Module['lanternActions'];
    if (kinds && Module['_web_action']) Module['_web_action'](kinds[name], arg || 0);
  }

  // The lock screen's and the media keys' controls, and what they show of the playing track.
  var session = navigator.mediaSession || null;
  if (session) {
    var handlers = {
      play: function () { resumeSound(); act('PLAY'); },
      pause: function () { act('PAUSE'); },
      previoustrack: function () { act('PREVIOUS'); },
      nexttrack: function () { act('NEXT'); },
      seekbackward: function (d) { act('SEEK_BY', -1e6 * (d.seekOffset || SEEK_STEP_SECONDS)); },
      seekforward: function (d) { act('SEEK_BY', 1e6 * (d.seekOffset || SEEK_STEP_SECONDS)); },
      seekto: function (d) { if (d.seekTime >= 0) act('SEEK_TO', 1e6 * d.seekTime); },
    };
    Object.keys(handlers).forEach(function (name) {
      // A browser without one of them throws; the others still count.
      try { session.setActionHandler(name, handlers[name]); } catch (e) { /* not offered here */ }
    });
  }
  var ALBUM = 'LANTERN.KLX', ARTIST = 'TAPE.HUM';
  var shownTrack = -1;
  function showTrack(index, title, paused, length, position) {
    if (index !== shownTrack) {
      shownTrack = index;
      document.title = title + ' - ' + ALBUM + ' - ' + ARTIST;
      history.replaceState(null, '', '#track=' + index);
      if (session && window.MediaMetadata) {
        session.metadata = new MediaMetadata({
          title: title, artist: ARTIST, album: ALBUM,
          artwork: [192, 512].map(function (n) { return { src: 'icon-' + n + '.png', sizes: n + 'x' + n, type: 'image/png' }; }),
        });
      }
    }
    if (!session) return;
    session.playbackState = paused ? 'paused' : 'playing';
    if (length > 0 && session.setPositionState) {
      session.setPositionState({ duration: length, position: Math.min(position, length), playbackRate: 1 });
    }
  }

  // Offline: the service worker (sw.js) keeps the page and the tracks. The tracks that came before
  // it took the page over are handed to it to keep.
  var worker = navigator.serviceWorker && window.isSecureContext ? navigator.serviceWorker : null;
  function keepTracks(urls) {
    if (!worker || worker.controller || urls.length === 0) return;
    worker.ready.then(function (registration) {
      if (registration.active) registration.active.postMessage({ keepTracks: urls });
    });
  }
  // A while after the first frame: its install fetches the page again, which should not compete
  // with the player's start.
  var WORKER_DELAY_MS = 3000;
  function registerWorker() {
    if (worker) worker.register('sw.js').catch(function () { /* the page works without it */ });
  }

  window.Module = {
    canvas: canvas,
    // The engine plays through this (platform/audio-engine/page_engine.cpp), not through SDL.
    lanternSound: lanternSoundOutput(audio, 'lantern_sound.js', 'lantern_sound.wasm', ANDROID),
    print: function (text) { console.log(text); },
    printErr: function (text) { console.error(text); },
    lanternTrack: showTrack,
    lanternTrackArrived: function (url) {
      keepTracks([new URL(url, location.href).href]);
    },
    lanternFirstFrame: function () {
      window.lanternFirstFrameAt = performance.now();
      setTimeout(registerWorker, WORKER_DELAY_MS);
    },
    lanternStopped: function () {
      soundLine.hidden = true;
      document.getElementById('stopped').hidden = false;
    },
  };
  // Without a context there is nothing to start; with one, the line shows until it runs.
  setTimeout(showSoundLine, 0);
})();
