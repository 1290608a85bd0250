// Decode channels and render settings: a decoded module holds exactly what the device plays,
// a decoded WAV its own samples; settings reach loaded and new modules, defaults change nothing.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine_session.h"

namespace {

using fixture::wait_for;

// The value BASS_ChannelGetData returns on failure and once the end has been passed; 0 is a valid
// count and means something else.
constexpr uint32_t DATA_ERROR = UINT32_MAX;

// Render settings are process-wide: each test puts the defaults back.
struct SettingsGuard {
    // Being a destructor, this also runs when a failed ASSERT leaves the test early, so changed
    // settings can't leak into the next test. The values match the defaults in Settings.
    ~SettingsGuard() {
        BASS_SetConfig(BASS_CONFIG_LANTERN_STEREO_SEPARATION, 100);
        BASS_SetConfig(BASS_CONFIG_LANTERN_INTERPOLATION, 0);
        BASS_SetConfig(BASS_CONFIG_LANTERN_VOLUME, 100);
    }
};

struct Settings {
    uint32_t separation = 100;
    uint32_t interpolation = 0;
};

void apply(const Settings& s) {
    // A failing ASSERT returns from apply() only; the calling test carries on.
    ASSERT_EQ(BASS_SetConfig(BASS_CONFIG_LANTERN_STEREO_SEPARATION, s.separation), 1);
    ASSERT_EQ(BASS_SetConfig(BASS_CONFIG_LANTERN_INTERPOLATION, s.interpolation), 1);
}

// Reads a decode channel to its end in reads of `step` bytes; checks the end's contract.
std::vector<int16_t> drain(uint32_t h, uint32_t step) {
    // `step` must be at least 4. A smaller one rounds down to zero bytes, and a read of nothing
    // never counts as short, so the loop would not end.
    std::vector<int16_t> out;
    std::vector<uint8_t> buf(step);
    for (;;) {
        const uint32_t got = BASS_ChannelGetData(h, buf.data(), step);
        // Reached when the length is an exact multiple of the read size: the last read was full,
        // and only the next one reports the end.
        if (got == DATA_ERROR) break;
        EXPECT_EQ(got % 4, 0u);
        // Reads are cut to whole frames of 4 bytes, two 16-bit samples: a step of 1002 yields at
        // most 1000.
        EXPECT_LE(got, step & ~3u);
        const size_t at = out.size();
        out.resize(at + got / 2);
        std::memcpy(out.data() + at, buf.data(), got);
        if (got < (step & ~3u)) {
            EXPECT_EQ(BASS_ChannelGetData(h, buf.data(), step), DATA_ERROR);  // fewer only at the end
            break;
        }
    }
    // Positions and lengths are in bytes of 16-bit stereo output, hence the factor of 2 from
    // samples on the next line.
    EXPECT_EQ(position(h), length(h));
    EXPECT_EQ(out.size() * 2, length(h));
    return out;
}

uint32_t decode_music(const std::vector<uint8_t>& image) {
    // The prescan flag asks for the length at load time, and drain() checks the byte total against
    // it.
    return BASS_MusicLoad(1, image.data(), 0, uint32_t(image.size()), BASS_MUSIC_DECODE | BASS_MUSIC_PRESCAN, 0);
}

// The whole module decoded with no device at all.
std::vector<int16_t> decoded(const std::vector<uint8_t>& image, uint32_t step = 1 << 16) {
    // Device 0 is BASS's "no sound" device. This function does its own init and free, so the
    // caller must not have the engine open: a second BASS_Init would fail.
    EXPECT_EQ(BASS_Init(0, fixture::RATE, 0, nullptr, nullptr), 1);
    const uint32_t h = decode_music(image);
    EXPECT_NE(h, 0u);
    std::vector<int16_t> out = drain(h, step);
    BASS_Free();
    return out;
}

// What the device received from the module, aligned on its first sound and cut to its length.
std::vector<int16_t> played(const std::vector<uint8_t>& image, size_t samples, size_t lead) {
    // Under real time but not by much: the decoder thread keeps ahead even in a sanitizer build.
    DiskCapture capture("decode", 16);
    EXPECT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
    const uint32_t h = music_from(image);
    EXPECT_EQ(BASS_ChannelPlay(h, 0), 1);
    EXPECT_TRUE(wait_for([&] { return position(h) == length(h); }));
    // The device is closed before the capture is read, and only after the position has reached the
    // end.
    BASS_Free();
    const std::vector<int16_t> got = capture.samples();
    const size_t start = first_sound(got);
    // `lead` is the index of the first non-zero sample in the reference render. With a lead of 6
    // and a first sound at 1030, the module began at sample 1024. An empty result means there was
    // no sound or too little audio around it, which the caller sees as a size mismatch.
    if (start == std::string::npos || start < lead || got.size() < start - lead + samples) return {};
    return std::vector<int16_t>(got.begin() + long(start - lead), got.begin() + long(start - lead + samples));
}

// Returns the shorter length when one vector is a prefix of the other, so for equal sizes a result
// of size() means they are identical.
size_t first_difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

using Decode = DummyDriver;

TEST_F(Decode, ModuleEqualsWhatTheDevicePlays) {
    SettingsGuard restore;
    const auto image = fixture::mod(16, 3, true);
    struct Case {
        const char* name;
        Settings settings;
    };
    for (const Case& c : {Case{"defaults", {}}, Case{"mono, linear", {0, 2}}, Case{"wide, nearest", {200, 1}}}) {
        SCOPED_TRACE(c.name);
        // Set before either engine session starts: decoded() and played() each init and free the
        // engine, and both have to render with the same settings.
        apply(c.settings);
        const std::vector<int16_t> expected = decoded(image);
        const size_t lead = first_sound(expected);
        // Without a first sound there is nothing to align the capture on.
        ASSERT_NE(lead, std::string::npos);
        const std::vector<int16_t> got = played(image, expected.size(), lead);
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(fixture::same_render(got, expected)) << "first difference at sample " << first_difference(got, expected);
    }
}

TEST_F(Decode, ReadSizeDoesNotChangeTheSamples) {
    const auto image = fixture::mod(16, 3, true);
    // One large-read render serves as the reference; each pass below loads the module afresh, so
    // only the read size differs.
    const std::vector<int16_t> whole = decoded(image);
    // Smaller than, straddling and larger than the engine's render chunk; odd counts round down.
    for (uint32_t step : {4u, 1002u, 8196u, 3 * 8192u + 4u}) {
        SCOPED_TRACE(step);
        EXPECT_TRUE(fixture::same_render(decoded(image, step), whole));
    }
}

TEST_F(Decode, WavGivesItsOwnSamples) {
    ASSERT_EQ(BASS_Init(0, fixture::RATE, 0, nullptr, nullptr), 1);
    for (uint16_t channels : {uint16_t(1), uint16_t(2)}) {
        SCOPED_TRACE(channels);
        // 5001 frames make 20004 output bytes, so reads of 4000 end with a short one of 4 bytes,
        // while the 1 MiB read below gets everything at once.
        const std::vector<int16_t> samples = fixture::noise(5001, channels);
        const auto& image = keep(fixture::wav(samples, channels));
        const uint32_t h = BASS_StreamCreateFile(1, image.data(), 0, image.size(), BASS_STREAM_DECODE);
        ASSERT_NE(h, 0u);
        // Decode output is stereo even for a mono file, whose sample appears on both sides.
        std::vector<int16_t> expected;
        for (size_t f = 0; f < samples.size() / channels; ++f)
            expected.insert(expected.end(), {samples[f * channels], samples[f * channels + channels - 1]});
        EXPECT_EQ(drain(h, 4000), expected);
        // Rewound, it reads the same again.
        ASSERT_EQ(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE), 1);
        EXPECT_EQ(drain(h, 1 << 20), expected);
    }
}

