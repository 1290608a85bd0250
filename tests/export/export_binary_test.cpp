// The real binary: `lantern --export OUT ALBUM` on an album whose starter file is absent and
// with one module present, read back as a listener would; the settings file beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/dense_mod_fixture.h"
#include "audio/mod_fixture.h"
#include "audio/starter_synth.h"
#include "export/export_files.h"
#include "support/os.h"
#include "support/player_process.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

struct ExportBinary : testing::Test {
    fs::path root = make_temp_dir("lantern-export-binary");
    fs::path album = root / "album";
    fs::path work = root / "work";  // the working folder; its sibling config/ is the per-user folder

    void SetUp() override {
        fs::create_directories(album / "tracks");
        fs::create_directories(work);
        fs::create_directories(root / "config" / "lantern");
        const std::vector<uint8_t> mod = make_mod(6, 64);
        std::ofstream(album / "tracks" / "staticBloom.mo3", std::ios::binary)
            .write(reinterpret_cast<const char*>(mod.data()), std::streamsize(mod.size()));
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    int run(const std::vector<std::string>& args, PlayerProcess* player) {
        // No display at all: an export that touched the video subsystem would fail here.
        if (!player->start(player_exe(), work, {{"SDL_VIDEODRIVER", "no-such-driver"}, {"SDL_AUDIODRIVER", "no-such-driver"}},
                           args))
            return -2;
        return player->wait_exit(60s);
    }
};

TEST_F(ExportBinary, WritesTheTracksFoundWithTheirNamesTagsAndLengths) {
    PlayerProcess player;
    ASSERT_EQ(0, run({"--export", utf8(root / "out"), utf8(album)}, &player)) << player.err;
    EXPECT_EQ("", player.err);
    // Not a terminal: no progress line, only the skipped tracks and the summary.
    EXPECT_EQ("Skipped 03 - Iron Lullaby.flac (not found)\n"
              "Skipped 04 - Hollow Antenna.flac (not found)\n"
              "Skipped 05 - gHoSt.flac (not found)\n"
              "Exported 2 files, 19.7 s of audio, to " + utf8(root / "out") + " (album ",
              player.out.substr(0, player.out.find(" (album ") + 8));
    EXPECT_TRUE(player.out.ends_with(" LUFS, true peak -9.5 dBTP)\n")) << player.out;

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root / "out")) names.push_back(utf8(e.path().filename()));
    std::sort(names.begin(), names.end());
    ASSERT_EQ((std::vector<std::string>{"01 - Tide Hours.flac", "02 - Static Bloom.flac", "cover.png"}), names);

    struct Expected {
        const char* file;
        const char* title;
        const char* number;
        double seconds;
    };
    // 64 rows of 6 ticks at 50 ticks a second.
    const Expected expected[] = {{"01 - Tide Hours.flac", "Tide Hours", "1", 12.0},
                                 {"02 - Static Bloom.flac", "Static Bloom", "2", 64 * 6 / 50.0}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.file);
        const FlacContents flac = flac_contents(root / "out" / e.file);
        ASSERT_TRUE(flac.ok);
        EXPECT_NEAR(e.seconds, double(flac.samples.size() / 2) / 44100.0, 0.1);
        EXPECT_EQ(flac.samples.size() / 2, flac.total_frames);
        std::map<std::string, std::string> tags = flac_tags(root / "out" / e.file);
        // The loudness tags are read back with metaflac and measured again by ffmpeg elsewhere.
        for (const char* name : {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"})
            EXPECT_EQ(1u, tags.erase(name)) << name;
        const std::map<std::string, std::string> expected = {{"TITLE", e.title}, {"ARTIST", "TAPE.HUM"},
                                                             {"ALBUM", "LANTERN.KLX"}, {"TRACKNUMBER", e.number},
                                                             {"TRACKTOTAL", "5"}};
        EXPECT_EQ(expected, tags);
    }
    uint8_t* image = nullptr;
    const int32_t bytes = synth_starter_wav(&image);
    const FlacContents starter = flac_contents(root / "out" / "01 - Tide Hours.flac");
    EXPECT_TRUE(starter.samples.size() * 2 == size_t(bytes - 44) &&
                std::memcmp(starter.samples.data(), image + 44, size_t(bytes - 44)) == 0);
    std::free(image);
}

