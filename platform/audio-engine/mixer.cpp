// The SDL audio callback: sums every playing channel into the device buffer with clipping.
// It takes no lock and allocates nothing; channel state moves by compare-and-swap.
#include <SDL.h>

#include <algorithm>
#include <atomic>

#include "engine_internal.h"

namespace {

// Where a channel's frames come from right now: a stream's samples, a module's ring, or the lead
// of a module repeat the decoder has not taken up yet.
struct Source {
    const std::atomic<uint32_t>* frames = nullptr;  // null for a stream
    uint32_t mask = 0;                              // index mask for the ring; the lead is indexed plainly
    uint64_t end = 0;                               // one past the last frame deliverable
};

Source source_of(const Channel* ch, uint32_t gen) {
    Source src;
    if (ch->kind == CHANNEL_STREAM) {
        src.end = ch->length;
        return src;
    }
    const ModuleDecoder* m = ch->module;
    const uint64_t ring = m->ring_word.load(std::memory_order_acquire);
    if (state_gen(ring) == gen) {
        src.frames = m->ring;
        src.mask = RING_FRAMES - 1;
        src.end = state_pos(ring);
        return src;
    }
    const uint64_t lead = m->lead_word.load(std::memory_order_acquire);
    if (state_playing(lead) && state_gen(lead) == gen) {
        src.frames = m->lead;
        src.mask = UINT32_MAX;
        src.end = state_pos(lead);
        return src;
    }
    src.frames = m->ring;  // the decoder has not followed the latest seek yet: nothing to play
    return src;
}

void read_frames(const Channel* ch, const Source& src, uint64_t pos, uint32_t count, int32_t* acc, float* mono) {
    for (uint32_t i = 0; i < count; ++i) {
        int32_t left;
        int32_t right;
        if (src.frames) {
            const uint32_t frame = src.frames[(pos + i) & src.mask].load(std::memory_order_relaxed);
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

// The channel a queue names, if it can still play: handles die only in BASS_Free, after the
// device has stopped, so a slot read here stays valid for the pass.
Channel* queued_channel(EngineState* e, uint32_t handle) {
    const uint32_t slot = handle & SLOT_MASK;
    if (handle == 0 || slot >= e->slot_count.load(std::memory_order_acquire)) return nullptr;
    Channel* ch = e->slots[slot].load(std::memory_order_acquire);
    return ch && ch->handle == handle && !ch->decode ? ch : nullptr;
}

// Sets a queued channel playing where it stands. False when it already plays (it just goes on)
// or stands at its end.
bool start_follower(Channel* ch, uint64_t* started) {
    uint64_t s = ch->state.load(std::memory_order_acquire);
    for (;;) {
        if (state_playing(s) || state_pos(s) >= ch->length) return false;
        if (ch->state.compare_exchange_weak(s, s | STATE_PLAYING, std::memory_order_acq_rel, std::memory_order_acquire)) {
            *started = s | STATE_PLAYING;
            return true;
        }
    }
}

// A repeat starts under a new generation; the lead rendered for the ending one carries over to it.
void claim_lead(Channel* ch, uint32_t gen) {
    if (ch->kind != CHANNEL_MODULE) return;
    std::atomic<uint64_t>& word = ch->module->lead_word;
    uint64_t lead = word.load(std::memory_order_acquire);
    while (state_playing(lead) && state_gen(lead) == gen &&
           !word.compare_exchange_weak(lead, state_make(state_pos(lead), gen + 1, true), std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
    }
}

// Mixes up to `count` frames of one channel into acc (its frame `offset` onwards) and advances its
// position; at its end, starts what is queued behind it in the frames that remain. Returns
// whether the channel was playing.
bool mix_channel(EngineState* e, Channel* ch, int32_t* acc, uint32_t offset, uint32_t count, uint32_t switches) {
    uint64_t s = ch->state.load(std::memory_order_acquire);
    if (!state_playing(s)) return false;
    ch->mixed_pass = e->mix_pass;
    const uint64_t pos = state_pos(s);
    const uint32_t gen = state_gen(s);
    const Source src = source_of(ch, gen);
    const uint32_t n = uint32_t(std::min<uint64_t>(src.end > pos ? src.end - pos : 0, count));

    float mono[MIX_CHUNK];
    read_frames(ch, src, pos, n, acc + 2 * offset, mono);

    const uint64_t next = pos + n;
    const bool ends = next >= ch->length;
    Channel* follower = nullptr;
    uint64_t started = 0;
    if (ends && switches < MAX_SWITCHES)
        follower = queued_channel(e, ch->queued.exchange(0, std::memory_order_acq_rel));  // one-shot
    const bool repeat = follower == ch;
    if (repeat) claim_lead(ch, gen);
    // The follower plays before this one is seen at its end, so a reader never finds both stopped.
    if (follower && !repeat && !start_follower(follower, &started)) follower = nullptr;
    bool switched = false;
    for (;;) {
        // A concurrent stop keeps our advance; a concurrent seek or rewind wins over it.
        const bool playing = state_playing(s);
        const uint64_t target = repeat && playing ? state_make(0, gen + 1, true)
                                                  : state_make(next, gen, playing && next < ch->length);
        if (ch->state.compare_exchange_weak(s, target, std::memory_order_acq_rel, std::memory_order_acquire)) {
            switched = playing && follower;
            break;
        }
        if (state_pos(s) != pos || state_gen(s) != gen) break;
    }
    history_append(ch, mono, n);
    if (follower && !repeat && !switched) {
        // This one was moved or stopped at the last moment: its follower does not start after all.
        follower->state.compare_exchange_strong(started, started & ~STATE_PLAYING, std::memory_order_acq_rel);
    }
    if (!switched) return true;
    follower->mixed_pass = e->mix_pass;
    if (n < count) mix_channel(e, follower, acc, offset + n, count - n, switches + 1);
    return true;
}

// Scales the mixed and clipped frames by the volume; full volume leaves them untouched.
void apply_volume(int16_t* dst, uint32_t samples, uint32_t volume) {
    if (volume >= FULL_VOLUME) return;
    for (uint32_t i = 0; i < samples; ++i) dst[i] = int16_t(int32_t(dst[i]) * int32_t(volume) / int32_t(FULL_VOLUME));
}

void mixer_render(EngineState* e, int16_t* out, uint32_t frames) {
    const uint64_t t0 = SDL_GetPerformanceCounter();
    const uint32_t volume = e->volume.load(std::memory_order_relaxed);
    bool any_playing = false;
    for (uint32_t done = 0; done < frames;) {
        const uint32_t count = std::min(MIX_CHUNK, frames - done);
        int32_t acc[MIX_CHUNK * 2] = {};
        const uint32_t pass = ++e->mix_pass;
        const uint32_t slots = e->slot_count.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < slots; ++i) {
            Channel* ch = e->slots[i].load(std::memory_order_acquire);
            // A channel started by a switch earlier in this pass has had its share already.
            if (ch && !ch->decode && ch->mixed_pass != pass) any_playing |= mix_channel(e, ch, acc, 0, count, 0);
        }
        int16_t* dst = out + 2 * done;
        for (uint32_t i = 0; i < 2 * count; ++i) dst[i] = int16_t(std::clamp(acc[i], -32768, 32767));
        apply_volume(dst, 2 * count, volume);
        done += count;
    }
    if (any_playing) {
        decoder_wake(e);  // a module plays on, or one started by a switch does
        cost_add_mix(e, (SDL_GetPerformanceCounter() - t0) * 1000000000ull / SDL_GetPerformanceFrequency(), frames);
    }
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
    decoder_pump(e, uint32_t(len) / 4);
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
