// What mixing and module rendering cost per second of audio, measured inside the engine while
// a module plays through the disk driver at many times real time.
#include <cstdio>

#include "engine_internal.h"
#include "engine_session.h"

namespace {

TEST(Cost, MixingPerSecondOfModuleAudio) {
    DiskCapture capture("cost", 1);
    fixture::EnvOverride sink("SDL_DISKAUDIOFILE", fixture::NULL_FILE);
    ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
    const auto module = fixture::mod(64, 6, true);  // 7.68 s, four voices retriggering
    const uint32_t h = music_from(module);
    ASSERT_NE(h, 0u);
    engine_cost_reset(engine_instance());
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    ASSERT_TRUE(fixture::wait_for([&] { return position(h) == length(h); }, 15000));
    BASS_Free();
    const EngineCost cost = engine_cost(engine_instance());
    const double audio_s = double(cost.mix_frames) / fixture::RATE;
    ASSERT_GE(cost.mix_frames, 7.68 * fixture::RATE);
    const double mix_us = cost.mix_ns / 1000.0 / audio_s;
    const double decode_us = cost.decode_ns / 1000.0 / (double(cost.decode_frames) / fixture::RATE);
    std::printf("mixing: %.1f us per second of audio (%.4f%% of real time) over %.2f s\n", mix_us, mix_us / 1e4,
                audio_s);
    std::printf("module rendering (libopenmpt, decoder thread): %.1f us per second of audio\n", decode_us);
    RecordProperty("mix_us_per_audio_second", int(mix_us));
    EXPECT_LT(mix_us, 50000.0);  // far below real time even under a sanitizer
}

}  // namespace
