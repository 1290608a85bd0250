// Run-time binding of the audio engine: loaded on first use, a failure is final for the run,
// and without it the player runs silent.
#pragma once

#include <atomic>
#include <cstdint>

#include "lantern_audio.h"

// Entry-point types, taken from the engine's own declarations.
using BassInitFn = decltype(&::BASS_Init);
using BassFreeFn = decltype(&::BASS_Free);
using BassMusicLoadFn = decltype(&::BASS_MusicLoad);
using BassStreamCreateFileFn = decltype(&::BASS_StreamCreateFile);
using BassChannelPlayFn = decltype(&::BASS_ChannelPlay);
using BassChannelPauseFn = decltype(&::BASS_ChannelPause);
using BassChannelSetPositionFn = decltype(&::BASS_ChannelSetPosition);
using BassChannelGetPositionFn = decltype(&::BASS_ChannelGetPosition);
using BassChannelGetLengthFn = decltype(&::BASS_ChannelGetLength);
using BassChannelBytes2SecondsFn = decltype(&::BASS_ChannelBytes2Seconds);
using BassChannelGetDataFn = decltype(&::BASS_ChannelGetData);

struct AudioApi {
    BassInitFn BASS_Init;
    BassFreeFn BASS_Free;
    BassMusicLoadFn BASS_MusicLoad;
    BassStreamCreateFileFn BASS_StreamCreateFile;
    BassChannelPlayFn BASS_ChannelPlay;
    BassChannelPauseFn BASS_ChannelPause;
    BassChannelSetPositionFn BASS_ChannelSetPosition;
    BassChannelGetPositionFn BASS_ChannelGetPosition;
    BassChannelGetLengthFn BASS_ChannelGetLength;
    BassChannelBytes2SecondsFn BASS_ChannelBytes2Seconds;
    BassChannelGetDataFn BASS_ChannelGetData;
};

extern AudioApi audio_api;

// 1 once BASS_Init has succeeded on the "audio_boot" thread; never cleared.
extern std::atomic<int> audio_ready;

constexpr uint32_t AUDIO_BOOT_DELAY_MS = 50;

// 1 when the engine is loaded and all twelve entry points resolved. Safe from any thread.
int audio_ensure_loaded();

void audio_play(uint32_t handle);
void audio_pause(uint32_t handle);
void audio_rewind(uint32_t handle);
uint64_t audio_position(uint32_t handle);
uint64_t audio_length(uint32_t handle);
double audio_seconds(uint32_t handle, uint64_t bytes);

// The "audio_boot" thread function (SDL_ThreadFunction).
int audio_boot(void* unused);

// Waits, polling every 5 ms, until audio is ready (returns 1), audio start-up has failed, or
// *stop becomes non-zero when stop is given (returns 0).
int audio_wait_ready(const std::atomic<int>* stop);

// Shutdown: BASS_Free through audio_api when the engine is usable.
void audio_release();

// Test seams; the player never calls these.
// Loads the engine from this file instead of the built-in name; call before first use.
void audio_set_library_path(const char* path);
// How many times a load of the engine file was attempted since start (or the last reset).
int audio_load_attempts();
// Unloads the engine and returns the binding, audio_ready and the start-up outcome to their
// initial state. Only while no other thread uses the engine; BASS_Free is the caller's job.
void audio_reset_for_tests();

// ---- Export and listening settings: decode channels read straight from the caller's thread ----
// An engine without BASS_SetConfig (an older one) still loads; the calls below then fail cleanly.

// How modules are rendered, for playback and export alike. The defaults change nothing.
struct RenderSettings {
    int stereo_separation = 100;  // percent, 0 (mono) .. 200
    int interpolation = 0;        // libopenmpt's filter taps: 1, 2, 4 or 8; 0 = the engine's default
};

// Hands the settings to the engine (process-wide); defaults put back what an earlier call
// changed. An engine that cannot take settings plays on with its own, which are the defaults.
// Returns 0 when non-default settings were refused.
int audio_apply_render_settings(const RenderSettings& settings);
// Starts the engine without an output device, for decoding only. Returns 1 on success.
int audio_open_silent(uint32_t freq);
// A decode channel over a module image (copied by the engine) or a RIFF/WAVE image (which must
// outlive the channel); 0 when the data is refused or the engine cannot decode.
uint32_t audio_decode_module(const void* data, uint32_t size);
uint32_t audio_decode_wav(const void* data, uint64_t size);
// Reads the next `bytes` of 16-bit stereo from a decode channel: the byte count, fewer only at
// the end, (uint32_t)-1 at or after the end and on errors.
uint32_t audio_decode_read(uint32_t handle, void* buffer, uint32_t bytes);
// Releases every decode channel and the engine session opened by audio_open_silent.
void audio_close_silent();
