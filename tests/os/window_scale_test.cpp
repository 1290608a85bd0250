#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/input.h"
#include "os/window_scale.h"
#include "shared/draw.h"
#include "support/fake_mouse.h"
#include "text/font.h"

namespace {

std::string show(Rect r) {
    return "{" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," +
           std::to_string(r.h) + "}";
}

bool same(Rect a, Rect b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

}  // namespace

TEST(FrameFit, WholeFactorsCentredElseFittedKeepingTheAspect) {
    struct Case {
        int out_w, out_h;
        Rect rect;
        int factor;
    };
    const Case cases[] = {
        {640, 480, {0, 0, 640, 480}, 1},         // today's window: the frame as it is
        {1280, 960, {0, 0, 1280, 960}, 2},
        {1920, 1080, {320, 60, 1280, 960}, 2},   // 3× would be 1440 high
        {2560, 1440, {320, 0, 1920, 1440}, 3},
        {3840, 2160, {640, 120, 2560, 1920}, 4},
        {700, 500, {30, 10, 640, 480}, 1},
        {1279, 959, {319, 239, 640, 480}, 1},    // one pixel short of 2×
        {639, 480, {0, 0, 639, 479}, 0},         // one pixel short of 1×: filtered, 4:3 kept
        {400, 400, {0, 50, 400, 300}, 0},
        {800, 300, {200, 0, 400, 300}, 0},
        {1280, 479, {321, 0, 638, 479}, 0},
        {0, 0, {0, 0, 0, 0}, 0},
        {-5, 300, {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const FrameFit fit = frame_fit(c.out_w, c.out_h, 640, 480);
        EXPECT_TRUE(same(c.rect, fit.rect)) << c.out_w << "x" << c.out_h << " gave " << show(fit.rect);
        EXPECT_EQ(c.factor, fit.factor) << c.out_w << "x" << c.out_h;
    }
}

TEST(FrameFill, WholeFactorsWhereTheyFillElseTheLimitingSideSharp) {
    struct Case {
        const char* name;
        int out_w, out_h, share;
        Rect rect;
        int factor, sharp;
    };
    const Case cases[] = {
        {"desktop rule", 1170, 2532, 0, {265, 1026, 640, 480}, 1, 0},
        {"phone portrait, 3x pixels", 1170, 2532, 90, {0, 827, 1170, 877}, 0, 2},
        {"phone landscape, 3x pixels", 2532, 1170, 90, {486, 0, 1560, 1170}, 0, 3},
        {"2x fills 96 % of the height", 1400, 1000, 90, {60, 20, 1280, 960}, 2, 0},
        {"1x fills 80 % of the width", 800, 700, 90, {0, 50, 800, 600}, 0, 2},
        {"exactly 90 %", 711, 480, 90, {35, 0, 640, 480}, 1, 0},
        {"the frame itself", 640, 480, 90, {0, 0, 640, 480}, 1, 0},
        {"below 1x: filtered as before", 400, 400, 90, {0, 50, 400, 300}, 0, 0},
    };
    for (const Case& c : cases) {
        const FrameFit fit = frame_fill(c.out_w, c.out_h, 640, 480, c.share);
        EXPECT_TRUE(same(c.rect, fit.rect)) << c.name << " gave " << show(fit.rect);
        EXPECT_EQ(c.factor, fit.factor) << c.name;
        EXPECT_EQ(c.sharp, fit.sharp) << c.name;
    }
    // A finger's move over the filled phone screen, in frame pixels: half its height is 1266 of
    // the 877 pixels that show 480.
    WindowScale ws{};
    ws.frame_h = 480;
    ws.output_h = 2532;
    ws.shown = frame_fill(1170, 2532, 640, 480, 90).rect;
    EXPECT_EQ(-693, window_scale_swipe(ws, -SWIPE_UNITS / 2, SWIPE_UNITS));
}

TEST(WindowToFrame, PointsMapIntoTheFrameAndTheBorderIsOutside) {
    struct Case {
        int window_w, window_h, output_w, output_h;  // points, pixels
        int x, y;
        int fx, fy, inside;
    };
    const Case cases[] = {
        // 1×: identity, right and bottom edges outside
        {640, 480, 640, 480, 0, 0, 0, 0, 1},
        {640, 480, 640, 480, 639, 479, 639, 479, 1},
        {640, 480, 640, 480, 640, 10, 640, 10, 0},
        // 2×: each frame pixel is a 2×2 block
        {1280, 960, 1280, 960, 2 * 486, 2 * 449, 486, 449, 1},
        {1280, 960, 1280, 960, 2 * 486 + 1, 2 * 449 + 1, 486, 449, 1},
        {1280, 960, 1280, 960, 1279, 959, 639, 479, 1},
        // fullscreen 1920×1080: 2× at (320, 60), black around
        {1920, 1080, 1920, 1080, 320, 60, 0, 0, 1},
        {1920, 1080, 1920, 1080, 319, 60, -1, 0, 0},
        {1920, 1080, 1920, 1080, 320, 59, 0, -1, 0},
        {1920, 1080, 1920, 1080, 1599, 1019, 639, 479, 1},
        {1920, 1080, 1920, 1080, 1600, 500, 640, 220, 0},
        {1920, 1080, 1920, 1080, 0, 0, -160, -30, 0},
        {1920, 1080, 1920, 1080, 320 + 2 * 274, 60 + 2 * 460, 274, 460, 1},
        // a drag that leaves the window keeps the scale
        {1280, 960, 1280, 960, -3, 2000, -2, 1000, 0},
        // below 1×: 400×300 at (0, 50)
        {400, 400, 400, 400, 0, 49, 0, -2, 0},
        {400, 400, 400, 400, 0, 50, 0, 0, 1},
        {400, 400, 400, 400, 399, 349, 638, 478, 1},
        {400, 400, 400, 400, 200, 350, 320, 480, 0},
        // the system scales a high-density display: points are half the pixels
        {640, 480, 1280, 960, 10, 10, 10, 10, 1},
        {960, 540, 1920, 1080, 160, 30, 0, 0, 1},
        {960, 540, 1920, 1080, 159, 30, -1, 0, 0},
    };
    for (const Case& c : cases) {
        WindowScale ws{};
        ws.frame_w = 640;
        ws.frame_h = 480;
        ws.window_w = c.window_w;
        ws.window_h = c.window_h;
        ws.output_w = c.output_w;
        ws.output_h = c.output_h;
        ws.shown = frame_fit(c.output_w, c.output_h, 640, 480).rect;
        int fx = 0, fy = 0;
        const int inside = window_to_frame(ws, c.x, c.y, &fx, &fy);
        const std::string at = std::to_string(c.window_w) + "x" + std::to_string(c.window_h) + " at (" +
                               std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
        EXPECT_EQ(c.inside, inside) << at;
        EXPECT_EQ(c.fx, fx) << at;
        EXPECT_EQ(c.fy, fy) << at;
    }
}

TEST(HighDensity, OpenFactorFromTheDrawableOrTheDisplayDpi) {
    struct Case {
        int window_w, window_h, drawable_w, drawable_h;
        float dpi;
        int usable_w, usable_h;
        int factor;
    };
    const Case cases[] = {
        {640, 480, 640, 480, 96.0f, 1920, 1080, 1},
        {640, 480, 640, 480, 191.9f, 3840, 2160, 1},    // below 2× 96
        {640, 480, 640, 480, 192.0f, 3840, 2160, 2},
        {640, 480, 640, 480, 290.0f, 3840, 2160, 3},
        {640, 480, 640, 480, 288.0f, 1920, 1080, 2},    // 3× would not fit the desktop
        {640, 480, 640, 480, 2000.0f, 9000, 9000, 8},   // never beyond the largest scale
        {640, 480, 640, 480, 192.0f, 600, 400, 1},      // a desktop smaller than the frame
        {640, 480, 1280, 960, 192.0f, 3840, 2160, 1},   // the system already doubles the pixels
        {640, 480, 640, 480, 0.0f, 0, 0, 1},            // no DPI known
        {640, 480, 640, 480, 384.0f, 0, 0, 4},          // no usable bounds known
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.factor, high_density_factor(c.window_w, c.window_h, c.drawable_w, c.drawable_h, c.dpi, c.usable_w,
                                                c.usable_h, 640, 480))
            << "dpi " << c.dpi << " drawable " << c.drawable_w << " usable " << c.usable_w << "x" << c.usable_h;
}

TEST(WindowState, MinimisedOrHiddenUntilShownOrRestored) {
    struct Step {
        uint8_t event;
        int visible;
    };
    const Step steps[] = {
        {SDL_WINDOWEVENT_MOVED, 1},    {SDL_WINDOWEVENT_MINIMIZED, 0}, {SDL_WINDOWEVENT_HIDDEN, 0},
        {SDL_WINDOWEVENT_FOCUS_LOST, 0}, {SDL_WINDOWEVENT_SIZE_CHANGED, 0}, {SDL_WINDOWEVENT_SHOWN, 1},
        {SDL_WINDOWEVENT_HIDDEN, 0},   {SDL_WINDOWEVENT_EXPOSED, 1},   {SDL_WINDOWEVENT_MINIMIZED, 0},
        {SDL_WINDOWEVENT_RESTORED, 1}, {SDL_WINDOWEVENT_MINIMIZED, 0}, {SDL_WINDOWEVENT_MAXIMIZED, 1},
    };
    int visible = 1;
    for (const Step& s : steps) {
        visible = visible_after(visible, s.event);
        EXPECT_EQ(s.visible, visible) << "after window event " << int(s.event);
    }
}

TEST(FullscreenKey, F11OrAltEnterWithoutRepeats) {
    struct Case {
        SDL_Keycode sym;
        uint16_t mod;
        uint8_t repeat;
        int toggles;
    };
    const Case cases[] = {
        {SDLK_F11, KMOD_NONE, 0, 1},     {SDLK_F11, KMOD_LSHIFT, 0, 1},   {SDLK_F11, KMOD_NONE, 1, 0},
        {SDLK_RETURN, KMOD_LALT, 0, 1},  {SDLK_RETURN, KMOD_RALT, 0, 1},  {SDLK_KP_ENTER, KMOD_LALT, 0, 1},
        {SDLK_RETURN, KMOD_NONE, 0, 0},  {SDLK_RETURN, KMOD_LCTRL, 0, 0}, {SDLK_RETURN, KMOD_LALT, 1, 0},
        {SDLK_ESCAPE, KMOD_NONE, 0, 0},  {SDLK_F10, KMOD_NONE, 0, 0},     {SDLK_SPACE, KMOD_LALT, 0, 0},
    };
    for (const Case& c : cases) {
        SDL_KeyboardEvent key{};
        key.type = SDL_KEYDOWN;
        key.keysym.sym = c.sym;
        key.keysym.mod = c.mod;
        key.repeat = c.repeat;
        EXPECT_EQ(c.toggles, is_fullscreen_key(key)) << SDL_GetKeyName(c.sym) << " mod " << c.mod << " repeat "
                                                     << int(c.repeat);
    }
}

namespace {

// A real window of the dummy video driver with the software renderer: its surface is the screen.
struct WindowRig {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    WindowScale ws{};

    WindowRig(int w, int h, int use_target) {
        window = SDL_CreateWindow("scale", 0, 0, w, h, SDL_WINDOW_RESIZABLE);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        window_scale_start(&ws, window, renderer, 640, 480, use_target);
    }
    ~WindowRig() {
        window_scale_release(&ws);
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
    }
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    // The screen as 0xRRGGBB values.
    std::vector<uint32_t> screen(int* w, int* h) const {
        SDL_Surface* s = SDL_GetWindowSurface(window);
        SDL_Surface* rgb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB888, 0);
        *w = rgb->w;
        *h = rgb->h;
        std::vector<uint32_t> out(size_t(rgb->w) * rgb->h);
        for (int y = 0; y < rgb->h; ++y)
            for (int x = 0; x < rgb->w; ++x)
                out[size_t(y) * rgb->w + x] =
                    reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch)[x] &
                    0xFFFFFFu;
        SDL_FreeSurface(rgb);
        return out;
    }
    // What is drawn so far into the render target (the frame, or the window on the direct path).
    std::vector<uint32_t> target_pixels(int w, int h) const {
        std::vector<uint32_t> out(size_t(w) * h);
        SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, out.data(), w * 4);
        for (uint32_t& p : out) p &= 0xFFFFFFu;
        return out;
    }
};

// A frame with what the player's frame uses: a clear, a blended texture scaled with filtering,
// blended and opaque rectangles, lines, text, and fine single-pixel detail. Reports the output
// size the drawing saw.
void draw_scene(SDL_Renderer* r, int* seen_w, int* seen_h) {
    SDL_GetRendererOutputSize(r, seen_w, seen_h);
    set_draw_colour(r, 0xFF000000u);
    SDL_RenderClear(r);
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 16, 12);
    std::vector<uint32_t> px(16 * 12);
    for (int i = 0; i < 16 * 12; ++i) px[size_t(i)] = uint32_t(i * 37 % 256) << 24 | uint32_t(i * 2654435761u) >> 8;
    SDL_UpdateTexture(t, nullptr, px.data(), 16 * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    const SDL_Rect logo = {40, 54, 320, 240};
    SDL_RenderCopy(r, t, nullptr, &logo);
    SDL_DestroyTexture(t);
    set_draw_colour(r, 0x8040C0FFu);
    const SDL_Rect half = {100, 100, 200, 50};
    SDL_RenderFillRect(r, &half);
    set_draw_colour(r, 0xFF20A020u);
    const SDL_Rect bar = {500, 300, 9, 120};
    SDL_RenderFillRect(r, &bar);
    set_draw_colour(r, 0xFFFFFFFFu);
    SDL_RenderDrawLine(r, 0, 479, 639, 0);
    for (int y = 0; y < 480; y += 7)
        for (int x = y % 5; x < 640; x += 11) {
            set_draw_colour(r, 0xFF000000u | uint32_t(x * 97 + y * 31) * 2246822519u >> 8);
            SDL_RenderDrawPoint(r, x, y);
        }
    draw_text(r, "Next >", 274, 460, 0xFFFFFFFFu);
    draw_text(r, "README", 486, 449, 0xFF00FFFFu);
}

}  // namespace