// The settings file's bad lines are reported and skipped; the good ones and the command line
// apply (mono from the file, kept: left equals right); an album that does not exist is an error.
TEST_F(ExportBinary, SettingsFileAndErrors) {
    std::ofstream(root / "config" / "lantern" / "settings", std::ios::binary)
        << "stereo_separation = 0\nloudness = 11\ninterpolation = 3\n";
    PlayerProcess player;
    ASSERT_EQ(0, run({"--export", utf8(root / "out"), "--format", "wav", "--interpolation", "2", utf8(album)}, &player));
    const std::string settings = utf8(root / "config" / "lantern" / "settings");
    EXPECT_EQ("lantern: settings file '" + settings + "' line 2: unknown key 'loudness'\n"
              "lantern: settings file '" + settings + "' line 3: bad value '3' for 'interpolation' (expected 1, 2, 4 or 8)\n",
              player.err);
    const std::vector<int16_t> samples = wav_samples(root / "out" / "02 - Static Bloom.wav");
    ASSERT_FALSE(samples.empty());
    int worst = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) worst = std::max(worst, std::abs(samples[i] - samples[i + 1]));
    EXPECT_LE(worst, 1);

    fs::remove(root / "config" / "lantern" / "settings");
    PlayerProcess missing;
    EXPECT_EQ(1, run({"--export", utf8(root / "out2"), utf8(root / "no-such-album")}, &missing));
    EXPECT_EQ("lantern: album folder '" + utf8(root / "no-such-album") + "' does not exist\n", missing.err);
    EXPECT_FALSE(fs::exists(root / "out2"));
}

#if !defined(_WIN32)
// Playback takes the same settings: with separation 0 % what reaches the device from a module is
// mono, and without it the same module is not. (SDL on Windows keeps the capture to itself until
// the player ends, so this runs where the capture can be read while playing.)
TEST_F(ExportBinary, PlaybackTakesTheSettingsToo) {
    const std::vector<uint8_t> mod = make_dense_mod(1);  // as the starter's file: it plays first
    std::ofstream(album / "tracks" / "tide.mo3", std::ios::binary)
        .write(reinterpret_cast<const char*>(mod.data()), std::streamsize(mod.size()));
    auto widest_gap = [&](const std::vector<std::string>& args, size_t* sounding) {
        const fs::path capture = root / "capture.raw";
        fs::remove(capture);
        PlayerProcess player;
        std::vector<std::string> all = args;
        all.push_back(utf8(album));
        EXPECT_TRUE(player.start(player_exe(), work,
                                 {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "disk"},
                                  {"SDL_DISKAUDIOFILE", capture.string()}},
                                 all));
        // Three seconds (the module from about the first) reach the "speaker", then the player is asked to quit.
        auto captured = [&] {
            std::error_code ec;
            const uintmax_t n = fs::file_size(capture, ec);
            return ec ? 0 : n;
        };
        for (int i = 0; i < 150 && captured() < 3 * 44100 * 4; ++i) std::this_thread::sleep_for(100ms);
        player.interrupt(5s);
        const std::vector<uint8_t> bytes = read_bytes(capture);
        std::vector<int16_t> frames(bytes.size() / 2);
        std::memcpy(frames.data(), bytes.data(), frames.size() * 2);
        int widest = 0;
        *sounding = 0;
        for (size_t i = 0; i + 1 < frames.size(); i += 2) {
            widest = std::max(widest, std::abs(frames[i] - frames[i + 1]));
            *sounding += frames[i] != 0 || frames[i + 1] != 0;
        }
        return widest;
    };
    size_t sounding = 0;
    EXPECT_LE(widest_gap({"--stereo-separation", "0"}, &sounding), 1);
    EXPECT_GT(sounding, 22050u);
    EXPECT_GT(widest_gap({}, &sounding), 1000);
    EXPECT_GT(sounding, 22050u);
}
#endif

}  // namespace
