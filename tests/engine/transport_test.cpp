// Play, pause, seek, end of stream, and the byte/second arithmetic, on WAV streams and modules
// playing in real time through the dummy driver.
#include "engine_session.h"

namespace {

using fixture::wait_for;

// Drives channels through play, pause, seek, stop and end, and compares the byte positions they
// report. Playback advances on its own while a test runs, so checks on a playing channel wait for
// a position or use bounds, and exact values are expected only when the channel is paused,
// stopped, ended or not yet started. Byte counts are of 16-bit stereo at 44100 Hz, 176400 to the
// second. Tests that need a channel still running choose lengths that leave time to spare.
class Transport : public EngineSession {};

TEST_F(Transport, PositionsAreStereoBytesAtTheChannelRate) {
    const auto& image = keep(fixture::wav(fixture::noise(22050)));
    const uint32_t h = stream_from(image);
    ASSERT_NE(h, 0u);
    // 22050 frames of 4 bytes, half a second.
    EXPECT_EQ(length(h), 88200u);
    EXPECT_EQ(position(h), 0u);
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(h, 176400), 1.0);
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(h, length(h)), 0.5);
    EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(h, 0), 0.0);

    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    ASSERT_TRUE(wait_for([&] { return position(h) > 0; }));
    const uint64_t p = position(h);
    // Positions move in whole frames even when read in the middle of playback.
    EXPECT_EQ(p % 4, 0u);
    EXPECT_LE(p, length(h));
}

TEST_F(Transport, PauseHoldsAndPlayResumesFromThere) {
    const auto& image = keep(fixture::wav(fixture::noise(44100)));
    const uint32_t h = stream_from(image);
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    // 17640 bytes is a tenth of a second, which leaves 0.9 s of the stream for the resume below.
    ASSERT_TRUE(wait_for([&] { return position(h) >= 17640; }));
    ASSERT_EQ(BASS_ChannelPause(h), 1);
    const uint64_t held = position(h);
    // A channel that was still running would move about 26460 bytes in this time.
    SDL_Delay(150);
    EXPECT_EQ(position(h), held);

    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    // Not an exact match, since the device may already have taken more between the two calls.
    EXPECT_GE(position(h), held);
    EXPECT_TRUE(wait_for([&] { return position(h) > held; }));
    EXPECT_LT(position(h), length(h));
}

TEST_F(Transport, RewindStartsOverFromZero) {
    const auto& image = keep(fixture::wav(fixture::noise(44100)));
    const uint32_t h = stream_from(image);
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    // Half the stream is played first, so that a position carried over from before the rewind
    // stands out from a fresh start.
    ASSERT_TRUE(wait_for([&] { return position(h) >= 88200; }));
    const uint64_t before = position(h);
    ASSERT_EQ(BASS_ChannelPause(h), 1);
    ASSERT_EQ(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE), 1);
    EXPECT_EQ(position(h), 0u);

    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    ASSERT_TRUE(wait_for([&] { return position(h) > 0; }));
    BASS_ChannelPause(h);
    // The limit is at least 44100 bytes, a quarter of a second, which allows for the delay between
    // starting and pausing.
    EXPECT_LT(position(h), before / 2);
}

TEST_F(Transport, EndHoldsUntilRewoundOrRestarted) {
    const auto& image = keep(fixture::wav(fixture::noise(4410)));
    const uint32_t h = stream_from(image);
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    ASSERT_TRUE(wait_for([&] { return position(h) == length(h); }));
    // Time for an engine that wrapped round or ran past the end to show it.
    SDL_Delay(60);
    EXPECT_EQ(position(h), length(h));

    // Played again without restart, an ended channel stays at its end.
    EXPECT_EQ(BASS_ChannelPlay(h, 0), 1);
    SDL_Delay(60);
    EXPECT_EQ(position(h), length(h));

    // restart rewinds first.
    ASSERT_EQ(BASS_ChannelPlay(h, 1), 1);
    // The stream lasts only 0.1 s, so this has to be read straight after the restart.
    EXPECT_LT(position(h), length(h));
    ASSERT_TRUE(wait_for([&] { return position(h) == length(h); }));

    // So does the player's way: rewind, then play.
    ASSERT_EQ(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE), 1);
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    EXPECT_LT(position(h), length(h));
    EXPECT_TRUE(wait_for([&] { return position(h) == length(h); }));
}

