// The main screen's foreground: track list, transport bar and badge.
#pragma once

#include <cstddef>

#include "player/buttons.h"
#include "player/config.h"

struct SDL_Renderer;

// Placed every frame by draw_badge from the renderer's output size.
extern Rect badge_rect;

void draw_track_list(SDL_Renderer* renderer);
void draw_transport_bar(SDL_Renderer* renderer, const ButtonLayout& layout, const int hover[BUTTON_COUNT]);
// Places badge_rect, lets the README viewer see a click on it, draws it; reports the output size.
void draw_badge(SDL_Renderer* renderer, int* bw, int* bh);

// Seconds to whole seconds, halves away from zero; negative (and NaN) gives 0.
int whole_seconds(double seconds);
// The time text after the play mark, " position/length" as m:ss each, cut to `size` bytes.
void format_track_time(double position_s, double length_s, char* out, size_t size);
