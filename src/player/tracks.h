// Asking for, selecting and advancing tracks: the UI thread's steps over the catalogue.
#pragma once

#include <cstdint>

struct Player;

constexpr uint32_t ADVANCE_GUARD_MS = 200;

// Looks for a row not found yet on the disk (disk_look). play != 0 marks a row not found yet or
// loading to start once ready. Out-of-range indices are ignored.
void request_track(Player* player, int32_t index, int32_t play);
// Pauses the current track and plays the row from its start if it is ready; otherwise marks it
// to start when ready and requests it. Out-of-range indices are ignored.
void select_track(Player* player, int32_t index);
// Selects the first ready row marked to play once ready.
void start_when_ready(Player* player);
// The row that follows the current one at its end, as the repeat mode says: the next ready row
// (wrapping, album), the same row (track), the next ready row below it (off); -1 when none.
int32_t following_track(const Player* player);
// What the current track's end does: the following row starts; with none (repeat off after the
// last ready row) the player stays paused at the end.
void track_ended(Player* player);
// Resumes; a track standing at its end (the album played out) starts the album again instead.
void resume(Player* player);
// Per frame: takes over the track the engine moved on to by itself at the current one's end,
// keeps the following track queued with the engine so it starts without a gap, and when the
// current track has ended anyway (no queue), runs track_ended (at most once per ADVANCE_GUARD_MS).
// With nothing started, the lowest ready row.
void auto_advance(Player* player);
