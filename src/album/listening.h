// The listening state: repeat, volume, the track queued to follow, and the short line that shows
// a change for a moment. The adjustments that change it are in src/player/adjustments; the gapless
// switch between tracks lives with the track steps (src/player/tracks).
#pragma once

#include <cstdint>

#include "album/settings.h"

constexpr uint32_t CHANGE_LINE_MS = 1500;

// UI thread only.
struct Listening {
    RepeatMode repeat;
    int32_t volume;           // percent, 0..100
    int32_t queued_track;     // the row the engine moves on to at the current track's end; -1 when none
    uint32_t queued_channel;  // its channel, 0 when none
    char line[48];            // the change on show
    uint32_t line_until;      // SDL tick when it goes; the line shows only before it
    uint32_t seek_serial;     // bumped at every seek, for the desktop's media controls
};

// Repeat and volume as the settings say, nothing queued, no line.
void listening_init(Listening* listening, const ListeningSettings& settings);

// Shows `text` for CHANGE_LINE_MS from `now`.
void show_change(Listening* listening, const char* text, uint32_t now);
// The line to show at `now`, or null when none.
const char* change_line(const Listening* listening, uint32_t now);
