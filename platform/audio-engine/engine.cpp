// The entry points: device lifecycle, the handle table, channel transport and decoding.
// One lock guards the engine state and is held only for O(1) work (and while the watcher
// closes a lost device); the audio callback never takes it. Module loading, decoding and the
// FFT run outside it.
#include <SDL.h>

#include <cstring>
#include <mutex>
#include <new>

#include "engine_internal.h"
#include "lantern_audio.h"

namespace {

EngineState g_engine;  // reached only from the entry points below and engine_instance()

constexpr uint32_t DATA_ERROR = UINT32_MAX;
constexpr uint64_t QUERY_ERROR = UINT64_MAX;
constexpr uint32_t DATA_FLAG_BITS = 0xF0000000u;  // a GetData length with any of these is a request, not a count
constexpr uint32_t DECODE_FLAG = 0x200000u;        // BASS_MUSIC_DECODE and BASS_STREAM_DECODE

// Caller holds e->lock.
Channel* find_locked(EngineState* e, uint32_t handle) {
    if (!e->ready || handle == 0) return nullptr;
    const uint32_t slot = handle & SLOT_MASK;
    if (slot >= e->slot_count.load(std::memory_order_relaxed)) return nullptr;
    Channel* ch = e->slots[slot].load(std::memory_order_relaxed);
    return ch && ch->handle == handle ? ch : nullptr;
}

// Caller holds e->lock. Returns the new handle, or 0 when the table is full.
uint32_t publish_locked(EngineState* e, Channel* ch) {
    const uint32_t slot = e->slot_count.load(std::memory_order_relaxed);
    if (slot >= MAX_CHANNELS) return 0;
    ch->handle = (e->next_serial << SLOT_BITS) | slot;
    e->next_serial = e->next_serial + 1 < SERIAL_LIMIT ? e->next_serial + 1 : 1;
    e->slots[slot].store(ch, std::memory_order_release);
    e->slot_count.store(slot + 1, std::memory_order_release);
    if (ch->kind == CHANNEL_MODULE) decoder_wake(e);
    return ch->handle;
}

bool memory_range(const void* file, uint64_t offset, uint64_t length, const uint8_t** out) {
    const uintptr_t base = reinterpret_cast<uintptr_t>(file);
    if (!file || offset > UINTPTR_MAX - base || length > UINTPTR_MAX - (base + offset)) return false;
    *out = static_cast<const uint8_t*>(file) + offset;
    return true;
}

bool current_device(EngineState* e, uint32_t* rate, uint32_t* session) {
    std::lock_guard<std::mutex> hold(e->lock);
    *rate = e->rate;
    *session = e->session;
    return e->ready;
}

// Publishes a finished channel unless the device it was made for has gone meanwhile.
uint32_t publish(EngineState* e, Channel* ch, uint32_t session) {
    uint32_t handle = 0;
    {
        std::lock_guard<std::mutex> hold(e->lock);
        if (e->ready && e->session == session) handle = publish_locked(e, ch);
    }
    if (!handle) channel_delete(ch);
    return handle;
}

// SDL's audio subsystem, where SDL's devices are used; the page's sound worklet is its own output.
bool audio_subsystem_up() {
#if defined(__EMSCRIPTEN__)
    return true;
#else
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
#endif
}
void audio_subsystem_down() {
#if !defined(__EMSCRIPTEN__)
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
#endif
}

// Moves a channel to `pos` frames: a new generation tells the mixer and the decoder that what
// they hold for the old position is void. Moving to where it stands changes nothing.
uint64_t seek_state(uint64_t s, uint64_t pos, bool playing, uint64_t length) {
    if (state_pos(s) == pos) return state_make(pos, state_gen(s), playing && pos < length);
    return state_make(pos, state_gen(s) + 1, playing && pos < length);
}

}  // namespace

