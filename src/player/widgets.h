// The frame's widgets under the mouse: each press is offered from the top down (the notice, the
// notes, the badge, then the transport buttons and the track rows) and the first that claims it
// takes it; then the notes' drag and scrolling.
#pragma once

#include "player/shell.h"

// One press through the widgets; returns 1 when what it hit asks to quit.
int route_press(PlayerShell* shell, Press press);

// The frame's presses, drag and scrolls, on a w x h output; returns 1 when a press asked to quit.
int run_widgets(PlayerShell* shell, int out_w, int out_h);
