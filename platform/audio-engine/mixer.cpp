// The SDL audio callback: sums every playing channel into the device buffer with clipping.
// It takes no lock and allocates nothing; channel state moves by compare-and-swap.
#include <SDL.h>

#include <algorithm>
#include <atomic>

#include "engine_internal.h"

namespace {

// How many frames from `pos` the channel can deliver right now.
uint64_t available(const Channel* ch, uint64_t pos, uint32_t gen) {
    if (ch->kind == CHANNEL_STREAM) return pos < ch->length ? ch->length - pos : 0;
    const uint64_t ring = ch->module->ring_word.load(std::memory_order_acquire);
    if (state_gen(ring) != gen) return 0;  // the decoder has not followed the latest seek yet
    const uint64_t end = state_pos(ring);
    return end > pos ? end - pos : 0;
}

void read_frames(const Channel* ch, uint64_t pos, uint32_t count, int32_t* acc, float* mono) {
    for (uint32_t i = 0; i < count; ++i) {
        int32_t left;
        int32_t right;
        if (ch->kind == CHANNEL_MODULE) {
            const uint32_t frame = ch->module->ring[(pos + i) & (RING_FRAMES - 1)].load(std::memory_order_relaxed);
            left = int16_t(uint16_t(frame & 0xFFFF));
            right = int16_t(uint16_t(frame >> 16));
        } else {
            wav_frame(ch->wav, pos + i, &left, &right);
        }
        acc[2 * i] += left;
        acc[2 * i + 1] += right;
        mono[i] = float(left + right) * (0.5f / 32768.0f);
    }
}

// Mixes up to `count` frames of one channel into acc and advances its position. Returns
// whether the channel was playing.
bool mix_channel(Channel* ch, int32_t* acc, uint32_t count) {
    uint64_t s = ch->state.load(std::memory_order_acquire);
    if (!state_playing(s)) return false;
    const uint64_t pos = state_pos(s);
    const uint32_t gen = state_gen(s);
    const uint32_t n = uint32_t(std::min<uint64_t>(available(ch, pos, gen), count));

    float mono[MIX_CHUNK];
    read_frames(ch, pos, n, acc, mono);

    const uint64_t next = pos + n;
    for (;;) {
        // A concurrent pause keeps our advance; a concurrent seek or rewind wins over it.
        const bool still = state_playing(s) && next < ch->length;
        if (ch->state.compare_exchange_weak(s, state_make(next, gen, still), std::memory_order_acq_rel,
                                            std::memory_order_acquire))
            break;
        if (state_pos(s) != pos || state_gen(s) != gen) break;
    }
    history_append(ch, mono, n);
    return true;
}

void mixer_render(EngineState* e, int16_t* out, uint32_t frames) {
    const uint64_t t0 = SDL_GetPerformanceCounter();
    bool any_module = false;
    bool any_playing = false;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t count = std::min(MIX_CHUNK, frames - done);
        int32_t acc[MIX_CHUNK * 2] = {};
        const uint32_t slots = e->slot_count.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < slots; ++i) {
            Channel* ch = e->slots[i].load(std::memory_order_acquire);
            if (!ch || ch->decode || !mix_channel(ch, acc, count)) continue;
            any_playing = true;
            any_module |= ch->kind == CHANNEL_MODULE;
        }
        int16_t* dst = out + 2 * done;
        for (uint32_t i = 0; i < 2 * count; ++i) dst[i] = int16_t(std::clamp(acc[i], -32768, 32767));
        done += count;
    }
    if (any_module) decoder_wake(e);
    if (any_playing)
        cost_add_mix(e, (SDL_GetPerformanceCounter() - t0) * 1000000000ull / SDL_GetPerformanceFrequency(), frames);
}

}  // namespace

void mixer_callback(void* userdata, uint8_t* stream, int len) {
    auto* e = static_cast<EngineState*>(userdata);
    // A lost device still calls back, into a scratch buffer: nothing moves until one plays again.
    const SDL_AudioDeviceID dev = e->live_device.load(std::memory_order_acquire);
    if (!dev || e->device_ops.status(e->device_ops.ctx, dev) != SDL_AUDIO_PLAYING) {
        SDL_memset(stream, 0, size_t(len));
        return;
    }
    mixer_render(e, reinterpret_cast<int16_t*>(stream), uint32_t(len) / 4);
}

void cost_add_mix(EngineState* e, uint64_t ns, uint64_t frames) {
    e->mix_ns.fetch_add(ns, std::memory_order_relaxed);
    e->mix_frames.fetch_add(frames, std::memory_order_relaxed);
}

void cost_add_decode(EngineState* e, uint64_t ns, uint64_t frames) {
    e->decode_ns.fetch_add(ns, std::memory_order_relaxed);
    e->decode_frames.fetch_add(frames, std::memory_order_relaxed);
}

EngineCost engine_cost(const EngineState* e) {
    EngineCost c;
    c.mix_ns = e->mix_ns.load();
    c.mix_frames = e->mix_frames.load();
    c.decode_ns = e->decode_ns.load();
    c.decode_frames = e->decode_frames.load();
    return c;
}

void engine_cost_reset(EngineState* e) {
    e->mix_ns.store(0);
    e->mix_frames.store(0);
    e->decode_ns.store(0);
    e->decode_frames.store(0);
}
