/*
 * Pins the synthesized starter WAV to exact bytes and checks how its generator treats memory. The
 * fixture tests share one image, rendered once before the first of them, and compare its header,
 * chosen frames, peak and checksum with fixed values. The allocation tests call the variant that
 * takes an allocator, passing counting functions whose global counters each run must reset first.
 */
#include "audio/starter_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/crc32.h"

namespace {

// Joins two little-endian bytes, then reinterprets them as signed: D0 FC becomes 0xFCD0, which is
// -816.
int16_t sample_at(const uint8_t* img, size_t offset) {
    return static_cast<int16_t>(static_cast<uint16_t>(img[offset] | (img[offset + 1] << 8)));
}

struct Frame {
    int32_t index;
    int16_t left, right;
};

// A test allocator that fails at one chosen call and keeps count of live blocks.
int alloc_calls = 0;
// Calls are numbered from 1, so 0 lets every allocation through.
int fail_at = 0;
int live_blocks = 0;

void* counting_calloc(size_t count, size_t size) {
    ++alloc_calls;
    if (alloc_calls == fail_at) return nullptr;
    void* p = std::calloc(count, size);
    if (p != nullptr) ++live_blocks;
    return p;
}

void counting_free(void* p) {
    if (p != nullptr) --live_blocks;
    std::free(p);
}

// The image belongs to the suite, not to a single test, so tests must neither change nor free it.
class StarterSynth : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto t0 = std::chrono::steady_clock::now();
        size_ = synth_starter_wav(&image_);
        const auto t1 = std::chrono::steady_clock::now();
        std::printf("synth_starter_wav took %.1f ms\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    static void TearDownTestSuite() {
        std::free(image_);
        image_ = nullptr;
    }
    static uint8_t* image_;
    static int32_t size_;
};
uint8_t* StarterSynth::image_ = nullptr;
int32_t StarterSynth::size_ = 0;

TEST_F(StarterSynth, ReturnsSizeAndExactHeader) {
    // 44 header bytes plus 529200 stereo frames of 4 bytes, which is 12 seconds at 44100 Hz.
    ASSERT_EQ(size_, 2116844);
    ASSERT_NE(image_, nullptr);
    // Both size fields depend on the length: 0x00204CE4 is the total minus 8, and 0x00204CC0 is
    // the 2116800 sample bytes.
    const uint8_t expected[44] = {0x52, 0x49, 0x46, 0x46, 0xE4, 0x4C, 0x20, 0x00, 0x57, 0x41, 0x56,
                                  0x45, 0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                                  0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1, 0x02, 0x00, 0x04,
                                  0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0xC0, 0x4C, 0x20, 0x00};
    EXPECT_EQ(std::memcmp(image_, expected, sizeof expected), 0);
}

TEST_F(StarterSynth, KnownFrames) {
    ASSERT_NE(image_, nullptr);
    // Frame 529199 is the last one, so its right sample ends exactly at the end of the image.
    const Frame frames[] = {
        {0, -816, -385},      {1, 110, 771},          {2, -1318, -289},     {3, 1065, 375},
        {4, -1358, 685},      {1000, -1216, -893},    {3969, 91, -563},     {25136, 1775, -89},
        {44100, -642, -750},  {264600, 199, -102},    {529198, -132, 1673}, {529199, -816, -385},
    };
    for (const Frame& f : frames) {
        const size_t at = 44 + 4 * static_cast<size_t>(f.index);
        EXPECT_EQ(sample_at(image_, at), f.left) << "left of frame " << f.index;
        EXPECT_EQ(sample_at(image_, at + 2), f.right) << "right of frame " << f.index;
    }
}

TEST_F(StarterSynth, PeakAndChecksumOfAllSamples) {
    ASSERT_NE(image_, nullptr);
    int peak = 0;
    for (size_t at = 44; at < static_cast<size_t>(size_); at += 2) {
        // Widening to int lets even -32768 be negated without overflow.
        const int s = sample_at(image_, at);
        peak = std::max(peak, s < 0 ? -s : s);
    }
    EXPECT_EQ(peak, 6593);
    EXPECT_EQ(crc32_of(image_ + 44, 2116800), 0xD8517CBCu);
}

TEST_F(StarterSynth, SecondCallGivesIdenticalBytes) {
    ASSERT_NE(image_, nullptr);
    uint8_t* again = nullptr;
    ASSERT_EQ(synth_starter_wav(&again), 2116844);
    // Stops here if both pointers match, since the comparison would then prove nothing and the
    // free below would release the shared image.
    ASSERT_NE(again, image_);
    EXPECT_EQ(std::memcmp(again, image_, static_cast<size_t>(size_)), 0);
    std::free(again);
}

TEST(StarterSynthAlloc, FailureAtEachAllocationLeavesOutAndHeapUntouched) {
    // A successful run allocates three times, so these values of n cover each failure point. The
    // output pointer starts at a sentinel rather than null, so that even storing null in it on
    // failure would be noticed.
    for (int n = 1; n <= 3; ++n) {
        alloc_calls = 0;
        fail_at = n;
        live_blocks = 0;
        uint8_t sentinel = 0;
        uint8_t* out = &sentinel;
        EXPECT_EQ(synth_starter_wav_with(&out, counting_calloc, counting_free, 1), 0) << "failing allocation " << n;
        EXPECT_EQ(out, &sentinel) << "failing allocation " << n;
        EXPECT_EQ(live_blocks, 0) << "failing allocation " << n;
        EXPECT_EQ(alloc_calls, n) << "no allocation after the failing one";
    }
}

TEST(StarterSynthAlloc, SuccessReleasesWorkingStorageAndHandsOverTheImage) {
    alloc_calls = 0;
    // Needed because the failure test leaves this at 3, which would make the last allocation fail
    // here too.
    fail_at = 0;
    live_blocks = 0;
    uint8_t* out = nullptr;
    ASSERT_EQ(synth_starter_wav_with(&out, counting_calloc, counting_free, 1), 2116844);
    // Two of these three blocks are working storage and must be gone on return, as the next check
    // shows.
    EXPECT_EQ(alloc_calls, 3);
    EXPECT_EQ(live_blocks, 1);  // only the image remains, owned by the caller
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(crc32_of(out + 44, 2116800), 0xD8517CBCu);
    counting_free(out);
    EXPECT_EQ(live_blocks, 0);
}

}  // namespace
