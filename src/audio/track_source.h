// What a track plays from: its file read whole, or, for the starter without its file, the piece
// synthesised in memory. The player's loader and the export both take their tracks from here.
#pragma once

#include <cstdint>

#include "shared/track_image.h"

struct TrackSource {
    uint8_t* bytes;     // the caller frees it with std::free; null unless read
    int64_t size;       // of the bytes; after a failed read, the file's size as told (for the message)
    int synthesised;    // 1: the starter's RIFF/WAVE image, which must outlive a stream over it; 0: a module file
    TrackImageOutcome file;  // how the file's own read went
};

enum TrackSourceOutcome {
    TRACK_SOURCE_READ = 0,
    TRACK_SOURCE_ABSENT,       // no file, and not the starter
    TRACK_SOURCE_UNREADABLE,   // the file is there but cannot be read whole: track_image_problem(file, size)
    TRACK_SOURCE_NO_STARTER,   // the starter could not be synthesised (out of memory)
};

// Reads the UTF-8 named file through `hooks`; when it cannot be opened and `synthesised` is set,
// makes the starter instead. On TRACK_SOURCE_READ out->bytes holds the track; otherwise nothing
// is left allocated.
TrackSourceOutcome read_track_source(const char* path, int synthesised, const TrackReadHooks& hooks,
                                     TrackSource* out);
