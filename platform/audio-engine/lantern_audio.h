// liblantern-audio: the player's audio engine, loaded at run time by name.
// Its C entry points, each with what it does, are listed once in lantern_audio_entries.h.
// Handles are opaque uint32 values, 0 = none. Byte positions and lengths are of 16-bit stereo
// at the channel's rate (4 bytes per frame).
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
// GetPosition mode flag and GetData flag: the channel as it reaches the listener's ears (the frame
// at the speakers and the spectrum of the 2048 frames ending there), where the output plays the
// mix far behind it (a web page); elsewhere the same as without it.
#define LANTERN_POS_HEARD 0x40000000u
#define LANTERN_DATA_HEARD 0x40000000u
// MusicLoad flag: a decoding channel, never mixed or played; read it with BASS_ChannelGetData.
#define BASS_MUSIC_DECODE 0x200000u
// StreamCreateFile flag: the same for a WAV stream.
#define BASS_STREAM_DECODE 0x200000u
// BASS_SetConfig option: stereo separation of modules in percent, 0..200 (0 = mono), default 100.
#define BASS_CONFIG_LANTERN_STEREO_SEPARATION 0x10900u
// BASS_SetConfig option: module interpolation taps, 1, 2, 4 or 8; 0 = libopenmpt's default.
#define BASS_CONFIG_LANTERN_INTERPOLATION 0x10901u
// BASS_SetConfig option: output volume in percent, 0..100, default 100 (every sample unchanged),
// applied to the mix after clipping; decode channels are not scaled.
#define BASS_CONFIG_LANTERN_VOLUME 0x10902u
// BASS_ChannelIsActive results.
#define BASS_ACTIVE_STOPPED 0u
#define BASS_ACTIVE_PLAYING 1u

#define LANTERN_AUDIO_REQUIRED 1
#define LANTERN_AUDIO_OPTIONAL 0
#define LANTERN_AUDIO_ENTRY(ret, name, params, need) LANTERN_AUDIO_API ret name params;
#include "lantern_audio_entries.h"
#undef LANTERN_AUDIO_ENTRY

#ifdef __cplusplus
}
#endif
