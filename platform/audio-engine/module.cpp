// Modules: libopenmpt loads the image and renders it on a decoder thread, ahead of the mixer,
// so the audio callback never calls into libopenmpt (whose rendering may allocate).
#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "engine_internal.h"
#include "lantern_audio.h"

namespace {

void render_frames(EngineState* e, ModuleDecoder* m, uint32_t rate, uint64_t want, int16_t* scratch);

uint32_t pack_frame(const int16_t* lr) { return uint32_t(uint16_t(lr[0])) | (uint32_t(uint16_t(lr[1])) << 16); }

// Starts a repeat from the lead the mixer took for this generation: the ring continues it, and
// libopenmpt, which stands at the lead's end, renders on from there.
void adopt_lead(ModuleDecoder* m, uint32_t gen) {
    for (uint64_t i = 0; i < m->lead_end; ++i)
        m->ring[i & (RING_FRAMES - 1)].store(m->lead[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    const uint64_t at = m->lead_end;
    m->lead_end = 0;
    module_publish(m, gen, at);
}

// The next piece of the song's start, for a channel queued to itself whose ring already holds
// the rest of the song. Returns whether it rendered.
bool render_lead(EngineState* e, Channel* ch, int16_t* scratch) {
    ModuleDecoder* m = ch->module;
    const uint64_t limit = std::min<uint64_t>(LEAD_FRAMES, ch->length);
    if (m->lead_end >= limit) return false;
    if (m->lead_end == 0 && m->mod_at != 0) {
        openmpt_module_set_position_seconds(m->mod, 0.0);
        m->song_done = false;
    }
    const uint64_t want = std::min<uint64_t>(DECODE_CHUNK, limit - m->lead_end);
    render_frames(e, m, ch->rate, want, scratch);
    for (uint64_t i = 0; i < want; ++i) m->lead[m->lead_end + i].store(pack_frame(scratch + 2 * i), std::memory_order_relaxed);
    m->lead_end += want;
    m->mod_at = m->lead_end;
    m->lead_word.store(state_make(m->lead_end, m->dec_gen, true), std::memory_order_release);
    return true;
}

// Brings the ring up to date with the channel's transport: follows a seek (or takes up a repeat),
// then renders one chunk if there is room. Returns whether it did any work.
bool module_fill(EngineState* e, Channel* ch, int16_t* scratch) {
    ModuleDecoder* m = ch->module;
    const uint64_t s = ch->state.load(std::memory_order_acquire);
    const uint32_t gen = state_gen(s);
    const uint64_t pos = state_pos(s);

    if (m->dec_gen != gen) {
        const uint64_t lead = m->lead_word.load(std::memory_order_acquire);
        if (m->lead_end > 0 && state_playing(lead) && state_gen(lead) == gen && pos <= m->lead_end) {
            adopt_lead(m, gen);
            return true;
        }
        const uint64_t at = module_seek(m, pos, ch->length, ch->rate);
        uint64_t moved = s;
        // Moved meanwhile: the next round follows the newer position.
        if (at != pos && !channel_relocate(ch, s, at, &moved)) return true;
        module_publish(m, state_gen(moved), at);
        return true;
    }
    if (m->dec_end >= ch->length) {
        const bool repeat = ch->queued.load(std::memory_order_acquire) == ch->handle;
        return repeat && pos < ch->length && render_lead(e, ch, scratch);
    }
    if (m->dec_end < pos) return false;
    const uint64_t room = RING_FRAMES - (m->dec_end - pos);
    const uint64_t want = std::min<uint64_t>(DECODE_CHUNK, ch->length - m->dec_end);
    if (want > room) return false;

    const uint64_t t0 = SDL_GetPerformanceCounter();
    module_render_chunk(e, m, ch->rate, want, scratch);
    cost_add_decode(e, (SDL_GetPerformanceCounter() - t0) * 1000000000ull / SDL_GetPerformanceFrequency(), want);
    return true;
}

#if !defined(__EMSCRIPTEN__)
int decoder_main(void* userdata) {
    auto* e = static_cast<EngineState*>(userdata);
    int16_t scratch[DECODE_CHUNK * 2];
    while (!e->decoder_stop.load(std::memory_order_acquire)) {
        bool worked = false;
        const uint32_t count = e->slot_count.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < count; ++i) {
            Channel* ch = e->slots[i].load(std::memory_order_acquire);
            if (ch && ch->kind == CHANNEL_MODULE && !ch->decode) worked |= module_fill(e, ch, scratch);
        }
        if (!worked) SDL_SemWaitTimeout(e->decoder_wake.load(std::memory_order_relaxed), 20);
    }
    return 0;
}
#endif

// Hands libopenmpt the settings that differ from what it holds; a module never told anything
// renders exactly as libopenmpt does by default.
void apply_settings(const EngineState* e, ModuleDecoder* m) {
    const uint32_t separation = e->separation.load(std::memory_order_relaxed);
    const uint32_t interpolation = e->interpolation.load(std::memory_order_relaxed);
    if (separation != m->separation &&
        openmpt_module_set_render_param(m->mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, int32_t(separation)))
        m->separation = separation;
    if (interpolation != m->interpolation &&
        openmpt_module_set_render_param(m->mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                        int32_t(interpolation)))
        m->interpolation = interpolation;
}

void render_frames(EngineState* e, ModuleDecoder* m, uint32_t rate, uint64_t want, int16_t* scratch) {
    apply_settings(e, m);
    // Always whole chunks from where rendering stands: libopenmpt's output differs in the last
    // bit with the size of each read, and fixed reads make a module sound the same every time.
    size_t got = 0;
    while (!m->song_done && got < want) {
        const size_t n =
            openmpt_module_read_interleaved_stereo(m->mod, int32_t(rate), size_t(want - got), scratch + 2 * got);
        if (n == 0) m->song_done = true;
        got += n;
    }
    // The length is fixed at load; audio libopenmpt does not deliver up to it is silence.
    for (size_t i = got; i < want; ++i) scratch[2 * i] = scratch[2 * i + 1] = 0;
}

}  // namespace

bool render_setting_set(EngineState* e, uint32_t option, uint32_t value) {
    if (!render_setting_valid(option, value)) return false;
    switch (option) {
        case BASS_CONFIG_LANTERN_STEREO_SEPARATION: e->separation.store(value, std::memory_order_relaxed); break;
        case BASS_CONFIG_LANTERN_INTERPOLATION: e->interpolation.store(value, std::memory_order_relaxed); break;
        default: e->volume.store(value, std::memory_order_relaxed); break;
    }
    return true;
}

uint64_t module_seek(ModuleDecoder* m, uint64_t pos, uint64_t length, uint32_t rate) {
    // Whatever the lead held is void once rendering goes elsewhere.
    m->lead_end = 0;
    m->lead_word.store(0, std::memory_order_release);
    if (pos == m->mod_at) return pos;
    if (pos >= length) {
        m->mod_at = UINT64_MAX;  // nothing is rendered at the end; the next move seeks
        return pos;
    }
    const double landed = openmpt_module_set_position_seconds(m->mod, double(pos) / rate);
    m->song_done = false;
    const double frame = std::isfinite(landed) && landed > 0.0 ? std::round(landed * rate) : 0.0;
    m->mod_at = std::min<uint64_t>(uint64_t(frame), length);
    return m->mod_at;
}

void module_publish(ModuleDecoder* m, uint32_t gen, uint64_t at) {
    m->dec_gen = gen;
    m->dec_end = at;
    m->ring_word.store(state_make(at, gen, false), std::memory_order_release);
}

bool channel_relocate(Channel* ch, uint64_t s, uint64_t at, uint64_t* moved) {
    const uint64_t pos = state_pos(s);
    const uint32_t gen = state_gen(s);
    for (;;) {
        const uint64_t next = state_make(at, gen + 1, state_playing(s) && at < ch->length);
        if (ch->state.compare_exchange_weak(s, next, std::memory_order_acq_rel, std::memory_order_acquire)) {
            *moved = next;
            return true;
        }
        // A pause or resume keeps the move; anything that moved the channel wins over it.
        if (state_pos(s) != pos || state_gen(s) != gen) return false;
    }
}

void module_render_chunk(EngineState* e, ModuleDecoder* m, uint32_t rate, uint64_t want, int16_t* scratch) {
    render_frames(e, m, rate, want, scratch);
    for (size_t i = 0; i < want; ++i)
        m->ring[(m->dec_end + i) & (RING_FRAMES - 1)].store(pack_frame(scratch + 2 * i), std::memory_order_relaxed);
    m->dec_end += want;
    m->mod_at = m->dec_end;
    m->ring_word.store(state_make(m->dec_end, m->dec_gen, false), std::memory_order_release);
}

ModuleDecoder* module_open(EngineState* e, const void* data, size_t size, uint32_t rate, uint64_t* length_frames) {
    // Play once and end exactly at the song's end, without a fade-out tail; no dither, so the
    // same module always gives the same samples.
    const openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {"dither", "0"}, {nullptr, nullptr}};
    openmpt_module* mod = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr,
                                                             openmpt_error_func_ignore, nullptr, nullptr,
                                                             nullptr, ctls);
    if (!mod) return nullptr;
    openmpt_module_set_repeat_count(mod, 0);
    const double seconds = openmpt_module_get_duration_seconds(mod);
    const double frames = std::isfinite(seconds) ? std::round(seconds * rate) : 0.0;
    if (frames < 1.0 || frames > double(POS_MASK)) {
        openmpt_module_destroy(mod);
        return nullptr;
    }
    auto* m = new (std::nothrow) ModuleDecoder;
    if (!m) {
        openmpt_module_destroy(mod);
        return nullptr;
    }
    m->mod = mod;
    apply_settings(e, m);
    *length_frames = uint64_t(frames);
    return m;
}

