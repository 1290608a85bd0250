// The one draw-ahead mechanism: a helper thread that sleeps until a frame asks for something,
// waits until that frame is likely done, and draws it while the UI thread sleeps. The logo
// (logo_ahead) and the reveal (reveal_ahead) each bring their own job and keyed results; the
// thread, its wait and the next frame's guess are this file's.
#pragma once

#include <cstdint>

struct SDL_mutex;
struct SDL_cond;
struct SDL_Thread;

// The frame goes on for a while after its visuals steps (drawing, present); the helper waits that
// long so that it draws while the UI thread sleeps and never competes with it for a core.
constexpr uint32_t AHEAD_START_DELAY_MS = 5;
constexpr int AHEAD_GUESS_COUNT = 9;

struct AheadWorker {
    SDL_mutex* lock = nullptr;    // the fields below and the user's requests and results
    SDL_cond* wanted = nullptr;   // signalled on a request and on quit
    SDL_Thread* thread = nullptr;
    int quit = 0;
    uint32_t start_at = 0;  // SDL tick before which the helper does not start drawing
};

// Makes the lock and the condition, then the thread running main(arg). Returns 0 when any of
// them cannot be had; ahead_worker_stop then frees what was made.
int ahead_worker_start(AheadWorker* w, int (*main)(void*), const char* name, void* arg);
// Quits and joins the thread (if there is one), then frees the lock and the condition.
void ahead_worker_stop(AheadWorker* w);

// On the helper, lock held: waits until pending(arg) and the start delay is over (returns 1), or
// until quit (returns 0).
int ahead_worker_wait(AheadWorker* w, int (*pending)(void*), void* arg);
// On the UI thread, lock held: a frame asked; the helper starts AHEAD_START_DELAY_MS from now,
// woken when `signal`.
void ahead_worker_ask(AheadWorker* w, int signal);

// The one next-frame guess: the clock times (ms since `clock_start`) the next frame will likely
// show, nearest first, one period after `now` give or take a few ms. Remembers `now` in
// *last_tick; returns how many times it wrote: AHEAD_GUESS_COUNT, or 0 when there is no last
// frame or the period is too long to guess from.
int ahead_guess_times(uint32_t* last_tick, uint32_t now, uint32_t clock_start, uint32_t times[AHEAD_GUESS_COUNT]);
