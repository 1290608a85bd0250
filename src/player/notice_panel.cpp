/*
 * Raising and dismissing only change fields of the shared NoticePanel; nothing is placed or
 * painted until notice_draw next runs. That call returns at once while the flag is clear, and
 * otherwise recomputes both rectangles from the output size and stores them in the panel, so they
 * describe the last frame in which the notice was drawn.
 */
#include "player/notice_panel.h"

#include <SDL.h>

#include "player/modal_panel.h"
#include "text/font.h"

const char* const NOTICE_MESSAGE = "Insert the other disks in the album to load other tracks";

namespace {

constexpr int MARGIN = 16;        // beside the message, so it is centred with room to spare
constexpr int MESSAGE_DY = 40;    // from the panel's top to the message
constexpr int GLYPH_H = 7;

}  // namespace

void notice_layout(int w, int h, Rect* panel, Rect* close_box) {
    const int pw = text_width(NOTICE_MESSAGE) + 2 * MARGIN;
    // The height is 40 + 7 + 16 = 63, so on an output 480 high the panel starts at y = (480 - 63)
    // / 2 = 208.
    const int ph = MESSAGE_DY + GLYPH_H + MARGIN;
    *panel = Rect{(w - pw) / 2, (h - ph) / 2, pw, ph};
    const int cw = text_width("[x]");
    *close_box = Rect{panel->x + panel->w - cw - 8, panel->y + 4, cw, GLYPH_H};
}

void raise_notice(NoticePanel* notice, int32_t track) {
    notice->visible = 1;
    notice->track = track;
}

void dismiss_notice(NoticePanel* notice) { notice->visible = 0; }

void notice_draw(NoticePanel* notice, SDL_Renderer* renderer, int w, int h) {
    if (!notice->visible) return;
    notice_layout(w, h, &notice->panel, &notice->close_box);

    const Rect& p = notice->panel;
    draw_modal_frame(renderer, w, h, p, notice->close_box, "NOTICE");
    const int tw = text_width(NOTICE_MESSAGE);
    const int x = p.w - tw < 16 ? p.x + 8 : p.x + (p.w - tw) / 2;
    draw_text(renderer, NOTICE_MESSAGE, x, p.y + MESSAGE_DY, MODAL_TEXT_COLOUR);
}
