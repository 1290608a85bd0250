// A player nobody can see is worse than none: SDL falls back to its invisible "offscreen" or
// "dummy" video driver when it reaches no display, and then only a kill would stop the music.
#pragma once

#include <cstdint>

// 1 when SDL ended up on a driver that shows nothing although the listener never asked for one
// (`requested` is SDL_VIDEODRIVER, null or empty when unset).
int is_invisible_fallback(const char* current_driver, const char* requested);

// 1 when DISPLAY or WAYLAND_DISPLAY names a display to connect to.
int display_named();

// SDL_Init of `subsystems` and of video. A display that refuses the connection for a moment (an
// X server answers EAGAIN now and then) or an invisible fallback is tried again a few times over
// about a second. Returns 1 with a display the listener can see (or the driver they asked for);
// otherwise prints one line on stderr and returns 0 (SDL_Quit is the caller's).
int start_video(uint32_t subsystems);
