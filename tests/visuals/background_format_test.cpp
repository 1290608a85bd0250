// The background texture in the window's own format: what reaches the screen must be what an
// ABGR8888 texture, converted by SDL on the copy, put there before.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "visuals/assets.h"
#include "visuals/background.h"
#include "visuals/raster_compose.h"
#include "visuals/reveal_cache.h"
#include "visuals/seams.h"
#include "visuals/svg_library.h"
#include "visuals/visuals.h"
#include "svg_fixtures.h"

namespace {

// The visuals these tests drive, as the player shell owns them.
Visuals vis;

const Uint32 TARGET_FORMATS[] = {SDL_PIXELFORMAT_RGB888,   SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_BGR888,
                                 SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGBA8888, SDL_PIXELFORMAT_BGRA8888,
                                 SDL_PIXELFORMAT_RGBX8888, SDL_PIXELFORMAT_BGRX8888};

// A premultiplied canvas with clear, opaque and translucent pixels, in runs so that clear pixels
// have lit neighbours to be defringed from, and the edges take every case.
std::vector<unsigned char> random_canvas(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    int kind = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        if (rng() % 5 == 0) kind = static_cast<int>(rng() % 3);
        const int a = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<int>(1 + rng() % 254);
        for (int c = 0; c < 3; ++c) px[i + c] = static_cast<unsigned char>(a == 0 ? 0 : rng() % (a + 1));
        px[i + 3] = static_cast<unsigned char>(a);
    }
    return px;
}

// A software renderer drawing into a surface of the given format. A frame clears the screen
// before the background is copied over it, as the player's frame does; SDL's conversion to a
// format with a spare byte leaves that byte as the clear wrote it.
struct Screen {
    SDL_Surface* surface;
    SDL_Renderer* renderer;
    explicit Screen(Uint32 format, int w, int h) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
        renderer = SDL_CreateSoftwareRenderer(surface);
    }
    ~Screen() {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    // Copies a w×h texture of `format`, filled by `fill`, over the whole surface; returns its bytes.
    template <typename Fill>
    std::vector<unsigned char> show(Uint32 format, Fill fill) {
        SDL_memset(surface->pixels, 0xA5, static_cast<size_t>(surface->pitch) * surface->h);  // the last frame
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_Texture* t = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, surface->w, surface->h);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        void* px = nullptr;
        int pitch = 0;
        SDL_LockTexture(t, nullptr, &px, &pitch);
        fill(static_cast<unsigned char*>(px), pitch);
        SDL_UnlockTexture(t);
        SDL_RenderCopy(renderer, t, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        SDL_DestroyTexture(t);
        const auto* bytes = static_cast<const unsigned char*>(surface->pixels);
        std::vector<unsigned char> out;
        for (int y = 0; y < surface->h; ++y)
            out.insert(out.end(), bytes + y * surface->pitch, bytes + y * surface->pitch + surface->w * 4);
        return out;
    }
};

TEST(BackgroundFormat, OnlyThirtyTwoBitFormatsWithByteChannelsArePacked) {
    PixelLayout layout{};
    for (Uint32 f : TARGET_FORMATS) EXPECT_EQ(1, background_pixel_layout(f, &layout)) << SDL_GetPixelFormatName(f);
    for (Uint32 f : {Uint32{SDL_PIXELFORMAT_UNKNOWN}, Uint32{SDL_PIXELFORMAT_ARGB2101010}, Uint32{SDL_PIXELFORMAT_RGB565},
                     Uint32{SDL_PIXELFORMAT_RGB24}, Uint32{SDL_PIXELFORMAT_INDEX8}, Uint32{SDL_PIXELFORMAT_YV12},
                     Uint32{SDL_PIXELFORMAT_ARGB4444}})
        EXPECT_EQ(0, background_pixel_layout(f, &layout)) << SDL_GetPixelFormatName(f);
    ASSERT_EQ(1, background_pixel_layout(SDL_PIXELFORMAT_ABGR8888, &layout));
    EXPECT_TRUE(layout == CANVAS_LAYOUT) << "ABGR8888 is the canvas's own byte order";
}

// Both ways the texture is filled (finishing a canvas, packing a finished picture) against the
// ABGR8888 texture of before, onto screens of every format, the spare or alpha byte included.
TEST(BackgroundFormat, ScreensEqualTheConvertedAbgrTexture) {
    struct Size {
        int w, h;
    };
    for (Size size : {Size{61, 37}, Size{1, 1}, Size{2, 5}, Size{640, 8}}) {
        const std::vector<unsigned char> canvas = random_canvas(size.w, size.h, static_cast<uint32_t>(size.w * 7 + size.h));
        std::vector<unsigned char> finished(canvas.size());
        raster_finish(canvas.data(), size.w, size.h, finished.data(), size.w * 4);
        for (Uint32 f : TARGET_FORMATS) {
            SCOPED_TRACE(std::string(SDL_GetPixelFormatName(f)) + " " + std::to_string(size.w) + "x" +
                         std::to_string(size.h));
            PixelLayout layout{};
            ASSERT_EQ(1, background_pixel_layout(f, &layout));
            Screen screen(f, size.w, size.h);
            const std::vector<unsigned char> before = screen.show(SDL_PIXELFORMAT_ABGR8888, [&](unsigned char* px, int pitch) {
                raster_finish(canvas.data(), size.w, size.h, px, pitch);
            });
            const std::vector<unsigned char> finished_now = screen.show(f, [&](unsigned char* px, int pitch) {
                // In two bands, as a picture drawn ahead is finished.
                raster_finish_rows(canvas.data(), size.w, size.h, 0, size.h / 2, px, pitch, layout);
                raster_finish_rows(canvas.data(), size.w, size.h, size.h / 2, size.h, px, pitch, layout);
            });
            const std::vector<unsigned char> packed_now = screen.show(f, [&](unsigned char* px, int pitch) {
                raster_pack(finished.data(), size.w, size.h, px, pitch, layout);
            });
            EXPECT_TRUE(before == finished_now) << "finished canvas";
            EXPECT_TRUE(before == packed_now) << "packed picture";
        }
    }
}

