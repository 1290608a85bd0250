// The notice panel: tells the listener that the track they picked is not on a loaded disk yet.
// Raised by a selection of a row that is not ready; it stays until dismissed (its "[x]", a
// click, play/pause) or until that row starts playing.
#pragma once

#include <cstdint>

#include "shared/draw.h"

struct SDL_Renderer;

extern const char* const NOTICE_MESSAGE;  // "Insert the other disks in the album to load other tracks"

struct NoticePanel {
    int visible;
    Rect panel;          // placed every frame, centred on the output
    Rect close_box;      // the "[x]" in the header
    int32_t track;       // the row whose selection raised it
};

// Shows the panel for `track`.
void raise_notice(NoticePanel* notice, int32_t track);
void dismiss_notice(NoticePanel* notice);

// The panel's place on a w x h output: centred, as wide as the message with 16-pixel margins.
void notice_layout(int w, int h, Rect* panel, Rect* close_box);

// While visible: drawn over everything on the w x h output.
void notice_draw(NoticePanel* notice, SDL_Renderer* renderer, int w, int h);