TEST_F(Decode, SeekedModuleMatchesTheStretchFromThere) {
    const auto image = fixture::mod(16, 3, true);
    const std::vector<int16_t> whole = decoded(image);
    ASSERT_EQ(BASS_Init(0, fixture::RATE, 0, nullptr, nullptr), 1);
    const uint32_t h = decode_music(image);
    // Room for 4096 stereo frames at 4 bytes each, well inside the module's 0.96 s (16 rows of 3
    // ticks at 20 ms).
    std::vector<uint8_t> buf(4096 * 4);
    // This read moves the renderer away from the start, so that the seek has something to undo.
    ASSERT_EQ(BASS_ChannelGetData(h, buf.data(), uint32_t(buf.size())), buf.size());
    // Back to where rendering began: the module restarts and gives the same opening.
    ASSERT_EQ(BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE), 1);
    ASSERT_EQ(BASS_ChannelGetData(h, buf.data(), uint32_t(buf.size())), buf.size());
    std::vector<int16_t> again(buf.size() / 2);
    std::memcpy(again.data(), buf.data(), buf.size());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), whole.begin()));
}

TEST_F(Decode, StereoSeparation) {
    SettingsGuard restore;
    const auto image = fixture::mod(16, 3, true);
    // decoded() loads a new module each time, so each render picks up whatever apply() set just
    // before it.
    const std::vector<int16_t> normal = decoded(image);
    apply({0, 0});
    const std::vector<int16_t> mono = decoded(image);
    apply({200, 0});
    const std::vector<int16_t> wide = decoded(image);
    apply({100, 0});
    EXPECT_TRUE(fixture::same_render(decoded(image), normal)) << "defaults restored sound as before";

    ASSERT_EQ(mono.size(), normal.size());
    size_t unequal = 0;
    int worst = 0;
    for (size_t i = 0; i + 1 < mono.size(); i += 2) {
        // At 0% separation both sides must carry the same sample in every frame; `worst` only
        // serves the failure message.
        unequal += mono[i] != mono[i + 1];
        worst = std::max(worst, std::abs(int(mono[i]) - int(mono[i + 1])));
    }
    EXPECT_EQ(unequal, 0u) << "largest left/right difference " << worst;
    size_t sides_differ = 0;
    for (size_t i = 0; i + 1 < normal.size(); i += 2) sides_differ += normal[i] != normal[i + 1];
    // There are size / 2 frames, so this asks for the two sides to differ in more than half of
    // them.
    EXPECT_GT(sides_differ, normal.size() / 4) << "the fixture is panned, so 0% has something to remove";
    EXPECT_NE(first_difference(wide, normal), normal.size());
}

