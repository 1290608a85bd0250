#include "player/config.h"

#include <cstring>

const DefaultTrack DEFAULT_TRACKS[] = {
    {0, "Tide Hours", "../tracks/tide.mo3"},
    {1, "Static Bloom", "../tracks/staticBloom.mo3"},
    {2, "Iron Lullaby", "../tracks/ironLullaby.mo3"},
    {3, "Hollow Antenna", "../tracks/hollowAntenna.mo3"},
    {4, "gHoSt", "../tracks/gHoSt.mo3"},
};
const int DEFAULT_TRACK_COUNT = 5;

static void copy_cut(char* dst, const char* src, size_t field_size) {
    std::strncpy(dst, src, field_size - 1);
    dst[field_size - 1] = '\0';
}

void load_track_table(PlayerConfig* config, const DefaultTrack* table, int count) {
    PlayerConfig& c = *config;
    c.track_count = count < 0 ? 0 : (count > MAX_TRACKS ? MAX_TRACKS : count);
    for (int i = 0; i < c.track_count; ++i) {
        TrackEntry& t = c.tracks[i];
        t.number = table[i].number;
        copy_cut(t.title, table[i].title, sizeof t.title);
        copy_cut(t.path, table[i].path, sizeof t.path);
        t.play_when_ready = i == 0 ? 1 : 0;
        t.load_percent = 0;
        t.loaded = 0;
        t.state = TRACK_UNCHECKED;
        t.audio_handle = 0;
    }
}

void fill_player_config(PlayerConfig* config) {
    PlayerConfig& c = *config;
    c.window_w = 640;
    c.window_h = 480;
    c.bar_count = 64;
    c.bars_x = 65;
    c.bars_y = 3;
    c.bars_w = 267;
    c.bars_h = 70;
    c.list_x = 10;
    c.list_y = 350;
    c.list_line_h = 8;
    c.colour_current = 0xFFFFFFFF;
    c.colour_ready = 0xFF000000;
    c.colour_other = 0xFF808080;
    copy_cut(c.status_line, "Playing musicdisk. Press ESC to quit", sizeof c.status_line);
    load_track_table(config, DEFAULT_TRACKS, DEFAULT_TRACK_COUNT);
}

int next_ready_track(const PlayerConfig* c, int start) {
    const int n = c->track_count;
    if (n <= 0) return start;
    int i = start;
    for (int k = 0; k < n; ++k) {
        i = (i + 1) % n;
        if (c->tracks[i].state.load() == TRACK_READY) return i;
    }
    return start;
}

int prev_ready_track(const PlayerConfig* c, int start) {
    const int n = c->track_count;
    if (n <= 0) return start;
    int i = start;
    for (int k = 0; k < n; ++k) {
        i = (n + i - 1) % n;
        if (c->tracks[i].state.load() == TRACK_READY) return i;
    }
    return start;
}
