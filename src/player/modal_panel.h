// The frame both modal panels are drawn in, the notes viewer and the notice: the output dimmed,
// the panel with its outline, its header with the title and the "[x]".
#pragma once

#include <cstdint>

#include "shared/draw.h"

struct SDL_Renderer;

constexpr int MODAL_HEADER_H = 16;
constexpr uint32_t MODAL_TEXT_COLOUR = 0xFFDCDCDC;  // the panels' body text

// Over the whole w x h output.
void draw_modal_frame(SDL_Renderer* renderer, int w, int h, Rect panel, Rect close_box, const char* title);
