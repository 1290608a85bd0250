// The real player binary, headless: status line, and a clean exit on SIGINT and on Esc.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>

#include "player/config.h"
#include "player/frame.h"
#include "player/readme_view.h"
#include "support/player_process.h"

using namespace std::chrono_literals;

TEST(Binary, PrintsStatusAndExitsZeroOnSigint) {
    AlbumDir album("binary");
    PlayerProcess player;
    ASSERT_TRUE(player.start(player_exe(), album.disk()));
    EXPECT_TRUE(player.wait_for_output("Playing musicdisk. Press ESC to quit\n", 20s)) << player.out;
    std::this_thread::sleep_for(300ms);  // a few frames of the loop
    const auto [status, took] = player.interrupt(5s);
    EXPECT_EQ(0, status);
    EXPECT_LT(took, QUIT_WITHIN);
    EXPECT_EQ("Playing musicdisk. Press ESC to quit\n", player.out);
}

TEST(Binary, EscapeEndsTheRealLoopWithStatusZero) {
    auto shell = std::make_unique<PlayerShell>();
    player_shell_init(shell.get());
    ASSERT_EQ(0, SDL_Init(SDL_INIT_EVENTS));  // the queue the key waits in; the player's own start-up keeps it
    SDL_Event esc{};
    esc.type = SDL_KEYDOWN;
    esc.key.keysym.sym = SDLK_ESCAPE;
    ASSERT_EQ(1, SDL_PushEvent(&esc));
    testing::internal::CaptureStdout();
    const int status = player_run(shell.get(), PlayerOptions{});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, status);
    EXPECT_NE(std::string::npos, out.find("Playing musicdisk. Press ESC to quit\n"));
    EXPECT_EQ(nullptr, shell->player.catalogue.lock);
    EXPECT_EQ(nullptr, shell->window);
    player_close(shell.get());  // closing again changes nothing
}

TEST(Binary, AClickPressedAndReleasedWithinOneFrameStillOpensTheNotes) {
    auto owner = std::make_unique<PlayerShell>();
    PlayerShell& shell = *owner;
    const ReadmeView& readme_view = shell.player.readme_view;
    player_shell_init(&shell);
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, player_open(&shell, PlayerOptions{}));
    player_frame(&shell);
    ASSERT_EQ(0, readme_view.open);

    SDL_WarpMouseInWindow(shell.window, 550, 460);  // on the badge
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 550;
    press.button.y = 460;
    SDL_Event release = press;
    release.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&press);
    SDL_PushEvent(&release);
    player_frame(&shell);
    EXPECT_EQ(1, readme_view.open);
    player_frame(&shell);  // the button reads up now: nothing closes
    EXPECT_EQ(1, readme_view.open);

    readme_close(&shell.player.readme_view);
    player_close(&shell);
    testing::internal::GetCapturedStdout();
}

// The frame whose click closes the notes still shows them; the frame after it no longer does.
TEST(Binary, TheRealFrameThatClosesTheNotesStillDrawsThem) {
    auto owner = std::make_unique<PlayerShell>();
    PlayerShell& shell = *owner;
    const ReadmeView& readme_view = shell.player.readme_view;
    player_shell_init(&shell);
    testing::internal::CaptureStdout();
    ASSERT_EQ(1, player_open(&shell, PlayerOptions{}));
    auto click = [&](int x, int y) {
        SDL_WarpMouseInWindow(shell.window, x, y);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_Event press{};
        press.type = SDL_MOUSEBUTTONDOWN;
        press.button.button = SDL_BUTTON_LEFT;
        press.button.x = x;
        press.button.y = y;
        SDL_Event release = press;
        release.type = SDL_MOUSEBUTTONUP;
        SDL_PushEvent(&press);
        SDL_PushEvent(&release);
    };
    auto presented = [&](int x, int y) {
        const SDL_Rect at = {x, y, 1, 1};
        uint32_t pixel = 0;
        SDL_RenderReadPixels(shell.renderer, &at, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
        return pixel;
    };
    player_frame(&shell);
    click(550, 460);  // the badge
    player_frame(&shell);
    ASSERT_EQ(1, readme_view.open);
    player_frame(&shell);
    EXPECT_EQ(0xFF282828u, presented(400, 32));  // header bar

    click(100, 200);  // outside the panel, on no button or row
    player_frame(&shell);
    EXPECT_EQ(0, readme_view.open);
    EXPECT_EQ(0xFF282828u, presented(400, 32));
    EXPECT_EQ(0xFFC8C8C8u, presented(618, 60));  // the thumb at the top
    player_frame(&shell);
    EXPECT_NE(0xFF282828u, presented(400, 32));

    player_close(&shell);
    testing::internal::GetCapturedStdout();
}