// The player's own path on a window: background_update's texture copied to the window, read
// back in the window's format, against an ABGR8888 texture holding NanoSVG's picture of the
// same count, through the first frames, up and down the sweep and over a group switch.
class WindowReveal : public ::testing::Test {
protected:
    int track = 0;  // the row whose background the frame shows
protected:
    void SetUp() override {
        ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_VIDEO));
        window = SDL_CreateWindow("reveal", 0, 0, 640, 480, 0);
        ASSERT_NE(nullptr, window);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(nullptr, renderer);
        // The slot the switch goes to has no backdrop: clear areas, defringed, in its first frames.
        table.texts[0] = fixture_background(2, 800, "none");
        table.refresh(0, "background2.svg");
        fake_now = 70000;
        vis.seams = VisualsSeams{nullptr, nullptr, fake_ticks, table.rows};
        visuals_load(&vis);
        ASSERT_EQ(1, vis.backgrounds_ready);
        track = 0;
        old_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, 640, 480);
    }
    void TearDown() override {
        visuals_unload(&vis);
        vis.seams = VisualsSeams{};
        track = 0;
        SDL_DestroyTexture(old_texture);
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    std::vector<unsigned char> screen_with(SDL_Texture* texture) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        std::vector<unsigned char> px(640 * 480 * 4);
        SDL_RenderReadPixels(renderer, nullptr, SDL_GetWindowPixelFormat(window), px.data(), 640 * 4);
        return px;
    }
    std::vector<unsigned char> screen_before(const BackgroundSlot& s) {
        const std::vector<unsigned char> picture = full_render(s.image, s.last_visible, 640, 480, 640.0f / s.width);
        for (size_t i = 3; i < picture.size(); i += 4) clear_pixels += picture[i] == 0;
        SDL_UpdateTexture(old_texture, nullptr, picture.data(), 640 * 4);
        return screen_with(old_texture);
    }

    FixtureTable table;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* old_texture = nullptr;
    long clear_pixels = 0;  // seen in the pictures compared
};

TEST_F(WindowReveal, ScreenEqualsTheOldPathThroughTheSweepAndASwitch) {
    EXPECT_EQ(static_cast<Uint32>(SDL_PIXELFORMAT_RGB888), SDL_GetWindowPixelFormat(window))
        << "the dummy window's format; the test stands for any, but this is the one the player meets";
    struct Step {
        int track;
        uint32_t at;  // ms after the slot's start
    };
    // The first frames (the backdrop alone), the lead-in, up and down the sweep, then a switch.
    const std::vector<Step> steps = {{0, 0},     {0, 16},    {0, 40},    {0, 300},  {0, 2000},  {0, 6000},
                                     {0, 10000}, {0, 10050}, {0, 14000}, {0, 9990}, {0, 18000}, {3, 0},
                                     {3, 16},    {3, 700},   {3, 12000}, {3, 12017}};
    int shown_before = -1;
    for (const Step& step : steps) {
        track = step.track;
        const int slot = background_slot_for_track(step.track, vis.background_count);
        fake_now = (slot == shown_before ? vis.backgrounds[slot].start_tick : fake_now + 16) + step.at;
        SDL_Texture* tex = background_update(&vis, renderer, track, 640, 480);
        ASSERT_NE(nullptr, tex);
        ASSERT_EQ(slot, vis.current_background);
        shown_before = slot;
        const BackgroundSlot& s = vis.backgrounds[slot];
        SCOPED_TRACE("slot " + std::to_string(slot) + " at " + std::to_string(step.at) + " ms, q = " +
                     std::to_string(s.last_visible));
        Uint32 format = 0;
        SDL_QueryTexture(tex, &format, nullptr, nullptr, nullptr);
        EXPECT_EQ(SDL_GetWindowPixelFormat(window), format);
        SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
        SDL_GetTextureBlendMode(tex, &mode);
        EXPECT_EQ(SDL_BLENDMODE_NONE, mode);
        EXPECT_TRUE(screen_before(s) == screen_with(tex));
    }
    EXPECT_GT(clear_pixels, 1000) << "the defringed colours were on the screens compared";
}

}  // namespace