class Present : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO)); }
    void TearDown() override { SDL_Quit(); }
};

TEST_F(Present, AtTheConfiguredSizeTheScreenIsTheDirectDrawing) {
    WindowRig direct(640, 480, 0);
    ASSERT_EQ(nullptr, direct.ws.frame);
    int w = 0, h = 0;
    draw_scene(direct.renderer, &w, &h);
    window_scale_present(&direct.ws, direct.renderer);
    int dw = 0, dh = 0;
    const std::vector<uint32_t> want = direct.screen(&dw, &dh);

    WindowRig scaled(640, 480, 1);
    ASSERT_NE(nullptr, scaled.ws.frame);
    draw_scene(scaled.renderer, &w, &h);
    window_scale_present(&scaled.ws, scaled.renderer);
    int sw = 0, sh = 0;
    const std::vector<uint32_t> got = scaled.screen(&sw, &sh);
    ASSERT_EQ(640, sw);
    ASSERT_EQ(480, sh);
    ASSERT_EQ(want.size(), got.size());
    int differ = 0;
    for (size_t i = 0; i < want.size(); ++i) differ += want[i] != got[i];
    EXPECT_EQ(0, differ);
}

TEST_F(Present, ScaledUpEachFramePixelIsAnNxNBlockCentredOnBlack) {
    struct Case {
        int w, h, factor, x0, y0;
    };
    for (const Case c : {Case{1280, 960, 2, 0, 0}, Case{1920, 1080, 2, 320, 60}, Case{1000, 1500, 1, 180, 510},
                         Case{2000, 1500, 3, 40, 30}}) {
        WindowRig rig(c.w, c.h, 1);
        int seen_w = 0, seen_h = 0;
        draw_scene(rig.renderer, &seen_w, &seen_h);
        // The frame's own drawing sees the frame, whatever the window.
        EXPECT_EQ(640, seen_w);
        EXPECT_EQ(480, seen_h);
        const std::vector<uint32_t> frame = rig.target_pixels(640, 480);
        window_scale_present(&rig.ws, rig.renderer);
        EXPECT_EQ(c.factor, rig.ws.factor);
        int w = 0, h = 0;
        const std::vector<uint32_t> screen = rig.screen(&w, &h);
        ASSERT_EQ(c.w, w);
        ASSERT_EQ(c.h, h);
        int differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int fx = x - c.x0, fy = y - c.y0;
                const bool on = fx >= 0 && fy >= 0 && fx < 640 * c.factor && fy < 480 * c.factor;
                const uint32_t want = on ? frame[size_t(fy / c.factor) * 640 + size_t(fx / c.factor)] : 0u;
                differ += screen[size_t(y) * w + x] != want;
            }
        EXPECT_EQ(0, differ) << c.w << "x" << c.h;
        // And the drawing goes on into the frame after the present.
        EXPECT_EQ(rig.ws.frame, SDL_GetRenderTarget(rig.renderer));
    }
}

