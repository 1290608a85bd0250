// Strict RIFF/WAVE reader: signed 16-bit PCM, mono or stereo; every chunk must lie inside the
// RIFF chunk, which must lie inside the given length.
#include <cstring>

#include "engine_internal.h"

namespace {

uint32_t read_u32le(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint16_t read_u16le(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool chunk_is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

bool parse_fmt(const uint8_t* body, uint32_t size, WavFormat* out) {
    if (size < 16) return false;
    const uint16_t tag = read_u16le(body);
    const uint16_t channels = read_u16le(body + 2);
    const uint32_t rate = read_u32le(body + 4);
    const uint32_t byte_rate = read_u32le(body + 8);
    const uint16_t block_align = read_u16le(body + 12);
    const uint16_t bits = read_u16le(body + 14);
    if (tag != 1 || bits != 16 || (channels != 1 && channels != 2)) return false;
    if (block_align != channels * 2u || rate == 0 || byte_rate != uint64_t(rate) * block_align) return false;
    out->channels = channels;
    out->rate = rate;
    return true;
}

}  // namespace

int16_t read_i16le(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }

void wav_frame(const WavFormat& wav, uint64_t index, int32_t* left, int32_t* right) {
    if (wav.channels == 2) {
        const uint8_t* p = wav.samples + index * 4;
        *left = read_i16le(p);
        *right = read_i16le(p + 2);
    } else {
        *left = *right = read_i16le(wav.samples + index * 2);
    }
}

bool wav_parse(const uint8_t* image, uint64_t size, WavFormat* out) {
    if (!image || size < 12) return false;
    if (!chunk_is(image, "RIFF") || !chunk_is(image + 8, "WAVE")) return false;
    const uint64_t riff_size = read_u32le(image + 4);
    if (riff_size < 4 || riff_size > size - 8) return false;
    const uint64_t end = 8 + riff_size;

    WavFormat found;
    bool have_fmt = false;
    bool have_data = false;
    uint64_t off = 12;
    while (off < end && end - off >= 8) {
        const uint8_t* head = image + off;
        const uint64_t body = off + 8;
        const uint32_t chunk_size = read_u32le(head + 4);
        if (chunk_size > end - body) return false;
        if (chunk_is(head, "fmt ")) {
            if (have_fmt || !parse_fmt(image + body, chunk_size, &found)) return false;
            have_fmt = true;
        } else if (chunk_is(head, "data")) {
            // The format must be known before the samples, and there is only one sample chunk.
            if (!have_fmt || have_data || chunk_size % (found.channels * 2u) != 0) return false;
            found.samples = image + body;
            found.frames = chunk_size / (found.channels * 2u);
            have_data = true;
        }
        off = body + chunk_size + (chunk_size & 1u);  // odd chunks carry a pad byte
    }
    // A pad byte missing after the last chunk is tolerated; a stray partial header is not.
    if (off < end) return false;
    if (!have_fmt || !have_data) return false;
    *out = found;
    return true;
}
