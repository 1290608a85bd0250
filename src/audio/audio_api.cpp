#include "audio/audio_api.h"

AudioApi audio_api = {};
std::atomic<int> audio_ready{0};

int audio_ensure_loaded() { return 0; }
void audio_play(uint32_t) {}
void audio_pause(uint32_t) {}
void audio_rewind(uint32_t) {}
uint64_t audio_position(uint32_t) { return 0; }
uint64_t audio_length(uint32_t) { return 0; }
double audio_seconds(uint32_t, uint64_t) { return 0.0; }
int audio_boot(void*) { return 1; }
int audio_wait_ready(const std::atomic<int>*) { return 0; }
void audio_release() {}
