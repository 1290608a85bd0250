// Start-up, the frame loop, input and shutdown.
#pragma once

#include <cstdint>

#include "player/buttons.h"
#include "player/player.h"
#include "player/renderer_choice.h"
#include "visuals/visuals.h"

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Thread;
union SDL_Event;

void toggle_pause(Player* player);
void open_first_controller(Player* player);
void open_controller(Player* player, int device_index);

// The row whose "NN. title" text the point hits, or -1.
int track_line_at(const PlayerConfig* config, int x, int y);

// Handles one event; returns 1 when it requests quit. Dropped file names are freed here.
int handle_event(Player* player, SDL_Renderer* renderer, const SDL_Event& event, const ButtonLayout& layout);

// A folder, or a file meaning its folder, becomes the album: the rows not found yet are looked
// for there from the next frame on, and it is remembered. Returns 0 (one line on stderr) when
// it cannot be used.
int take_album(Player* player, const char* album);

// What the shell owns for the whole run: the window, the threads, and the one Player they share.
struct PlayerShell {
    SDL_Window* window;
    SDL_Renderer* renderer;
    SDL_Thread* audio_boot_thread;
    SDL_Thread* loader;
    ButtonLayout layout;
    uint32_t disk_poll_timer;
    GlProbe gl_probe;  // started by main before SDL_Init, answered when the renderer is chosen
    Player player;
    Visuals visuals;  // UI thread only
};

// Start-up from the window on (player_init and SDL_Init done before). `scale` (1..8, 0 = the
// display's own) sizes the window in whole frames; `fullscreen` starts in desktop fullscreen.
// Returns 0 when the window, renderer or lock cannot be made; everything made so far is released then.
int player_start(PlayerShell* shell, int scale = 0, int fullscreen = 0);

// One frame up to and including auto-advance (pacing is the caller's). Returns 1 when
// a quit was requested.
int player_frame(PlayerShell* shell);

// Joins the threads and releases everything, in order; ends with SDL_Quit and freeing bar_levels.
void player_shutdown(PlayerShell* shell);

// Start-up, the loop and shutdown (player_init and SDL_Init done before); returns the exit status.
int player_run(PlayerShell* shell, int scale = 0, int fullscreen = 0);
