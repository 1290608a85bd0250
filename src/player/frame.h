// One frame of the player: input, actions, the widgets, the track steps, the drawing.
#pragma once

#include "player/shell.h"

// One frame: input, actions, the widgets, the track steps, the drawing when visible, the media
// controls. Returns 1 when a quit was asked for. Pacing is the caller's.
int player_frame(PlayerShell* shell);

// player_open, the paced loop of frames, player_close; returns the exit status.
int player_run(PlayerShell* shell, const PlayerOptions& options);
