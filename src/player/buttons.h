// The four transport buttons, laid out once at start-up from their measured labels.
#pragma once

#include "player/config.h"
#include "shared/draw.h"

constexpr int BUTTON_COUNT = 4;
extern const char* const BUTTON_LABELS[BUTTON_COUNT];

struct ButtonLayout {
    int w[BUTTON_COUNT];
    int x[BUTTON_COUNT];
    int y;
};

ButtonLayout compute_button_layout(const PlayerConfig* c);

// The hit rectangles, rebuilt each frame from the layout and window_h.
void button_rects(const PlayerConfig* c, const ButtonLayout& layout, Rect out[BUTTON_COUNT]);
