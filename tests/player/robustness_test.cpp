// The real binary against hostile disks, no audio device and a missing or incomplete engine:
// it keeps running, prints only its own lines, and ends with status 0 within a second of SIGINT.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "audio/mod_fixture.h"
#include "support/disk_notice.h"
#include "support/player_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string STATUS = "Playing musicdisk. Press ESC to quit\n";

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> garbage(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 131 + 7) ^ (i >> 5));
    return bytes;
}

bool has_sound(const fs::path& capture) {
    std::ifstream f(capture, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (char b : bytes)
        if (b != 0) return true;
    return false;
}

// The player and an engine file of our choice side by side in a folder of their own.
fs::path install_copy(const fs::path& dir, const fs::path& engine) {
    const fs::path exe = copy_player(dir);
    if (!engine.empty()) fs::copy_file(engine, dir / ENGINE_FILE, fs::copy_options::overwrite_existing);
    return exe;
}

}  // namespace

TEST(Robustness, HostileDiskLeavesRowsMissingAndPlaysWhatItHas) {
    AlbumDir album("hostile");
    write_file(album.tracks() / "tide.mo3", garbage(5000));          // a starter file the engine rejects
    write_file(album.tracks() / "staticBloom.mo3", {});              // zero bytes
    fs::create_directories(album.tracks() / "ironLullaby.mo3");      // a directory named like a track
    { std::ofstream(album.tracks() / "hollowAntenna.mo3"); }
    fs::resize_file(album.tracks() / "hollowAntenna.mo3", 33554433);  // one byte over the limit
    write_file(album.tracks() / "gHoSt.mo3", make_mod());             // the one good track
    const fs::path capture = album.root / "capture.raw";

    PlayerProcess player;
    ASSERT_TRUE(player.start(player_exe(), album.disk(),
                             {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture.string()}}));
    ASSERT_TRUE(player.wait_for_output(STATUS, 20s));
    // The first poll comes about a second after start; the good track then loads and starts.
    // (SDL on Windows keeps the capture file to itself until the player ends: there the wait runs out.)
    for (int i = 0; i < 60 && !has_sound(capture); ++i) std::this_thread::sleep_for(100ms);
    const auto [status, took] = player.interrupt(5s);
    EXPECT_TRUE(has_sound(capture));
    EXPECT_EQ(0, status);
    EXPECT_LT(took, QUIT_WITHIN);
    EXPECT_EQ(STATUS, player.out);
    EXPECT_EQ("", without_disk_driver_notice(player.err));
}

TEST(Robustness, NoDeviceNoEngineOrIncompleteEngineRunSilent) {
    AlbumDir album("silent");
    struct Case {
        const char* name;
        fs::path exe;
        std::vector<std::pair<std::string, std::string>> env;
    } cases[] = {
        {"no audio device", player_exe(), {{"SDL_AUDIODRIVER", "no-such-driver"}}},
        {"no engine file", install_copy(album.root / "no-engine", {}), {}},
        {"engine lacking an entry point",
         install_copy(album.root / "incomplete", lantern_build_dir() + "/tests/" + shared_library_file("incomplete-engine")), {}},
    };
    for (const Case& c : cases) {
        PlayerProcess player;
        ASSERT_TRUE(player.start(c.exe, album.disk(), c.env)) << c.name;
        EXPECT_TRUE(player.wait_for_output(STATUS, 20s)) << c.name;
        std::this_thread::sleep_for(1500ms);  // past the first disk poll
        const auto [status, took] = player.interrupt(5s);
        EXPECT_EQ(0, status) << c.name;
        EXPECT_LT(took, QUIT_WITHIN) << c.name;
        EXPECT_EQ(STATUS, player.out) << c.name;
        EXPECT_EQ("BASS_Init failed\n", player.err) << c.name;
    }
}

TEST(Robustness, SigintDuringALargeLoadEndsPromptly) {
    AlbumDir album("large");
    { std::ofstream(album.tracks() / "staticBloom.mo3"); }
    fs::resize_file(album.tracks() / "staticBloom.mo3", 33554432);  // exactly the limit: read whole
    PlayerProcess player;
    ASSERT_TRUE(player.start(player_exe(), album.disk()));
    ASSERT_TRUE(player.wait_for_output(STATUS, 20s));
    std::this_thread::sleep_for(1050ms);  // the first poll queues it; the loader starts reading
    const auto [status, took] = player.interrupt(5s);
    EXPECT_EQ(0, status);
    EXPECT_LT(took, QUIT_WITHIN);
    EXPECT_EQ("", player.err);
}
