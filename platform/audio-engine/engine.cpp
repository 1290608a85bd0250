#include "lantern_audio.h"

int BASS_Init(int, uint32_t, uint32_t, void*, const void*) { return 0; }
int BASS_Free(void) { return 0; }
uint32_t BASS_MusicLoad(int, const void*, uint64_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t BASS_StreamCreateFile(int, const void*, uint64_t, uint64_t, uint32_t) { return 0; }
int BASS_ChannelPlay(uint32_t, int) { return 0; }
int BASS_ChannelPause(uint32_t) { return 0; }
int BASS_ChannelStop(uint32_t) { return 0; }
int BASS_ChannelSetPosition(uint32_t, uint64_t, uint32_t) { return 0; }
uint64_t BASS_ChannelGetPosition(uint32_t, uint32_t) { return (uint64_t)-1; }
uint64_t BASS_ChannelGetLength(uint32_t, uint32_t) { return (uint64_t)-1; }
double BASS_ChannelBytes2Seconds(uint32_t, uint64_t) { return -1.0; }
uint32_t BASS_ChannelGetData(uint32_t, void*, uint32_t) { return (uint32_t)-1; }
