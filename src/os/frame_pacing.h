// Frames paced to the display: each frame is due one refresh period after the last one was due,
// on a monotonic clock, so the time the frame's own work takes does not stretch the period.
#pragma once

#include <cstdint>

constexpr int FALLBACK_REFRESH_HZ = 60;  // displays that report no rate (Xvfb, SDL's dummy driver)

// The frame period in microseconds for a display refresh rate in Hz; 0 or less means unknown.
int64_t frame_period_us(int refresh_hz);

struct FramePacer {
    int64_t due_us;  // when the coming frame is due on the monotonic clock; 0 before the first frame
};

// Called when a frame is done, with the clock's time and the period: returns how long to sleep
// before the next frame and moves the deadline on by one period. A frame done after its
// successor was due starts that one at once and the schedule restarts from now, so a stall is
// never followed by a burst of catch-up frames.
int64_t pacing_wait_us(FramePacer* pacer, int64_t now_us, int64_t period_us);

struct SDL_Window;

// The period of the display the window is on (its mode's refresh rate).
int64_t window_frame_period_us(SDL_Window* window);

// Sleeps until the next frame is due, never a busy wait: to the microsecond where the system
// sleeps that finely (POSIX), else SDL_Delay to the nearest millisecond (Windows).
void pace_frame(FramePacer* pacer, SDL_Window* window);
