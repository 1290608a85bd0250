/*
 * Merges polled buttons with press events, so a click shorter than a frame still registers.
 */
#include "shared/pointer.h"

#include <SDL.h>

Pointer pointer_next(const Pointer& previous, int x, int y, uint32_t held, uint32_t press_events) {
    const uint32_t buttons = held | press_events;
    // A button held in both frames is not fresh, unless a press event arrived.
    return Pointer{x, y, buttons, (buttons & ~previous.buttons) | press_events};
}

int pointer_left_pressed(const Pointer& p) { return (p.pressed & SDL_BUTTON_LMASK) != 0 ? 1 : 0; }

int pointer_left_held(const Pointer& p) { return (p.buttons & SDL_BUTTON_LMASK) != 0 ? 1 : 0; }