// The border is filled only when it may have changed; whenever the output's pixels outside the
// frame could be other than black, the next present makes them black again.
TEST_F(Present, TheBorderIsBlackAgainAfterAnythingThatMayHaveChangedIt) {
    struct Case {
        const char* name;
        int w, h;        // the window after the change
        Uint8 event;     // a window event the frame saw, or 0
        int keeps;       // the renderer keeps its output between presents
    };
    const Case cases[] = {
        {"a window event (exposed)", 1920, 1080, SDL_WINDOWEVENT_EXPOSED, 1},
        {"a window event (shown)", 1920, 1080, SDL_WINDOWEVENT_SHOWN, 1},
        {"a larger window, its event not yet read", 2000, 1500, 0, 1},
        {"a smaller window, its event not yet read", 1000, 1500, 0, 1},
        {"an output that keeps nothing", 1920, 1080, 0, 0},
    };
    for (const Case& c : cases) {
        WindowRig rig(1920, 1080, 1);
        int seen_w = 0, seen_h = 0;
        draw_scene(rig.renderer, &seen_w, &seen_h);
        window_scale_present(&rig.ws, rig.renderer);
        rig.ws.keeps_pixels = c.keeps;
        if (c.w != 1920 || c.h != 1080) SDL_SetWindowSize(rig.window, c.w, c.h);
        // Whatever was in the output is gone: paint it all.
        SDL_SetRenderTarget(rig.renderer, nullptr);
        set_draw_colour(rig.renderer, 0xFF2080C0u);
        SDL_RenderClear(rig.renderer);
        SDL_RenderFlush(rig.renderer);
        SDL_SetRenderTarget(rig.renderer, rig.ws.frame);
        if (c.event != 0) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.event = c.event;
            window_scale_event(&rig.ws, &e);
        }
        draw_scene(rig.renderer, &seen_w, &seen_h);
        const std::vector<uint32_t> frame = rig.target_pixels(640, 480);
        window_scale_present(&rig.ws, rig.renderer);
        int w = 0, h = 0;
        const std::vector<uint32_t> screen = rig.screen(&w, &h);
        ASSERT_EQ(c.w, w) << c.name;
        ASSERT_EQ(c.h, h) << c.name;
        const FrameFit fit = frame_fit(w, h, 640, 480);
        ASSERT_GT(fit.factor, 0) << c.name;
        int differ = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int fx = x - fit.rect.x, fy = y - fit.rect.y;
                const bool on = fx >= 0 && fy >= 0 && fx < fit.rect.w && fy < fit.rect.h;
                const uint32_t want = on ? frame[size_t(fy / fit.factor) * 640 + size_t(fx / fit.factor)] : 0u;
                differ += screen[size_t(y) * w + x] != want;
            }
        EXPECT_EQ(0, differ) << c.name;
    }
}