TEST_F(Decode, SettingsTable) {
    SettingsGuard restore;
    struct Case {
        uint32_t option;
        uint32_t value;
        int ok;
    };
    const uint32_t sep = BASS_CONFIG_LANTERN_STEREO_SEPARATION;
    const uint32_t interp = BASS_CONFIG_LANTERN_INTERPOLATION;
    const uint32_t volume = BASS_CONFIG_LANTERN_VOLUME;
    // Separation takes 0 to 200 and volume 0 to 100, each tested at its limits and one past the
    // top. Interpolation takes only 0, 1, 2, 4 and 8, so the gaps between are tested too. The last
    // row pairs unknown options with harmless values.
    const Case cases[] = {
        {sep, 0, 1},      {sep, 100, 1},    {sep, 200, 1},     {sep, 201, 0},   {sep, UINT32_MAX, 0},
        {interp, 0, 1},   {interp, 1, 1},   {interp, 2, 1},    {interp, 4, 1},  {interp, 8, 1},
        {interp, 3, 0},   {interp, 5, 0},   {interp, 16, 0},   {interp, UINT32_MAX, 0},
        {volume, 0, 1},   {volume, 50, 1},  {volume, 100, 1},  {volume, 101, 0}, {volume, UINT32_MAX, 0},
        {0x10903u, 0, 0}, {0, 100, 0},
    };
    // Accepted values really take effect, leaving separation at 200 and interpolation at 8 after
    // the loop; the guard is what undoes this.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.option) + "=" + std::to_string(c.value));
        EXPECT_EQ(BASS_SetConfig(c.option, c.value), c.ok);
    }
}

TEST_F(Decode, InterpolationReachesLoadedModules) {
    SettingsGuard restore;
    const auto image = fixture::mod(16, 3, true);
    // Has to come before the BASS_Init below, since decoded() opens and closes the engine itself.
    const std::vector<int16_t> normal = decoded(image);
    // Set after loading, and kept across BASS_Free: both the loaded module and a new one hear it.
    ASSERT_EQ(BASS_Init(0, fixture::RATE, 0, nullptr, nullptr), 1);
    const uint32_t loaded = decode_music(image);
    // The module is already loaded but nothing has been read from it, so all of its output should
    // carry the new setting.
    ASSERT_EQ(BASS_SetConfig(BASS_CONFIG_LANTERN_INTERPOLATION, 1), 1);
    const std::vector<int16_t> nearest = drain(loaded, 1 << 16);
    BASS_Free();
    EXPECT_NE(first_difference(nearest, normal), normal.size());
    // No setting is applied again here: the new module must pick up the value that outlived
    // BASS_Free.
    EXPECT_TRUE(fixture::same_render(decoded(image), nearest));
}