void module_close(ModuleDecoder* m) {
    if (!m) return;
    openmpt_module_destroy(m->mod);
    delete m;
}

#if defined(__EMSCRIPTEN__)
// The page's sound worklet has no threads: the audio callback renders ahead itself, right before
// it mixes, in the same whole chunks the decoder thread renders elsewhere (so the samples match).
bool decoder_start(EngineState*) { return true; }
void decoder_stop(EngineState*) {}
void decoder_wake(EngineState*) {}

// Frames the ring holds ahead of the channel's position (all of them once the song is rendered).
static uint64_t module_ahead(const Channel* ch) {
    const ModuleDecoder* m = ch->module;
    const uint64_t s = ch->state.load(std::memory_order_acquire);
    if (m->dec_gen != state_gen(s)) return 0;
    if (m->dec_end >= ch->length) return UINT64_MAX;
    return m->dec_end > state_pos(s) ? m->dec_end - state_pos(s) : 0;
}

void decoder_pump(EngineState* e, uint32_t frames) {
    int16_t scratch[DECODE_CHUNK * 2];
    const uint32_t count = e->slot_count.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        Channel* ch = e->slots[i].load(std::memory_order_acquire);
        if (!ch || ch->kind != CHANNEL_MODULE || ch->decode ||
            !(state_playing(ch->state.load(std::memory_order_acquire)) || ch->render_ahead.load(std::memory_order_relaxed)))
            continue;
        // One step a call: a whole ring rendered at once would hold the output up. More only
        // while the mix about to run would find the ring short.
        bool worked = module_fill(e, ch, scratch);
        for (uint32_t step = 0; worked && module_ahead(ch) < frames && step < RING_FRAMES / DECODE_CHUNK + 2; ++step)
            worked = module_fill(e, ch, scratch);
    }
}
#else
bool decoder_start(EngineState* e) {
    SDL_sem* wake = SDL_CreateSemaphore(0);
    if (!wake) return false;
    e->decoder_wake.store(wake);
    e->decoder_stop.store(false);
    e->decoder = SDL_CreateThread(decoder_main, "lantern-decode", e);
    if (!e->decoder) {
        e->decoder_wake.store(nullptr);
        SDL_DestroySemaphore(wake);
        return false;
    }
    return true;
}

void decoder_stop(EngineState* e) {
    e->decoder_stop.store(true, std::memory_order_release);
    SDL_sem* wake = e->decoder_wake.load();
    SDL_SemPost(wake);
    SDL_WaitThread(e->decoder, nullptr);
    e->decoder = nullptr;
    e->decoder_wake.store(nullptr);
    SDL_DestroySemaphore(wake);
}

void decoder_wake(EngineState* e) {
    if (SDL_sem* wake = e->decoder_wake.load(std::memory_order_acquire)) SDL_SemPost(wake);
}

void decoder_pump(EngineState*, uint32_t) {}
#endif
