/*
 * Builds the frame's pointer purely from its arguments; SDL supplies only the left-button mask.
 */
#include "shared/pointer.h"

#include <SDL.h>

Pointer pointer_next(int x, int y, uint32_t held, uint32_t press_events) { return Pointer{x, y, held | press_events}; }

int pointer_left_held(const Pointer& p) { return (p.buttons & SDL_BUTTON_LMASK) != 0 ? 1 : 0; }
