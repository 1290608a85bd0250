// The album's rows and their one owner: the state of every track (not found, queued, loading,
// ready, missing), changed only through the named transitions below, under the catalogue's lock.
// The UI thread, the loader thread and the page's disk drive all go through here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct SDL_mutex;

constexpr int MAX_TRACKS = 32;
// The rows not found yet are looked for again this often (the album ships on several disks).
constexpr uint32_t DISK_POLL_INTERVAL_MS = 5000;

enum TrackState : int32_t {
    TRACK_UNCHECKED = 0,
    TRACK_QUEUED = 1,
    TRACK_LOADING = 2,
    TRACK_READY = 3,
    TRACK_MISSING = 4,
};

// Not on the disk yet (never looked for, or looked for and absent): the disk poll asks for it again.
inline bool track_not_found_yet(int32_t state) { return state == TRACK_UNCHECKED || state == TRACK_MISSING; }

struct TrackEntry {
    char title[128];
    char path[512];        // repointed only while unchecked or missing: the loader reads a picked row's path unlocked
    int32_t synthesised;   // the starter: made in memory when its file is absent (audio/track_source.h)
    int32_t play_when_ready;  // UI thread only, under the lock
    // Written under the lock, read without it (the screen): atomics keep those reads race-free.
    // audio_handle is stored before state, so a reader that sees TRACK_READY sees the handle.
    std::atomic<int32_t> load_percent;
    std::atomic<int32_t> state;
    std::atomic<uint32_t> audio_handle;
};

struct DefaultTrack {
    const char* title;
    const char* path;
    int32_t synthesised;
};

extern const DefaultTrack DEFAULT_TRACKS[];
extern const int DEFAULT_TRACK_COUNT;

struct Catalogue {
    int32_t count;                 // set before the loader starts, read-only after
    TrackEntry rows[MAX_TRACKS];
    SDL_mutex* lock;               // made before the loader starts, destroyed after it is joined; null before
    const std::atomic<int>* stop;  // the shell's shutdown flag: the loader ends when it is raised
    // The synthesised starter behind its stream: made by the loader, freed by catalogue_close.
    uint8_t* starter_wav;
    // Test seams, set before the loader starts: called after each chunk read; the file buffer's allocator.
    void (*loader_progress_hook)(int32_t index);
    void* (*loader_alloc)(size_t bytes);
};

// The default table, every row unchecked; the first row marked to play once ready.
void catalogue_init(Catalogue* c);
// After the loader is joined and the engine has let go of every channel: the lock and the
// starter's image go. Safe to call again.
void catalogue_close(Catalogue* c);
// Copies a table of `count` rows (cut to MAX_TRACKS); the first row is marked to play once ready.
void load_track_table(Catalogue* c, const DefaultTrack* table, int count);

// The "%02d. title" text of row `index` (numbered by its place in the list), as the list draws
// it and a click hits it.
void track_line_text(const Catalogue* c, int32_t index, char* out, size_t size);

// The next (previous) ready row after (before) start, wrapping; start when there is none.
int next_ready_track(const Catalogue* c, int start);
int prev_ready_track(const Catalogue* c, int start);
// The ready row after `start` without wrapping, or -1.
int next_ready_track_no_wrap(const Catalogue* c, int start);

// ---- Transitions. Each takes the lock; each leaves a ready row alone. ----
// The file is there: queued for the loader (also a download finished on the page).
void catalogue_found(Catalogue* c, int32_t index);
// Not there, refused or unreadable: missing, asked for again at the next poll.
void catalogue_missing(Catalogue* c, int32_t index);
// Part of the file has arrived: loading, with its percentage.
void catalogue_progress(Catalogue* c, int32_t index, int32_t percent);
// The engine's channel for the row: ready; a zero handle means the engine refused it (missing).
void catalogue_loaded(Catalogue* c, int32_t index, uint32_t handle);
// The loader's pick: the lowest queued row turns loading. Its index, or -1 when none is queued.
int32_t catalogue_take_queued(Catalogue* c);

// Play marks (UI thread): a row to start once it is ready.
void catalogue_want(Catalogue* c, int32_t index);
void catalogue_clear_wants(Catalogue* c);
// The first ready row marked to play, its mark taken; -1 when none.
int32_t catalogue_take_wanted_ready(Catalogue* c);

// The row's channel when it is ready, else 0.
uint32_t catalogue_handle(const Catalogue* c, int32_t index);
// 1 when some row is still unchecked or missing.
int catalogue_has_unfound(const Catalogue* c);

// Points the rows not found yet at `folder`, under their own file names; rows queued, loading or
// ready keep their files. Returns 0 and changes nothing when a path would not fit a row.
int catalogue_use_folder(Catalogue* c, const char* folder);
