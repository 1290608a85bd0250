/*
 * Takes catalogue rows from unchecked to playable and decides which one is heard. request_track
 * queues a row whose file opens, loader_thread claims it, and load_row reads the file, passes it
 * to BASS and leaves the row ready or missing; a starter without a file is synthesised inside the
 * request instead. disk_poll repeats the probe for rows still absent, start_when_ready turns a
 * finished load into playback through select_track, and auto_advance moves on at a track's end.
 * Row states change under catalogue_lock, which is released before chunks are read and before the
 * engine is called.
 */
#include "audio/tracks.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/album.h"
#include "audio/audio_api.h"
#include "audio/starter_synth.h"
#include "player/config.h"
#include "player/loop.h"

// BASS plays a memory stream straight from the caller's buffer, so this has to stay allocated for
// as long as the starter's stream exists.
uint8_t* starter_wav = nullptr;
int disk_poll_active = 1;
uint32_t last_advance_tick = 0;
// Called on the loader thread after each chunk, with catalogue_lock released.
void (*loader_progress_hook)(int32_t index) = nullptr;
// load_row releases the block with std::free, so a replacement must return memory that free
// accepts.
void* (*loader_alloc)(size_t bytes) = std::malloc;

namespace {

constexpr uint32_t LOADER_IDLE_MS = 30;
// PRESCAN makes BASS work out the length while loading, which auto_advance needs to recognise the
// end; POSRESET stops ringing notes when the position is moved.
constexpr uint32_t MUSIC_LOAD_FLAGS = BASS_MUSIC_PRESCAN | BASS_MUSIC_POSRESET;

TrackEntry& row_at(int32_t index) { return player_config.tracks[index]; }

// audio_handle and loaded go first: lock-free readers trust them once state says ready.
void store_result(TrackEntry& row, uint32_t handle) {
    // The caller holds catalogue_lock. A zero handle means the engine refused the data, and the
    // row ends as missing, open to a new request.
    row.audio_handle.store(handle);
    row.loaded.store(handle != 0 ? 1 : 0);
    row.load_percent.store(handle != 0 ? 100 : 0);
    row.state.store(handle != 0 ? TRACK_READY : TRACK_MISSING);
}

void mark_missing(TrackEntry& row) {
    SDL_LockMutex(catalogue_lock);
    row.state.store(TRACK_MISSING);
    row.load_percent.store(0);
    SDL_UnlockMutex(catalogue_lock);
}

// Entered on the UI thread with catalogue_lock released.
void starter_path(TrackEntry& row) {
    uint32_t handle = 0;
    // Without an open device no stream may be made, so nothing is synthesised for it either.
    if (audio_wait_ready(nullptr)) {
        uint8_t* image = nullptr;
        if (synth_starter_wav(&image) == STARTER_WAV_BYTES) starter_wav = image;
        if (starter_wav != nullptr && audio_ensure_loaded() && audio_api.BASS_StreamCreateFile != nullptr)
            handle = audio_api.BASS_StreamCreateFile(1, starter_wav, 0, static_cast<uint64_t>(STARTER_WAV_BYTES),
                                                     BASS_STREAM_PRESCAN);
    }
    // No stream uses the image, so it is released and the pointer cleared; a later request can
    // synthesise it again.
    if (handle == 0 && starter_wav != nullptr) {
        std::free(starter_wav);
        starter_wav = nullptr;
    }
    SDL_LockMutex(catalogue_lock);
    store_result(row, handle);
    SDL_UnlockMutex(catalogue_lock);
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
void load_row(int32_t index) {
    TrackEntry& row = row_at(index);
    std::FILE* f = std::fopen(row.path, "rb");
    if (f == nullptr) {
        mark_missing(row);
        return;
    }
    const int64_t size = file_size(f);
    // An unknown size arrives as -1 and is refused together with an empty file; exactly 33554432
    // bytes is still accepted.
    if (size < 1 || size > TRACK_FILE_MAX_BYTES) {
        std::fclose(f);
        mark_missing(row);
        return;
    }
    auto* buffer = static_cast<uint8_t*>(loader_alloc(static_cast<size_t>(size)));
    if (buffer == nullptr) {
        std::fclose(f);
        mark_missing(row);
        return;
    }

    int64_t got = 0;
    // A 100000-byte file takes four reads, the last of 1696 bytes, and shows 32, 65, 98 and 100
    // percent. The product got * 100 needs 64 bits: at the size limit it is 3355443200, more than
    // an int32_t holds.
    while (got < size) {
        const int64_t left = size - got;
        const size_t want = static_cast<size_t>(left < LOADER_CHUNK_BYTES ? left : LOADER_CHUNK_BYTES);
        const size_t n = std::fread(buffer + got, 1, want, f);
        if (n == 0) break;
        got += static_cast<int64_t>(n);
        SDL_LockMutex(catalogue_lock);
        row.load_percent.store(static_cast<int32_t>(got * 100 / size));
        SDL_UnlockMutex(catalogue_lock);
        if (loader_progress_hook != nullptr) loader_progress_hook(index);
    }
    std::fclose(f);

    // The read failed or the file shrank after it was measured; a partial module is not passed on.
    if (got != size) {
        std::free(buffer);
        mark_missing(row);
        return;
    }

    uint32_t handle = 0;
    if (audio_wait_ready(&stop_threads) && audio_ensure_loaded() && audio_api.BASS_MusicLoad != nullptr)
        handle = audio_api.BASS_MusicLoad(1, buffer, 0, static_cast<uint32_t>(size), MUSIC_LOAD_FLAGS, 0);
    std::free(buffer);  // the engine keeps its own copy

    SDL_LockMutex(catalogue_lock);
    store_result(row, handle);
    SDL_UnlockMutex(catalogue_lock);
}

}  // namespace

int is_starter_track(const TrackEntry& row) {
    return std::strstr(row.path, "tide.mo3") != nullptr || SDL_strcasecmp(row.title, "Tide Hours") == 0 ? 1 : 0;
}

// Does nothing for a row already queued or ready, not even to its play flag. Call it with
// catalogue_lock released, because the starter branch unlocks once and expects the lock to be free
// from there on.
void request_track(int32_t index, int32_t play) {
    if (index < 0 || index >= player_config.track_count) return;
    TrackEntry& row = row_at(index);

    SDL_LockMutex(catalogue_lock);
    const int32_t state = row.state.load();
    if (state == TRACK_LOADING) {
        if (play != 0) row.play_when_ready = 1;
    } else if (state == TRACK_UNCHECKED || state == TRACK_MISSING) {
        std::FILE* f = std::fopen(row.path, "rb");
        if (f != nullptr) {
            std::fclose(f);
            row.state.store(TRACK_QUEUED);
        } else if (is_starter_track(row)) {
            // Synthesis and the engine calls run outside the lock, and starter_path takes it again
            // to store the result. This branch leaves play_when_ready alone; select_track has set
            // it beforehand.
            SDL_UnlockMutex(catalogue_lock);
            starter_path(row);
            return;
        } else {
            row.state.store(TRACK_MISSING);
        }
        row.load_percent.store(0);
        // Set for a missing row too, so a track chosen before its file exists starts once a later
        // poll finds it and the loader is done.
        if (play != 0) row.play_when_ready = 1;
    }
    SDL_UnlockMutex(catalogue_lock);
}

void select_track(int32_t index) {
    if (index < 0 || index >= player_config.track_count) return;
    // Only the latest choice may start by itself; an earlier one still loading finishes silently.
    for (int32_t i = 0; i < player_config.track_count; ++i) player_config.tracks[i].play_when_ready = 0;

    TrackEntry& row = row_at(index);
    SDL_LockMutex(catalogue_lock);
    const int32_t state = row.state.load();
    const uint32_t handle = row.audio_handle.load();
    SDL_UnlockMutex(catalogue_lock);

    if (state == TRACK_READY && handle != 0) {
        // The track that was playing is only paused; it is rewound when selected again.
        if (current_channel != 0 && current_channel != handle) audio_pause(current_channel);
        current_channel = handle;
        current_track = index;
        audio_rewind(current_channel);
        paused = 0;
        audio_play(current_channel);
    } else {
        // request_track ignores a queued row, so without this line choosing one would not make it
        // play.
        row.play_when_ready = 1;
        request_track(index, 1);
    }
}

int loader_thread(void*) {
    for (;;) {
        if (stop_threads.load() != 0) return 0;

        int32_t picked = -1;
        SDL_LockMutex(catalogue_lock);
        for (int32_t i = 0; i < player_config.track_count; ++i) {
            TrackEntry& row = row_at(i);
            if (row.state.load() == TRACK_QUEUED) {
                // Claimed under the same lock as the search, so no other thread sees the row as
                // queued any more. The scan starts at 0, so the lowest queued index loads first.
                row.state.store(TRACK_LOADING);
                row.load_percent.store(0);
                picked = i;
                break;
            }
        }
        SDL_UnlockMutex(catalogue_lock);

        if (picked < 0) {
            if (stop_threads.load() != 0) return 0;
            SDL_Delay(LOADER_IDLE_MS);
            continue;
        }
        load_row(picked);
    }
}

void disk_poll(uint32_t* timer) {
    if (disk_poll_active == 0) return;
    // Unsigned subtraction keeps the interval right when the tick counter wraps.
    if (SDL_GetTicks() - *timer <= DISK_POLL_INTERVAL_MS) return;

    int found = 0;
    for (int32_t i = 0; i < player_config.track_count; ++i) {
        SDL_LockMutex(catalogue_lock);
        const int32_t state = row_at(i).state.load();
        SDL_UnlockMutex(catalogue_lock);
        if (state == TRACK_UNCHECKED || state == TRACK_MISSING) {
            request_track(i, 0);
            found = 1;
        }
    }
    // Polling ends only after a pass in which no row was unchecked or missing; a row queued during
    // this pass still counts as found.
    if (found == 0) disk_poll_active = 0;
    *timer = SDL_GetTicks();
}

int use_album_folder(const char* folder, uint32_t* poll_timer) {
    const int n = player_config.track_count;
    std::string paths[MAX_TRACKS];
    // All paths are checked before the first one is changed, so a refused folder leaves the
    // catalogue as it was. A length equal to the field's size is refused because the terminating
    // zero would not fit.
    for (int32_t i = 0; i < n; ++i) {
        // A path cut to the field would name another file; such a folder is refused whole.
        paths[i] = album_track_path(folder, row_at(i).path);
        if (paths[i].size() >= sizeof row_at(i).path) return 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        TrackEntry& row = row_at(i);
        SDL_LockMutex(catalogue_lock);
        const int32_t state = row.state.load();
        // The loader reads the path of a row it has picked without the lock: only rows it will
        // not pick before their next probe are repointed.
        if (state == TRACK_UNCHECKED || state == TRACK_MISSING)
            std::memcpy(row.path, paths[i].c_str(), paths[i].size() + 1);
        SDL_UnlockMutex(catalogue_lock);
    }
    disk_poll_active = 1;
    // Backdates the timer by 5001 ms, just past the 5000 that disk_poll must see exceeded, so its
    // next call probes at once.
    if (poll_timer != nullptr) *poll_timer = SDL_GetTicks() - DISK_POLL_INTERVAL_MS - 1;
    return 1;
}

void start_when_ready() {
    for (int32_t i = 0; i < player_config.track_count; ++i) {
        TrackEntry& row = row_at(i);
        SDL_LockMutex(catalogue_lock);
        const bool start = row.state.load() == TRACK_READY && row.play_when_ready != 0;
        // Cleared before playback starts, or the next frame would select the track again and
        // rewind it.
        if (start) row.play_when_ready = 0;
        SDL_UnlockMutex(catalogue_lock);
        if (start) select_track(i);
    }
}

void auto_advance() {
    if (paused != 0) return;
    if (current_channel != 0) {
        const uint64_t pos = audio_position(current_channel);
        const uint64_t len = audio_length(current_channel);
        if (len == 0) return;
        if (audio_seconds(current_channel, pos) < audio_seconds(current_channel, len)) return;
        const uint32_t now = SDL_GetTicks();
        // For 200 ms after an advance the end test is not acted on, so one track end cannot skip
        // several tracks.
        if (now - last_advance_tick <= ADVANCE_GUARD_MS) return;
        select_track(next_ready_track(current_track));
        last_advance_tick = now;
    } else if (player_config.track_count > 0) {
        // Nothing has been chosen yet: the search starts before row 0, and select_track ignores an
        // index outside the catalogue.
        select_track(next_ready_track(-1));
    }
}
