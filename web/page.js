// The page around the player: the canvas, the sound (sound_output.js), started with the first
// click or key when the browser holds it back, fullscreen (F11, Alt+Enter, a double-click), and a
// line when the player stops.
'use strict';
(function () {
  var canvas = document.getElementById('canvas');
  var soundLine = document.getElementById('sound');

  // The player makes its samples at 44.1 kHz: a context at that rate plays them unresampled.
  var audio = null;
  try {
    audio = new AudioContext({ sampleRate: 44100 });
  } catch (e) {
    try { audio = new AudioContext(); } catch (e2) { audio = null; }
  }
  function showSoundLine() {
    soundLine.hidden = !audio || audio.state === 'running';
  }
  function resumeSound() {
    if (audio && audio.state !== 'running' && audio.state !== 'closed') audio.resume().then(showSoundLine, showSoundLine);
  }
  if (audio) audio.addEventListener('statechange', showSoundLine);
  ['pointerdown', 'keydown', 'touchend'].forEach(function (type) {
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

  window.Module = {
    canvas: canvas,
    // The engine plays through this (platform/audio-engine/web_output.cpp), not through SDL.
    lanternSound: lanternSoundOutput(audio, 'sound_output.js'),
    print: function (text) { console.log(text); },
    printErr: function (text) { console.error(text); },
    lanternFirstFrame: function () { window.lanternFirstFrameAt = performance.now(); },
    lanternStopped: function () {
      soundLine.hidden = true;
      document.getElementById('stopped').hidden = false;
    },
  };
  // Without a context there is nothing to start; with one, the line shows until it runs.
  setTimeout(showSoundLine, 0);
})();
