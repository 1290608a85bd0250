// Decode channels: rendered on the caller's thread, on demand, through the same chunked path
// as playback, so an exported track holds exactly the samples the device would receive.
#include <algorithm>
#include <cstring>

#include "engine_internal.h"

namespace {

void put_frame(uint8_t* out, int32_t left, int32_t right) {
    const int16_t frame[2] = {int16_t(left), int16_t(right)};
    std::memcpy(out, frame, sizeof frame);
}

// Copies frames [pos, pos + count) of a module, rendering whole chunks as the reader reaches
// the end of what is rendered; `pos` never runs ahead of the rendered end.
void module_frames(EngineState* e, Channel* ch, uint64_t pos, uint64_t count, uint8_t* out) {
    ModuleDecoder* m = ch->module;
    int16_t scratch[DECODE_CHUNK * 2];
    for (uint64_t done = 0; done < count;) {
        const uint64_t at = pos + done;
        if (at == m->dec_end)
            module_render_chunk(e, m, ch->rate, std::min<uint64_t>(DECODE_CHUNK, ch->length - m->dec_end), scratch);
        const uint64_t take = std::min(m->dec_end - at, count - done);
        for (uint64_t i = 0; i < take; ++i) {
            const uint32_t frame = m->ring[(at + i) & (RING_FRAMES - 1)].load(std::memory_order_relaxed);
            put_frame(out + (done + i) * 4, int16_t(uint16_t(frame & 0xFFFF)), int16_t(uint16_t(frame >> 16)));
        }
        done += take;
    }
}

}  // namespace

uint64_t decode_read(EngineState* e, Channel* ch, uint8_t* out, uint64_t frames) {
    uint64_t s = ch->state.load(std::memory_order_acquire);
    if (ch->kind == CHANNEL_MODULE && ch->module->dec_gen != state_gen(s)) {
        // A seek lands on a row: from there the channel stands where its audio starts.
        const uint64_t at = module_seek(ch->module, state_pos(s), ch->length, ch->rate);
        uint64_t moved = s;
        // Moved meanwhile: follow the newer position.
        if (at != state_pos(s) && !channel_relocate(ch, s, at, &moved)) return decode_read(e, ch, out, frames);
        s = moved;
        module_publish(ch->module, state_gen(s), at);
    }
    const uint64_t pos = state_pos(s);
    const uint32_t gen = state_gen(s);
    const uint64_t count = pos < ch->length ? std::min(frames, ch->length - pos) : 0;
    if (count == 0) return 0;
    if (ch->kind == CHANNEL_MODULE) {
        module_frames(e, ch, pos, count, out);
    } else {
        for (uint64_t i = 0; i < count; ++i) {
            int32_t left;
            int32_t right;
            wav_frame(ch->wav, pos + i, &left, &right);
            put_frame(out + i * 4, left, right);
        }
    }
    // A seek made meanwhile wins: the next read starts where it points.
    ch->state.compare_exchange_strong(s, state_make(pos + count, gen, false), std::memory_order_acq_rel);
    return count;
}
