// The listening controls' state: how the album repeats, the volume, the track queued to follow
// the current one without a gap, and the short line that shows a change. UI thread only.
#pragma once

#include <cstdint>

struct Listening {
    int32_t repeat;           // RepeatMode
    int32_t volume;           // percent, 0..100
    int32_t queued_track;     // the row the engine moves on to at the current track's end; -1 when none
    uint32_t queued_channel;  // its channel, 0 when none
    char line[48];            // the change on show, "" when none
    uint32_t line_until;      // SDL tick when it goes
    uint32_t seek_serial;     // bumped at every seek, for the desktop's media controls
};
