/*
 * Hands the frame's input to the notes view and the player's actions: presses first, in order,
 * then the pointer, then the scrolls. A press the notes or the badge claims never reaches the
 * actions.
 */
#include "player/widgets.h"

#include "player/actions.h"
#include "player/screen.h"

int route_press(PlayerShell* shell, Press press) {
    Player* p = &shell->player;
    // Any press takes the notice away, and still acts on what it hits.
    dismiss_notice(&p->notice);
    if (readme_input(&p->readme_view, p->badge_rect, press)) return 0;
    if (readme_badge_check(&p->readme_view, shell->renderer, p->badge_rect, press)) return 0;
    return apply_action(shell, click_action(shell, press.x, press.y));
}

int run_widgets(PlayerShell* shell, int out_w, int out_h) {
    Player* p = &shell->player;
    const FrameInput& in = shell->input;
    // Placed before the presses, which are tested against this rectangle.
    p->badge_rect = badge_place(out_w, out_h);
    int quit = 0;
    // The |= keeps an earlier request to quit while the remaining presses are still handled.
    for (int i = 0; i < in.press_count; ++i) quit |= route_press(shell, in.presses[i]);
    readme_follow_pointer(&p->readme_view, in.pointer);
    for (int i = 0; i < in.scroll_count; ++i) {
        const Scroll& s = in.scrolls[i];
        switch (s.kind) {
            case SCROLL_WHEEL: readme_on_wheel(&p->readme_view, s.value); break;
            case SCROLL_STICK: readme_on_stick(&p->readme_view, s.axis, static_cast<int16_t>(s.value)); break;
            case SCROLL_SWIPE: readme_on_drag(&p->readme_view, window_scale_swipe(p->window_scale, s.value, SWIPE_UNITS)); break;
        }
    }
    return quit;
}
