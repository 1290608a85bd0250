// One frame of the player: input, actions, the widgets, the track steps, the drawing.
#pragma once

#include "player/shell.h"

// One frame: input, actions, the widgets, the track steps, the drawing when visible, the media
// controls. Returns 1 when a quit was asked for. Pacing is the caller's.
int player_frame(PlayerShell* shell);

// The frame's drawing alone, from the state as it stands, ending in the present (what is heard
// is sampled first: the bars read the playing channel's spectrum, when there is one).
void draw_frame(PlayerShell* shell, int out_w, int out_h);

// The track steps alone (disk poll, start when ready, auto-advance): what a frame does for the
// album when nothing is drawn, for a page whose frames stop while it is hidden.
void player_track_steps(PlayerShell* shell);

// player_open, the paced loop of frames, player_close; returns the exit status.
int player_run(PlayerShell* shell, const PlayerOptions& options);
