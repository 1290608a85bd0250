// The main screen's foreground: track list, transport bar and badge.
#pragma once

#include <cstddef>

#include "player/buttons.h"

struct Player;
struct PlayerConfig;
struct SDL_Renderer;

void draw_track_list(SDL_Renderer* renderer, const Player* player);
void draw_transport_bar(SDL_Renderer* renderer, const PlayerConfig* config, const ButtonLayout& layout,
                        const int hover[BUTTON_COUNT]);
// Places player->badge_rect, lets the README viewer see a click on it, draws it; reports the output size.
void draw_badge(SDL_Renderer* renderer, Player* player, int* bw, int* bh);

// Seconds to whole seconds, halves away from zero; negative (and NaN) gives 0.
int whole_seconds(double seconds);
// The time text after the play mark, " position/length" as m:ss each, cut to `size` bytes.
void format_track_time(double position_s, double length_s, char* out, size_t size);
