// The entry points: device lifecycle, the handle table, channel transport and decoding.
// One lock guards the engine state and is held only for O(1) work; the audio callback never
// takes it. Module loading and the FFT run outside it.
#include <SDL.h>

#include <cstring>
#include <mutex>
#include <new>

#include "engine_internal.h"
#include "lantern_audio.h"

std::atomic<Channel*> g_slots[MAX_CHANNELS];
std::atomic<uint32_t> g_slot_count{0};

namespace {

struct Engine {
    bool ready = false;
    bool sdl_audio = false;       // false for the "no sound" device
    SDL_AudioDeviceID device = 0;
    uint32_t rate = 0;
    uint32_t session = 0;      // bumped by every BASS_Init, so a load that spans a Free is dropped
    uint32_t next_serial = 1;  // never reset: a freed handle does not come back soon
};

std::mutex g_lifecycle;  // serialises BASS_Init and BASS_Free, which are slow
std::mutex g_lock;       // guards g_engine and writes to the slot table
std::mutex g_decoding;   // held while a decode channel renders; BASS_Free takes it before freeing channels
Engine g_engine;

constexpr uint32_t DATA_ERROR = UINT32_MAX;
constexpr uint64_t QUERY_ERROR = UINT64_MAX;
constexpr uint32_t DATA_FLAG_BITS = 0xF0000000u;  // a GetData length with any of these is a request, not a count
constexpr uint32_t DECODE_FLAG = 0x200000u;        // BASS_MUSIC_DECODE and BASS_STREAM_DECODE

// Caller holds g_lock.
Channel* find_locked(uint32_t handle) {
    if (!g_engine.ready || handle == 0) return nullptr;
    const uint32_t slot = handle & SLOT_MASK;
    if (slot >= g_slot_count.load(std::memory_order_relaxed)) return nullptr;
    Channel* ch = g_slots[slot].load(std::memory_order_relaxed);
    return ch && ch->handle == handle ? ch : nullptr;
}

// Caller holds g_lock. Returns the new handle, or 0 when the table is full.
uint32_t publish_locked(Channel* ch) {
    const uint32_t slot = g_slot_count.load(std::memory_order_relaxed);
    if (slot >= MAX_CHANNELS) return 0;
    ch->handle = (g_engine.next_serial << SLOT_BITS) | slot;
    g_engine.next_serial = g_engine.next_serial + 1 < SERIAL_LIMIT ? g_engine.next_serial + 1 : 1;
    g_slots[slot].store(ch, std::memory_order_release);
    g_slot_count.store(slot + 1, std::memory_order_release);
    if (ch->kind == CHANNEL_MODULE) decoder_wake();
    return ch->handle;
}

bool memory_range(const void* file, uint64_t offset, uint64_t length, const uint8_t** out) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(file);
    if (!file || offset > UINTPTR_MAX - base || length > UINTPTR_MAX - (base + offset)) return false;
    *out = static_cast<const uint8_t*>(file) + offset;
    return true;
}

bool current_device(uint32_t* rate, uint32_t* session) {
    std::lock_guard<std::mutex> hold(g_lock);
    *rate = g_engine.rate;
    *session = g_engine.session;
    return g_engine.ready;
}

// Publishes a finished channel unless the device it was made for has gone meanwhile.
uint32_t publish(Channel* ch, uint32_t session) {
    uint32_t handle = 0;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_engine.ready && g_engine.session == session) handle = publish_locked(ch);
    }
    if (!handle) channel_delete(ch);
    return handle;
}

// Moves a channel to `pos` frames: a new generation tells the mixer and the decoder that what
// they hold for the old position is void. Moving to where it stands changes nothing.
uint64_t seek_state(uint64_t s, uint64_t pos, bool playing, uint64_t length) {
    if (state_pos(s) == pos) return state_make(pos, state_gen(s), playing && pos < length);
    return state_make(pos, state_gen(s) + 1, playing && pos < length);
}

}  // namespace

Channel* channel_new(ChannelKind kind, uint32_t rate, uint64_t length, uint32_t flags) {
    auto* ch = new (std::nothrow) Channel;
    if (!ch) return nullptr;
    ch->kind = kind;
    ch->rate = rate;
    ch->length = length;
    ch->flags = flags;
    ch->decode = (flags & DECODE_FLAG) != 0;
    return ch;
}

