/*
 * Sleeps out what is left of a refresh period after a frame: pace_frame reads the clock and the
 * window's refresh rate, pacing_wait_us works out the wait and sleep_us takes it.
 */
#include "os/frame_pacing.h"

#include <SDL.h>

#include <chrono>
#include <thread>

int64_t frame_period_us(int refresh_hz) {
    const int hz = refresh_hz > 0 ? refresh_hz : FALLBACK_REFRESH_HZ;
    // Adding half the divisor rounds to nearest: 60 Hz gives 16667, not 16666.
    return (1000000 + hz / 2) / hz;
}

int64_t pacing_wait_us(FramePacer* pacer, int64_t now_us, int64_t period_us) {
    // Due 100000, period 16667, done at 110000: wait 6667. Done at 120000: wait 0, due 120000.
    const int64_t next = (pacer->due_us != 0 ? pacer->due_us : now_us) + period_us;
    if (next <= now_us) {
        pacer->due_us = now_us;
        return 0;
    }
    pacer->due_us = next;
    return next - now_us;
}

int64_t window_frame_period_us(SDL_Window* window) {
    SDL_DisplayMode mode{};
    if (window == nullptr || SDL_GetWindowDisplayMode(window, &mode) != 0) mode.refresh_rate = 0;
    return frame_period_us(mode.refresh_rate);
}

static int64_t monotonic_us() {
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    const uint64_t ticks = SDL_GetPerformanceCounter();
    // Whole seconds are split off so that ticks times a million cannot overflow after a long
    // uptime.
    return static_cast<int64_t>(ticks / frequency * 1000000 + ticks % frequency * 1000000 / frequency);
}

// A wait rounded to whole milliseconds moves each present up to half a millisecond either way;
// where the system sleeps finer, the wake lands on the deadline.
static void sleep_us(int64_t us) {
#if defined(_WIN32)
    const uint32_t ms = static_cast<uint32_t>((us + 500) / 1000);
    if (ms > 0) SDL_Delay(ms);
#else
    if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
#endif
}

void pace_frame(FramePacer* pacer, SDL_Window* window) {
    sleep_us(pacing_wait_us(pacer, monotonic_us(), window_frame_period_us(window)));
}
