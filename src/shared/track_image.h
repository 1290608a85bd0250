// A track file read whole into memory, within the size any track of the album may have: the
// player's loader and the export read their files through here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// A track file larger than this is not one of the album's.
constexpr int64_t TRACK_FILE_MAX_BYTES = 33554432;
constexpr int64_t TRACK_READ_CHUNK_BYTES = 32768;

enum TrackImageOutcome {
    TRACK_IMAGE_READ = 0,
    TRACK_IMAGE_ABSENT,      // the file cannot be opened
    TRACK_IMAGE_BAD_SIZE,    // empty, unreadable size, or over TRACK_FILE_MAX_BYTES
    TRACK_IMAGE_NO_MEMORY,
    TRACK_IMAGE_CUT,         // fewer bytes than its size, or stopped
};

struct TrackImage {
    uint8_t* bytes;  // from `alloc`; the caller frees it with std::free
    int64_t size;
};

// How a read is watched and where its buffer comes from; every field may be left null.
struct TrackReadHooks {
    void* (*alloc)(size_t bytes);                   // null: malloc
    const std::atomic<int>* stop;                   // non-zero ends the read between chunks
    void (*progress)(void* context, int32_t percent);  // after each chunk
    void* context;
};

// Reads the UTF-8 named file in TRACK_READ_CHUNK_BYTES pieces. On TRACK_IMAGE_READ *out holds
// the image; otherwise nothing is left allocated.
TrackImageOutcome read_track_image(const char* path, const TrackReadHooks& hooks, TrackImage* out);

// One line's reason for a failed read ("larger than 32 MiB", ...), for messages.
const char* track_image_problem(TrackImageOutcome outcome, int64_t size);
