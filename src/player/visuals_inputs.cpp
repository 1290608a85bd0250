/*
 * Holds the globals the visuals read; bar_levels either owns an array allocated by
 * fill_player_config or, after visuals_inputs_refresh, borrows the Player's.
 */
#include "player/visuals_inputs.h"

#include <cstdlib>

#include "player/config.h"
#include "player/player.h"

PlayerConfig player_config;
int32_t current_track = 0;
float* bar_levels = nullptr;

int fill_player_config() {
    fill_player_config(&player_config);
    free_bar_levels();
    bar_levels = static_cast<float*>(std::calloc(static_cast<size_t>(player_config.bar_count), sizeof(float)));
    return bar_levels != nullptr ? 1 : 0;
}

void free_bar_levels() {
    std::free(bar_levels);
    bar_levels = nullptr;
}

void visuals_inputs_refresh(const Player* player) {
    const PlayerConfig& from = player->config;
    PlayerConfig& to = player_config;
    to.window_w = from.window_w;
    to.window_h = from.window_h;
    to.bar_count = from.bar_count;
    to.bars_x = from.bars_x;
    to.bars_y = from.bars_y;
    to.bars_w = from.bars_w;
    to.bars_h = from.bars_h;
    current_track = player->current_track;
    bar_levels = player->bar_levels;
}

// Drops a borrowed pointer without freeing it, since that array belongs to the Player;
// free_bar_levels is for one made by fill_player_config.
void visuals_inputs_clear() { bar_levels = nullptr; }
