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
// The frame offers each press to the open viewer first, then to the badge; each returns 1 when it
// took the press, which then goes no further.
// While open: a press on "[x]" closes it (taken); outside the panel and the badge it closes it and
// is left to what lies below; anywhere else in the panel it is the viewer's (the scrollbar's).
int readme_input(ReadmeView* v, Rect badge_rect, Press press);
// While closed, a press on the badge opens it.
int readme_badge_check(ReadmeView* v, SDL_Renderer* renderer, Rect badge_rect, Press press);
// Once a frame after the presses: a thumb taken by a press follows the held left button.
void readme_follow_pointer(ReadmeView* v, const Pointer& pointer);
// While open (and in the frame that closed it): the panel on the w x h output.
void readme_draw(ReadmeView* v, SDL_Renderer* renderer, int w, int h);
