/*
 * Fills the player's configuration with fixed layout values, colours and a status line.
 */
#include "player/config.h"

#include <cstring>

void fill_player_config(PlayerConfig* config) {
    PlayerConfig& c = *config;
    c.window_w = 640;
    c.window_h = 480;
    c.bar_count = 64;
    c.bars_x = 65;
    c.bars_y = 3;
    c.bars_w = 267;
    c.bars_h = 70;
    c.list_x = 10;
    c.list_y = 350;
    c.list_line_h = 8;
    c.colour_current = 0xFFFFFFFF;
    c.colour_ready = 0xFF000000;
    c.colour_other = 0xFF808080;
    std::strncpy(c.status_line, "Playing musicdisk. Press ESC to quit", sizeof c.status_line - 1);
    // strncpy writes no terminator when the text fills its limit, so the last byte is set here.
    c.status_line[sizeof c.status_line - 1] = '\0';
}
