#include "player/tracks.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/album.h"
#include "audio/audio_api.h"
#include "audio/starter_synth.h"
#include "player/config.h"
#include "player/player.h"
#include "shared/utf8_path.h"

namespace {

constexpr uint32_t LOADER_IDLE_MS = 30;

TrackEntry& row_at(Player* p, int32_t index) { return p->config.tracks[index]; }

// audio_handle and loaded go first: lock-free readers trust them once state says ready.
void store_result(TrackEntry& row, uint32_t handle) {
    row.audio_handle.store(handle);
    row.loaded.store(handle != 0 ? 1 : 0);
    row.load_percent.store(handle != 0 ? 100 : 0);
    row.state.store(handle != 0 ? TRACK_READY : TRACK_MISSING);
}

void mark_missing(Player* p, TrackEntry& row) {
    SDL_LockMutex(p->catalogue_lock);
    row.state.store(TRACK_MISSING);
    row.load_percent.store(0);
    SDL_UnlockMutex(p->catalogue_lock);
}

// Entered on the UI thread with catalogue_lock released.
void starter_path(Player* p, TrackEntry& row) {
    uint8_t*& starter_wav = p->loading.starter_wav;
    uint32_t handle = 0;
    // Without an open device no stream may be made, so nothing is synthesised for it either. The UI
    // does not wait through the device's retries: the row stays missing and is asked for again.
    if (audio_wait_ready(nullptr, AUDIO_WAIT_FIRST_ATTEMPT)) {
        uint8_t* image = nullptr;
        if (synth_starter_wav(&image) == STARTER_WAV_BYTES) starter_wav = image;
        if (starter_wav != nullptr) handle = audio_create_stream(starter_wav, static_cast<uint64_t>(STARTER_WAV_BYTES));
    }
    if (handle == 0 && starter_wav != nullptr) {
        std::free(starter_wav);
        starter_wav = nullptr;
    }
    SDL_LockMutex(p->catalogue_lock);
    store_result(row, handle);
    SDL_UnlockMutex(p->catalogue_lock);
}

// The file's size in bytes, or -1 when it cannot be told; leaves the position at the start.
int64_t file_size(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
    return end < 0 ? -1 : static_cast<int64_t>(end);
}

// Reads one queued row's file and hands it to the engine. Never holds the lock while it
// reads, waits or calls the engine.
void load_row(Player* p, int32_t index) {
    TrackEntry& row = row_at(p, index);
    std::FILE* f = open_utf8(row.path, "rb");
    if (f == nullptr) {
        mark_missing(p, row);
        return;
    }
    const int64_t size = file_size(f);
    if (size < 1 || size > TRACK_FILE_MAX_BYTES) {
        std::fclose(f);
        mark_missing(p, row);
        return;
    }
    void* (*alloc)(size_t) = p->loading.loader_alloc != nullptr ? p->loading.loader_alloc : std::malloc;
    auto* buffer = static_cast<uint8_t*>(alloc(static_cast<size_t>(size)));
    if (buffer == nullptr) {
        std::fclose(f);
        mark_missing(p, row);
        return;
    }

    int64_t got = 0;
    while (got < size) {
        // A quit must not wait for the rest of a file of up to 32 MiB; the row is not needed then.
        if (p->stop_threads.load() != 0) break;
        const int64_t left = size - got;
        const size_t want = static_cast<size_t>(left < LOADER_CHUNK_BYTES ? left : LOADER_CHUNK_BYTES);
        const size_t n = std::fread(buffer + got, 1, want, f);
        if (n == 0) break;
        got += static_cast<int64_t>(n);
        SDL_LockMutex(p->catalogue_lock);
        row.load_percent.store(static_cast<int32_t>(got * 100 / size));
        SDL_UnlockMutex(p->catalogue_lock);
        if (p->loading.loader_progress_hook != nullptr) p->loading.loader_progress_hook(index);
    }
    std::fclose(f);

    if (got != size) {
        std::free(buffer);
        mark_missing(p, row);
        return;
    }

    uint32_t handle = 0;
    // A device that is late (a sound server still starting) is waited for; a quit ends the wait.
    if (audio_wait_ready(&p->stop_threads, AUDIO_WAIT_UNTIL_READY))
        handle = audio_load_module(buffer, static_cast<uint32_t>(size));
    std::free(buffer);  // the engine keeps its own copy

    SDL_LockMutex(p->catalogue_lock);
    store_result(row, handle);
    SDL_UnlockMutex(p->catalogue_lock);
}

}  // namespace

int is_starter_track(const TrackEntry& row) {
    return std::strstr(row.path, "tide.mo3") != nullptr || SDL_strcasecmp(row.title, "Tide Hours") == 0 ? 1 : 0;
}

void request_track(Player* p, int32_t index, int32_t play) {
    if (index < 0 || index >= p->config.track_count) return;
    TrackEntry& row = row_at(p, index);

    SDL_LockMutex(p->catalogue_lock);
    const int32_t state = row.state.load();
    if (state == TRACK_LOADING) {
        if (play != 0) row.play_when_ready = 1;
    } else if (state == TRACK_UNCHECKED || state == TRACK_MISSING) {
        std::FILE* f = open_utf8(row.path, "rb");
        if (f != nullptr) {
            std::fclose(f);
            row.state.store(TRACK_QUEUED);
        } else if (is_starter_track(row)) {
            SDL_UnlockMutex(p->catalogue_lock);
            starter_path(p, row);
            return;
        } else {
            row.state.store(TRACK_MISSING);
        }
        row.load_percent.store(0);
        if (play != 0) row.play_when_ready = 1;
    }
    SDL_UnlockMutex(p->catalogue_lock);
}

