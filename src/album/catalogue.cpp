/*
 * Moves rows between unchecked, queued, loading, ready and missing, holding the lock from the
 * state check to the write. A found row is queued, catalogue_take_queued hands the lowest one to
 * the loader, and catalogue_loaded or catalogue_missing settles the outcome. Missing rows can be
 * found again, while a ready row stays ready until the table is loaded anew. Play marks lie beside
 * the state and are used up by catalogue_take_wanted_ready. catalogue_init has to run first,
 * because Hold tests the lock pointer for null.
 */
#include "album/catalogue.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "album/album.h"

const DefaultTrack DEFAULT_TRACKS[] = {
    {"Tide Hours", "../tracks/tide.mo3", 1},
    {"Static Bloom", "../tracks/staticBloom.mo3", 0},
    {"Iron Lullaby", "../tracks/ironLullaby.mo3", 0},
    {"Hollow Antenna", "../tracks/hollowAntenna.mo3", 0},
    {"gHoSt", "../tracks/gHoSt.mo3", 0},
};
const int DEFAULT_TRACK_COUNT = 5;

namespace {

// Before start-up there is no lock yet (and SDL on Windows cannot take a null one).
struct Hold {
    SDL_mutex* lock;
    explicit Hold(const Catalogue* c) : lock(c->lock) {
        if (lock != nullptr) SDL_LockMutex(lock);
    }
    ~Hold() {
        if (lock != nullptr) SDL_UnlockMutex(lock);
    }
};

bool in_range(const Catalogue* c, int32_t index) { return index >= 0 && index < c->count; }

// Every transition but the loader's pick starts from a row not yet ready and not waiting in the queue.
bool unsettled(int32_t state) { return track_not_found_yet(state) || state == TRACK_LOADING; }

// The percentage goes in before the state, so a reader without the lock that sees TRACK_READY and
// then reads the percentage gets 100, not an older figure.
void set_state(TrackEntry& row, int32_t state, int32_t percent) {
    row.load_percent.store(percent);
    row.state.store(state);
}

// strncpy writes no terminator when the text fills the field, hence the last byte set by hand: a
// 130-character title in the 128-byte field keeps 127 characters.
void copy_cut(char* dst, const char* src, size_t field_size) {
    std::strncpy(dst, src, field_size - 1);
    dst[field_size - 1] = '\0';
}

}  // namespace

// Takes no lock, so it belongs before the loader starts. A count of -3 gives no rows and 40 gives
// 32.
void load_track_table(Catalogue* c, const DefaultTrack* table, int count) {
    c->count = count < 0 ? 0 : (count > MAX_TRACKS ? MAX_TRACKS : count);
    for (int i = 0; i < c->count; ++i) {
        TrackEntry& t = c->rows[i];
        copy_cut(t.title, table[i].title, sizeof t.title);
        copy_cut(t.path, table[i].path, sizeof t.path);
        t.synthesised = table[i].synthesised;
        t.play_when_ready = i == 0 ? 1 : 0;
        t.load_percent = 0;
        t.state = TRACK_UNCHECKED;
        t.audio_handle = 0;
    }
}

void catalogue_init(Catalogue* c) {
    c->lock = nullptr;
    c->stop = nullptr;
    c->starter_wav = nullptr;
    c->loader_progress_hook = nullptr;
    c->loader_alloc = nullptr;
    load_track_table(c, DEFAULT_TRACKS, DEFAULT_TRACK_COUNT);
}

void catalogue_close(Catalogue* c) {
    if (c->lock != nullptr) SDL_DestroyMutex(c->lock);
    // The nulls make a second call harmless: the mutex is skipped and free does nothing with null.
    c->lock = nullptr;
    std::free(c->starter_wav);
    c->starter_wav = nullptr;
}

// The index is not checked, so it must be a real row. Numbering starts at zero: the first default
// row reads '00. Tide Hours'.
void track_line_text(const Catalogue* c, int32_t index, char* out, size_t size) {
    std::snprintf(out, size, "%02d. %s", index, c->rows[index].title);
}

int next_ready_track(const Catalogue* c, int start) {
    const int n = c->count;
    if (n <= 0) return start;
    int i = start;
    for (int k = 0; k < n; ++k) {
        // With 5 rows and start 3 this tries 4, 0, 1, 2 and last 3 itself, so a lone ready row is
        // its own successor.
        i = (i + 1) % n;
        if (c->rows[i].state.load() == TRACK_READY) return i;
    }
    return start;
}

