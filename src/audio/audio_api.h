// Run-time binding of the audio engine: loaded on first use, a failure to load is final for the
// run, and without it the player runs silent. The engine's own header is included by
// audio_api.cpp alone; everything else reaches the engine through these calls.
#pragma once

#include <atomic>
#include <cstdint>

constexpr uint32_t AUDIO_BOOT_DELAY_MS = 50;
// How often "audio_boot" tries the device again after a failed start (a sound server starting late).
constexpr uint32_t AUDIO_RETRY_MS = 500;
// Magnitudes in one FFT picture of a channel (a 2048-point real FFT).
constexpr int AUDIO_FFT_BINS = 1024;

// 1 when the engine is loaded and its required entry points resolved (the optional ones
// may be missing: the calls that need them then fail). Safe from any thread.
int audio_ensure_loaded();
// 1 once the output device has opened; never cleared. Safe from any thread.
int audio_is_ready();

// Channel operations; neutral results (nothing, 0, 0.0) when the engine is unusable.
void audio_play(uint32_t handle);
void audio_pause(uint32_t handle);
void audio_rewind(uint32_t handle);
uint64_t audio_position(uint32_t handle);
uint64_t audio_length(uint32_t handle);
double audio_seconds(uint32_t handle, uint64_t bytes);

// A module from a memory image (the engine copies it; the caller frees it on return), length known
// at once; or a stream over a RIFF/WAVE image that must outlive it. 0 on failure.
uint32_t audio_load_module(const void* image, uint32_t size);
uint32_t audio_create_stream(const void* wav, uint64_t size);
// The channel's latest FFT picture (AUDIO_FFT_BINS magnitudes); zeros when it cannot be had.
void audio_fft(uint32_t handle, float* magnitudes);
// The channel as the listener hears it: the position at the speakers and the FFT picture of the
// 2048 frames ending there. They differ from the two above only where the output plays well
// behind the mix (the page); an engine without that view answers as above.
uint64_t audio_heard_position(uint32_t handle);
void audio_heard_fft(uint32_t handle, float* magnitudes);

// ---- Seek, volume and repeat; 0 when the engine lacks them (an older one) or refuses ----

// When `channel` reaches its end while playing, `next` starts where it stands in the same audio
// callback, its first sample right after the last of `channel`, which then stands at its end,
// not playing. next == channel repeats it from the start; next == 0 cancels. One-shot: queue
// again after each switch. Stopping `channel` also cancels. 1 when queued.
int audio_queue(uint32_t channel, uint32_t next);
// Output volume, clamped to 0..100 %, applied after the mix; 100 (the default) leaves every
// sample as it was. Process-wide. 1 when applied.
int audio_set_volume(int percent);
// Moves the channel to `seconds` (below 0: the start), playing or not. A module lands on the start
// of the row holding that time, and reports that position once its decoder has followed. 0 when
// refused, also for a time past the end.
int audio_seek_seconds(uint32_t channel, double seconds);
// 1 while the channel plays; 0 at its end, paused, never started, or unknown.
int audio_is_playing(uint32_t channel);

// The "audio_boot" thread function (SDL_ThreadFunction), given the player's stop flag
// (const std::atomic<int>*) or null. Opens the device; when that fails it says "BASS_Init failed"
// once and, with a stop flag, tries again every AUDIO_RETRY_MS until it succeeds or stop is raised.
// A missing or incomplete engine is final at once. Ends with 0 when the device opened, else 1.
int audio_boot(void* stop_flag);
// audio_boot without its head start for the window, for a caller that opens the device on its
// own thread (a page without threads, or a failed SDL_CreateThread): waiting would only hold it up.
int audio_boot_inline(const std::atomic<int>* stop);

enum AudioWait {
    AUDIO_WAIT_FIRST_ATTEMPT,  // ends (0) once the first start-up attempt has failed
    AUDIO_WAIT_UNTIL_READY,    // waits through retries; ends (0) only when start-up is final or on stop
};
// Polls every 5 ms until the device is open (returns 1), start-up has failed as `wait` says, or
// *stop becomes non-zero when stop is given (returns 0).
int audio_wait_ready(const std::atomic<int>* stop, AudioWait wait);

// Shutdown: releases the device and every channel when the engine is usable.
void audio_release();

// Test seams; the player never calls these.
// Loads the engine from this file instead of the built-in name; call before first use.
void audio_set_library_path(const char* path);
// How many times a load of the engine file was attempted since start (or the last reset).
int audio_load_attempts();
// How many entry points are bound, required and optional (0 before a load and after a failed one).
int audio_bound_entry_points();
// Unloads the engine and returns the binding, readiness and the start-up outcome to their initial
// state. Only while no other thread uses the engine; releasing the device is the caller's job.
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
