#include "player/player.h"

#include <cstdlib>

int player_init(Player* p) {
    fill_player_config(&p->config);
    p->catalogue_lock = nullptr;
    p->stop_threads = 0;
    p->current_track = 0;
    p->current_channel = 0;
    p->paused = 0;
    p->controller = ControllerState{nullptr, -1};
    p->readme_view = ReadmeView{};
    p->badge_rect = Rect{0, 0, 0, 0};
    p->pointer = Pointer{0, 0, 0, 0};
    p->frame_presses = 0;
    p->loading = TrackLoading{nullptr, 1, 0, nullptr, std::malloc, 0, 0};
    p->notice = NoticePanel{};
    p->mpris = nullptr;
    p->mpris_event = 0;
    p->drop_taken = 0;
    free_bar_levels(p);
    p->bar_levels = static_cast<float*>(std::calloc(static_cast<size_t>(p->config.bar_count), sizeof(float)));
    return p->bar_levels != nullptr ? 1 : 0;
}

void free_bar_levels(Player* p) {
    std::free(p->bar_levels);
    p->bar_levels = nullptr;
}