int prev_ready_track(const Catalogue* c, int start) {
    const int n = c->count;
    if (n <= 0) return start;
    int i = start;
    for (int k = 0; k < n; ++k) {
        // Adding n keeps the dividend from going negative: with 5 rows, start 0 gives (5 + 0 - 1)
        // % 5 = 4.
        i = (n + i - 1) % n;
        if (c->rows[i].state.load() == TRACK_READY) return i;
    }
    return start;
}

int next_ready_track_no_wrap(const Catalogue* c, int start) {
    for (int i = start < 0 ? 0 : start + 1; i < c->count; ++i)
        if (c->rows[i].state.load() == TRACK_READY) return i;
    return -1;
}

void catalogue_found(Catalogue* c, int32_t index) {
    if (!in_range(c, index)) return;
    Hold hold(c);
    TrackEntry& row = c->rows[index];
    // A loading row is accepted too: a download that has been reporting progress turns from
    // loading to queued here. A row already queued is left as it is.
    if (unsettled(row.state.load())) set_state(row, TRACK_QUEUED, 0);
}

void catalogue_missing(Catalogue* c, int32_t index) {
    if (!in_range(c, index)) return;
    Hold hold(c);
    TrackEntry& row = c->rows[index];
    if (unsettled(row.state.load())) set_state(row, TRACK_MISSING, 0);
}

void catalogue_progress(Catalogue* c, int32_t index, int32_t percent) {
    if (!in_range(c, index)) return;
    Hold hold(c);
    TrackEntry& row = c->rows[index];
    if (unsettled(row.state.load())) set_state(row, TRACK_LOADING, percent);
}

void catalogue_loaded(Catalogue* c, int32_t index, uint32_t handle) {
    if (!in_range(c, index)) return;
    Hold hold(c);
    TrackEntry& row = c->rows[index];
    if (!unsettled(row.state.load())) return;
    row.audio_handle.store(handle);
    if (handle != 0) {
        set_state(row, TRACK_READY, 100);
    } else {
        set_state(row, TRACK_MISSING, 0);
    }
}

int32_t catalogue_take_queued(Catalogue* c) {
    Hold hold(c);
    for (int32_t i = 0; i < c->count; ++i) {
        TrackEntry& row = c->rows[i];
        if (row.state.load() != TRACK_QUEUED) continue;
        // Marked under the same lock that found it queued, so no two calls can pick one row.
        set_state(row, TRACK_LOADING, 0);
        return i;
    }
    return -1;
}

void catalogue_want(Catalogue* c, int32_t index) {
    if (!in_range(c, index)) return;
    Hold hold(c);
    c->rows[index].play_when_ready = 1;
}

void catalogue_clear_wants(Catalogue* c) {
    Hold hold(c);
    for (int32_t i = 0; i < c->count; ++i) c->rows[i].play_when_ready = 0;
}

int32_t catalogue_take_wanted_ready(Catalogue* c) {
    Hold hold(c);
    for (int32_t i = 0; i < c->count; ++i) {
        TrackEntry& row = c->rows[i];
        if (row.state.load() != TRACK_READY || row.play_when_ready == 0) continue;
        // Taking the mark makes the row start once. Marked rows that are not ready keep theirs for
        // a later call.
        row.play_when_ready = 0;
        return i;
    }
    return -1;
}

uint32_t catalogue_handle(const Catalogue* c, int32_t index) {
    if (!in_range(c, index)) return 0;
    Hold hold(c);
    const TrackEntry& row = c->rows[index];
    return row.state.load() == TRACK_READY ? row.audio_handle.load() : 0;
}

int catalogue_has_unfound(const Catalogue* c) {
    // Reads the states without the lock, so the answer may be out of date as soon as it is
    // returned.
    for (int32_t i = 0; i < c->count; ++i) {
        const int32_t state = c->rows[i].state.load();
        if (track_not_found_yet(state)) return 1;
    }
    return 0;
}

int catalogue_use_folder(Catalogue* c, const char* folder) {
    const int n = c->count;
    std::string paths[MAX_TRACKS];
    for (int32_t i = 0; i < n; ++i) {
        // A path cut to the field would name another file; such a folder is refused whole.
        paths[i] = album_track_path(folder, c->rows[i].path);
        // The terminator needs a byte: 511 characters fit the 512-byte field, 512 do not. Every
        // row is measured before one is changed, even a ready row that would keep its path.
        if (paths[i].size() >= sizeof c->rows[i].path) return 0;
    }
    Hold hold(c);
    for (int32_t i = 0; i < n; ++i) {
        TrackEntry& row = c->rows[i];
        // Read under the lock, because a row may have been queued since the paths were built; its
        // path must then stay put for the loader.
        const int32_t state = row.state.load();
        if (track_not_found_yet(state))
            std::memcpy(row.path, paths[i].c_str(), paths[i].size() + 1);
    }
    return 1;
}
