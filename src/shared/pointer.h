// The mouse as one frame sees it: sampled once a frame, in the 640×480 frame's coordinates, and
// handed to everything that reads it (hover, the viewer, the notice), so a fresh press is told
// in one place.
#pragma once

#include <cstdint>

struct Pointer {
    int x, y;
    uint32_t buttons;  // held (SDL button masks); a press that arrived this frame counts as held
    uint32_t pressed;  // fresh this frame: not held in the previous frame's sample, or pressed now
};

// This frame's pointer from the previous frame's, the polled position and buttons, and the
// buttons whose press events reached the frame (a press and release within one frame is a click).
Pointer pointer_next(const Pointer& previous, int x, int y, uint32_t held, uint32_t press_events);

int pointer_left_pressed(const Pointer& p);
int pointer_left_held(const Pointer& p);
