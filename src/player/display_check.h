// A player nobody can see is worse than none: SDL falls back to its invisible "offscreen" or
// "dummy" video driver when it reaches no display, and then only a kill would stop the music.
#pragma once

// 1 when SDL ended up on a driver that shows nothing although the listener never asked for one
// (`requested` is SDL_VIDEODRIVER, null or empty when unset).
int is_invisible_fallback(const char* current_driver, const char* requested);

// After SDL_Init with video: when SDL fell back to an invisible driver, tries the display again
// a few times over about a second (a connection refused for a moment heals). Returns 1 when the
// player has a display it may use; otherwise prints one line on stderr and returns 0.
int ensure_display();
