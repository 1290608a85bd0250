// The player's state: one Player, owned by the shell (PlayerShell) and passed by pointer. The UI
// thread alone touches it; the loader thread is handed the catalogue only (its rows under their
// own lock, see catalogue.h) and, with "audio_boot", reads stop_threads.
#pragma once

#include <atomic>
#include <cstdint>

#include "album/catalogue.h"
#include "album/disk_poll.h"
#include "player/config.h"
#include "album/listening.h"
#include "os/window_scale.h"
#include "shared/draw.h"
#include "shared/pointer.h"
#include "player/notice_panel.h"
#include "player/readme_view.h"

struct _SDL_GameController;
struct MprisBus;

constexpr int MAX_BARS = 64;

struct ControllerState {
    _SDL_GameController* handle;
    int32_t id;  // joystick instance id, -1 when none is open
};

// Advancing tracks (src/player/tracks).
struct TrackLoading {
    // Tick of the last selection made by auto_advance.
    uint32_t last_advance_tick;
};

// What is playing as the listener hears it, sampled from the engine once a frame: the screen,
// the desktop's media controls and the page read this, not the engine. (The track steps act on
// the engine and ask it directly: what they decide must follow the mix, not the speakers.)
struct NowPlaying {
    uint32_t channel;  // 0 when nothing is selected
    int32_t track;     // -1 then
    int32_t paused;
    double position;   // seconds, the frame at the speakers
    double length;     // seconds; 0 while not known
};

struct Player {
    PlayerConfig config;  // read-only after player_init
    Catalogue catalogue;  // shared with the loader thread
    DiskPoll disk;        // looks for the rows not found yet
    // Raised once at shutdown; the loader and "audio_boot" read it in every wait.
    std::atomic<int> stop_threads;

    // Playback selection; current_track and current_channel change only in select_track and
    // when the engine has moved on to the queued track.
    int32_t current_track;
    uint32_t current_channel;
    int32_t paused;
    Listening listening;  // repeat, volume, the track queued to follow, the line that shows a change
    // The listener chose calm mode on or off (flag, settings file, key): the system's wish no
    // longer moves it. Whether it is on is the visuals' (Visuals::calm).
    int32_t calm_chosen;

    NowPlaying now;              // sampled each frame after the track steps
    float bar_levels[MAX_BARS];  // one level in 0..1 per spectrum bar (config.bar_count used), heard with `now`
    ControllerState controller;
    ReadmeView readme_view;
    Rect badge_rect;  // placed every frame from the renderer's output size
    WindowScale window_scale;  // the off-screen frame, where it lands, the window's state
    TrackLoading loading;
    NoticePanel notice;  // for a track picked before it was loaded
    MprisBus* mpris;     // the desktop's media controls; null without a session bus
    int32_t drop_taken;  // a file of the drop in progress has already become the album
};

// Fills the configuration and the default rows; nothing selected, no controller, the viewer closed.
void player_init(Player* p);
