// Arbitrary images through the engine's RIFF/WAVE parser: accepted samples lie inside the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WavFormat wav;
    if (!wav_parse(data, size, &wav)) return 0;
    if (wav.channels != 1 && wav.channels != 2) std::abort();
    const uint64_t bytes = wav.frames * wav.channels * 2u;
    if (wav.samples < data || wav.samples > data + size) std::abort();
    if (bytes > static_cast<uint64_t>(data + size - wav.samples)) std::abort();
    int64_t sum = 0;
    for (uint64_t i = 0; i + 1 < bytes; i += 2) sum += read_i16le(wav.samples + i);  // reads stay in bounds
    return sum == INT64_MIN ? 1 : 0;
}
