// Private map of the engine: the channel record, the one engine state that the mixer, the
// decoder and the entry points share, and the pieces each file provides. Nothing here is
// exported from the shared library.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

struct openmpt_module;
struct kiss_fftr_state;

constexpr uint32_t MAX_CHANNELS = 1024;  // per BASS_Init session; channels die only in BASS_Free
constexpr uint32_t SLOT_BITS = 10;
constexpr uint32_t SLOT_MASK = MAX_CHANNELS - 1;
constexpr uint32_t SERIAL_LIMIT = 1u << (32 - SLOT_BITS);

constexpr uint32_t DEVICE_SAMPLES = 1024;  // frames per device buffer
constexpr uint32_t MIX_CHUNK = 256;        // frames mixed per pass on the callback's stack
constexpr uint32_t RING_FRAMES = 16384;    // decoded module audio kept ahead of the mixer
constexpr uint32_t DECODE_CHUNK = 2048;    // frames rendered per decoder step
constexpr uint32_t LEAD_FRAMES = 8 * DECODE_CHUNK;  // a repeating module's next start (370 ms), rendered before its end: room for a decoder kept waiting
constexpr uint32_t MAX_SWITCHES = 8;       // queue switches one mixing pass follows, a bound on very short channels
constexpr uint32_t FULL_VOLUME = 100;
constexpr uint32_t FFT_SIZE = 2048;
constexpr uint32_t FFT_BINS = FFT_SIZE / 2;
constexpr uint32_t MIN_RATE = 8000;
constexpr uint32_t MAX_RATE = 192000;
constexpr uint32_t DEFAULT_SEPARATION = 100;   // libopenmpt's own defaults: setting them changes nothing
constexpr uint32_t DEFAULT_INTERPOLATION = 0;

static_assert((RING_FRAMES & (RING_FRAMES - 1)) == 0, "ring index uses a mask");
static_assert((FFT_SIZE & (FFT_SIZE - 1)) == 0, "history index uses a mask");
static_assert(MIX_CHUNK <= FFT_SIZE, "one mixing pass fits the history");

// A channel's transport in one atomic word, so play/pause/seek and the mixer's advance never
// tear: bit 63 playing, bits 40..62 seek generation, bits 0..39 position in frames.
constexpr uint64_t STATE_PLAYING = 1ull << 63;
constexpr uint32_t GEN_SHIFT = 40;
constexpr uint64_t GEN_MASK = (1ull << 23) - 1;
constexpr uint64_t POS_MASK = (1ull << GEN_SHIFT) - 1;

inline uint64_t state_make(uint64_t pos, uint32_t gen, bool playing) {
    return (playing ? STATE_PLAYING : 0) | ((uint64_t(gen) & GEN_MASK) << GEN_SHIFT) | (pos & POS_MASK);
}
inline uint64_t state_pos(uint64_t s) { return s & POS_MASK; }
inline uint32_t state_gen(uint64_t s) { return uint32_t((s >> GEN_SHIFT) & GEN_MASK); }
inline bool state_playing(uint64_t s) { return (s & STATE_PLAYING) != 0; }

enum ChannelKind { CHANNEL_STREAM, CHANNEL_MODULE };

// kissfft plans keep scratch space inside, so each concurrent FFT needs its own; a few are
// kept for reuse instead of being rebuilt every frame.
constexpr int FFT_PLAN_POOL = 4;
struct FftPlanPool {
    std::mutex lock;
    kiss_fftr_state* plans[FFT_PLAN_POOL] = {};
    int count = 0;  // lock
};

// A parsed RIFF/WAVE image: the samples stay in the caller's buffer.
struct WavFormat {
    const uint8_t* samples = nullptr;
    uint16_t channels = 0;  // 1 or 2, signed 16-bit little-endian
    uint32_t rate = 0;
    uint64_t frames = 0;
};

// Module audio rendered ahead by the decoder thread. Only that thread touches `mod`,
// `dec_gen`, `dec_end`, `mod_at`, `lead_end` and `song_done`; the mixer reads the ring up to
// `ring_word` and, for a repeat it has just started, the lead up to `lead_word`.
struct ModuleDecoder {
    openmpt_module* mod = nullptr;
    uint32_t dec_gen = UINT32_MAX;  // generation the ring was rendered for; none yet
    uint64_t dec_end = 0;           // frame index one past the last rendered frame
    uint64_t mod_at = 0;            // frame libopenmpt renders next; UINT64_MAX when unknown
    uint64_t lead_end = 0;          // frames of the lead rendered (libopenmpt then stands there)
    bool song_done = false;         // libopenmpt returned its end; the rest is silence
    uint32_t separation = DEFAULT_SEPARATION;        // render settings libopenmpt holds now
    uint32_t interpolation = DEFAULT_INTERPOLATION;
    std::atomic<uint64_t> ring_word{0};  // laid out as a state word: generation, end of valid frames
    std::atomic<uint32_t> ring[RING_FRAMES];  // packed stereo frames: left low, right high
    // The song's first frames, rendered once the ring holds the rest of the song while the channel
    // is queued to itself, so the repeat starts without waiting for the decoder. Laid out as a
    // state word: "playing" bit = valid, generation = the one it serves, position = frames in it.
    // The decoder publishes it under the generation it renders; the mixer re-tags it to the
    // generation it starts the repeat with.
    std::atomic<uint64_t> lead_word{0};
    std::atomic<uint32_t> lead[LEAD_FRAMES];
};

