// The player's state in words, for the page's document that screen readers read beside the
// canvas: each track's title and state, the transport, the volume and calm mode.
#pragma once

#include <cstddef>
#include <string>

struct Player;

// Row `index`'s state as a listener hears it: "playing", "paused", "ready", "loading 40 %" or
// "waiting for its disk".
void access_row_state(const Player* player, int index, char* out, size_t size);

// The whole state as one JSON object: {"current":row or -1,"paused":0|1,"volume":percent,
// "calm":0|1,"tracks":[{"title":...,"state":...},...]}. Equal text, equal state: the page is
// told only when it changes.
std::string access_state_json(const Player* player, int calm);
