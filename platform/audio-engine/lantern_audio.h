// liblantern-audio: the player's audio engine, loaded at run time by name.
// Twelve C entry points. Handles are opaque uint32 values, 0 = none. Byte positions and
// lengths are of 16-bit stereo at the channel's rate (4 bytes per frame).
// Errors: creators return 0, BOOL calls 0, 64-bit queries (uint64_t)-1, Bytes2Seconds a
// negative value, GetData (uint32_t)-1. Every entry point is safe from any thread.
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#define LANTERN_AUDIO_API __declspec(dllexport)
#else
#define LANTERN_AUDIO_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define BASS_MUSIC_POSRESET 0x8000u
#define BASS_MUSIC_PRESCAN 0x20000u
#define BASS_STREAM_PRESCAN 0x20000u
#define BASS_POS_BYTE 0u
#define BASS_DATA_FFT2048 0x80000003u

// Brings up SDL audio and opens the default device (device -1) as signed 16-bit stereo at
// freq. Fails when no device opens or when already initialised.
LANTERN_AUDIO_API int BASS_Init(int device, uint32_t freq, uint32_t flags, void* win, const void* dsguid);
// Releases every channel (their handles die) and closes the device.
LANTERN_AUDIO_API int BASS_Free(void);
// Loads a module from memory (mem must be 1); the engine copies the image. With
// BASS_MUSIC_PRESCAN the length is known at once. Plays once and stops at its end.
LANTERN_AUDIO_API uint32_t BASS_MusicLoad(int mem, const void* file, uint64_t offset, uint32_t length,
                                          uint32_t flags, uint32_t freq);
// Creates a stream over a RIFF/WAVE 16-bit PCM image in memory (mem must be 1); plays straight
// from the caller's buffer, which must outlive the stream.
LANTERN_AUDIO_API uint32_t BASS_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length,
                                                 uint32_t flags);
// restart = 0 resumes where the channel stands.
LANTERN_AUDIO_API int BASS_ChannelPlay(uint32_t handle, int restart);
// Stops output and keeps the position.
LANTERN_AUDIO_API int BASS_ChannelPause(uint32_t handle);
LANTERN_AUDIO_API int BASS_ChannelStop(uint32_t handle);
// mode BASS_POS_BYTE; position 0 rewinds.
LANTERN_AUDIO_API int BASS_ChannelSetPosition(uint32_t handle, uint64_t pos, uint32_t mode);
LANTERN_AUDIO_API uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode);
LANTERN_AUDIO_API uint64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode);
// bytes / (rate * 4).
LANTERN_AUDIO_API double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t pos);
// With BASS_DATA_FFT2048: 1024 floats, magnitudes of a Hann-windowed 2048-point real FFT of
// the latest 2048 frames the channel produced (mono mix); returns bytes written.
LANTERN_AUDIO_API uint32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length);

#ifdef __cplusplus
}
#endif
