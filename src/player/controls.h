// The listening controls: seeking within the playing track, the volume and the repeat mode, each
// change shown for a moment; volume and repeat remembered in the settings file.
#pragma once

#include <cstdint>

#include "album/settings.h"

struct Player;

// Moves the playing track to `us` microseconds from its start (by `us` from where it stands);
// a time past its end goes on to the next track as an end would.
void seek_to(Player* player, int64_t us);
void seek_by(Player* player, int64_t us);
// Sets the volume (clamped to 0..100 %) and remembers it.
void change_volume(Player* player, int percent);
// Sets the repeat mode and remembers it.
void change_repeat(Player* player, RepeatMode mode);
