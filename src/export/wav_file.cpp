/*
 * Writes a WAV as a header, the samples, then the header again: wav_begin puts down one for no
 * data, and wav_finish seeks back to the start to write the real sizes.
 */
#include "export/wav_file.h"

#include <cerrno>
#include <cstring>

#include "export/output_file.h"

namespace {

// Stores the low 16 bits, lowest byte first on any host: 0x1234 becomes 34 12.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

}  // namespace

void wav_header(uint8_t out[WAV_HEADER_BYTES], uint32_t rate, uint32_t data_bytes) {
    constexpr uint32_t CHANNELS = 2, BYTES_PER_SAMPLE = 2;
    std::memcpy(out, "RIFF", 4);
    // The RIFF size leaves out the 8 bytes of its own tag and size: 1000 data bytes give 1036.
    put32(out + 4, data_bytes + (WAV_HEADER_BYTES - 8));
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);
    put16(out + 20, 1);  // PCM
    put16(out + 22, CHANNELS);
    put32(out + 24, rate);
    put32(out + 28, rate * CHANNELS * BYTES_PER_SAMPLE);
    put16(out + 32, CHANNELS * BYTES_PER_SAMPLE);
    put16(out + 34, BYTES_PER_SAMPLE * 8);
    std::memcpy(out + 36, "data", 4);
    put32(out + 40, data_bytes);
}

int wav_begin(OutputFile* out, uint32_t rate) {
    uint8_t header[WAV_HEADER_BYTES];
    wav_header(header, rate, 0);
    return output_write(out, header, sizeof header);
}

int wav_write(OutputFile* out, const void* frames, uint32_t bytes) { return output_write(out, frames, bytes); }

int wav_finish(OutputFile* out, uint32_t rate, uint64_t data_bytes) {
    // Checked before the cast to 32 bits, which would silently wrap a longer length.
    if (data_bytes > WAV_DATA_MAX_BYTES) {
        out->error = EFBIG;
        out->error_text = "too long for a WAV file";
        return 0;
    }
    uint8_t header[WAV_HEADER_BYTES];
    wav_header(header, rate, static_cast<uint32_t>(data_bytes));
    return output_seek(out, 0) && output_write(out, header, sizeof header) ? 1 : 0;
}
