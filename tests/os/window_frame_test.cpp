// The real frame in a window that changes: minimised it draws nothing but keeps polling the disks,
// restored it draws in its very next frame; resized, the screen is the frame in whole-pixel blocks.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <vector>

#include "player/frame.h"

namespace {

// The tests expect no drawn frame to contain this colour, so a pixel that still has it has not
// been painted over since paint_magenta.
constexpr uint32_t MAGENTA = 0xFF00FF;

class WindowFrame : public ::testing::Test {
protected:
    void SetUp() override {
        player_shell_init(&shell);
        testing::internal::CaptureStdout();
        ASSERT_EQ(1, player_open(&shell, PlayerOptions{}));
    }
    void TearDown() override {
        // Closed while the capture still runs, so whatever closing prints is swallowed too.
        player_close(&shell);
        testing::internal::GetCapturedStdout();
    }

    // The window's pixels as 0xRRGGBB.
    std::vector<uint32_t> screen(int* w, int* h) const {
        // The conversion gives a copy in a known 32-bit layout whatever the window's format; the
        // copy is ours to free, the window surface stays SDL's.
        SDL_Surface* rgb = SDL_ConvertSurfaceFormat(SDL_GetWindowSurface(shell.window), SDL_PIXELFORMAT_RGB888, 0);
        *w = rgb->w;
        *h = rgb->h;
        std::vector<uint32_t> out(size_t(rgb->w) * rgb->h);
        // Rows are stepped by pitch in bytes, which may be more than w * 4; the mask drops the
        // unused top byte so that values compare equal.
        for (int y = 0; y < rgb->h; ++y)
            for (int x = 0; x < rgb->w; ++x)
                out[size_t(y) * rgb->w + x] =
                    reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch)[x] &
                    0xFFFFFFu;
        SDL_FreeSurface(rgb);
        return out;
    }
    int count_magenta() const {
        int w = 0, h = 0;
        int n = 0;
        for (uint32_t p : screen(&w, &h)) n += p == MAGENTA;
        return n;
    }
    // Writes to the window surface past the renderer, so only a later present can remove the
    // colour.
    void paint_magenta() {
        SDL_Surface* s = SDL_GetWindowSurface(shell.window);
        SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 255, 0, 255));
    }
    // Only queues the event: it takes effect when a following player_frame reads it.
    void push_window_event(uint8_t what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(shell.window);
        e.window.event = what;
        SDL_PushEvent(&e);
    }

    std::unique_ptr<PlayerShell> owner = std::make_unique<PlayerShell>();
    // Must stay declared after owner, since members are initialised in declaration order.
    PlayerShell& shell = *owner;
};

}  // namespace

TEST_F(WindowFrame, MinimisedDrawsNothingButPollsTheDisksAndRestoredDrawsAtOnce) {
    player_frame(&shell);
    paint_magenta();
    push_window_event(SDL_WINDOWEVENT_MINIMIZED);
    // The first disk poll is due about a second after start-up; it comes while nobody can see the window.
    const uint32_t first_timer = shell.player.disk.last_poll;
    const uint32_t t0 = SDL_GetTicks();
    // The five-second limit ends the loop if no poll comes, and the check below then reports it.
    while (shell.player.disk.last_poll == first_timer && SDL_GetTicks() - t0 < 5000) {
        player_frame(&shell);
        SDL_Delay(16);
    }
    EXPECT_NE(first_timer, shell.player.disk.last_poll) << "the disks were not polled while minimised";
    EXPECT_EQ(640 * 480, count_magenta()) << "something was drawn while minimised";

    push_window_event(SDL_WINDOWEVENT_RESTORED);
    player_frame(&shell);
    EXPECT_EQ(0, count_magenta()) << "the first frame after restoring did not draw the screen";

    push_window_event(SDL_WINDOWEVENT_HIDDEN);
    player_frame(&shell);
    // Painted after the frame that read the hidden event, so the count judges the next frame
    // alone.
    paint_magenta();
    player_frame(&shell);
    EXPECT_EQ(640 * 480, count_magenta()) << "something was drawn while hidden";
    push_window_event(SDL_WINDOWEVENT_SHOWN);
    player_frame(&shell);
    EXPECT_EQ(0, count_magenta());
}

TEST_F(WindowFrame, ResizedWindowShowsTheFrameInWholeBlocksOnBlack) {
    SDL_SetWindowSize(shell.window, 1400, 1000);  // 2x fits: 1280x960 at (60, 20)
    player_frame(&shell);
    // The frame itself, still the render target after the present.
    std::vector<uint32_t> frame(640 * 480);
    ASSERT_EQ(0, SDL_RenderReadPixels(shell.renderer, nullptr, SDL_PIXELFORMAT_RGB888, frame.data(), 640 * 4));
    int w = 0, h = 0;
    const std::vector<uint32_t> s = screen(&w, &h);
    ASSERT_EQ(1400, w);
    ASSERT_EQ(1000, h);
    int differ = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Negative in the left and top border, so the index is computed only when on holds.
            // Screen pixel (63, 25) gives (3, 5), which halves to frame pixel (1, 2), index 2 *
            // 640 + 1 = 1281.
            const int fx = x - 60, fy = y - 20;
            const bool on = fx >= 0 && fy >= 0 && fx < 1280 && fy < 960;
            const uint32_t want = on ? frame[size_t(fy / 2) * 640 + size_t(fx / 2)] & 0xFFFFFFu : 0u;
            differ += s[size_t(y) * w + x] != want;
        }
    EXPECT_EQ(0, differ);
}
