// Start-up, the frame loop, input and shutdown.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/buttons.h"
#include "text/notice_panel.h"

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Thread;
union SDL_Event;
struct _SDL_GameController;
struct MprisBus;

// Set once at shutdown; the loader ends when it sees it.
extern std::atomic<int> stop_threads;

struct ControllerState {
    _SDL_GameController* handle;
    int32_t id;  // joystick instance id, -1 when none is open
};
extern ControllerState controller;

void toggle_pause();
void open_first_controller();
void open_controller(int device_index);

// The row whose "NN. title" text the point hits, or -1.
int track_line_at(int x, int y);

// What the shell owns for the whole run.
struct PlayerShell {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Thread* audio_boot_thread;
    SDL_Thread* loader;
    ButtonLayout layout;
    uint32_t disk_poll_timer;
    NoticePanel notice;
    MprisBus* mpris;        // null without a session bus
    uint32_t mpris_event;   // SDL event type carrying one MprisCommand in user.code; 0 when none
    int drop_taken;         // a file of the drop in progress has already become the album
};

// Handles one event; returns 1 when it requests quit. Dropped file names are freed here.
int handle_event(PlayerShell* shell, const SDL_Event& event);

// A folder, or a file meaning its folder, becomes the album: the rows not found yet are looked
// for there from the next frame on, and it is remembered. Returns 0 (one line on stderr) when
// it cannot be used.
int take_album(PlayerShell* shell, const char* album);

// Start-up from the window on (config filled and SDL initialised before). Returns 0 when the
// window, renderer or lock cannot be made; everything made so far is released then.
int player_start(PlayerShell* shell);

// One frame up to and including auto-advance (the fixed delay is the caller's). Returns 1 when
// a quit was requested.
int player_frame(PlayerShell* shell);

// Joins the threads and releases everything, in order; ends with SDL_Quit and freeing bar_levels.
void player_shutdown(PlayerShell* shell);

// Start-up, the loop and shutdown; returns the exit status.
int player_run();
