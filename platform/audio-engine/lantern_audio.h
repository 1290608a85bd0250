// liblantern-audio: the player's audio engine, loaded at run time by name.
// Thirteen C entry points. Handles are opaque uint32 values, 0 = none. Byte positions and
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
// MusicLoad flag: a decoding channel, never mixed or played; read it with BASS_ChannelGetData.
#define BASS_MUSIC_DECODE 0x200000u
// StreamCreateFile flag: the same for a WAV stream.
#define BASS_STREAM_DECODE 0x200000u
// BASS_SetConfig option: stereo separation of modules in percent, 0..200 (0 = mono), default 100.
#define BASS_CONFIG_LANTERN_STEREO_SEPARATION 0x10900u
// BASS_SetConfig option: module interpolation taps, 1, 2, 4 or 8; 0 = libopenmpt's default.
#define BASS_CONFIG_LANTERN_INTERPOLATION 0x10901u

// Device -1 or 1: brings up SDL audio and opens the default device (device -1, or 1) as signed 16-bit stereo
// at freq (8000..192000), converted by SDL if the hardware differs. flags, win and dsguid are
// ignored. Fails when no device opens or when already initialised. Device 0 is "no sound":
// the engine starts without touching SDL audio, so decode channels can be made and read with
// no device at all; other channels may be created but are never heard.
LANTERN_AUDIO_API int BASS_Init(int device, uint32_t freq, uint32_t flags, void* win, const void* dsguid);
// Releases every channel (their handles die, and their values are not handed out again soon),
// closes the device and quits SDL audio; BASS_Init may follow. Fails when not initialised.
LANTERN_AUDIO_API int BASS_Free(void);
// Loads a module of any format libopenmpt reads from memory (mem must be non-zero) at
// file + offset; the caller may free the image on return. freq must be 0 or the device rate:
// modules render at the device rate. The length is known at once (with or without
// BASS_MUSIC_PRESCAN). Plays once and stops at its end, where position == length exactly.
// BASS_MUSIC_POSRESET makes BASS_ChannelStop rewind. At most 1024 channels per BASS_Init.
LANTERN_AUDIO_API uint32_t BASS_MusicLoad(int mem, const void* file, uint64_t offset, uint32_t length,
                                          uint32_t flags, uint32_t freq);
// Creates a stream over a RIFF/WAVE image of signed 16-bit PCM, mono or stereo, at the device
// rate (other rates are refused, not resampled), found at file + offset with `length` bytes
// (mem must be non-zero). Every chunk must lie inside the RIFF chunk and the RIFF chunk inside
// `length`; fmt must come before the one data chunk. Plays straight from the caller's buffer,
// which must outlive the stream.
LANTERN_AUDIO_API uint32_t BASS_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length,
                                                 uint32_t flags);
// restart = 0 resumes where the channel stands; a channel at its end stays there (rewind it
// first). restart != 0 plays from the start. Several channels mix, clipped to 16 bits.
LANTERN_AUDIO_API int BASS_ChannelPlay(uint32_t handle, int restart);
// Stops output and keeps the position; also succeeds on a channel that is not playing.
LANTERN_AUDIO_API int BASS_ChannelPause(uint32_t handle);
// As BASS_ChannelPause; a module loaded with BASS_MUSIC_POSRESET also goes back to the start.
LANTERN_AUDIO_API int BASS_ChannelStop(uint32_t handle);
// mode BASS_POS_BYTE; position 0 rewinds. A position inside a frame means that frame; the
// length itself is allowed (the channel is then at its end), beyond it is refused. A module
// reports the position asked for; its sound resumes where libopenmpt's seek lands.
LANTERN_AUDIO_API int BASS_ChannelSetPosition(uint32_t handle, uint64_t pos, uint32_t mode);
LANTERN_AUDIO_API uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode);
LANTERN_AUDIO_API uint64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode);
// bytes / (rate * 4).
LANTERN_AUDIO_API double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t pos);
// With BASS_DATA_FFT2048 (the only request served): 1024 floats, magnitudes of a Hann-windowed
// 2048-point real FFT of the latest 2048 frames the channel produced (mono mix), scaled so a
// full-scale sine centred on a bin reads 0.5; zeros before the channel has played, the last
// picture while paused. Returns the bytes written (4096).
// With a plain byte count (no flag bits) on a decode channel: renders the next `length` bytes
// (whole frames) of 16-bit stereo on the caller's thread and advances the position; returns
// the bytes written, fewer only at the end, and (uint32_t)-1 at the end or for any other
// channel. A module decodes to exactly the samples it plays; a stream gives its own samples.
LANTERN_AUDIO_API uint32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length);
// Render settings for the whole process: they outlive BASS_Free and apply at once to every
// module, loaded or still to come (a playing one from its next rendered chunk). Returns 1, or
// 0 for an unknown option or a value out of its range.
LANTERN_AUDIO_API int BASS_SetConfig(uint32_t option, uint32_t value);

#ifdef __cplusplus
}
#endif
