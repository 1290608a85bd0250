// The few drawing types every subsystem shares: the integer rectangle and the packed colour.
#pragma once

#include <cstdint>

struct SDL_Renderer;

// Laid out like SDL_Rect so it can be handed to SDL's rectangle calls directly.
struct Rect {
    int32_t x, y, w, h;
};

// Left and top edges are inside, right and bottom edges outside.
int point_in_rect(int x, int y, Rect r);

// Packed colour 0xAABBGGRR: red in bits 0-7, alpha in bits 24-31. Sets the draw colour and the
// matching blend mode (blended below full alpha); every draw colour is set through here.
void set_draw_colour(SDL_Renderer* renderer, uint32_t packed);

// A rectangle filled, or its outline drawn, in a packed colour.
void fill_rect(SDL_Renderer* renderer, Rect r, uint32_t packed);
void outline_rect(SDL_Renderer* renderer, Rect r, uint32_t packed);