// Enlarged pixel for pixel, then smoothed down: inside a frame pixel's block the colour is the
// frame's own; only a one-pixel seam between blocks is blended.
TEST_F(Present, FilledSharpBlocksStayCrispWithBlendedSeams) {
    WindowRig rig(800, 700, 1);
    rig.ws.fill_share = 90;
    // Above: columns of four frame pixels, red and blue in turn; below: single-pixel columns.
    for (int x = 0; x < 640; ++x) {
        set_draw_colour(rig.renderer, (x / 4) % 2 == 0 ? 0xFF0000FFu : 0xFFFF0000u);
        const SDL_Rect wide = {x, 0, 1, 240};
        SDL_RenderFillRect(rig.renderer, &wide);
        set_draw_colour(rig.renderer, x % 2 == 0 ? 0xFF0000FFu : 0xFFFF0000u);
        const SDL_Rect fine = {x, 240, 1, 240};
        SDL_RenderFillRect(rig.renderer, &fine);
    }
    window_scale_present(&rig.ws, rig.renderer);
    ASSERT_EQ(2, rig.ws.sharp);
    ASSERT_TRUE(same(Rect{0, 50, 800, 600}, rig.ws.shown));
    int w = 0, h = 0;
    const std::vector<uint32_t> s = rig.screen(&w, &h);
    auto at = [&](int x, int y) { return s[size_t(y) * w + x]; };
    auto mixed = [](uint32_t p) { return (p & 0xFF0000u) != 0 && (p & 0xFFu) != 0; };
    EXPECT_EQ(0u, at(400, 49));
    EXPECT_EQ(0u, at(400, 650));
    // 160 wide columns of 5 screen pixels each: the middle of each keeps its colour, at most one pixel
    // at each seam blends (a plain filtered scale from 640 blends about two).
    int blended_wide = 0;
    for (int x = 0; x < 800; ++x) blended_wide += mixed(at(x, 200));
    EXPECT_LE(blended_wide, 160);
    for (int col = 0; col < 160; ++col)
        EXPECT_EQ(col % 2 == 0 ? 0xFF0000u : 0x0000FFu, at(col * 5 + 2, 200)) << "column " << col;
    // Single pixels at 1.25 screen pixels each are smoothed, not dropped or doubled at random, yet
    // most screen pixels stay one frame pixel's colour (a plain filtered scale mixes nearly all).
    int blended_fine = 0;
    for (int x = 0; x < 800; ++x) blended_fine += mixed(at(x, 500));
    EXPECT_GT(blended_fine, 100);
    EXPECT_LT(blended_fine, 800 * 7 / 10);
    // The mouse maps back through the same fill.
    int fx = 0, fy = 0;
    EXPECT_EQ(1, window_to_frame(rig.ws, 400, 350, &fx, &fy));
    EXPECT_EQ(320, fx);
    EXPECT_EQ(240, fy);
}

