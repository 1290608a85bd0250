// The player's built-in configuration and the track catalogue: the types every subsystem shares,
// free of any state (the shell owns the one instance, in Player).
#pragma once

#include <atomic>
#include <cstdint>

#include "shared/draw.h"  // the visuals that include this header draw through it

constexpr int MAX_TRACKS = 32;

enum TrackState : int32_t {
    TRACK_UNCHECKED = 0,
    TRACK_QUEUED = 1,
    TRACK_LOADING = 2,
    TRACK_READY = 3,
    TRACK_MISSING = 4,
};

struct TrackEntry {
    int32_t number;
    char title[128];
    char path[512];
    int32_t play_when_ready;  // UI thread only, under catalogue_lock
    // Written by the loader under catalogue_lock, read by the UI without it: atomics keep
    // those reads race-free. Writers store audio_handle and loaded before state.
    std::atomic<int32_t> load_percent;
    std::atomic<int32_t> loaded;
    std::atomic<int32_t> state;
    std::atomic<uint32_t> audio_handle;
};

struct PlayerConfig {
    int32_t window_w;
    int32_t window_h;
    int32_t bar_count;
    int32_t bars_x;
    int32_t bars_y;
    int32_t bars_w;
    int32_t bars_h;
    int32_t list_x;
    int32_t list_y;
    int32_t list_line_h;
    uint32_t colour_current;
    uint32_t colour_ready;
    uint32_t colour_other;
    char status_line[128];
    int32_t track_count;
    TrackEntry tracks[MAX_TRACKS];
};

struct DefaultTrack {
    int32_t number;
    const char* title;
    const char* path;
};

extern const DefaultTrack DEFAULT_TRACKS[];
extern const int DEFAULT_TRACK_COUNT;

// Fills *c with the defaults and the default track table.
void fill_player_config(PlayerConfig* c);

// Copies a default table of `count` rows into c->tracks (cut to MAX_TRACKS).
void load_track_table(PlayerConfig* c, const DefaultTrack* table, int count);

// The next (previous) ready row after (before) start, wrapping; start when there is none.
int next_ready_track(const PlayerConfig* c, int start);
int prev_ready_track(const PlayerConfig* c, int start);

// What the visuals still read by name, until they take these as parameters: a copy the shell
// refreshes from its Player before each frame's visuals (player/visuals_inputs.h), UI thread only.
extern PlayerConfig player_config;  // layout fields only (window size, spectrum bars)
extern int32_t current_track;
extern float* bar_levels;  // the Player's array while the shell runs
// For the visuals' own tests: fills player_config and allocates bar_levels; 0 when that fails.
int fill_player_config();
void free_bar_levels();