struct Channel {
    uint32_t handle = 0;
    ChannelKind kind = CHANNEL_STREAM;
    uint32_t rate = 0;
    uint64_t length = 0;  // frames
    uint32_t flags = 0;
    bool decode = false;  // read only through BASS_ChannelGetData; the mixer and decoder skip it
    std::atomic<uint64_t> state{0};
    // The handle that starts where this one ends (0 = none): API stores, the mixer takes it.
    std::atomic<uint32_t> queued{0};
    // Queued behind another channel: a decoder that renders only playing modules renders it too.
    std::atomic<bool> render_ahead{false};
    uint32_t mixed_pass = 0;  // mixer only: the pass that last mixed it, so a switch never mixes it twice

    WavFormat wav;                    // CHANNEL_STREAM
    ModuleDecoder* module = nullptr;  // CHANNEL_MODULE

    // Mono mix of the latest frames the mixer produced for this channel, under a sequence
    // counter so a reader copies it without the mixer ever waiting.
    std::atomic<uint32_t> history_seq{0};
    std::atomic<uint32_t> history_head{0};
    std::atomic<float> history[FFT_SIZE];
};

// How the engine reaches its audio device: SDL's own functions, or a test's stand-in that
// plays the device without a sound server. `ctx` is handed back to every call.
struct DeviceOps {
    void* ctx = nullptr;
    SDL_AudioDeviceID (*open)(void* ctx, const SDL_AudioSpec* want) = nullptr;  // 0 when none opens
    void (*close)(void* ctx, SDL_AudioDeviceID id) = nullptr;
    SDL_AudioStatus (*status)(void* ctx, SDL_AudioDeviceID id) = nullptr;
    void (*start)(void* ctx, SDL_AudioDeviceID id) = nullptr;  // unpause: callbacks begin
    void (*lock)(void* ctx, SDL_AudioDeviceID id) = nullptr;   // waits out a callback in flight
    void (*unlock)(void* ctx, SDL_AudioDeviceID id) = nullptr;
};
DeviceOps sdl_device_ops();

constexpr uint32_t WATCH_MS = 100;   // how often a playing device's health is looked at
constexpr uint32_t REOPEN_MS = 250;  // how often a lost device is tried again

// The whole engine: one instance (engine.cpp), passed by pointer to every internal function;
// only the exported entry points (and the tests' hooks) reach the instance itself. Beside each
// field: the threads that touch it and what guards it. "API" = any caller of an entry point.
struct EngineState {
    std::mutex lifecycle;  // API: serialises BASS_Init and BASS_Free, which are slow
    std::mutex lock;       // API: guards the fields below up to the slot table, and slot writes; held O(1)
    std::mutex decoding;   // API: held through a decode read; BASS_Free takes it before freeing channels

    bool ready = false;            // lock
    bool sdl_audio = false;        // lock; false for the "no sound" device
    SDL_AudioDeviceID device = 0;  // lock (the watcher swaps it under lock too); 0 when no device is open
    uint32_t rate = 0;             // lock; the rate every channel of this session has
    uint32_t session = 0;          // lock; bumped by every BASS_Init, so a load that spans a Free is dropped
    uint32_t next_serial = 1;      // lock; never reset: a freed handle does not come back soon

    // Written by API under `lock`; read lock-free by the mixer and the decoder. Slots are
    // cleared only after the device and the decoder have stopped.
    std::atomic<Channel*> slots[MAX_CHANNELS];
    std::atomic<uint32_t> slot_count{0};

    DeviceOps device_ops = sdl_device_ops();  // set only while the engine is down (tests swap it)
    SDL_AudioSpec device_spec{};              // written in BASS_Init before the watcher starts; then watcher only
    // The device whose callbacks may advance channels; 0 while it is lost. Stored by lifecycle and
    // the watcher, read by the mixer on every callback.
    std::atomic<SDL_AudioDeviceID> live_device{0};
    SDL_Thread* watcher = nullptr;            // lifecycle: runs while an SDL device is in use
    std::atomic<bool> watcher_stop{false};    // lifecycle -> watcher
    SDL_sem* watcher_wake = nullptr;          // lifecycle creates and destroys; BASS_Free posts

