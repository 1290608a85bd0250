// One SDL event through the frame's input as player_frame takes it, without the rest of a frame.
#pragma once

#include <SDL.h>

#include "player/input.h"
#include "player/actions.h"
#include "player/frame.h"

// A device or a drop is handled at once; anything else fills a FrameInput whose actions, then
// presses on the screen, are applied. Returns 1 when it asks to quit.
inline int send_through_frame(PlayerShell* shell, const SDL_Event& e) {
    if (device_event(&shell->player, e)) return 0;
    FrameInput in{};
    frame_input_begin(&in);
    frame_input_event(&in, e);
    int quit = 0;
    for (int i = 0; i < in.action_count; ++i) quit |= apply_action(shell, in.actions[i]);
    for (int i = 0; i < in.press_count; ++i)
        quit |= apply_action(shell, click_action(shell, in.presses[i].x, in.presses[i].y));
    return quit;
}