void channel_delete(Channel* ch) {
    if (!ch) return;
    module_close(ch->module);
    delete ch;
}

int BASS_Init(int device, uint32_t freq, uint32_t, void*, const void*) {
    if (device < -1 || device > 1 || freq < MIN_RATE || freq > MAX_RATE) return 0;
    std::lock_guard<std::mutex> life(g_lifecycle);
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_engine.ready) return 0;
    }
    if (device == 0) {
        if (!decoder_start()) return 0;
        std::lock_guard<std::mutex> hold(g_lock);
        g_engine.ready = true;
        g_engine.sdl_audio = false;
        g_engine.device = 0;
        g_engine.rate = freq;
        ++g_engine.session;
        return 1;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = int(freq);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = DEVICE_SAMPLES;
    want.callback = mixer_callback;
    SDL_AudioSpec have;
    // No allowed changes: SDL converts if the hardware differs, so the mix reaches it as made.
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    if (!decoder_start()) {
        SDL_CloseAudioDevice(dev);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_engine.ready = true;
        g_engine.sdl_audio = true;
        g_engine.device = dev;
        g_engine.rate = freq;
        ++g_engine.session;
    }
    SDL_PauseAudioDevice(dev, 0);
    return 1;
}

int BASS_Free(void) {
    std::lock_guard<std::mutex> life(g_lifecycle);
    SDL_AudioDeviceID dev;
    bool sdl_audio;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        if (!g_engine.ready) return 0;
        g_engine.ready = false;  // from here every handle is unknown
        dev = g_engine.device;
        sdl_audio = g_engine.sdl_audio;
        g_engine.device = 0;
    }
    // The callback, the decoder and a decode read in flight are the only readers of channels
    // outside the lock: stop all three before any channel goes.
    if (dev) SDL_CloseAudioDevice(dev);
    decoder_stop();
    std::lock_guard<std::mutex> no_decoding(g_decoding);
    Channel* doomed[MAX_CHANNELS];
    uint32_t count;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        count = g_slot_count.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < count; ++i) doomed[i] = g_slots[i].exchange(nullptr);
        g_slot_count.store(0, std::memory_order_relaxed);
    }
    for (uint32_t i = 0; i < count; ++i) channel_delete(doomed[i]);
    if (sdl_audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 1;
}

uint32_t BASS_MusicLoad(int mem, const void* file, uint64_t offset, uint32_t length, uint32_t flags,
                        uint32_t freq) {
    const uint8_t* data;
    if (!mem || length == 0 || !memory_range(file, offset, length, &data)) return 0;
    uint32_t rate;
    uint32_t session;
    if (!current_device(&rate, &session)) return 0;
    // Modules render at the device rate; another rate would need resampling we do not do.
    if (freq != 0 && freq != rate) return 0;
    uint64_t frames = 0;
    ModuleDecoder* module = module_open(data, length, rate, &frames);
    if (!module) return 0;
    Channel* ch = channel_new(CHANNEL_MODULE, rate, frames, flags);
    if (!ch) {
        module_close(module);
        return 0;
    }
    ch->module = module;
    return publish(ch, session);
}

uint32_t BASS_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags) {
    const uint8_t* image;
    WavFormat wav;
    if (!mem || !memory_range(file, offset, length, &image) || !wav_parse(image, length, &wav)) return 0;
    uint32_t rate;
    uint32_t session;
    if (!current_device(&rate, &session)) return 0;
    // Streams play sample for sample: a rate other than the device's is refused, not resampled.
    if (wav.rate != rate) return 0;
    Channel* ch = channel_new(CHANNEL_STREAM, rate, wav.frames, flags);
    if (!ch) return 0;
    ch->wav = wav;
    return publish(ch, session);
}

int BASS_ChannelPlay(uint32_t handle, int restart) {
    std::lock_guard<std::mutex> hold(g_lock);
    Channel* ch = find_locked(handle);
    if (!ch || ch->decode) return 0;  // a decode channel is read, never played
    uint64_t s = ch->state.load(std::memory_order_acquire);
    uint64_t next;
    do {
        // A channel at its end stays there until rewound.
        next = restart ? seek_state(s, 0, true, ch->length)
                       : state_make(state_pos(s), state_gen(s), state_pos(s) < ch->length);
    } while (!ch->state.compare_exchange_weak(s, next, std::memory_order_acq_rel, std::memory_order_acquire));
    if (ch->kind == CHANNEL_MODULE) decoder_wake();
    return 1;
}