EngineState* engine_instance() { return &g_engine; }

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
    EngineState* e = &g_engine;
    if (device < -1 || device > 1 || freq < MIN_RATE || freq > MAX_RATE) return 0;
    std::lock_guard<std::mutex> life(e->lifecycle);
    {
        std::lock_guard<std::mutex> hold(e->lock);
        if (e->ready) return 0;
    }
    if (device == 0) {
        if (!decoder_start(e)) return 0;
        std::lock_guard<std::mutex> hold(e->lock);
        e->ready = true;
        e->sdl_audio = false;
        e->device = 0;
        e->rate = freq;
        ++e->session;
        return 1;
    }
    if (!audio_subsystem_up()) return 0;
    SDL_zero(e->device_spec);
    e->device_spec.freq = int(freq);
    e->device_spec.format = AUDIO_S16SYS;
    e->device_spec.channels = 2;
    e->device_spec.samples = DEVICE_SAMPLES;
    e->device_spec.callback = mixer_callback;
    e->device_spec.userdata = e;
    const DeviceOps& ops = e->device_ops;
    const SDL_AudioDeviceID dev = ops.open(ops.ctx, &e->device_spec);
    if (dev == 0) {
        // The caller may well try again soon (a sound server still starting): once said is enough.
        alsa_errors_quiet();
        audio_subsystem_down();
        return 0;
    }
    if (!decoder_start(e)) {
        ops.close(ops.ctx, dev);
        audio_subsystem_down();
        return 0;
    }
    {
        std::lock_guard<std::mutex> hold(e->lock);
        e->ready = true;
        e->sdl_audio = true;
        e->device = dev;
        e->rate = freq;
        ++e->session;
    }
    e->live_device.store(dev, std::memory_order_release);
    if (!device_watch_start(e)) {
        {
            std::lock_guard<std::mutex> hold(e->lock);
            e->ready = false;
            e->device = 0;
        }
        e->live_device.store(0, std::memory_order_release);
        ops.close(ops.ctx, dev);
        decoder_stop(e);
        audio_subsystem_down();
        return 0;
    }
    ops.start(ops.ctx, dev);
    return 1;
}

int BASS_Free(void) {
    EngineState* e = &g_engine;
    std::lock_guard<std::mutex> life(e->lifecycle);
    bool sdl_audio;
    {
        std::lock_guard<std::mutex> hold(e->lock);
        if (!e->ready) return 0;
        e->ready = false;  // from here every handle is unknown
        sdl_audio = e->sdl_audio;
    }
    // The watcher may be reopening the device: stop it before taking the device away.
    device_watch_stop(e);
    SDL_AudioDeviceID dev;
    {
        std::lock_guard<std::mutex> hold(e->lock);
        dev = e->device;
        e->device = 0;
    }
    e->live_device.store(0, std::memory_order_release);
    // The callback, the decoder and a decode read in flight are the only readers of channels
    // outside the lock: stop all three before any channel goes.
    if (dev) e->device_ops.close(e->device_ops.ctx, dev);
    decoder_stop(e);
    std::lock_guard<std::mutex> no_decoding(e->decoding);
    Channel* doomed[MAX_CHANNELS];
    uint32_t count;
    {
        std::lock_guard<std::mutex> hold(e->lock);
        count = e->slot_count.load(std::memory_order_relaxed);
        for (uint32_t i = 0; i < count; ++i) doomed[i] = e->slots[i].exchange(nullptr);
        e->slot_count.store(0, std::memory_order_relaxed);
    }
    for (uint32_t i = 0; i < count; ++i) channel_delete(doomed[i]);
    fft_plans_release_all(&e->fft_plans);
    if (sdl_audio) audio_subsystem_down();
    return 1;
}

uint32_t BASS_MusicLoad(int mem, const void* file, uint64_t offset, uint32_t length, uint32_t flags,
                        uint32_t freq) {
    EngineState* e = &g_engine;
    const uint8_t* data;
    if (!mem || length == 0 || !memory_range(file, offset, length, &data)) return 0;
    uint32_t rate;
    uint32_t session;
    if (!current_device(e, &rate, &session)) return 0;
    // Modules render at the device rate; another rate would need resampling we do not do.
    if (freq != 0 && freq != rate) return 0;
    uint64_t frames = 0;
    ModuleDecoder* module = module_open(e, data, length, rate, &frames);
    if (!module) return 0;
    Channel* ch = channel_new(CHANNEL_MODULE, rate, frames, flags);
    if (!ch) {
        module_close(module);
        return 0;
    }
    ch->module = module;
    return publish(e, ch, session);
}

