/*
 * Puts a Player into its starting state and ties its catalogue to the player's own stop flag.
 */
#include "player/player.h"

void player_init(Player* p) {
    fill_player_config(&p->config);
    catalogue_init(&p->catalogue);
    // The catalogue holds a pointer into this Player, so the Player has to stay at the same
    // address from here on.
    p->catalogue.stop = &p->stop_threads;
    disk_poll_init(&p->disk, &p->catalogue);
    p->stop_threads = 0;
    p->current_track = 0;
    p->current_channel = 0;
    p->paused = 0;
    listening_init(&p->listening, ListeningSettings{});
    p->calm_chosen = 0;
    for (float& level : p->bar_levels) level = 0.0f;
    p->controller = ControllerState{nullptr, -1};
    p->readme_view = ReadmeView{};
    p->badge_rect = Rect{0, 0, 0, 0};
    p->window_scale = WindowScale{};
    p->loading = TrackLoading{0};
    p->notice = NoticePanel{};
    p->mpris = nullptr;
    p->drop_taken = 0;
}
