// Finding, loading, selecting and advancing tracks: the "loader" thread and the per-frame steps.
#pragma once

#include <cstdint>

struct TrackEntry;

constexpr uint32_t DISK_POLL_INTERVAL_MS = 5000;
constexpr uint32_t ADVANCE_GUARD_MS = 200;
constexpr int32_t LOADER_CHUNK_BYTES = 32768;
constexpr int64_t TRACK_FILE_MAX_BYTES = 33554432;

extern uint8_t* starter_wav;
extern int disk_poll_active;
extern uint32_t last_advance_tick;

int is_starter_track(const TrackEntry& row);
void request_track(int32_t index, int32_t play);
void select_track(int32_t index);
int loader_thread(void* unused);  // SDL_ThreadFunction; ends when it sees stop_threads
void disk_poll(uint32_t* timer);
void start_when_ready();
void auto_advance();