uint32_t BASS_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags) {
    EngineState* e = &g_engine;
    const uint8_t* image;
    WavFormat wav;
    if (!mem || !memory_range(file, offset, length, &image) || !wav_parse(image, length, &wav)) return 0;
    uint32_t rate;
    uint32_t session;
    if (!current_device(e, &rate, &session)) return 0;
    // Streams play sample for sample: a rate other than the device's is refused, not resampled.
    if (wav.rate != rate) return 0;
    Channel* ch = channel_new(CHANNEL_STREAM, rate, wav.frames, flags);
    if (!ch) return 0;
    ch->wav = wav;
    return publish(e, ch, session);
}

int BASS_ChannelPlay(uint32_t handle, int restart) {
    EngineState* e = &g_engine;
    std::lock_guard<std::mutex> hold(e->lock);
    Channel* ch = find_locked(e, handle);
    if (!ch || ch->decode) return 0;  // a decode channel is read, never played
    uint64_t s = ch->state.load(std::memory_order_acquire);
    uint64_t next;
    do {
        // A channel at its end stays there until rewound.
        next = restart ? seek_state(s, 0, true, ch->length)
                       : state_make(state_pos(s), state_gen(s), state_pos(s) < ch->length);
    } while (!ch->state.compare_exchange_weak(s, next, std::memory_order_acq_rel, std::memory_order_acquire));
    if (ch->kind == CHANNEL_MODULE) decoder_wake(e);
    return 1;
}

int BASS_ChannelPause(uint32_t handle) {
    EngineState* e = &g_engine;
    std::lock_guard<std::mutex> hold(e->lock);
    Channel* ch = find_locked(e, handle);
    if (!ch) return 0;
    // Let a mixing pass in flight finish first, so the position stands still once this returns.
    if (e->device) e->device_ops.lock(e->device_ops.ctx, e->device);
    ch->state.fetch_and(~STATE_PLAYING, std::memory_order_acq_rel);
    if (e->device) e->device_ops.unlock(e->device_ops.ctx, e->device);
    return 1;
}

int BASS_ChannelStop(uint32_t handle) {
    EngineState* e = &g_engine;
    std::lock_guard<std::mutex> hold(e->lock);
    Channel* ch = find_locked(e, handle);
    if (!ch) return 0;
    const bool reset = ch->kind == CHANNEL_MODULE && (ch->flags & BASS_MUSIC_POSRESET);
    uint64_t s = ch->state.load(std::memory_order_acquire);
    uint64_t next;
    ch->queued.store(0, std::memory_order_release);
    do {
        next = reset ? seek_state(s, 0, false, ch->length) : (s & ~STATE_PLAYING);
    } while (!ch->state.compare_exchange_weak(s, next, std::memory_order_acq_rel, std::memory_order_acquire));
    if (reset) decoder_wake(e);
    return 1;
}

int BASS_ChannelSetPosition(uint32_t handle, uint64_t pos, uint32_t mode) {
    EngineState* e = &g_engine;
    if (mode != BASS_POS_BYTE) return 0;
    std::lock_guard<std::mutex> hold(e->lock);
    Channel* ch = find_locked(e, handle);
    if (!ch) return 0;
    const uint64_t frame = pos / 4;  // a position inside a frame means that frame
    if (frame > ch->length) return 0;
    uint64_t s = ch->state.load(std::memory_order_acquire);
    uint64_t next;
    do {
        next = seek_state(s, frame, state_playing(s), ch->length);
    } while (!ch->state.compare_exchange_weak(s, next, std::memory_order_acq_rel, std::memory_order_acquire));
    if (ch->kind == CHANNEL_MODULE) decoder_wake(e);
    return 1;
}

