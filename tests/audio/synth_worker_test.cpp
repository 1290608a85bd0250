// The starter piece computed with its voice on a worker thread, and all on the calling thread:
// the same bytes, and the known ones.
#include "audio/starter_synth.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/crc32.h"

namespace {

TEST(StarterSynthThreads, WorkerAndCallingThreadGiveTheKnownBytes) {
    uint8_t* image[2] = {nullptr, nullptr};
    for (int worker = 0; worker < 2; ++worker) {
        ASSERT_EQ(STARTER_WAV_BYTES, synth_starter_wav_with(&image[worker], nullptr, nullptr, worker));
        EXPECT_EQ(0xD8517CBCu, crc32_of(image[worker] + 44, static_cast<size_t>(STARTER_WAV_BYTES) - 44))
            << (worker ? "with" : "without") << " the worker";
    }
    EXPECT_EQ(0, std::memcmp(image[0], image[1], static_cast<size_t>(STARTER_WAV_BYTES)));
    std::free(image[0]);
    std::free(image[1]);
}

}  // namespace
