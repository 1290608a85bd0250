// The starter piece computed with its voice on a worker thread, and all on the calling thread:
// the same bytes, and the known ones.
#include "audio/starter_synth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

uint32_t crc32_of(const uint8_t* data, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1u) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

TEST(StarterSynthThreads, WorkerAndCallingThreadGiveTheKnownBytes) {
    uint8_t* image[2] = {nullptr, nullptr};
    for (int worker = 0; worker < 2; ++worker) {
        synth_use_worker = worker;
        ASSERT_EQ(STARTER_WAV_BYTES, synth_starter_wav(&image[worker]));
        EXPECT_EQ(0xD8517CBCu, crc32_of(image[worker] + 44, static_cast<size_t>(STARTER_WAV_BYTES) - 44))
            << (worker ? "with" : "without") << " the worker";
    }
    synth_use_worker = 1;
    EXPECT_EQ(0, std::memcmp(image[0], image[1], static_cast<size_t>(STARTER_WAV_BYTES)));
    std::free(image[0]);
    std::free(image[1]);
}

}  // namespace
