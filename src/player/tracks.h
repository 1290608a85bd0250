// Finding, loading, selecting and advancing tracks: the "loader" thread and the per-frame steps.
#pragma once

#include <cstddef>
#include <cstdint>

struct Player;
struct TrackEntry;

constexpr uint32_t DISK_POLL_INTERVAL_MS = 5000;
constexpr uint32_t ADVANCE_GUARD_MS = 200;
constexpr int32_t LOADER_CHUNK_BYTES = 32768;

// 1 when the row's path contains "tide.mo3" or its title is "Tide Hours" (ASCII, any case).
int is_starter_track(const TrackEntry& row);
// UI thread. Probes an unchecked or missing row's file and queues it; for the starter track
// without a file, waits for the audio device and plays the synthesised piece instead.
// play != 0 marks the row to start once ready. Out-of-range indices are ignored.
void request_track(Player* player, int32_t index, int32_t play);
// UI thread. Pauses the current track and plays the row from its start if it is ready;
// otherwise marks it to start when ready and requests it. Out-of-range indices are ignored.
void select_track(Player* player, int32_t index);
// SDL_ThreadFunction "loader", given the Player: loads queued rows, lowest first; ends when it
// sees stop_threads.
int loader_thread(void* player);
// One pass of the loader: loads the lowest queued row, if any, and returns its index (else -1).
// The web build, which has no loader thread, calls it from the frame.
int loader_step(Player* player);
// Per frame: probes unchecked and missing rows when more than DISK_POLL_INTERVAL_MS have
// passed since *timer (or at once when loading.poll_now is set), then sets *timer to now.
void disk_poll(Player* player, uint32_t* timer);
// UI thread. Looks for the rows not found yet (unchecked or missing) in `folder`, under their
// own file names; rows queued, loading or ready keep their files, so the track playing goes on.
// Polling resumes. Returns 0 and changes nothing when a path in the folder would not fit a row.
int use_album_folder(Player* player, const char* folder);
// Per frame: selects the first ready row marked play_when_ready.
void start_when_ready(Player* player);
// Per frame, after present: when the current track has ended, selects the next ready one (at
// most once per ADVANCE_GUARD_MS); with nothing started, the lowest ready row.
void auto_advance(Player* player);