    SDL_Thread* decoder = nullptr;            // lifecycle: started in BASS_Init, joined in BASS_Free
    std::atomic<bool> decoder_stop{false};     // lifecycle -> decoder
    std::atomic<SDL_sem*> decoder_wake{nullptr};  // set/cleared under lifecycle; posted by API and mixer

    // Module render settings: any thread stores, whoever renders a module reads. Process-wide:
    // BASS_Free leaves them.
    std::atomic<uint32_t> separation{DEFAULT_SEPARATION};
    std::atomic<uint32_t> interpolation{DEFAULT_INTERPOLATION};
    std::atomic<uint32_t> volume{FULL_VOLUME};  // percent; API stores, the mixer reads; process-wide
    uint32_t mix_pass = 0;                      // mixer only: counts its passes

    // Cost counters: the mixer and the decoder add, tests read and reset.
    std::atomic<uint64_t> mix_ns{0};
    std::atomic<uint64_t> mix_frames{0};  // device frames in callbacks where at least one channel played
    std::atomic<uint64_t> decode_ns{0};
    std::atomic<uint64_t> decode_frames{0};

    FftPlanPool fft_plans;  // API (GetData); its own lock
};

// For the tests, which link the engine's objects: the single instance.
EngineState* engine_instance();

Channel* channel_new(ChannelKind kind, uint32_t rate, uint64_t length, uint32_t flags);
void channel_delete(Channel* ch);

// wav.cpp
bool wav_parse(const uint8_t* image, uint64_t size, WavFormat* out);
int16_t read_i16le(const uint8_t* p);
void wav_frame(const WavFormat& wav, uint64_t index, int32_t* left, int32_t* right);  // mono on both sides

// module.cpp
bool render_setting_valid(uint32_t option, uint32_t value);  // the ranges BASS_SetConfig takes
bool render_setting_set(EngineState* e, uint32_t option, uint32_t value);
ModuleDecoder* module_open(EngineState* e, const void* data, size_t size, uint32_t rate, uint64_t* length_frames);
void module_close(ModuleDecoder* m);
// Makes libopenmpt render from frame `pos` (of a song `length` frames long), seeking only when it
// stands elsewhere. libopenmpt seeks in whole rows: returns the frame it landed on, where the
// rendered audio really starts (at most `length`).
uint64_t module_seek(ModuleDecoder* m, uint64_t pos, uint64_t length, uint32_t rate);
// From here the ring holds generation `gen` from frame `at`, where libopenmpt stands.
void module_publish(ModuleDecoder* m, uint32_t gen, uint64_t at);
// Moves a channel found at state `s` to `at` under a new generation, after a seek landed there
// instead of at the position asked for. Fails when the channel moved meanwhile.
bool channel_relocate(Channel* ch, uint64_t s, uint64_t at, uint64_t* moved);
// Renders the next `want` frames (at most DECODE_CHUNK) into the ring, silence past the song's
// end. Playback and decoding both go through here so they give the same samples.
void module_render_chunk(EngineState* e, ModuleDecoder* m, uint32_t rate, uint64_t want, int16_t* scratch);
bool decoder_start(EngineState* e);
void decoder_stop(EngineState* e);
void decoder_wake(EngineState* e);  // lock-free; callable from the audio callback
// Without a decoder thread (the web) the callback renders ahead here, before it mixes `frames`.
void decoder_pump(EngineState* e, uint32_t frames);

// device.cpp: the watcher notices a lost device (its status turns stopped), closes it and
// tries the default device again until one opens; channels hold still meanwhile.
bool device_watch_start(EngineState* e);
void device_watch_stop(EngineState* e);

// decode.cpp: renders up to `frames` frames of a decode channel into `out` (interleaved
// 16-bit stereo, any alignment) and advances it; returns the frames written.
uint64_t decode_read(EngineState* e, Channel* ch, uint8_t* out, uint64_t frames);

// mixer.cpp; userdata is the EngineState.
void mixer_callback(void* userdata, uint8_t* stream, int len);

// spectrum.cpp
void history_append(Channel* ch, const float* mono, uint32_t count);
void history_snapshot(const Channel* ch, float* out);  // oldest first, FFT_SIZE values
bool spectrum_fft2048(FftPlanPool* plans, const float* mono, float* magnitudes);
void fft_plans_release_all(FftPlanPool* plans);

// Cost counters for tests: time spent mixing and rendering, and the audio they produced.
struct EngineCost {
    uint64_t mix_ns = 0;
    uint64_t mix_frames = 0;
    uint64_t decode_ns = 0;
    uint64_t decode_frames = 0;
};
EngineCost engine_cost(const EngineState* e);
void engine_cost_reset(EngineState* e);
void cost_add_mix(EngineState* e, uint64_t ns, uint64_t frames);
void cost_add_decode(EngineState* e, uint64_t ns, uint64_t frames);

// alsa_quiet.cpp: from now on alsa-lib, if SDL loaded it, prints no error messages of its own.
void alsa_errors_quiet();
