#include "audio/tracks.h"

#include "player/config.h"

uint8_t* starter_wav = nullptr;
int disk_poll_active = 1;
uint32_t last_advance_tick = 0;

int is_starter_track(const TrackEntry&) { return 0; }
void request_track(int32_t, int32_t) {}
void select_track(int32_t) {}
int loader_thread(void*) { return 0; }
void disk_poll(uint32_t*) {}
void start_when_ready() {}
void auto_advance() {}
