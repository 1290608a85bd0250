/*
 * Paints a modal panel's frame in layers, each over the last: the dimming of the whole output, the
 * panel, its outline, the header, then the texts.
 */
#include "player/modal_panel.h"

#include "text/font.h"

void draw_modal_frame(SDL_Renderer* renderer, int w, int h, Rect panel, Rect close_box, const char* title) {
    fill_rect(renderer, Rect{0, 0, w, h}, 0xA0000000u);
    fill_rect(renderer, panel, 0xE6141414u);
    outline_rect(renderer, panel, 0xFFFFFFFFu);
    fill_rect(renderer, Rect{panel.x, panel.y, panel.w, MODAL_HEADER_H}, 0xFF282828u);
    draw_text(renderer, title, panel.x + 8, panel.y + 4, 0xFFFFFFFF);
    draw_text(renderer, "[x]", close_box.x, close_box.y, 0xFFFFFFFF);
}