int BASS_ChannelPause(uint32_t handle) {
    std::lock_guard<std::mutex> hold(g_lock);
    Channel* ch = find_locked(handle);
    if (!ch) return 0;
    // Let a mixing pass in flight finish first, so the position stands still once this returns.
    if (g_engine.device) SDL_LockAudioDevice(g_engine.device);
    ch->state.fetch_and(~STATE_PLAYING, std::memory_order_acq_rel);
    if (g_engine.device) SDL_UnlockAudioDevice(g_engine.device);
    return 1;
}

int BASS_ChannelStop(uint32_t handle) {
    std::lock_guard<std::mutex> hold(g_lock);
    Channel* ch = find_locked(handle);
    if (!ch) return 0;
    const bool reset = ch->kind == CHANNEL_MODULE && (ch->flags & BASS_MUSIC_POSRESET);
    uint64_t s = ch->state.load(std::memory_order_acquire);
    uint64_t next;
    do {
        next = reset ? seek_state(s, 0, false, ch->length) : (s & ~STATE_PLAYING);
    } while (!ch->state.compare_exchange_weak(s, next, std::memory_order_acq_rel, std::memory_order_acquire));
    if (reset) decoder_wake();
    return 1;
}

int BASS_ChannelSetPosition(uint32_t handle, uint64_t pos, uint32_t mode) {
    if (mode != BASS_POS_BYTE) return 0;
    std::lock_guard<std::mutex> hold(g_lock);
    Channel* ch = find_locked(handle);
    if (!ch) return 0;
    const uint64_t frame = pos / 4;  // a position inside a frame means that frame
    if (frame > ch->length) return 0;
    uint64_t s = ch->state.load(std::memory_order_acquire);
    uint64_t next;
    do {
        next = seek_state(s, frame, state_playing(s), ch->length);
    } while (!ch->state.compare_exchange_weak(s, next, std::memory_order_acq_rel, std::memory_order_acquire));
    if (ch->kind == CHANNEL_MODULE) decoder_wake();
    return 1;
}

uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode) {
    if (mode != BASS_POS_BYTE) return QUERY_ERROR;
    std::lock_guard<std::mutex> hold(g_lock);
    Channel* ch = find_locked(handle);
    if (!ch) return QUERY_ERROR;
    return state_pos(ch->state.load(std::memory_order_acquire)) * 4;
}

uint64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode) {
    if (mode != BASS_POS_BYTE) return QUERY_ERROR;
    std::lock_guard<std::mutex> hold(g_lock);
    Channel* ch = find_locked(handle);
    return ch ? ch->length * 4 : QUERY_ERROR;
}

double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t pos) {
    std::lock_guard<std::mutex> hold(g_lock);
    Channel* ch = find_locked(handle);
    return ch ? double(pos) / (double(ch->rate) * 4.0) : -1.0;
}

namespace {

uint32_t decode_data(uint32_t handle, uint8_t* out, uint32_t length) {
    // Rendering runs outside the engine lock (it is slow); this lock keeps the channel alive.
    std::lock_guard<std::mutex> reading(g_decoding);
    Channel* ch;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        ch = find_locked(handle);
        if (!ch || !ch->decode) return DATA_ERROR;
        if (state_pos(ch->state.load(std::memory_order_acquire)) >= ch->length) return DATA_ERROR;
    }
    return uint32_t(decode_read(ch, out, length / 4) * 4);
}

}  // namespace

uint32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length) {
    if (!buffer) return DATA_ERROR;
    if (!(length & DATA_FLAG_BITS)) return decode_data(handle, static_cast<uint8_t*>(buffer), length);
    if (length != BASS_DATA_FFT2048) return DATA_ERROR;
    float mono[FFT_SIZE];
    {
        std::lock_guard<std::mutex> hold(g_lock);
        Channel* ch = find_locked(handle);
        if (!ch) return DATA_ERROR;
        history_snapshot(ch, mono);
    }
    float magnitudes[FFT_BINS];
    if (!spectrum_fft2048(mono, magnitudes)) return DATA_ERROR;
    std::memcpy(buffer, magnitudes, sizeof magnitudes);
    return sizeof magnitudes;
}

int BASS_SetConfig(uint32_t option, uint32_t value) { return render_setting_set(option, value) ? 1 : 0; }
