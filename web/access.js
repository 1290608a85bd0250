// The player for screen readers and keyboards: beside the canvas, a small document mirroring the
// player's state (told by the player when it changes), its buttons acting through the player's own
// actions, a polite live region for track changes and the transport, and calm mode following the
// browser's prefers-reduced-motion.
'use strict';
(function () {
  var panel = document.getElementById('access');
  var list = document.getElementById('access-tracks');
  var live = document.getElementById('access-live');
  var playButton = document.getElementById('access-play');
  var calmButton = document.getElementById('access-calm');
  var volumeText = document.getElementById('access-volume');
  var notes = document.getElementById('access-notes');

  // The player's actions, by their names (the player hands them over).
  var VOLUME_STEP = 5;
  function act(name, arg) {
    var kinds = window.Module && Module['lanternActions'];
    if (kinds && Module['_web_action']) Module['_web_action'](kinds[name], arg || 0);
  }

  // Space and Enter press the focused button; the player's own key handler must not see them too.
  // Tab belongs to the page's focus order, never to the player.
  ['keydown', 'keyup', 'keypress'].forEach(function (type) {
    panel.addEventListener(type, function (e) {
      if (e.key === ' ' || e.key === 'Enter') e.stopPropagation();
    });
    window.addEventListener(type, function (e) {
      if (e.key === 'Tab') e.stopImmediatePropagation();
    }, true);
  });

  playButton.addEventListener('click', function () { act('PLAY_PAUSE'); });
  document.getElementById('access-previous').addEventListener('click', function () { act('PREVIOUS'); });
  document.getElementById('access-next').addEventListener('click', function () { act('NEXT'); });
  document.getElementById('access-quieter').addEventListener('click', function () { act('VOLUME_BY', -VOLUME_STEP); });
  document.getElementById('access-louder').addEventListener('click', function () { act('VOLUME_BY', VOLUME_STEP); });
  calmButton.addEventListener('click', function () {
    act('CALM_SET', calmButton.getAttribute('aria-pressed') === 'true' ? 0 : 1);
  });

  var reduced = window.matchMedia ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
  function followSystem() { if (reduced) act('CALM_SYSTEM', reduced.matches ? 1 : 0); }
  if (reduced && reduced.addEventListener) reduced.addEventListener('change', followSystem);

  var shown = null;
  var rows = [];
  function say(text) {
    // Emptied first, so the same words said twice are announced twice.
    live.textContent = '';
    setTimeout(function () { live.textContent = text; }, 50);
  }
  function trackButton(index) {
    var item = document.createElement('li');
    var button = document.createElement('button');
    button.type = 'button';
    button.addEventListener('click', function () { act('PLAY_TRACK', index); });
    item.appendChild(button);
    list.appendChild(item);
    return button;
  }
  function update(json, notesText) {
    var state = JSON.parse(json);
    if (notesText) notes.textContent = notesText;
    // The player runs from here on: it takes the system's wish now.
    if (shown === null) setTimeout(followSystem, 0);
    state.tracks.forEach(function (t, i) {
      if (!rows[i]) rows[i] = trackButton(i);
      var name = (i + 1) + '. ' + t.title + ', ' + t.state;
      if (rows[i].textContent !== name) rows[i].textContent = name;
      rows[i].setAttribute('aria-current', i === state.current ? 'true' : 'false');
    });
    playButton.textContent = state.current >= 0 && !state.paused ? 'Pause' : 'Play';
    volumeText.textContent = 'Volume ' + state.volume + ' %';
    calmButton.setAttribute('aria-pressed', state.calm ? 'true' : 'false');
    if (shown !== null && state.current >= 0) {
      if (state.current !== shown.current) say('Playing: ' + state.tracks[state.current].title);
      else if (state.paused !== shown.paused) say(state.paused ? 'Paused' : 'Playing');
    }
    shown = state;
  }
  Module.lanternAccess = update;
})();
