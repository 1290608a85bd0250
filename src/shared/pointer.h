// The mouse as one frame sees it: sampled once a frame, in the 640×480 frame's coordinates, and
// handed to everything that reads it (hover, the notes' drag); its presses come from the frame's
// events, one by one.
#pragma once

#include <cstdint>

struct Pointer {
    int x, y;
    uint32_t buttons;  // held (SDL button masks); a press that arrived this frame counts as held
};

// Where the left button went down, in frame coordinates.
struct Press {
    int x, y;
};

// This frame's pointer from the polled position and buttons, and the buttons whose press events
// reached the frame (a press and release within one frame is a click).
Pointer pointer_next(int x, int y, uint32_t held, uint32_t press_events);

int pointer_left_held(const Pointer& p);
