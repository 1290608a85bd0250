// The FFT2048 data: scale, windowing, mono mix, and its error cases.
#include <algorithm>
#include <cmath>

#include "engine_session.h"

namespace {

using fixture::wait_for;

// Plays generated sines and a module and checks the 1024 magnitudes BASS_ChannelGetData returns
// for an FFT2048 request. The sine tests first wait for 16384 bytes, which is 4096 stereo frames
// or two full windows, so the window holds nothing but signal. They then pause, so that later
// reads see a fixed window. The fft() helper does the reading and checks the byte count; the error
// test calls the engine directly.
constexpr uint32_t BIN = 64;

std::vector<float> fft(uint32_t h) {
    // The -1 fill is a value no magnitude can have, so a bin the engine left unwritten fails the
    // checks that follow.
    std::vector<float> bins(1024, -1.0f);
    // Success returns the bytes written: 1024 floats of 4 bytes. EXPECT is used because gtest's
    // ASSERT macros need a void function.
    EXPECT_EQ(BASS_ChannelGetData(h, bins.data(), BASS_DATA_FFT2048), 4096u);
    return bins;
}

class Spectrum : public EngineSession {};

TEST_F(Spectrum, SineOnABinReadsHalfItsAmplitudeOfTheMonoMix) {
    struct Case {
        double left, right, peak;
    };
    // A Hann window spreads an on-bin sine over that bin (half the amplitude) and its two
    // neighbours (a quarter each), and nowhere else.
    const Case cases[] = {{32767, 32767, 0.5 * 32767 / 32768}, {32767, 0, 0.25 * 32767 / 32768},
                          {0, 16384, 0.125 * 16384 / 16384}, {32767, -32767, 0.0}};
    // The mono mix averages the two sides: 16384 on the right alone is 0.5 of full scale, 0.25
    // after the mix and 0.125 in the bin. Opposite sides cancel to nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "/" << c.right);
        const auto& image = keep(fixture::wav(fixture::sine(8192, BIN, c.left, c.right)));
        const uint32_t h = stream_from(image);
        ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
        ASSERT_TRUE(wait_for([&] { return position(h) >= 2048 * 4 * 2; }));
        BASS_ChannelPause(h);
        const std::vector<float> bins = fft(h);
        // With opposite sides there is no peak, so the position of the largest bin would mean
        // nothing.
        if (c.peak > 0) {
            EXPECT_EQ(std::max_element(bins.begin(), bins.end()) - bins.begin(), BIN);
        }
        EXPECT_NEAR(bins[BIN], c.peak, 1e-4);
        EXPECT_NEAR(bins[BIN - 1], c.peak / 2, 1e-4);
        EXPECT_NEAR(bins[BIN + 1], c.peak / 2, 1e-4);
        for (uint32_t k = 0; k < 1024; ++k)
            if (k + 1 < BIN || k > BIN + 1) {
                ASSERT_LT(bins[k], 1e-4) << "bin " << k;
            }
    }
}

TEST_F(Spectrum, SilentBeforePlayAndKeptWhilePaused) {
    const auto& image = keep(fixture::wav(fixture::sine(8192, 100, 20000, 20000)));
    const uint32_t h = stream_from(image);
    for (float v : fft(h)) ASSERT_EQ(v, 0.0f);
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    ASSERT_TRUE(wait_for([&] { return position(h) >= 2048 * 4 * 2; }));
    BASS_ChannelPause(h);
    const std::vector<float> paused = fft(h);
    // The expected level is about 0.5 * 20000 / 32768 = 0.305, so 0.2 only proves that there is
    // sound.
    EXPECT_GT(paused[100], 0.2f);
    SDL_Delay(50);
    // Exact equality holds only if neither the window nor the position moved during the delay.
    EXPECT_EQ(fft(h), paused);
}

TEST_F(Spectrum, ModuleSpectrumIsFiniteAndInRange) {
    const auto module = fixture::mod(16, 3, true);
    const uint32_t h = music_from(module);
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    ASSERT_TRUE(wait_for([&] { return position(h) >= 2048 * 4 * 2; }));
    const std::vector<float> bins = fft(h);
    float peak = 0;
    for (float v : bins) {
        ASSERT_TRUE(std::isfinite(v));
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        peak = std::max(peak, v);
    }
    EXPECT_GT(peak, 0.01f);
}

TEST_F(Spectrum, OtherRequestsAreErrors) {
    const auto& image = keep(fixture::wav(fixture::noise(100)));
    const uint32_t h = stream_from(image);
    std::vector<float> bins(1024, 7.0f);
    for (uint32_t flags : {0u, 4096u, 0x80000002u, 0x80000004u, BASS_DATA_FFT2048 | 0x10u})
        EXPECT_EQ(BASS_ChannelGetData(h, bins.data(), flags), UINT32_MAX) << flags;
    EXPECT_EQ(BASS_ChannelGetData(h, nullptr, BASS_DATA_FFT2048), UINT32_MAX);
    // The refused calls must not have touched the caller's buffer.
    EXPECT_EQ(bins[0], 7.0f);
}

}  // namespace
