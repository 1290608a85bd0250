// The real player binary, headless: status line, and a clean exit on SIGINT and on Esc.
#include <gtest/gtest.h>

#include <SDL.h>

#include "player/config.h"
#include "player/loop.h"
#include "support/player_process.h"

using namespace std::chrono_literals;

TEST(Binary, PrintsStatusAndExitsZeroOnSigint) {
    AlbumDir album("binary");
    PlayerProcess player;
    ASSERT_TRUE(player.start(lantern_build_dir() + "/lantern", album.disk()));
    EXPECT_TRUE(player.wait_for_output("Playing musicdisk. Press ESC to quit\n", 20s)) << player.out;
    std::this_thread::sleep_for(300ms);  // a few frames of the loop
    const auto [status, took] = player.interrupt(5s);
    EXPECT_EQ(0, status);
    EXPECT_LT(took, 1s);
    EXPECT_EQ("Playing musicdisk. Press ESC to quit\n", player.out);
}

TEST(Binary, EscapeEndsTheRealLoopWithStatusZero) {
    ASSERT_EQ(1, fill_player_config());
    ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER));
    SDL_Event esc{};
    esc.type = SDL_KEYDOWN;
    esc.key.keysym.sym = SDLK_ESCAPE;
    ASSERT_EQ(1, SDL_PushEvent(&esc));
    testing::internal::CaptureStdout();
    const int status = player_run();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, status);
    EXPECT_NE(std::string::npos, out.find("Playing musicdisk. Press ESC to quit\n"));
    EXPECT_EQ(nullptr, bar_levels);
    EXPECT_EQ(nullptr, catalogue_lock);
}
