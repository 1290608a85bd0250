// The modal README viewer: the album notes, word-wrapped, with bold spans and a scrollbar.
#pragma once

#include <cstdint>

#include "shared/draw.h"
#include "shared/pointer.h"

struct SDL_Renderer;

// The viewer's whole state, UI thread only; all zero is closed, as at start.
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
    int just_opened;  // opened by a button, not a press: its first frame takes a held left button as fresh
    int closed_now;   // closed by this frame's press: drawn once more
};

// The embedded notes, NUL-terminated UTF-8.
extern const char* const readme_text;

void readme_open(ReadmeView* v, SDL_Renderer* renderer);
void readme_close(ReadmeView* v);
void readme_toggle(ReadmeView* v, SDL_Renderer* renderer);
void readme_on_wheel(ReadmeView* v, int wheel_y);
// A finger moved `dy` frame pixels down over the open viewer: the text follows it.
void readme_on_drag(ReadmeView* v, int dy);
void readme_on_stick(ReadmeView* v, int axis, int16_t value);
void readme_reflow(ReadmeView* v);
void readme_scroll_to(ReadmeView* v, int y);
void readme_update_thumb(ReadmeView* v);
// Opens the viewer on a fresh left press on the badge. The frame asks after readme_input, so the
// opening press is not also taken by the open viewer.
void readme_badge_check(ReadmeView* v, SDL_Renderer* renderer, Rect badge_rect, const Pointer& pointer);
// While open, the mouse: a press on "[x]" or outside the panel and the badge closes it; the
// scrollbar takes presses and drags.
void readme_input(ReadmeView* v, Rect badge_rect, const Pointer& pointer);
// While open (and in the frame that closed it): the panel on the w x h output.
void readme_draw(ReadmeView* v, SDL_Renderer* renderer, int w, int h);
