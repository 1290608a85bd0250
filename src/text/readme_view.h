// The modal README viewer: the album notes, word-wrapped, with bold spans and a scrollbar.
#pragma once

#include <cstdint>

#include "shared/draw.h"

struct SDL_Renderer;

struct ReadmeView {
    int open;
    const char* text;
    Rect panel;
    Rect text_area;
    int line_height;
    int content_height;
    int scroll;
    int max_scroll;
    Rect track;
    Rect thumb;
    int dragging;
    int drag_offset;
    int scrollbar_shown;
    Rect close_box;
    uint32_t prev_buttons;
};

extern ReadmeView readme_view;

// The embedded notes, NUL-terminated UTF-8.
extern const char* const readme_text;

// Where the viewer reads the mouse (window coordinates, button mask). SDL_GetMouseState;
// tests put a stand-in here because SDL offers no public way to press a button.
using MouseStateFn = uint32_t (*)(int* x, int* y);
extern MouseStateFn readme_mouse_state;

void readme_open(SDL_Renderer* renderer);
void readme_close();
void readme_toggle(SDL_Renderer* renderer);
void readme_on_wheel(int wheel_y);
void readme_on_stick(int axis, int16_t value);
void readme_reflow();
void readme_scroll_to(int y);
void readme_update_thumb();
void readme_badge_check(SDL_Renderer* renderer, Rect badge_rect);
void readme_frame(SDL_Renderer* renderer, int w, int h, Rect badge_rect);
