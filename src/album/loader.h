// The "loader" thread: reads queued track files (or makes the starter, see audio/track_source.h)
// and hands them to the engine, one row at a time, lowest first. It touches the catalogue alone,
// never the Player.
#pragma once

#include <cstdint>

struct Catalogue;

// One pass: loads the lowest queued row, if any, and returns its index (else -1). The page, which
// has no loader thread, calls it between frames.
int32_t loader_step(Catalogue* catalogue);
// SDL_ThreadFunction "loader", given the Catalogue; ends when the catalogue's stop flag is raised.
int loader_thread(void* catalogue);