TEST_F(Decode, WhatGetDataRefuses) {
    ASSERT_EQ(BASS_Init(0, fixture::RATE, 0, nullptr, nullptr), 1);
    // 100 stereo frames, 400 bytes of output; the counts further down are worked out from this.
    const auto& wav = keep(fixture::wav(fixture::noise(100)));
    const auto image = fixture::mod(8, 3);
    const uint32_t stream = stream_from(wav);
    const uint32_t music = music_from(image);
    const uint32_t decoder = BASS_StreamCreateFile(1, wav.data(), 0, wav.size(), BASS_STREAM_DECODE);
    ASSERT_NE(stream, 0u);
    ASSERT_NE(music, 0u);
    ASSERT_NE(decoder, 0u);
    std::vector<uint8_t> buf(1000);
    // Channels created without the decode flag belong to the device, so reading samples from them
    // is refused.
    EXPECT_EQ(BASS_ChannelGetData(stream, buf.data(), 400), DATA_ERROR);
    EXPECT_EQ(BASS_ChannelGetData(music, buf.data(), 400), DATA_ERROR);
    EXPECT_EQ(BASS_ChannelGetData(decoder, nullptr, 400), DATA_ERROR);
    EXPECT_EQ(BASS_ChannelGetData(decoder, buf.data(), 0x40000000u | 400), DATA_ERROR);  // a flag, not a count
    EXPECT_EQ(BASS_ChannelPlay(decoder, 0), 0);  // read, never played
    // Too small a request returns 0 rather than an error and leaves the position alone, as the 396
    // below confirms.
    EXPECT_EQ(BASS_ChannelGetData(decoder, buf.data(), 3), 0u);  // less than a frame
    // 399 rounds down to 99 frames, 396 bytes, leaving one frame of 4 bytes for the read after the
    // next check.
    EXPECT_EQ(BASS_ChannelGetData(decoder, buf.data(), 399), 396u);
    EXPECT_EQ(position(decoder), 396u);
    EXPECT_EQ(BASS_ChannelGetData(decoder, buf.data(), 1000), 4u);  // the last frame
    EXPECT_EQ(position(decoder), length(decoder));
    EXPECT_EQ(BASS_ChannelGetData(decoder, buf.data(), 1000), DATA_ERROR);
    // Normal channels exist without a device but do not move.
    EXPECT_EQ(BASS_ChannelPlay(stream, 0), 1);
    // Gives a channel that wrongly advanced time to show it, since the position is expected to
    // stay at 0.
    SDL_Delay(50);
    EXPECT_EQ(position(stream), 0u);
    ASSERT_EQ(BASS_Free(), 1);
    // BASS_Free takes the channels with it, so the old handle must be refused.
    EXPECT_EQ(BASS_ChannelGetData(decoder, buf.data(), 400), DATA_ERROR);
}

TEST_F(Decode, NoSoundNeedsNoDevice) {
    fixture::EnvOverride broken("SDL_AUDIODRIVER", "no-such-driver");
    // Shows that the override works; otherwise the success of device 0 would prove nothing.
    EXPECT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 0);  // the driver really cannot open
    ASSERT_EQ(BASS_Init(0, fixture::RATE, 0, nullptr, nullptr), 1);
    // A second init without a free in between is refused, just as a second BASS_Free is further
    // down.
    EXPECT_EQ(BASS_Init(0, fixture::RATE, 0, nullptr, nullptr), 0);
    const auto& wav = keep(fixture::wav(fixture::noise(100)));
    const uint32_t h = BASS_StreamCreateFile(1, wav.data(), 0, wav.size(), BASS_STREAM_DECODE);
    std::vector<uint8_t> buf(400);
    EXPECT_EQ(BASS_ChannelGetData(h, buf.data(), 400), 400u);
    EXPECT_EQ(BASS_Free(), 1);
    EXPECT_EQ(BASS_Free(), 0);
    ASSERT_EQ(BASS_Init(0, fixture::RATE, 0, nullptr, nullptr), 1);  // and again
}

}  // namespace
