// Modules: what loads, how long it is, that it ends exactly at its length, and that what
// reaches the device is what libopenmpt renders.
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "engine_internal.h"
#include "engine_session.h"

namespace {

using fixture::wait_for;

struct OpenmptModule {
    openmpt_module* mod;
    explicit OpenmptModule(const std::vector<uint8_t>& image) {
        const openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {"dither", "0"}, {nullptr, nullptr}};
        mod = openmpt_module_create_from_memory2(image.data(), image.size(), openmpt_log_func_silent, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, ctls);
    }
    ~OpenmptModule() { openmpt_module_destroy(mod); }
    // Read in the engine's chunk size: libopenmpt's last bit depends on how reads are cut.
    std::vector<int16_t> render_all() {
        std::vector<int16_t> out;
        int16_t buf[DECODE_CHUNK * 2];
        while (size_t n = openmpt_module_read_interleaved_stereo(mod, fixture::RATE, DECODE_CHUNK, buf))
            out.insert(out.end(), buf, buf + 2 * n);
        return out;
    }
};

class Module : public EngineSession {};

TEST_F(Module, LengthIsLibopenmptsDurationInStereoBytes) {
    for (auto [rows, speed] : {std::pair{8, 3}, {16, 6}, {64, 6}}) {
        const auto image = fixture::mod(rows, speed);
        OpenmptModule ref(image);
        ASSERT_NE(ref.mod, nullptr);
        const double duration = openmpt_module_get_duration_seconds(ref.mod);
        EXPECT_NEAR(duration, rows * speed * 0.02, 1e-9);
        const uint32_t h = music_from(image);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(length(h), uint64_t(std::llround(duration * fixture::RATE)) * 4);
        EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, length(h)), duration, 0.5 / fixture::RATE);
    }
}

TEST_F(Module, EndsExactlyAtItsLength) {
    const auto image = fixture::mod(8, 3);  // 0.48 s
    const uint32_t h = music_from(image);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    ASSERT_TRUE(wait_for([&] { return position(h) == length(h); }, 3000));
    SDL_Delay(60);
    EXPECT_EQ(position(h), length(h));
}

TEST_F(Module, PauseHoldsAndRewindPlaysToTheEndAgain) {
    const auto image = fixture::mod(16, 3);  // 0.96 s
    const uint32_t h = music_from(image);
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    ASSERT_TRUE(wait_for([&] { return position(h) >= 40000; }));
    ASSERT_EQ(BASS_ChannelPause(h), 1);
    const uint64_t held = position(h);
    SDL_Delay(100);
    EXPECT_EQ(position(h), held);

    ASSERT_EQ(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE), 1);
    EXPECT_EQ(position(h), 0u);
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    ASSERT_TRUE(wait_for([&] { return position(h) > 0; }));
    EXPECT_LT(position(h), held);
    ASSERT_TRUE(wait_for([&] { return position(h) == length(h); }, 3000));

    // A seek into the middle of an ended module plays on to the same end.
    const uint64_t middle = length(h) / 2 & ~uint64_t(3);
    ASSERT_EQ(BASS_ChannelSetPosition(h, middle, BASS_POS_BYTE), 1);
    EXPECT_EQ(position(h), middle);
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    EXPECT_TRUE(wait_for([&] { return position(h) == length(h); }, 3000));
}

TEST_F(Module, RejectsWhatIsNotAModule) {
    const auto good = fixture::mod(8, 3);
    std::vector<uint8_t> text(4000);
    for (size_t i = 0; i < text.size(); ++i) text[i] = uint8_t("not a module at all. "[i % 21]);
    const std::vector<uint8_t> header_only(good.begin(), good.begin() + 600);
    struct Case {
        const char* name;
        int mem;
        const void* data;
        uint32_t size;
        uint32_t freq;
        bool ok;
    };
    const Case cases[] = {
        {"module", 1, good.data(), uint32_t(good.size()), 0, true},
        {"module at the device rate", 1, good.data(), uint32_t(good.size()), fixture::RATE, true},
        {"module at another rate", 1, good.data(), uint32_t(good.size()), 48000, false},
        {"from a file", 0, good.data(), uint32_t(good.size()), 0, false},
        {"null image", 1, nullptr, 1000, 0, false},
        {"zero length", 1, good.data(), 0, 0, false},
        {"text", 1, text.data(), uint32_t(text.size()), 0, false},
        {"header cut short", 1, header_only.data(), uint32_t(header_only.size()), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t h = BASS_MusicLoad(c.mem, c.data, 0, c.size, BASS_MUSIC_PRESCAN, c.freq);
        EXPECT_EQ(h != 0, c.ok);
    }
}

// The device gets libopenmpt's own rendering, sample for sample, from an image the caller
// freed right after loading.
// Real MO3 tracks carry MP3- and Ogg Vorbis-compressed samples, which libopenmpt decodes only
// when built with those decoders; without them such a track loads as silence or not at all.
TEST(ModuleDecoders, LibopenmptDecodesMp3AndVorbisSamples) {
    const char* raw = openmpt_get_string("library_features");
    ASSERT_NE(raw, nullptr);
    const std::string features = raw;
    openmpt_free_string(raw);
    RecordProperty("library_features", features);
    std::printf("libopenmpt library_features: %s\n", features.c_str());
    for (const char* needed : {"+MPG123", "+VORBIS"}) EXPECT_NE(features.find(needed), std::string::npos) << needed;
}

TEST(ModuleCapture, DeviceReceivesTheRenderedModule) {
    auto image = fixture::mod(16, 3, true);
    std::vector<int16_t> expected;
    {
        OpenmptModule ref(image);
        ASSERT_NE(ref.mod, nullptr);
        expected = ref.render_all();
    }
    // A few times real time: fast, yet leaves the decoder thread slack on a loaded machine.
    DiskCapture capture("module", 8);
    ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
    const uint32_t h = music_from(image);
    ASSERT_NE(h, 0u);
    std::fill(image.begin(), image.end(), 0xCC);
    image = {};
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    ASSERT_TRUE(wait_for([&] { return position(h) == length(h); }));
    ASSERT_EQ(expected.size() * 2, length(h));
    BASS_Free();

    const std::vector<int16_t> got = capture.samples();
    const size_t start = first_sound(got);
    const size_t lead = first_sound(expected);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(lead, std::string::npos);
    ASSERT_GE(start, lead);
    ASSERT_GE(got.size(), start - lead + expected.size());
    const std::vector<int16_t> played(got.begin() + long(start - lead), got.begin() + long(start - lead + expected.size()));
    size_t diff = 0;
    while (diff < expected.size() && played[diff] == expected[diff]) ++diff;
    EXPECT_TRUE(fixture::same_render(played, expected)) << "first difference at sample " << diff;
}

}  // namespace