void select_track(Player* p, int32_t index) {
    if (index < 0 || index >= p->config.track_count) return;
    for (int32_t i = 0; i < p->config.track_count; ++i) p->config.tracks[i].play_when_ready = 0;

    TrackEntry& row = row_at(p, index);
    SDL_LockMutex(p->catalogue_lock);
    const int32_t state = row.state.load();
    const uint32_t handle = row.audio_handle.load();
    SDL_UnlockMutex(p->catalogue_lock);
    uint32_t& current_channel = p->current_channel;

    if (state == TRACK_READY && handle != 0) {
        // The track that was playing is only paused; it is rewound when selected again.
        if (current_channel != 0 && current_channel != handle) audio_pause(current_channel);
        current_channel = handle;
        p->current_track = index;
        audio_rewind(current_channel);
        p->paused = 0;
        audio_play(current_channel);
    } else {
        row.play_when_ready = 1;
        request_track(p, index, 1);
    }
}

int loader_step(Player* p) {
    int32_t picked = -1;
    SDL_LockMutex(p->catalogue_lock);
    for (int32_t i = 0; i < p->config.track_count; ++i) {
        TrackEntry& row = row_at(p, i);
        if (row.state.load() == TRACK_QUEUED) {
            row.state.store(TRACK_LOADING);
            row.load_percent.store(0);
            picked = i;
            break;
        }
    }
    SDL_UnlockMutex(p->catalogue_lock);
    if (picked >= 0) load_row(p, picked);
    return picked;
}

int loader_thread(void* player) {
    auto* p = static_cast<Player*>(player);
    for (;;) {
        if (p->stop_threads.load() != 0) return 0;
        if (loader_step(p) >= 0) continue;
        if (p->stop_threads.load() != 0) return 0;
        SDL_Delay(LOADER_IDLE_MS);
    }
}

void disk_poll(Player* p, uint32_t* timer) {
    // A device that opened late: the starter, refused without one, is asked for again at once.
    if (p->loading.audio_was_ready == 0 && audio_is_ready()) {
        p->loading.audio_was_ready = 1;
        for (int32_t i = 0; i < p->config.track_count; ++i)
            if (is_starter_track(row_at(p, i)) && row_at(p, i).state.load() == TRACK_MISSING) p->loading.poll_now = 1;
    }
    if (p->loading.disk_poll_active == 0) return;
    if (p->loading.poll_now == 0 && SDL_GetTicks() - *timer <= DISK_POLL_INTERVAL_MS) return;
    p->loading.poll_now = 0;

    int found = 0;
    for (int32_t i = 0; i < p->config.track_count; ++i) {
        SDL_LockMutex(p->catalogue_lock);
        const int32_t state = row_at(p, i).state.load();
        SDL_UnlockMutex(p->catalogue_lock);
        if (state == TRACK_UNCHECKED || state == TRACK_MISSING) {
            request_track(p, i, 0);
            found = 1;
        }
    }
    if (found == 0) p->loading.disk_poll_active = 0;
    *timer = SDL_GetTicks();
}

int use_album_folder(Player* p, const char* folder) {
    const int n = p->config.track_count;
    std::string paths[MAX_TRACKS];
    for (int32_t i = 0; i < n; ++i) {
        // A path cut to the field would name another file; such a folder is refused whole.
        paths[i] = album_track_path(folder, row_at(p, i).path);
        if (paths[i].size() >= sizeof row_at(p, i).path) return 0;
    }
    // Before start-up there is no loader and no lock yet (and SDL on Windows cannot take a null one).
    SDL_mutex* lock = p->catalogue_lock;
    for (int32_t i = 0; i < n; ++i) {
        TrackEntry& row = row_at(p, i);
        if (lock != nullptr) SDL_LockMutex(lock);
        const int32_t state = row.state.load();
        // The loader reads the path of a row it has picked without the lock: only rows it will
        // not pick before their next probe are repointed.
        if (state == TRACK_UNCHECKED || state == TRACK_MISSING)
            std::memcpy(row.path, paths[i].c_str(), paths[i].size() + 1);
        if (lock != nullptr) SDL_UnlockMutex(lock);
    }
    p->loading.disk_poll_active = 1;
    return 1;
}

void start_when_ready(Player* p) {
    for (int32_t i = 0; i < p->config.track_count; ++i) {
        TrackEntry& row = row_at(p, i);
        SDL_LockMutex(p->catalogue_lock);
        const bool start = row.state.load() == TRACK_READY && row.play_when_ready != 0;
        if (start) row.play_when_ready = 0;
        SDL_UnlockMutex(p->catalogue_lock);
        if (start) select_track(p, i);
    }
}

void auto_advance(Player* p) {
    if (p->paused != 0) return;
    const uint32_t current_channel = p->current_channel;
    if (current_channel != 0) {
        const uint64_t pos = audio_position(current_channel);
        const uint64_t len = audio_length(current_channel);
        if (len == 0) return;
        if (audio_seconds(current_channel, pos) < audio_seconds(current_channel, len)) return;
        const uint32_t now = SDL_GetTicks();
        if (now - p->loading.last_advance_tick <= ADVANCE_GUARD_MS) return;
        select_track(p, next_ready_track(&p->config, p->current_track));
        p->loading.last_advance_tick = now;
    } else if (p->config.track_count > 0) {
        select_track(p, next_ready_track(&p->config, -1));
    }
}