TEST_F(Present, BelowOneTimesTheFrameIsFittedAndFiltered) {
    WindowRig rig(400, 400, 1);
    set_draw_colour(rig.renderer, 0xFF0000FFu);  // red left half, blue right half
    SDL_RenderClear(rig.renderer);
    set_draw_colour(rig.renderer, 0xFFFF0000u);
    const SDL_Rect right = {321, 0, 319, 480};  // an edge between two of the filter's samples
    SDL_RenderFillRect(rig.renderer, &right);
    window_scale_present(&rig.ws, rig.renderer);
    EXPECT_EQ(0, rig.ws.factor);
    int w = 0, h = 0;
    const std::vector<uint32_t> s = rig.screen(&w, &h);
    auto at = [&](int x, int y) { return s[size_t(y) * w + x]; };
    for (int x = 0; x < 400; x += 9) {
        EXPECT_EQ(0u, at(x, 0));
        EXPECT_EQ(0u, at(x, 49));
        EXPECT_EQ(0u, at(x, 350));
        EXPECT_EQ(0u, at(x, 399));
    }
    EXPECT_EQ(0xFF0000u, at(10, 200));
    EXPECT_EQ(0x0000FFu, at(390, 200));
    // The seam is blended across, not a hard cut: filtering is on.
    bool blended = false;
    for (int x = 195; x <= 205; ++x) {
        const uint32_t p = at(x, 200);
        blended |= (p & 0xFF0000u) != 0 && (p & 0xFFu) != 0;
    }
    EXPECT_TRUE(blended);
}

