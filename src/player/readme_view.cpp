/*
 * Opening the viewer fixes its rectangles and wraps the text once to learn its height; wheel,
 * drag, stick and scrollbar then change just the scroll offset, through one clamp. Presses go to
 * readme_input, which may start a thumb drag that readme_follow_pointer continues on later frames.
 * The thumb is derived from the scroll offset and is recomputed before it is tested or drawn.
 * Drawing walks the same wrapped lines again, shifted up by the offset and clipped to the text
 * area.
 */
#include "player/readme_view.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "player/modal_panel.h"
#include "shared/draw.h"
#include "text/font.h"
#include "text/readme_layout.h"

extern const unsigned char readme_md[];  // embedded from assets/readme.md at build time

const char* const readme_text = reinterpret_cast<const char*>(readme_md);

constexpr int LINE_HEIGHT = 8;
constexpr int PANEL_MIN_W = 280;
constexpr int PANEL_MIN_H = 180;
constexpr int PANEL_MARGIN = 10;
constexpr int PANEL_TOP = 30;
constexpr int SCROLLBAR_W = 6;
constexpr int THUMB_MIN_H = 12;
constexpr int STICK_DEAD_ZONE = 12000;

static SDL_Rect sdl_rect(Rect r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

// Nearest integer, halves away from zero.
static int nearest(double x) { return int(std::lround(x)); }

static int text_is_empty(const char* text) { return text == nullptr || *text == '\0'; }

// Walks the text with no callback, just to count wrapped lines at the current text width. With 100
// lines of 8 pixels and a text area 628 high, the content is 800 high and max_scroll is 172. Needs
// text, text_area and line_height set beforehand.
void readme_reflow(ReadmeView* view) {
    ReadmeView& v = *view;
    int lines = readme_walk_lines(v.text, v.text_area.w, nullptr, nullptr);
    if (lines < 1) lines = 1;
    v.content_height = lines * v.line_height;
    v.max_scroll = std::max(0, v.content_height - v.text_area.h);
    v.scrollbar_shown = v.max_scroll > 0 ? 1 : 0;
}

void readme_open(ReadmeView* view, SDL_Renderer* renderer) {
    ReadmeView& v = *view;
    if (v.text == nullptr) v.text = readme_text;
    int W = 0, H = 0;
    if (SDL_GetRendererOutputSize(renderer, &W, &H) != 0) W = H = 0;
    // On a 1280 x 720 output the panel is 512 x 660 at x = 758, and the text area inside it is 496
    // x 628. If the size query fails, W and H are 0 and the minimum size applies.
    v.panel.w = std::max(PANEL_MIN_W, int(0.4 * W));
    v.panel.h = std::max(PANEL_MIN_H, H - 60);
    v.panel.x = W - v.panel.w - PANEL_MARGIN;
    v.panel.y = PANEL_TOP;
    v.text_area = Rect{v.panel.x + 8, v.panel.y + 24, v.panel.w - 16, v.panel.h - 32};
    v.line_height = LINE_HEIGHT;
    v.scroll = 0;
    v.dragging = 0;
    v.closed_now = 0;
    readme_reflow(view);
    // The first count used the full width. A scrollbar takes 8 pixels from the text, which can
    // wrap it into more lines, so the height and max_scroll have to be computed again for the
    // narrower area.
    if (v.scrollbar_shown) {
        v.text_area.w = v.panel.w - 24;
        v.track = Rect{v.text_area.x + v.text_area.w + 2, v.text_area.y, SCROLLBAR_W, v.text_area.h};
        readme_reflow(view);
    } else {
        v.track = Rect{0, 0, 0, 0};
        v.thumb = Rect{0, 0, 0, 0};
    }
    const int w = text_width("[x]");
    v.close_box = Rect{v.panel.x + v.panel.w - w - 8, v.panel.y + 4, w, 7};
    v.open = 1;
}

void readme_close(ReadmeView* v) {
    v->open = 0;
    v->dragging = 0;
}

void readme_toggle(ReadmeView* v, SDL_Renderer* renderer) {
    if (v->open) {
        readme_close(v);
    } else {
        readme_open(v, renderer);
    }
}

void readme_scroll_to(ReadmeView* v, int y) { v->scroll = std::min(std::max(y, 0), v->max_scroll); }

// Scroll targets far outside the content are cut to int range before the usual clamp.
static void scroll_by(ReadmeView* v, long long delta) {
    // The sum is done in long long because a large delta added to the offset could overflow an
    // int.
    const long long target = std::clamp(v->scroll + delta, (long long)INT_MIN, (long long)INT_MAX);
    readme_scroll_to(v, int(target));
}

void readme_on_wheel(ReadmeView* v, int wheel_y) {
    if (!v->open) return;
    // SDL reports a wheel turned away from the user as positive, which must move the text back
    // towards its start, hence the minus. One notch is three lines: wheel_y = -1 adds 24 pixels.
    scroll_by(v, -(long long)wheel_y * 3 * v->line_height);
}

void readme_on_drag(ReadmeView* v, int dy) {
    if (!v->open) return;
    scroll_by(v, -(long long)dy);
}

void readme_on_stick(ReadmeView* v, int axis, int16_t value) {
    if (!v->open || axis != SDL_CONTROLLER_AXIS_RIGHTY) return;
    if (value >= -STICK_DEAD_ZONE && value <= STICK_DEAD_ZONE) return;
    // The step grows with the deflection: 12001, just past the dead zone, gives 17 pixels per
    // call, and the full 32767 gives 47.
    scroll_by(v, value * v->line_height * 6 / 32768);
}

void readme_update_thumb(ReadmeView* thumb_owner) {
    ReadmeView& v = *thumb_owner;
    if (!v.scrollbar_shown) {
        v.thumb = Rect{0, 0, 0, 0};
        return;
    }
    const double view = v.text_area.h;
    const double content = v.content_height > 0 ? v.content_height : 1;
    // The thumb takes the same share of the track as the visible part takes of the content: a view
    // of 628 over 1256 pixels of content gives 314.
    int h = int(view * view / content);
    // The track height is applied last, so a track shorter than the minimum thumb still contains
    // it.
    h = std::min(std::max(h, THUMB_MIN_H), v.track.h);
    const double f = v.max_scroll != 0 ? double(v.scroll) / v.max_scroll : 0.0;
    v.thumb = Rect{v.track.x, v.track.y + nearest((v.track.h - h) * f), v.track.w, h};
}

int readme_badge_check(ReadmeView* v, SDL_Renderer* renderer, Rect badge_rect, Press press) {
    if (v->open || !point_in_rect(press.x, press.y, badge_rect)) return 0;
    readme_open(v, renderer);
    return 1;
}

// Carried from line to line by draw_line: y moves down one line per call, and bold lets a span
// that was opened on one wrapped line go on in the next.
struct DrawPass {
    SDL_Renderer* renderer;
    Rect area;
    int y;
    int line_height;
    int bold;
};

static void draw_line(const ReadmeLine& line, void* context) {
    auto* pass = static_cast<DrawPass*>(context);
    if (!line.blank) {
        const int visible = pass->y + pass->line_height >= pass->area.y && pass->y <= pass->area.y + pass->area.h;
        // Lines outside the area still go through draw_readme_span, with a null renderer, because
        // the bold state they leave behind is what the following visible lines start from.
        draw_readme_span(visible ? pass->renderer : nullptr, line.begin, line.end, pass->area.x, pass->y,
                         MODAL_TEXT_COLOUR, &pass->bold);
    }
    pass->y += pass->line_height;
}

static void draw_view(ReadmeView* view, SDL_Renderer* renderer, int w, int h) {
    const ReadmeView& v = *view;
    draw_modal_frame(renderer, w, h, v.panel, v.close_box, "README");

    // Lines that are partly inside the area are drawn whole, so the clip is what keeps them off
    // the header and the panel's edge.
    const SDL_Rect clip = sdl_rect(v.text_area);
    SDL_RenderSetClipRect(renderer, &clip);
    if (text_is_empty(v.text)) {
        draw_text(renderer, "(readme.txt not found)", v.text_area.x, v.text_area.y - v.scroll, MODAL_TEXT_COLOUR);
    } else {
        DrawPass pass = {renderer, v.text_area, v.text_area.y - v.scroll, v.line_height, 0};
        readme_walk_lines(v.text, v.text_area.w, draw_line, &pass);
    }
    SDL_RenderSetClipRect(renderer, nullptr);

    if (v.scrollbar_shown) {
        readme_update_thumb(view);
        fill_rect(renderer, v.track, 0xFF464646u);
        fill_rect(renderer, v.thumb, 0xFFC8C8C8u);
        outline_rect(renderer, v.thumb, 0xFF282828u);
    }
}

int readme_input(ReadmeView* view, Rect badge_rect, Press press) {
    ReadmeView& v = *view;
    if (!v.open) return 0;
    const int mx = press.x, my = press.y;
    if (point_in_rect(mx, my, v.close_box)) {
        readme_close(view);
        // Set here and not in readme_close, so a close through readme_toggle gets no extra frame.
        v.closed_now = 1;
        return 1;
    }
    if (!point_in_rect(mx, my, v.panel)) {
        if (point_in_rect(mx, my, badge_rect)) return 1;  // the badge opened it: nothing more to do there
        readme_close(view);
        v.closed_now = 1;
        return 0;  // a click outside also acts on what it hits
    }
    if (v.scrollbar_shown) {
        readme_update_thumb(view);
        if (point_in_rect(mx, my, v.thumb)) {
            v.dragging = 1;
            // Remembers where on the thumb it was taken, so that it does not jump to the pointer
            // when the drag starts.
            v.drag_offset = my - v.thumb.y;
        } else if (point_in_rect(mx, my, v.track)) {
            // A press on the track above or below the thumb moves by one text area height;
            // readme_scroll_to stops it at either end.
            if (my < v.thumb.y) {
                readme_scroll_to(view, v.scroll - v.text_area.h);
            } else if (my > v.thumb.y + v.thumb.h) {
                readme_scroll_to(view, v.scroll + v.text_area.h);
            }
        }
    }
    return 1;
}

void readme_follow_pointer(ReadmeView* view, const Pointer& pointer) {
    ReadmeView& v = *view;
    if (!v.open || !v.dragging) return;
    if (!v.scrollbar_shown || !pointer_left_held(pointer)) {
        v.dragging = 0;
        return;
    }
    readme_update_thumb(view);
    const int room = v.track.h - v.thumb.h;
    const int t = std::clamp(pointer.y - v.drag_offset, v.track.y, v.track.y + std::max(room, 0));
    // The inverse of readme_update_thumb: with 314 pixels of room and max_scroll 628, a thumb top
    // 157 below the track's top gives scroll 314. A thumb that fills the track leaves no room to
    // divide by, so the offset is 0.
    readme_scroll_to(view, room > 0 ? nearest(double(t - v.track.y) / room * v.max_scroll) : 0);
}

void readme_draw(ReadmeView* view, SDL_Renderer* renderer, int w, int h) {
    // The frame that closes it still draws it once more.
    if (!view->open && !view->closed_now) return;
    view->closed_now = 0;
    draw_view(view, renderer, w, h);
}
