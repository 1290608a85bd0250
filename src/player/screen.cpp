#include "player/screen.h"

Rect badge_rect = {0, 0, 0, 0};

void draw_track_list(SDL_Renderer*) {}
void draw_transport_bar(SDL_Renderer*, const ButtonLayout&, const int*) {}
void draw_badge(SDL_Renderer*, int* bw, int* bh) {
    *bw = 0;
    *bh = 0;
}
