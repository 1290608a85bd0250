// Never an invisible player: which video drivers count as none, and the real binary without a display.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "os/display_check.h"
#include "support/player_process.h"

using namespace std::chrono_literals;

// Checks the fallback rule as a table, then the player binary itself in an environment where no
// display can be reached. The table calls is_invisible_fallback() directly. The process test, left
// out on Windows, starts the player through env(1) and expects status 1, one exact line on stderr,
// nothing on stdout and no audio capture.
TEST(DisplayCheck, AnInvisibleDriverIsAFallbackOnlyWhenNobodyAskedForIt) {
    const struct {
        const char* current;
        const char* requested;
        int fallback;
    } cases[] = {
        {"offscreen", nullptr, 1}, {"dummy", nullptr, 1},    {"offscreen", "", 1},  {"x11", nullptr, 0},
        {"wayland", nullptr, 0},   {"windows", nullptr, 0},  {"dummy", "dummy", 0}, {"offscreen", "offscreen", 0},
        {nullptr, nullptr, 1},     {"x11", "x11", 0},
    };
    // An empty request counts as no request, so "offscreen" with "" is a fallback, while "dummy"
    // asked for as "dummy" is not. No current driver at all counts as invisible too.
    for (const auto& c : cases)
        EXPECT_EQ(c.fallback, is_invisible_fallback(c.current, c.requested))
            << (c.current != nullptr ? c.current : "(none)") << " asked " << (c.requested != nullptr ? c.requested : "(unset)");
}

#if !defined(_WIN32)
// Started where no display can be reached, the player says so in one line and plays nothing.
TEST(DisplayCheck, WithoutADisplayThePlayerSaysSoAndExitsBeforeAnySound) {
    const struct {
        const char* name;
        std::vector<std::string> env_args;  // for env(1), before the player
        const char* line;
    } cases[] = {
        {"no display named", {"-u", "DISPLAY", "-u", "WAYLAND_DISPLAY"},
         "lantern: no display available (neither DISPLAY nor WAYLAND_DISPLAY is set)\n"},
        {"an X display nobody serves", {"-u", "WAYLAND_DISPLAY", "DISPLAY=:93"},
         "lantern: no display available (cannot open X display ':93'; SDL fell back to its offscreen video driver)\n"},
    };
    for (const auto& c : cases) {
        AlbumDir album("nodisplay");
        // SDL's disk audio driver writes what is played to this file, so its absence afterwards
        // shows that no audio device was opened.
        const std::filesystem::path capture = album.root / "capture.raw";
        // A video driver inherited from the test's own environment would count as asked for, so it
        // is removed before the player starts.
        std::vector<std::string> args = {"-u", "SDL_VIDEODRIVER"};
        args.insert(args.end(), c.env_args.begin(), c.env_args.end());
        args.push_back(player_exe());
        PlayerProcess player;
        // A login session has its runtime folder; without one Wayland's client library complains.
        ASSERT_TRUE(player.start("/usr/bin/env", album.disk(),
                                 {{"SDL_AUDIODRIVER", "disk"},
                                  {"SDL_DISKAUDIOFILE", capture.string()},
                                  {"XDG_RUNTIME_DIR", album.root.string()}},
                                 args))
            << c.name;
        const auto t0 = std::chrono::steady_clock::now();
        // The wait is longer than the 2 s bound below, so an exit after 3 s still gives its status
        // and fails on time alone.
        const int status = player.wait_exit(5s);
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_EQ(1, status) << c.name;
        EXPECT_LT(took, 2s) << c.name;
        EXPECT_EQ(c.line, player.err) << c.name;
        EXPECT_EQ("", player.out) << c.name;
        EXPECT_FALSE(std::filesystem::exists(capture)) << c.name << ": the audio device was opened";
    }
}
#endif
