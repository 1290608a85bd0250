// Device lifecycle and what every entry point does with a handle it does not know.
#include "engine_session.h"

namespace {

// Every channel call with `h`, each expected to report its error.
void expect_all_refused(uint32_t h) {
    // The error value depends on the return type: 0 from the commands, all ones from positions,
    // lengths and byte counts, and a negative number of seconds.
    float bins[1024];
    EXPECT_EQ(BASS_ChannelPlay(h, 0), 0);
    EXPECT_EQ(BASS_ChannelPlay(h, 1), 0);
    EXPECT_EQ(BASS_ChannelPause(h), 0);
    EXPECT_EQ(BASS_ChannelStop(h), 0);
    EXPECT_EQ(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE), 0);
    EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), UINT64_MAX);
    EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), UINT64_MAX);
    EXPECT_LT(BASS_ChannelBytes2Seconds(h, 4), 0.0);
    EXPECT_EQ(BASS_ChannelGetData(h, bins, BASS_DATA_FFT2048), UINT32_MAX);
}

using Lifecycle = DummyDriver;

TEST_F(Lifecycle, EverythingFailsCleanlyBeforeInit) {
    const auto& image = keep(fixture::wav(fixture::noise(100)));
    const auto module = fixture::mod(8, 3);
    EXPECT_EQ(BASS_Free(), 0);
    EXPECT_EQ(stream_from(image), 0u);
    EXPECT_EQ(music_from(module), 0u);
    expect_all_refused(0);
    // 1025 is 1024 + 1, non-zero both in its low ten bits and above them, so it is refused for
    // more than being zero.
    expect_all_refused(1025);
}

TEST_F(Lifecycle, InitOnceFreeOnceThenAgain) {
    EXPECT_EQ(BASS_Init(-1, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(BASS_Init(7, 44100, 0, nullptr, nullptr), 0);
    ASSERT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 1);
    // A second init is refused while the device is open and leaves the first one working, as the
    // stream made next shows.
    EXPECT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    const auto& image = keep(fixture::wav(fixture::noise(1000)));
    const uint32_t first = stream_from(image);
    ASSERT_NE(first, 0u);
    // Left playing on purpose: BASS_Free has to take down a channel that is in use.
    ASSERT_EQ(BASS_ChannelPlay(first, 0), 1);
    EXPECT_EQ(BASS_Free(), 1);
    EXPECT_EQ(BASS_Free(), 0);
    expect_all_refused(first);

    ASSERT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 1);
    const uint32_t second = stream_from(image);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    expect_all_refused(first);  // the old handle does not come back to life
    EXPECT_EQ(length(second), 4000u);
}

TEST_F(Lifecycle, FailsWhenNoDeviceOpens) {
    fixture::EnvOverride driver("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_EQ(BASS_Init(-1, 44100, 0, nullptr, nullptr), 0);
    // A failed init leaves nothing open, so there is nothing to free.
    EXPECT_EQ(BASS_Free(), 0);
}

class Handles : public EngineSession {};

TEST_F(Handles, UnknownHandlesAreErrors) {
    const auto& image = keep(fixture::wav(fixture::noise(100)));
    const uint32_t h = stream_from(image);
    ASSERT_NE(h, 0u);
    // Near misses of a live handle. Flipping bit 10 and adding 1024 differ when that bit is set:
    // 1025 gives 1 and 2049. Both keep the low ten bits, so matching those alone is not enough.
    for (uint32_t bad : {0u, h + 1, h ^ (1u << 10), h + (1u << 10), 0xFFFFFFFFu, h & 1023u}) {
        SCOPED_TRACE(bad);
        expect_all_refused(bad);
    }
    EXPECT_EQ(length(h), 400u);
}

TEST_F(Handles, TableFullRefusesNewChannelsOnly) {
    const auto& image = keep(fixture::wav(fixture::noise(10)));
    std::vector<uint32_t> made;
    // Ends at the first refusal, so the count is the number of channels that fit.
    for (uint32_t h; (h = stream_from(image)) != 0;) made.push_back(h);
    EXPECT_EQ(made.size(), 1024u);
    std::sort(made.begin(), made.end());
    EXPECT_EQ(std::unique(made.begin(), made.end()), made.end());
    EXPECT_EQ(BASS_ChannelPlay(made.back(), 0), 1);
}

}  // namespace