TEST_F(Present, WithoutTextureTargetsTheFrameIsDrawnDirectlyAsBefore) {
    WindowRig rig(1280, 960, 0);
    EXPECT_EQ(nullptr, rig.ws.frame);
    int lw = 0, lh = 0;
    SDL_RenderGetLogicalSize(rig.renderer, &lw, &lh);
    EXPECT_EQ(640, lw);
    EXPECT_EQ(480, lh);
    // Events stay as SDL's logical size left them; the polled mouse as SDL gives it.
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 700;
    e.button.y = 5;
    EXPECT_EQ(0, window_scale_event(&rig.ws, &e));
    EXPECT_EQ(700, e.button.x);
    // The polled mouse goes through the same logical size SDL applies to events.
    rig.ws.read_mouse = [](int* x, int* y) { return fake_mouse_state(nullptr, x, y); };
    mouse = FakeMouse{2 * 274 + 1, 2 * 460 + 1, SDL_BUTTON_LMASK};
    const Pointer seen = window_scale_pointer(&rig.ws, Pointer{}, 0);
    EXPECT_EQ(uint32_t(SDL_BUTTON_LMASK), seen.buttons);
    EXPECT_EQ(274, seen.x);
    EXPECT_EQ(460, seen.y);
    mouse = FakeMouse{};
}