TEST_F(Transport, SetPositionSeeksInsideAndRefusesBeyond) {
    const auto& image = keep(fixture::wav(fixture::noise(1000)));
    const uint32_t h = stream_from(image);
    struct Case {
        uint64_t pos;
        uint32_t mode;
        int ok;
        uint64_t after;
    };
    // The rows run in order on one channel, 4000 bytes long and never played. A refused seek must
    // leave the position of the row before, which is why the refused rows expect 4000.
    const Case cases[] = {
        {400, BASS_POS_BYTE, 1, 400},   {6, BASS_POS_BYTE, 1, 4},          // inside a frame: that frame
        {4000, BASS_POS_BYTE, 1, 4000}, {4004, BASS_POS_BYTE, 0, 4000},    // the end is a position, past it not
        {UINT64_MAX, BASS_POS_BYTE, 0, 4000}, {0, 1, 0, 4000},             // other modes are refused
        {0, BASS_POS_BYTE, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(BASS_ChannelSetPosition(h, c.pos, c.mode), c.ok);
        EXPECT_EQ(position(h), c.after);
    }
    EXPECT_EQ(BASS_ChannelGetPosition(h, 1), UINT64_MAX);
    EXPECT_EQ(BASS_ChannelGetLength(h, 1), UINT64_MAX);
}

TEST_F(Transport, SeekWhilePlayingMovesOn) {
    const auto& image = keep(fixture::wav(fixture::noise(88200)));
    const uint32_t h = stream_from(image);
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    // 300000 is a whole frame and leaves 52800 bytes, about 0.3 s, for the position to move on in.
    ASSERT_EQ(BASS_ChannelSetPosition(h, 300000, BASS_POS_BYTE), 1);
    EXPECT_GE(position(h), 300000u);
    EXPECT_TRUE(wait_for([&] { return position(h) > 300000; }));
}

TEST_F(Transport, StopKeepsPositionUnlessTheModuleAsksForReset) {
    const auto& image = keep(fixture::wav(fixture::noise(44100)));
    // 64 rows at speed 6 last 7.68 s, so neither module can reach its end during the test.
    const auto module = fixture::mod(64, 6);
    const uint32_t stream = stream_from(image);
    const uint32_t reset = music_from(module);  // BASS_MUSIC_POSRESET
    // Loaded without BASS_MUSIC_POSRESET, to contrast with the one above. From here on the name
    // hides the fixture's keep(), so images must be stored before this line.
    const uint32_t keep = BASS_MusicLoad(1, module.data(), 0, uint32_t(module.size()), BASS_MUSIC_PRESCAN, 0);
    ASSERT_TRUE(stream && reset && keep);
    for (uint32_t h : {stream, reset, keep}) ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    // Each channel must have left zero first, or a position of 0 after the stop would prove
    // nothing.
    ASSERT_TRUE(wait_for([&] { return position(stream) > 0 && position(reset) > 0 && position(keep) > 0; }));
    for (uint32_t h : {stream, reset, keep}) ASSERT_EQ(BASS_ChannelStop(h), 1);
    SDL_Delay(30);
    EXPECT_GT(position(stream), 0u);
    EXPECT_EQ(position(reset), 0u);
    const uint64_t kept = position(keep);
    EXPECT_GT(kept, 0u);
    SDL_Delay(60);
    // An unchanged position shows that the channel really stopped and did not just keep its place
    // for a moment.
    EXPECT_EQ(position(keep), kept);
}

TEST_F(Transport, SeveralChannelsPlayAtOnce) {
    const auto& a = keep(fixture::wav(fixture::noise(22050, 2, 1)));
    const auto& b = keep(fixture::wav(fixture::noise(22050, 2, 2)));
    const uint32_t ha = stream_from(a);
    const uint32_t hb = stream_from(b);
    ASSERT_EQ(BASS_ChannelPlay(ha, 0), 1);
    ASSERT_EQ(BASS_ChannelPlay(hb, 0), 1);
    // The 22050 here is in bytes, an eighth of a second into streams of 88200 bytes.
    EXPECT_TRUE(wait_for([&] { return position(ha) > 22050 && position(hb) > 22050; }));
}

}  // namespace
