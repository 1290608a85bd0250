// The frame's picture: what is heard sampled once, then the background, the logo, the bars, the
// track list, the transport bar, the badge, the panels, and the present.
#pragma once

#include "player/shell.h"

// One look at the engine for everything that shows what is heard (Player::now); the bars' levels
// only when they will be drawn.
void sample_now_playing(Player* player, int with_levels);

// The drawing alone, from the state as it stands, ending in the present.
void draw_frame(PlayerShell* shell, int out_w, int out_h);
