// The player's life: player_init (cannot fail), player_open (SDL, the window and its renderer,
// the threads), player_frame once a frame, player_close (idempotent) on every way out.
#pragma once

#include <cstdint>

#include "player/buttons.h"
#include "player/input.h"
#include "player/player.h"
#include "player/renderer_choice.h"
#include "visuals/visuals.h"

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Thread;
union SDL_Event;

// What the shell owns for the whole run: the window, the threads, and the one Player they share.
struct PlayerShell {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Thread* audio_boot_thread;
    SDL_Thread* loader;
    ButtonLayout layout;
    uint32_t disk_poll_timer;
    GlProbe gl_probe;  // asked before SDL starts, answered when the renderer is chosen
    int sdl_started;    // player_open brought SDL up; player_close takes it down
    int audio_started;  // the audio start-up ran; player_close releases the engine
    FrameInput input;  // this frame's input
    Player player;
    Visuals visuals;
};

struct PlayerOptions {
    int scale = 0;       // 1..8 whole frames; 0 = the display's own factor
    int fullscreen = 0;  // start in desktop fullscreen
    int fill_share = 0;  // percent of the window's limiting side the picture fills at least; 0: whole factors only
    int device_pixels = 1;  // draw in the display's pixels where they are finer than the window's points
};

// Everything in its initial state; nothing is opened.
void player_shell_init(PlayerShell* shell);

// SDL's video and input, the window and its renderer, the visuals, the audio start-up and the
// loader. Returns 0 when SDL, a display, the window, the renderer or the lock cannot be had; the
// caller then calls player_close as after a run.
int player_open(PlayerShell* shell, const PlayerOptions& options);

// One frame: input, actions, the widgets, the track steps, the drawing when visible, the media
// controls. Returns 1 when a quit was asked for. Pacing is the caller's.
int player_frame(PlayerShell* shell);

// The frame's drawing alone, from the state as it stands, ending in the present (the bars read
// the playing channel's spectrum first, when there is one).
void draw_frame(PlayerShell* shell, int out_w, int out_h);

// The track steps alone (disk poll, start when ready, auto-advance): what a frame does for the
// album when nothing is drawn, for a page whose frames stop while it is hidden.
void player_track_steps(PlayerShell* shell);

// Controllers plugged in or out, and a folder or file dropped: events that change the devices or
// the album rather than ask for an action. Returns 1 when the event was one of them.
int device_event(Player* player, const SDL_Event& event);

// Applies one action; returns 1 for a quit.
int apply_action(PlayerShell* shell, Action action);

// The action a left press at (x, y) on the frame stands for: a transport button, else a track line.
Action click_action(const PlayerShell* shell, int x, int y);

// The row whose "NN. title" text the point hits, or -1.
int track_line_at(const Player* player, int x, int y);

// A folder, or a file meaning its folder, becomes the album: the rows not found yet are looked
// for there from the next frame on, and it is remembered. Returns 0 (one line on stderr) when
// it cannot be used.
int take_album(Player* player, const char* album);

void toggle_pause(Player* player);
void open_first_controller(Player* player);
void open_controller(Player* player, int device_index);

// Joins the threads and releases everything player_open made, in order, ending with SDL. Safe
// to call again, and after a player_open that failed part way.
void player_close(PlayerShell* shell);

// player_open, the paced loop, player_close; returns the exit status.
int player_run(PlayerShell* shell, const PlayerOptions& options);