uint64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode) {
    EngineState* e = &g_engine;
    // What is heard is what was mixed, a device buffer ago: one answer for both.
    if ((mode & ~LANTERN_POS_HEARD) != BASS_POS_BYTE) return QUERY_ERROR;
    std::lock_guard<std::mutex> hold(e->lock);
    Channel* ch = find_locked(e, handle);
    if (!ch) return QUERY_ERROR;
    return state_pos(ch->state.load(std::memory_order_acquire)) * 4;
}

uint64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode) {
    EngineState* e = &g_engine;
    if (mode != BASS_POS_BYTE) return QUERY_ERROR;
    std::lock_guard<std::mutex> hold(e->lock);
    Channel* ch = find_locked(e, handle);
    return ch ? ch->length * 4 : QUERY_ERROR;
}

double BASS_ChannelBytes2Seconds(uint32_t handle, uint64_t pos) {
    EngineState* e = &g_engine;
    std::lock_guard<std::mutex> hold(e->lock);
    Channel* ch = find_locked(e, handle);
    return ch ? double(pos) / (double(ch->rate) * 4.0) : -1.0;
}

int LANTERN_ChannelQueue(uint32_t handle, uint32_t next) {
    EngineState* e = &g_engine;
    std::lock_guard<std::mutex> hold(e->lock);
    Channel* ch = find_locked(e, handle);
    Channel* follower = next != 0 ? find_locked(e, next) : nullptr;
    if (!ch || ch->decode || (next != 0 && (!follower || follower->decode))) return 0;
    if (follower) follower->render_ahead.store(true, std::memory_order_relaxed);
    ch->queued.store(next, std::memory_order_release);
    if (follower && follower->kind == CHANNEL_MODULE) decoder_wake(e);
    return 1;
}

uint32_t BASS_ChannelIsActive(uint32_t handle) {
    EngineState* e = &g_engine;
    std::lock_guard<std::mutex> hold(e->lock);
    Channel* ch = find_locked(e, handle);
    return ch && state_playing(ch->state.load(std::memory_order_acquire)) ? BASS_ACTIVE_PLAYING : BASS_ACTIVE_STOPPED;
}

namespace {

uint32_t decode_data(EngineState* e, uint32_t handle, uint8_t* out, uint32_t length) {
    // Rendering runs outside the engine lock (it is slow); this lock keeps the channel alive.
    std::lock_guard<std::mutex> reading(e->decoding);
    Channel* ch;
    {
        std::lock_guard<std::mutex> hold(e->lock);
        ch = find_locked(e, handle);
        if (!ch || !ch->decode) return DATA_ERROR;
        if (state_pos(ch->state.load(std::memory_order_acquire)) >= ch->length) return DATA_ERROR;
    }
    return uint32_t(decode_read(e, ch, out, length / 4) * 4);
}

}  // namespace

uint32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length) {
    EngineState* e = &g_engine;
    if (!buffer) return DATA_ERROR;
    if (!(length & DATA_FLAG_BITS)) return decode_data(e, handle, static_cast<uint8_t*>(buffer), length);
    if ((length & ~LANTERN_DATA_HEARD) != BASS_DATA_FFT2048) return DATA_ERROR;
    float mono[FFT_SIZE];
    {
        std::lock_guard<std::mutex> hold(e->lock);
        Channel* ch = find_locked(e, handle);
        if (!ch) return DATA_ERROR;
        history_snapshot(ch, mono);
    }
    float magnitudes[FFT_BINS];
    if (!spectrum_fft2048(&e->fft_plans, mono, magnitudes)) return DATA_ERROR;
    std::memcpy(buffer, magnitudes, sizeof magnitudes);
    return sizeof magnitudes;
}

int BASS_SetConfig(uint32_t option, uint32_t value) { return render_setting_set(&g_engine, option, value) ? 1 : 0; }
