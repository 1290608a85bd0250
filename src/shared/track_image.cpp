/*
 * Loads a whole track file into one buffer, reporting failure as an outcome that
 * track_image_problem turns into words. The size is measured and checked before anything is
 * allocated, then the file is read in chunks, with the stop flag tested before each. Bytes are
 * handed out only after a complete read; otherwise they stay null.
 */
#include "shared/track_image.h"

#include <cstdio>
#include <cstdlib>

#include "shared/utf8_path.h"

namespace {

// The file's size in bytes, or -1 when it cannot be told; leaves the position at the start.
int64_t file_size(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

}  // namespace

TrackImageOutcome read_track_image(const char* path, const TrackReadHooks& hooks, TrackImage* out) {
    *out = TrackImage{nullptr, 0};
    std::FILE* f = open_utf8(path, "rb");
    if (f == nullptr) return TRACK_IMAGE_ABSENT;
    const int64_t size = file_size(f);
    // Set before the check, so the caller can pass it on to tell too large from empty.
    out->size = size;
    if (size < 1 || size > TRACK_FILE_MAX_BYTES) {
        std::fclose(f);
        return TRACK_IMAGE_BAD_SIZE;
    }
    void* (*alloc)(size_t) = hooks.alloc != nullptr ? hooks.alloc : std::malloc;
    auto* buffer = static_cast<uint8_t*>(alloc(static_cast<size_t>(size)));
    if (buffer == nullptr) {
        std::fclose(f);
        return TRACK_IMAGE_NO_MEMORY;
    }
    int64_t got = 0;
    while (got < size) {
        // A quit must not wait for the rest of a file of up to 32 MiB.
        if (hooks.stop != nullptr && hooks.stop->load() != 0) break;
        const int64_t left = size - got;
        const size_t want = static_cast<size_t>(left < TRACK_READ_CHUNK_BYTES ? left : TRACK_READ_CHUNK_BYTES);
        const size_t n = std::fread(buffer + got, 1, want, f);
        if (n == 0) break;
        got += static_cast<int64_t>(n);
        // 32 MiB times 100 is about 3.4 billion, too big for a signed 32-bit value, so the product
        // stays in 64 bits until divided.
        if (hooks.progress != nullptr) hooks.progress(hooks.context, static_cast<int32_t>(got * 100 / size));
    }
    std::fclose(f);
    // A stop, a read error and a file that shrank all end here.
    if (got != size) {
        // Memory from hooks.alloc is released here too, so that hook must return something free
        // accepts.
        std::free(buffer);
        return TRACK_IMAGE_CUT;
    }
    out->bytes = buffer;
    return TRACK_IMAGE_READ;
}

const char* track_image_problem(TrackImageOutcome outcome, int64_t size) {
    switch (outcome) {
        case TRACK_IMAGE_READ: return "";
        case TRACK_IMAGE_ABSENT: return "cannot be opened";
        case TRACK_IMAGE_BAD_SIZE: return size > TRACK_FILE_MAX_BYTES ? "larger than 32 MiB" : "empty or unreadable";
        case TRACK_IMAGE_NO_MEMORY: return "cannot be read";
        case TRACK_IMAGE_CUT: return "cannot be read";
    }
    return "cannot be read";
}
