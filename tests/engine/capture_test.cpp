// What reaches the device, captured through SDL's disk driver: a lone stream arrives sample
// for sample; two streams add up and clip.
#include <map>

#include "engine_session.h"

namespace {

using fixture::wait_for;

// Plays `images` together and returns the capture.
std::vector<int16_t> capture_of(const char* name, const std::vector<std::vector<uint8_t>>& images) {
    DiskCapture capture(name, 2);
    EXPECT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
    std::vector<uint32_t> handles;
    // Every stream is created before the first one plays, which keeps the loading work out of the
    // gap between the starts.
    for (const auto& image : images) handles.push_back(stream_from(image));
    for (uint32_t h : handles) EXPECT_EQ(BASS_ChannelPlay(h, 0), 1);
    // Freeing before each position has reached its length would cut the tail off the capture.
    for (uint32_t h : handles) EXPECT_TRUE(wait_for([&] { return position(h) == length(h); }));
    BASS_Free();
    return capture.samples();
}

TEST(Capture, LoneStreamReachesTheDeviceBitExact) {
    struct Case {
        const char* name;
        uint16_t channels;
    };
    for (const Case& c : {Case{"stereo", 2}, Case{"mono", 1}}) {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t> samples = fixture::noise(11025, c.channels);
        const std::vector<int16_t> got = capture_of(c.name, {fixture::wav(samples, c.channels)});
        std::vector<int16_t> expected;
        // The device is stereo, so a mono sample is expected on both sides: with one channel both
        // indices are f, with two they are 2f and 2f + 1.
        for (size_t f = 0; f < samples.size() / c.channels; ++f) {
            expected.push_back(samples[f * c.channels]);
            expected.push_back(samples[f * c.channels + c.channels - 1]);
        }
        const size_t start = first_sound(got);
        ASSERT_NE(start, std::string::npos);
        // noise() never leaves a zero in the first frame, so the first sound is a left sample and
        // its index must be even.
        ASSERT_EQ(start % 2, 0u);
        ASSERT_GE(got.size(), start + expected.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin() + long(start)));
        EXPECT_EQ(first_sound(got, start + expected.size()), std::string::npos);  // silence after
    }
}

TEST(Capture, TwoStreamsAddAndClip) {
    auto constant = [](int16_t left, int16_t right) {
        std::vector<int16_t> s;
        for (int i = 0; i < 4410; ++i) s.insert(s.end(), {left, right});
        return fixture::wav(s);
    };
    const std::vector<int16_t> got = capture_of("clip", {constant(20000, -20000), constant(20000, -20000)});
    std::map<std::pair<int16_t, int16_t>, size_t> frames;
    for (size_t i = 0; i + 1 < got.size(); i += 2) ++frames[{got[i], got[i + 1]}];
    for (const auto& [frame, count] : frames) {
        // Where both streams sound, 20000 + 20000 = 40000 clips to 32767 and -40000 to -32768. A
        // wrapped sum or a half-mixed frame would show up as an unknown pair.
        const bool known = frame == std::pair<int16_t, int16_t>{0, 0} || frame == std::pair<int16_t, int16_t>{20000, -20000} ||
                           frame == std::pair<int16_t, int16_t>{32767, -32768};
        EXPECT_TRUE(known) << frame.first << "," << frame.second << " x" << count;
    }
    // Each stream supplies 4410 frames, and an overlapped frame uses up one from each. If the
    // second starts 1000 frames late, 2000 frames sound alone and 3410 together: 2000 + 2 * 3410 =
    // 8820.
    const size_t alone = frames[{20000, -20000}];
    const size_t both = frames[{32767, -32768}];
    EXPECT_EQ(alone + 2 * both, 2 * 4410u);
    // The two plays are separate calls, so the second stream may start up to 2048 frames late; at
    // least 2362 frames must still overlap.
    EXPECT_GE(both, 4410u - 2048u);
}

}  // namespace
