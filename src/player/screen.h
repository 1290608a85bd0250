// The main screen's foreground: track list, transport bar and badge.
#pragma once

#include <cstddef>

#include "player/buttons.h"
#include "shared/draw.h"

struct Player;
struct PlayerConfig;
struct SDL_Renderer;

void draw_track_list(SDL_Renderer* renderer, const Player* player);
void draw_transport_bar(SDL_Renderer* renderer, const PlayerConfig* config, const ButtonLayout& layout,
                        const int hover[BUTTON_COUNT]);
// Where the badge sits on an out_w x out_h output: the bottom-right corner.
Rect badge_place(int out_w, int out_h);
void draw_badge(SDL_Renderer* renderer, Rect badge);

// A listening change ("Volume 80%", "Repeat: track", "0:42 / 3:05") beside the transport bar,
// where nothing else is drawn; nothing when `line` is null.
void draw_change_line(SDL_Renderer* renderer, const PlayerConfig* config, const char* line);

// Seconds to whole seconds, halves away from zero; negative (and NaN) gives 0.
int whole_seconds(double seconds);
// The time text after the play mark, " position/length" as m:ss each, cut to `size` bytes.
void format_track_time(double position_s, double length_s, char* out, size_t size);
