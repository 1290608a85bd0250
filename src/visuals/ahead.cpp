/*
 * Runs a helper thread around one mutex and condition. A frame's ask moves start_at forward and
 * may signal; the helper's wait returns once work is pending and that tick has come, or once quit
 * is set. The next frame's clock times are guessed separately, from the last two ticks alone.
 */
#include "visuals/ahead.h"

#include <SDL.h>

namespace {

// A longer period is a stall (a window drag, a debugger), not the frame rate.
constexpr uint32_t AHEAD_LONGEST_PERIOD_MS = 250;
// The ticks around the next frame's expected one worth drawing for, nearest first.
constexpr int AHEAD_GUESS_MS[AHEAD_GUESS_COUNT] = {0, 1, -1, 2, 3, -2, 4, 5, 6};

}  // namespace

int ahead_worker_start(AheadWorker* w, int (*main)(void*), const char* name, void* arg) {
    w->lock = SDL_CreateMutex();
    w->wanted = SDL_CreateCond();
    if (w->lock != nullptr && w->wanted != nullptr) w->thread = SDL_CreateThread(main, name, arg);
    return w->thread != nullptr;
}

void ahead_worker_stop(AheadWorker* w) {
    if (w->thread != nullptr) {
        SDL_LockMutex(w->lock);
        w->quit = 1;
        SDL_CondSignal(w->wanted);
        SDL_UnlockMutex(w->lock);
        // Joined only after unlocking, since the helper must retake the lock to leave its wait and
        // see quit.
        SDL_WaitThread(w->thread, nullptr);
        w->thread = nullptr;
    }
    if (w->wanted != nullptr) SDL_DestroyCond(w->wanted);
    if (w->lock != nullptr) SDL_DestroyMutex(w->lock);
    w->wanted = nullptr;
    w->lock = nullptr;
}

int ahead_worker_wait(AheadWorker* w, int (*pending)(void*), void* arg) {
    while (w->quit == 0) {
        const bool wanted = pending(arg) != 0;
        // The signed difference holds across tick wraparound: start_at 3 with ticks at 0xFFFFFFFE
        // gives 5 ms still to wait.
        const int32_t early = static_cast<int32_t>(w->start_at - SDL_GetTicks());
        if (wanted && early <= 0) return 1;
        if (wanted)
            SDL_CondWaitTimeout(w->wanted, w->lock, static_cast<uint32_t>(early));
        else
            SDL_CondWait(w->wanted, w->lock);
    }
    return 0;
}

void ahead_worker_ask(AheadWorker* w, int signal) {
    w->start_at = SDL_GetTicks() + AHEAD_START_DELAY_MS;
    if (signal) SDL_CondSignal(w->wanted);
}

int ahead_guess_times(uint32_t* last_tick, uint32_t now, uint32_t clock_start, uint32_t times[AHEAD_GUESS_COUNT]) {
    const uint32_t period = *last_tick != 0 ? now - *last_tick : 0;
    *last_tick = now;
    if (period == 0 || period > AHEAD_LONGEST_PERIOD_MS) return 0;
    // With clock_start 1000, last tick 1984 and now 2000, the period is 16 and next is 1016, so
    // times begin 1016, 1017, 1015.
    const uint32_t next = now - clock_start + period;
    for (int i = 0; i < AHEAD_GUESS_COUNT; ++i) times[i] = next + static_cast<uint32_t>(AHEAD_GUESS_MS[i]);
    return AHEAD_GUESS_COUNT;
}