TEST_F(Present, MouseEventsMappedAndBorderPressesSwallowed) {
    WindowRig rig(1920, 1080, 1);
    ASSERT_EQ(2, rig.ws.factor);
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 320 + 2 * 274 + 1;
    e.button.y = 60 + 2 * 460 + 1;
    EXPECT_EQ(0, window_scale_event(&rig.ws, &e));
    EXPECT_EQ(274, e.button.x);
    EXPECT_EQ(460, e.button.y);

    e.button.x = 100;  // the black border left of the frame
    e.button.y = 500;
    EXPECT_EQ(1, window_scale_event(&rig.ws, &e));

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    wheel.wheel.mouseX = 320 + 2 * 500;
    wheel.wheel.mouseY = 60 + 2 * 100;
    EXPECT_EQ(0, window_scale_event(&rig.ws, &wheel));
    EXPECT_EQ(500, wheel.wheel.mouseX);
    EXPECT_EQ(100, wheel.wheel.mouseY);
    EXPECT_EQ(-1, wheel.wheel.y);

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 1700;
    motion.motion.y = 1000;
    EXPECT_EQ(0, window_scale_event(&rig.ws, &motion));
    EXPECT_EQ(690, motion.motion.x);
    EXPECT_EQ(470, motion.motion.y);
}

TEST_F(Present, PolledMouseMappedAndAPressOnTheBorderStaysHidden) {
    WindowRig rig(1920, 1080, 1);
    rig.ws.read_mouse = [](int* x, int* y) { return fake_mouse_state(nullptr, x, y); };
    struct Step {
        int x, y;
        uint32_t buttons;
        int fx, fy;
        uint32_t seen;
    };
    const Step steps[] = {
        {320 + 2 * 486, 60 + 2 * 449, 0, 486, 449, 0},
        {320 + 2 * 486, 60 + 2 * 449, SDL_BUTTON_LMASK, 486, 449, SDL_BUTTON_LMASK},  // press on the frame
        {10, 1070, SDL_BUTTON_LMASK, -155, 505, SDL_BUTTON_LMASK},  // dragged off it: still held
        {10, 1070, 0, -155, 505, 0},
        {10, 1070, SDL_BUTTON_LMASK, -155, 505, 0},  // pressed on the border: hidden
        {960, 540, SDL_BUTTON_LMASK, 320, 240, 0},   // still the same press, now over the frame
        {960, 540, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK, 320, 240, SDL_BUTTON_RMASK},
        {960, 540, 0, 320, 240, 0},
        {960, 540, SDL_BUTTON_LMASK, 320, 240, SDL_BUTTON_LMASK},  // a fresh press on the frame
    };
    Pointer pointer{};
    for (const Step& s : steps) {
        mouse = FakeMouse{s.x, s.y, s.buttons};
        pointer = window_scale_pointer(&rig.ws, pointer, 0);
        EXPECT_EQ(s.fx, pointer.x) << "at " << s.x << "," << s.y;
        EXPECT_EQ(s.fy, pointer.y) << "at " << s.x << "," << s.y;
        EXPECT_EQ(s.seen, pointer.buttons) << "at " << s.x << "," << s.y << " buttons " << s.buttons;
    }
    mouse = FakeMouse{};
}

TEST_F(Present, WindowEventsAndFullscreenToggles) {
    WindowRig rig(640, 480, 1);
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    EXPECT_EQ(0, window_scale_event(&rig.ws, &e));
    EXPECT_EQ(0, rig.ws.visible);
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    window_scale_event(&rig.ws, &e);
    EXPECT_EQ(1, rig.ws.visible);

    window_scale_toggle_fullscreen(&rig.ws);
    EXPECT_NE(0u, SDL_GetWindowFlags(rig.window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    window_scale_toggle_fullscreen(&rig.ws);
    EXPECT_EQ(0u, SDL_GetWindowFlags(rig.window) & SDL_WINDOW_FULLSCREEN);
    // Fullscreen left from outside (the window manager): the next toggle turns it on again at once.
    window_scale_toggle_fullscreen(&rig.ws);
    SDL_SetWindowFullscreen(rig.window, 0);
    window_scale_toggle_fullscreen(&rig.ws);
    EXPECT_NE(0u, SDL_GetWindowFlags(rig.window) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_F11;
    EXPECT_EQ(0, window_scale_event(&rig.ws, &key));  // keys are the frame's input
}
