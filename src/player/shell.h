// The player's life: player_shell_init (cannot fail), player_open (SDL, the window and its
// renderer, the threads), player_frame once a frame and player_run (player/frame.h), player_close (idempotent) on
// every way out. The actions a frame applies are in player/actions.h.
#pragma once

#include <cstdint>

#include "os/renderer_choice.h"
#include "player/buttons.h"
#include "player/input.h"
#include "player/player.h"
#include "visuals/visuals.h"

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Thread;

// What the shell owns for the whole run: the window, the threads, and the one Player they share.
struct PlayerShell {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Thread* audio_boot_thread;
    SDL_Thread* loader;
    ButtonLayout layout;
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

// Joins the threads and releases everything player_open made, in order, ending with SDL. Safe
// to call again, and after a player_open that failed part way.
void player_close(PlayerShell* shell);

// The game controller in use: the first one plugged in; when it goes, the next one there.
void open_first_controller(Player* player);
void open_controller(Player* player, int device_index);
