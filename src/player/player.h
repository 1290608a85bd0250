// The player's shared state: one Player, owned by the shell (PlayerShell) and passed by pointer
// to every part and thread that needs it. Beside each field: who touches it, and what guards it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "player/config.h"
#include "shared/draw.h"
#include "shared/pointer.h"
#include "player/window_scale.h"
#include "text/notice_panel.h"
#include "text/readme_view.h"

struct SDL_mutex;
struct _SDL_GameController;
struct MprisBus;

struct ControllerState {
    _SDL_GameController* handle;
    int32_t id;  // joystick instance id, -1 when none is open
};

// Loading and advancing tracks (src/player/tracks). The seams are set before the loader starts and
// only read after; the rest is UI thread only.
struct TrackLoading {
    // The synthesised starter image behind the starter stream; set exactly while that stream lives.
    uint8_t* starter_wav;
    // 1 while missing tracks are looked for; drops to 0 once, at the first poll with nothing to find.
    int disk_poll_active;
    // Tick of the last selection made by auto_advance.
    uint32_t last_advance_tick;
    // Test seam; the player leaves it null. Called on the loader thread after each progress store.
    void (*loader_progress_hook)(int32_t index);
    // Where the loader gets its file buffer; null means malloc (tests make it fail).
    void* (*loader_alloc)(size_t bytes);
    // Set when the album folder changed or the device opened: the next disk_poll looks at once.
    int poll_now;
    // The device was seen open by disk_poll.
    int audio_was_ready;
};

struct Player {
    // The rows' state, load_percent, loaded, audio_handle and play_when_ready: UI and loader, under
    // catalogue_lock (see TrackEntry). Everything else is set before the loader starts, read-only after.
    PlayerConfig config;
    // Made at start-up before the loader starts, destroyed after it is joined.
    SDL_mutex* catalogue_lock;
    // UI writes it once at shutdown; the loader reads it in every wait.
    std::atomic<int> stop_threads;

    // Playback selection, UI thread only; current_track and current_channel change only in select_track.
    int32_t current_track;
    uint32_t current_channel;
    int32_t paused;

    // UI thread only: one level in 0..1 per spectrum bar; bar_count floats.
    float* bar_levels;
    // UI thread only.
    ControllerState controller;
    ReadmeView readme_view;
    Rect badge_rect;  // placed every frame by draw_badge from the renderer's output size
    // UI thread only: the mouse as this frame sees it (the previous frame's until the frame samples
    // it), the buttons pressed by this frame's events so far and where the first of them was.
    Pointer pointer;
    uint32_t frame_presses;
    int frame_press_x, frame_press_y;
    // UI thread only: the off-screen frame, where it lands in the window, the window's state.
    WindowScale window_scale;

    // Starter image, disk polling and auto-advance: UI thread; the loader's seams: see TrackLoading.
    TrackLoading loading;

    // UI thread only: the notice for a track picked before it was loaded.
    NoticePanel notice;
    // UI thread only: the desktop's media controls and the drop in progress.
    MprisBus* mpris;        // null without a session bus
    uint32_t mpris_event;   // SDL event type carrying one MprisCommand in user.code; 0 when none
    int32_t drop_taken;     // a file of the drop in progress has already become the album
};

// Fills the configuration and allocates bar_levels (all zero); nothing selected, no controller,
// the viewer closed. Returns 0 when the allocation fails (main then exits with status 1).
int player_init(Player* p);
void free_bar_levels(Player* p);
