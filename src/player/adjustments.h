// The listener's adjustments: seeking within the playing track, the volume and the repeat mode, each
// change shown for a moment, and calm mode; volume, repeat and calm remembered in the settings file.
#pragma once

#include <cstdint>

#include "album/settings.h"

struct Player;
struct Visuals;

// Moves the playing track to `us` microseconds from its start (by `us` from where it stands);
// a time past its end goes on to the next track as an end would.
void seek_to(Player* player, int64_t us);
void seek_by(Player* player, int64_t us);
// Sets the volume (clamped to 0..100 %) and remembers it.
void change_volume(Player* player, int percent);
// Sets the repeat mode and remembers it.
void change_repeat(Player* player, RepeatMode mode);
// Turns calm mode on or off as the listener chose, and remembers it.
void change_calm(Player* player, Visuals* visuals, int on);
