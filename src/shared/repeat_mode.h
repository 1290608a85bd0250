// What follows a track's end: the listening setting, and the media controls' loop status.
#pragma once

#include <cstdint>

enum RepeatMode : int32_t {
    REPEAT_ALBUM = 0,  // wrap to the first ready track after the last
    REPEAT_TRACK = 1,  // the playing track again
    REPEAT_OFF = 2,    // stop after the last ready track
};
