/*
 * Hit testing and flat rectangles on an SDL renderer; both rectangle calls go through the colour
 * setter first, and the colour and blend mode stay set on the renderer afterwards.
 */
#include "shared/draw.h"

#include <SDL.h>

#include <cstddef>

static_assert(sizeof(Rect) == sizeof(SDL_Rect) && offsetof(Rect, h) == offsetof(SDL_Rect, h),
              "Rect must stay interchangeable with SDL_Rect");

int point_in_rect(int x, int y, Rect r) {
    // With x = 10 and w = 5, columns 10 to 14 hit and 15 does not; a zero width or height never
    // hits.
    return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h ? 1 : 0;
}

void set_draw_colour(SDL_Renderer* renderer, uint32_t packed) {
    // 0x80FF0000 unpacks to red 0, green 0, blue 255, alpha 128, so it is blended.
    SDL_SetRenderDrawColor(renderer, packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF,
                           (packed >> 24) & 0xFF);
    // An opaque colour replaces what is under it either way; unblended it takes SDL's cheaper path.
    SDL_SetRenderDrawBlendMode(renderer, (packed >> 24) == 0xFF ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
}

void fill_rect(SDL_Renderer* renderer, Rect r, uint32_t packed) {
    set_draw_colour(renderer, packed);
    const SDL_Rect s = {r.x, r.y, r.w, r.h};
    SDL_RenderFillRect(renderer, &s);
}

void outline_rect(SDL_Renderer* renderer, Rect r, uint32_t packed) {
    set_draw_colour(renderer, packed);
    const SDL_Rect s = {r.x, r.y, r.w, r.h};
    SDL_RenderDrawRect(renderer, &s);
}
