#include "album/loader.h"

#include <SDL.h>

#include <cstdlib>

#include "audio/audio_api.h"
#include "album/catalogue.h"
#include "audio/track_source.h"

namespace {

constexpr uint32_t LOADER_IDLE_MS = 30;

struct Progress {
    Catalogue* catalogue;
    int32_t index;
};

void report_progress(void* context, int32_t percent) {
    auto* at = static_cast<Progress*>(context);
    catalogue_progress(at->catalogue, at->index, percent);
    if (at->catalogue->loader_progress_hook != nullptr) at->catalogue->loader_progress_hook(at->index);
}

bool stopping(const Catalogue* c) { return c->stop != nullptr && c->stop->load() != 0; }

// Reads one picked row's file, or makes the starter, and hands it to the engine; never holds the
// lock while it reads, waits or calls the engine.
void load_row(Catalogue* c, int32_t index) {
    const int32_t synthesised = c->rows[index].synthesised;
    // Without an open device no stream may be made, so nothing is synthesised for it either.
    if (synthesised && !audio_wait_ready(c->stop, AUDIO_WAIT_UNTIL_READY)) {
        catalogue_missing(c, index);
        return;
    }
    Progress progress{c, index};
    const TrackReadHooks hooks{c->loader_alloc, c->stop, report_progress, &progress};
    TrackSource source{};
    if (read_track_source(c->rows[index].path, synthesised, hooks, &source) != TRACK_SOURCE_READ) {
        catalogue_missing(c, index);
        return;
    }
    uint32_t handle = 0;
    // A device that is late (a sound server still starting) is waited for; a quit ends the wait.
    if (audio_wait_ready(c->stop, AUDIO_WAIT_UNTIL_READY)) {
        handle = source.synthesised ? audio_create_stream(source.bytes, static_cast<uint64_t>(source.size))
                                    : audio_load_module(source.bytes, static_cast<uint32_t>(source.size));
    }
    if (source.synthesised && handle != 0) {
        c->starter_wav = source.bytes;  // the stream plays from it
    } else {
        std::free(source.bytes);  // the engine keeps its own copy of a module
    }
    catalogue_loaded(c, index, handle);
}

}  // namespace

int32_t loader_step(Catalogue* c) {
    const int32_t picked = catalogue_take_queued(c);
    if (picked >= 0) load_row(c, picked);
    return picked;
}

int loader_thread(void* catalogue) {
    auto* c = static_cast<Catalogue*>(catalogue);
    for (;;) {
        if (stopping(c)) return 0;
        if (loader_step(c) >= 0) continue;
        if (stopping(c)) return 0;
        SDL_Delay(LOADER_IDLE_MS);
    }
}
