/*
 * Places the transport buttons in a row from their label widths and derives their hit rectangles.
 */
#include "player/buttons.h"

#include "text/font.h"

const char* const BUTTON_LABELS[BUTTON_COUNT] = {"Space: Play/Pause", "Esc: Quit", "< Prev", "Next >"};

ButtonLayout compute_button_layout(const PlayerConfig* c) {
    ButtonLayout layout = {};
    layout.y = c->window_h - 20;
    for (int k = 0; k < BUTTON_COUNT; ++k) {
        layout.w[k] = text_width(BUTTON_LABELS[k]);
        // Each label starts 24 pixels after the previous one ends: a first label 100 wide puts the
        // second at 10 + 100 + 24 = 134.
        layout.x[k] = k == 0 ? 10 : layout.x[k - 1] + layout.w[k - 1] + 24;
    }
    return layout;
}

void button_rects(const PlayerConfig* c, const ButtonLayout& layout, Rect out[BUTTON_COUNT]) {
    for (int k = 0; k < BUTTON_COUNT; ++k)
        out[k] = Rect{layout.x[k] - 4, c->window_h - 24, layout.w[k] + 8, 15};
}
