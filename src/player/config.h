// The player's built-in configuration, the track catalogue and the state shared between
// subsystems: the chief header every other part of the player includes.
#pragma once

#include <atomic>
#include <cstdint>

#include "shared/draw.h"

struct SDL_mutex;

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
    int32_t play_when_ready;  // UI thread only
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

extern PlayerConfig player_config;

// Guards state, load_percent, loaded, audio_handle and play_when_ready of every row.
extern SDL_mutex* catalogue_lock;

// Playback selection, UI thread only. current_track and current_channel change only in select_track.
extern int32_t current_track;
extern uint32_t current_channel;
extern int32_t paused;

// One level in 0..1 per spectrum bar; bar_count floats.
extern float* bar_levels;

// Fills player_config with the defaults and allocates bar_levels. Returns 0 when the
// allocation fails (main then exits with status 1).
int fill_player_config();
void free_bar_levels();

// Copies a default table of `count` rows into player_config.tracks (cut to MAX_TRACKS).
void load_track_table(const DefaultTrack* table, int count);

int next_ready_track(int start);
int prev_ready_track(int start);
