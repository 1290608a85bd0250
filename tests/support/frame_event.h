// One SDL event through the frame's input as player_frame takes it, without the rest of a frame.
#pragma once

#include <SDL.h>

#include "player/input.h"
#include "player/actions.h"
#include "player/widgets.h"

// A device or a drop is handled at once; anything else fills a FrameInput whose actions are
// applied, then its presses offered to the widgets. Returns 1 when it asks to quit.
inline int send_through_frame(PlayerShell* shell, const SDL_Event& e) {
    if (device_event(&shell->player, e)) return 0;
    FrameInput in{};
    frame_input_begin(&in);
    frame_input_event(&in, e);
    int quit = 0;
    for (int i = 0; i < in.action_count; ++i) quit |= apply_action(shell, in.actions[i]);
    for (int i = 0; i < in.press_count; ++i) quit |= route_press(shell, in.presses[i]);
    return quit;
}
