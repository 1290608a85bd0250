// The shell's side of the names the visuals still read (declared in player/config.h): it copies
// them from its Player before each frame's visuals. This goes once the visuals take parameters.
#pragma once

struct Player;

// Copies the current track, the layout and the bar_levels pointer from *player.
void visuals_inputs_refresh(const Player* player);
// Forgets the Player's array (at shutdown, before it is freed).
void visuals_inputs_clear();
