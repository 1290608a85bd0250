// Stand-in engine files for the binding's tests. Built three times:
// - without FAKE_ENGINE_COMPLETE it lacks BASS_ChannelStop;
// - with it, every required name is there; FAKE_ENGINE_SLOW_LOAD makes loading the file take 40 ms,
//   which widens the window in which concurrent first calls could race;
// - FAKE_ENGINE_LATE_DEVICE: BASS_Init fails twice before the device "appears".
// Its answers are all "success" so that any use of it by the binding would show.
#include "lantern_audio.h"

#include <unistd.h>

#if defined(FAKE_ENGINE_LATE_DEVICE)
#include <atomic>
static std::atomic<int> init_calls{0};
int BASS_Init(int, uint32_t, uint32_t, void*, const void*) { return ++init_calls > 2 ? 1 : 0; }
#else
int BASS_Init(int, uint32_t, uint32_t, void*, const void*) { return 1; }
#endif
int BASS_Free(void) { return 1; }
uint32_t BASS_MusicLoad(int, const void*, uint64_t, uint32_t, uint32_t, uint32_t) { return 7; }
uint32_t BASS_StreamCreateFile(int, const void*, uint64_t, uint64_t, uint32_t) { return 7; }
int BASS_ChannelPlay(uint32_t, int) { return 1; }
int BASS_ChannelPause(uint32_t) { return 1; }
int BASS_ChannelSetPosition(uint32_t, uint64_t, uint32_t) { return 1; }
uint64_t BASS_ChannelGetPosition(uint32_t, uint32_t) { return 4000; }
uint64_t BASS_ChannelGetLength(uint32_t, uint32_t) { return 12345; }
double BASS_ChannelBytes2Seconds(uint32_t, uint64_t) { return 3.5; }
uint32_t BASS_ChannelGetData(uint32_t, void*, uint32_t) { return 4096; }

#if defined(FAKE_ENGINE_COMPLETE)
int BASS_ChannelStop(uint32_t) { return 1; }
#endif
#if defined(FAKE_ENGINE_SLOW_LOAD)
__attribute__((constructor)) static void slow_load() { usleep(40000); }
#endif
