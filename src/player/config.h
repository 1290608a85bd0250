// The player's built-in configuration: the screen's layout and colours and the start-up line,
// free of any state (the shell owns the one instance, in Player; the rows are the catalogue's).
#pragma once

#include <cstdint>


struct PlayerConfig {
    int32_t window_w;
    int32_t window_h;
    int32_t bar_count;
    int32_t bars_x;
    int32_t bars_y;
    int32_t bars_w;
    int32_t bars_h;
    int32_t list_x;
    int32_t list_y;
    int32_t list_line_h;
    uint32_t colour_current;
    uint32_t colour_ready;
    uint32_t colour_other;
    char status_line[128];
};

// Fills *c with the defaults.
void fill_player_config(PlayerConfig* c);
