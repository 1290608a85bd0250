/*
 * Checks the animated logo from its arithmetic up to the drawn screen. The first tests fix the
 * noise, the lift toward white and the pulse with worked numbers; the glitch tests then use those
 * same functions to predict which rows and values may change. The fixture tests load the real
 * visuals on a fake clock and compare whole frames with expected_frame, which chains raster,
 * upscale and glitch. They share one file-level vis, so each test depends on SetUp and TearDown to
 * reset its seams, clock and loaded images. The last tests cover placement on screen and the
 * message printed when no frame can be made.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/canvas.h"
#include "visuals/assets.h"
#include "visuals/logo.h"
#include "visuals/logo_glitch.h"
#include "visuals/svg_library.h"
#include "visuals/seams.h"
#include "visuals/visuals.h"
#include "sdl_upscale.h"
#include "svg_fixtures.h"

namespace {

// The visuals these tests drive, as the player shell owns them.
Visuals vis;

TEST(LogoNoise, HashNoiseIsTheSinglePrecisionFractionOfAScaledSine) {
    struct Row {
        float x, want;
    };
    // Worked out from the single-precision steps; a double-precision evaluation differs widely.
    for (const Row& r : std::vector<Row>{{0.0f, 0.0f}, {0.5f, 0.2822f}, {1.0f, 0.9414f}, {2.75f, 0.9844f},
                                         {-3.25f, 0.1836f}, {100.0f, 0.9570f}, {0.125f, 0.2656f}})
        EXPECT_NEAR(r.want, hash_noise(r.x), 0.005f) << "x = " << r.x;
    // The arguments run from -5000 to about 68099, so both signs and large values are covered. The
    // 0.2 counted here is the share of pixels the glitch skips, which the band test below measures
    // again on a real row.
    int low = 0;
    for (int i = 0; i < 100000; ++i) {
        const float h = hash_noise(static_cast<float>(i) * 0.731f - 5000.0f);
        ASSERT_GE(h, 0.0f);
        // One itself is allowed: in single precision, x minus its floor can round up to 1 for a
        // tiny negative x.
        ASSERT_LE(h, 1.0f);
        low += h < 0.2f;
    }
    EXPECT_NEAR(0.2, low / 100000.0, 0.02) << "spread about evenly";
}

// The result is c + (255 - c) * f, rounded, with f held to 0..1 and c cut to its low eight bits
// first. So 0 at 0.10 gives 25.5 and becomes 26, 10 at 0.25 gives 71.25 and becomes 71, and 300
// counts as 44.
TEST(LogoNoise, LiftChannelMovesTowardWhite) {
    struct Row {
        int c;
        float f;
        int want;
    };
    const std::vector<Row> rows = {
        {0, 0.22f, 56},    {0, 0.10f, 26},  {0, 0.34f, 87},   {100, 0.0f, 100}, {100, -1.0f, 100},
        {100, 2.0f, 255},  {255, 0.5f, 255}, {128, 0.5f, 192}, {300, 0.0f, 44},  {0x1FF, 0.0f, 255},
        {-1, 0.0f, 255},   {10, 0.25f, 71},
    };
    for (const Row& r : rows) EXPECT_EQ(r.want, lift_channel(r.c, r.f)) << r.c << ", " << r.f;
}

// The raster is the output divided by the scale, cut to whole pixels: 640 / 1.07 = 598.1 gives 598
// and 480 / 1.07 = 448.6 gives 448. The scale peaks at 1.25 s and repeats after 2.5 s. A 1×1
// output would come to 0.93, so a side is kept at one pixel at least.
TEST(LogoPulse, ScaleAndRasterSize) {
    struct Row {
        float t, scale;
        int ow, oh, rw, rh;
    };
    const std::vector<Row> rows = {
        {0.0f, 1.07f, 640, 480, 598, 448},   {1.25f, 1.23f, 640, 480, 520, 390}, {2.5f, 1.07f, 640, 480, 598, 448},
        {0.625f, 1.15f, 640, 480, 556, 417}, {3.75f, 1.23f, 640, 480, 520, 390}, {0.0f, 1.07f, 1, 1, 1, 1},
        {1.25f, 1.23f, 1280, 960, 1040, 780},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("t = " + std::to_string(r.t));
        EXPECT_NEAR(r.scale, logo_pulse_scale(r.t), 1e-5f);
        int rw = 0, rh = 0;
        logo_raster_size(r.ow, r.oh, r.t, &rw, &rh);
        EXPECT_EQ(r.rw, rw);
        EXPECT_EQ(r.rh, rh);
    }
}

// Both pictures must be the same size and packed without padding, since the row is the index
// divided by w.
std::set<int> changed_rows(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, int w) {
    std::set<int> rows;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) rows.insert(static_cast<int>(i) / w);
    return rows;
}

// Opaque black suits this test because it passes the alpha and luminance gates and a lift takes it
// to at least 26, so a pixel that was lifted cannot look untouched.
TEST(LogoGlitch, BandsDriftDownFiveRowsApart) {
    const int w = 640, h = 480;
    for (float t : {0.0f, 0.1f, 0.37f, 2.0f}) {
        SCOPED_TRACE("t = " + std::to_string(t));
        const std::vector<uint32_t> black(static_cast<size_t>(w) * h, 0xFF000000u);
        std::vector<uint32_t> px = black;
        logo_glitch(px.data(), w, h, w, t);
        // The drift within a group of five rows, cut to whole rows: at 0.37 s, 7.4 mod 5 = 2.4
        // gives 2.
        const int off = static_cast<int>(std::fmod(20.0f * t, 5.0f));
        std::set<int> want;
        // A band is one row, or two where its noise is below 0.05. At 480 rows the last band
        // starts at 475 and off is at most 4, so none passes the bottom here; the 481-row test
        // covers that.
        for (int y0 = 0; y0 < h; y0 += 5) {
            want.insert(y0 + off < h ? y0 + off : y0 + off - 5);
            if (hash_noise(static_cast<float>(y0) * 0.01337f + 0.37f * t) < 0.05f && y0 + off + 1 < h)
                want.insert(y0 + off + 1);
        }
        EXPECT_EQ(want, changed_rows(black, px, w));
        // About a fifth of the pixels of a touched row are skipped.
        int skipped = 0;
        // Row off belongs to the band starting at row 0. Pixels still black there are the ones the
        // skip hash left out.
        for (int x = 0; x < w; ++x) skipped += px[static_cast<size_t>(off) * w + x] == 0xFF000000u;
        EXPECT_NEAR(0.2, skipped / static_cast<double>(w), 0.07);
    }
    // The worked figures: rows 0, 5, 10, … at t = 0; 2, 7, 12, … at t = 0.1 s (off = 2).
    struct Worked {
        float t;
        std::vector<int> rows, quiet;
    };
    // Rows that may be the second row of a band are left out of the quiet lists. At t = 0 the
    // noise for the first band is 0, below 0.05, so row 1 is lifted as well.
    for (const Worked& k : std::vector<Worked>{{0.0f, {0, 5, 10, 475}, {2, 3, 4}}, {0.1f, {2, 7, 12, 477}, {0, 4, 5}}}) {
        const std::vector<uint32_t> black(static_cast<size_t>(w) * h, 0xFF000000u);
        std::vector<uint32_t> px = black;
        logo_glitch(px.data(), w, h, w, k.t);
        const std::set<int> rows = changed_rows(black, px, w);
        for (int r : k.rows) EXPECT_EQ(1u, rows.count(r)) << "t = " << k.t << ", row " << r;
        for (int r : k.quiet) EXPECT_EQ(0u, rows.count(r)) << "t = " << k.t << ", row " << r;
    }
}

TEST(LogoGlitch, ABandBelowTheBottomMovesUpFiveRows) {
    // With 481 rows at t = 0.1 s the band starting at row 480 would fall on row 482: it lands on
    // row 477, which the band above already touched, so that row is lifted twice.
    const int w = 640;
    std::vector<uint32_t> tall(static_cast<size_t>(w) * 481, 0xFF000000u);
    std::vector<uint32_t> short_(static_cast<size_t>(w) * 480, 0xFF000000u);
    logo_glitch(tall.data(), w, 481, w, 0.1f);
    logo_glitch(short_.data(), w, 480, w, 0.1f);
    // Noise depends on the column, row and time but not on the height, so the rows above 477 must
    // agree between the two pictures.
    EXPECT_TRUE(std::equal(short_.begin(), short_.begin() + 477 * w, tall.begin()));
    // The second lift starts from the first one's result: at f = 0.22, black becomes 56 and then
    // 100. One lift gives at most 87, still under the luminance gate, so the same pixels pass
    // again.
    EXPECT_FALSE(std::equal(short_.begin() + 477 * w, short_.begin() + 478 * w, tall.begin() + 477 * w));
    for (int x = 0; x < w; ++x) ASSERT_EQ(0xFF000000u, tall[480 * w + x]) << "the last row is not a band row";
}

TEST(LogoGlitch, OnlyDarkVisiblePixelsChangeAndKeepTheirAlpha) {
    const int w = 640, h = 40;
    // Values on the far side of each gate. 0x0AFFFFFF is the largest pixel the alpha gate refuses,
    // and 0x73 is the first grey too bright: 115 / 255 = 0.451 against a limit of 0.45.
    const std::vector<uint32_t> untouchable = {0x00000000u, 0x0A000000u, 0x0AFFFFFFu, 0x05123456u, 0xFFFFFFFFu,
                                               0x80FFFFFFu, 0xFF737373u, 0xFF00FF00u, 0xFFC0C0C0u};
    for (float t : {0.0f, 0.1f, 0.37f, 1.3f, 5.0f, 100.0f}) {
        SCOPED_TRACE("t = " + std::to_string(t));
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        for (size_t i = 0; i < px.size(); ++i) px[i] = untouchable[i % untouchable.size()];
        const std::vector<uint32_t> before = px;
        logo_glitch(px.data(), w, h, w, t);
        EXPECT_TRUE(before == px);

        // The near side of the same gates: alpha 0x0B is just visible enough, and grey 0x72 is
        // just dark enough at 114 / 255 = 0.447.
        const std::vector<uint32_t> dark = {0xFF000000u, 0x0B000000u, 0x80000000u, 0xFF727272u};
        for (size_t i = 0; i < px.size(); ++i) px[i] = dark[i % dark.size()];
        const std::vector<uint32_t> dark_before = px;
        logo_glitch(px.data(), w, h, w, t);
        int changed = 0;
        for (size_t i = 0; i < px.size(); ++i) {
            if (px[i] == dark_before[i]) continue;
            ++changed;
            const uint32_t p = px[i], was = dark_before[i];
            ASSERT_EQ(was >> 24, p >> 24) << "alpha kept";
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            ASSERT_EQ(r, g);
            ASSERT_EQ(g, b);
            // The dark pixels are all grey, so the low byte stands for the three channels. The
            // lift factor is 0.22 plus or minus 0.12, hence the bounds 0.10 and 0.34; grey 114
            // must land between 128 and 162. The upper bound holds because 40 rows, a multiple of
            // five, leave no row lifted twice.
            const int c = was & 0xFF;
            ASSERT_GE(r, lift_channel(c, 0.10f));
            ASSERT_LE(r, lift_channel(c, 0.34f));
            if (c == 0) {
                ASSERT_TRUE(r >= 26 && r <= 87) << r;
            }
        }
        EXPECT_GT(changed, 0);
    }
}

// The padding columns 100 to 127 must stay black, and the visible part must equal a packed
// picture's, which shows that the noise is seeded by column and row rather than by buffer offset.
TEST(LogoGlitch, HonoursTheRowPitch) {
    const int w = 100, h = 20, pitch = 128;
    std::vector<uint32_t> px(static_cast<size_t>(pitch) * h, 0xFF000000u);
    logo_glitch(px.data(), w, h, pitch, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = w; x < pitch; ++x) ASSERT_EQ(0xFF000000u, px[static_cast<size_t>(y) * pitch + x]);
    std::vector<uint32_t> packed(static_cast<size_t>(w) * h, 0xFF000000u);
    logo_glitch(packed.data(), w, h, w, 0.0f);
    for (int y = 0; y < h; ++y)
        EXPECT_TRUE(std::equal(packed.begin() + y * w, packed.begin() + (y + 1) * w, px.begin() + y * pitch));
}

bool refuse_raster = false;
// Fails just the logo's raster while the flag is up; other requests still get memory, so loading
// is not disturbed.
void* logo_alloc(VisualsAlloc what, size_t bytes) {
    return refuse_raster && what == ALLOC_LOGO_RASTER ? nullptr : std::malloc(bytes);
}

// Some tests unload the visuals themselves or call TearDown and SetUp by hand, so TearDown must
// also work when nothing is loaded.
class Logo : public ::testing::Test {
protected:
    void SetUp() override {
        refuse_raster = false;
        // The seams go in before visuals_load so that loading already runs with them, and TearDown
        // unloads before it clears them.
        vis.seams = VisualsSeams{logo_alloc, nullptr, fake_ticks, nullptr};
        vis.logo.start_tick = 0;
        fake_now = 70000;
        visuals_load(&vis);
        ASSERT_NE(nullptr, vis.logo_rasterizer);
    }
    void TearDown() override {
        visuals_unload(&vis);
        vis.seams = VisualsSeams{};
        vis.logo.start_tick = 0;
    }
    // The logo's frame built step by step straight from the libraries, as the oracle.
    static std::vector<uint32_t> expected_frame(int ow, int oh, float t) {
        // The glitch comes last because it works in output pixels, after scaling. It is the same
        // logo_glitch the player uses, so this oracle checks the order and the inputs of the
        // steps; the glitch's own values are checked by the tests above.
        int rw = 0, rh = 0;
        logo_raster_size(ow, oh, t, &rw, &rh);
        std::vector<unsigned char> raster(static_cast<size_t>(rw) * rh * 4, 0);
        nsvgRasterize(vis.logo_rasterizer, vis.logo_image, 0, 0, rw / vis.logo_image->width, raster.data(), rw, rh, rw * 4);
        std::vector<uint32_t> out = sdl_upscale(raster.data(), rw, rh, ow, oh);
        logo_glitch(out.data(), ow, oh, ow, t);
        return out;
    }
    // As a member it is built before SetUp and destroyed after TearDown, so the renderer outlives
    // the logo texture made from it.
    Canvas canvas{640, 480};
};

TEST_F(Logo, FrameIsThePulsedRasterScaledUpAndGlitched) {
    SDL_Texture* tex = svg_logo_animate(&vis, canvas.renderer, 640, 480);
    ASSERT_NE(nullptr, tex);
    // The first frame starts the clock, so that frame is drawn at t = 0.
    EXPECT_EQ(70000u, vis.logo.start_tick);
    Uint32 format = 0;
    int access = 0, w = 0, h = 0;
    SDL_QueryTexture(tex, &format, &access, &w, &h);
    EXPECT_EQ(static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888), format);
    EXPECT_EQ(SDL_TEXTUREACCESS_STREAMING, access);
    EXPECT_EQ(640, w);
    EXPECT_EQ(480, h);
    SDL_BlendMode mode;
    SDL_GetTextureBlendMode(tex, &mode);
    EXPECT_EQ(SDL_BLENDMODE_BLEND, mode);
    EXPECT_EQ(640, vis.logo.texture_w);
    EXPECT_EQ(480, vis.logo.texture_h);

    std::vector<uint32_t> got = canvas.texture_pixels(tex);
    EXPECT_TRUE(expected_frame(640, 480, 0.0f) == got);
    int black = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        black += got[i] == 0xFF000000u;
        // The logo is 0.625 of the raster's width high; below it the surface stays clear.
        if (i / 640 >= 402) {
            // At t = 0 the raster is 598×448, so the logo fills about 374 of its rows, which
            // stretch to about 400 of 480. The glitch skips clear pixels, so they stay zero.
            ASSERT_EQ(0u, got[i]) << "row " << i / 640;
        }
    }
    // Keeps an empty picture from passing.
    EXPECT_GT(black, 1000);

    fake_now += 1250;  // the coarsest point of the pulse
    ASSERT_EQ(tex, svg_logo_animate(&vis, canvas.renderer, 640, 480)) << "texture reused";
    EXPECT_EQ(70000u, vis.logo.start_tick) << "the clock never restarts";
    got = canvas.texture_pixels(tex);
    EXPECT_TRUE(expected_frame(640, 480, 1250 * 0.001f) == got);
}

TEST_F(Logo, ColoursKeepTheirChannelsAllTheWay) {
    // The assets seam is swapped while nothing is loaded, so that the next load reads the
    // fixture's table.
    visuals_unload(&vis);
    FixtureTable table;
    // Three different channels make a swap visible. The luminance is about 0.36, under the 0.45
    // gate, while rows between the bands keep the exact colour that is searched for below.
    table.texts[3] = fixture_logo(11, "#3060c0");  // dark enough to be lifted
    table.refresh(3, "logo.svg");
    vis.seams.assets = table.rows;
    visuals_load(&vis);
    svg_logo_animate(&vis, canvas.renderer, 640, 480);
    fake_now += 600;
    SDL_Texture* tex = svg_logo_animate(&vis, canvas.renderer, 640, 480);
    ASSERT_NE(nullptr, tex);
    const std::vector<uint32_t> got = canvas.texture_pixels(tex);
    EXPECT_TRUE(expected_frame(640, 480, 600 * 0.001f) == got);
    EXPECT_NE(got.end(), std::find(got.begin(), got.end(), 0xFF3060C0u));
    // The table is local, so the visuals are unloaded and the seam cleared before it goes out of
    // scope.
    visuals_unload(&vis);
    vis.seams.assets = nullptr;
}

TEST_F(Logo, ANewOutputSizeGetsANewTexture) {
    ASSERT_NE(nullptr, svg_logo_animate(&vis, canvas.renderer, 640, 480));
    // The size is queried instead of comparing pointers, since a new texture may get the address
    // of a destroyed one.
    SDL_Texture* tex = svg_logo_animate(&vis, canvas.renderer, 320, 200);
    ASSERT_NE(nullptr, tex);
    int w = 0, h = 0;
    SDL_QueryTexture(tex, nullptr, nullptr, &w, &h);
    EXPECT_EQ(320, w);
    EXPECT_EQ(200, h);
    EXPECT_EQ(320, vis.logo.texture_w);
    EXPECT_EQ(200, vis.logo.texture_h);
    visuals_unload(&vis);
    EXPECT_EQ(nullptr, vis.logo.texture);
    EXPECT_EQ(0, vis.logo.texture_w + vis.logo.texture_h);
}

TEST_F(Logo, StepDrawsIntoHalfTheOutputAt40By54) {
    canvas.clear(0xFFFFFFFFu);
    testing::internal::CaptureStdout();
    logo_step(&vis, canvas.renderer, 640, 480);
    // Pushes out text still held by stdio so that the capture contains it.
    std::fflush(stdout);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    int inside_dark = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // Half of 640×480 is 320×240, so the picture covers columns 40 to 359 and rows 54 to
            // 293.
            const bool inside = x >= 40 && x < 360 && y >= 54 && y < 294;
            if (!inside) {
                ASSERT_EQ(0xFFFFFFFFu, canvas.at(x, y)) << x << "," << y;
            } else {
                // A black pixel lifted once reaches at most 87, so glitched parts of the logo
                // still count as dark.
                inside_dark += (canvas.at(x, y) & 0xFF) < 0x80;
            }
        }
    EXPECT_GT(inside_dark, 500);
}

TEST_F(Logo, EachFrameWithoutALogoSaysSoOnStandardOutput) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int ow, oh;
    };
    // Each arrangement breaks one thing after a normal load. The deleted rasterizer's pointer is
    // set to null so that the unload in TearDown does not delete it again.
    const std::vector<Case> cases = {
        {"logo not loaded", [] { visuals_unload(&vis); }, 640, 480},
        {"no rasterizer", [] { nsvgDeleteRasterizer(vis.logo_rasterizer), vis.logo_rasterizer = nullptr; }, 640, 480},
        {"no raster memory", [] { refuse_raster = true; }, 640, 480},
        {"no output", [] {}, 0, 480},
        {"negative output", [] {}, 640, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp before the first case, and its own TearDown closes
        // the last one. The fresh SetUp also lowers refuse_raster, so no case affects the next.
        TearDown();
        SetUp();
        c.arrange();
        canvas.clear(0xFFFFFFFFu);
        EXPECT_EQ(nullptr, svg_logo_animate(&vis, canvas.renderer, c.ow, c.oh));
        testing::internal::CaptureStdout();
        logo_step(&vis, canvas.renderer, c.ow, c.oh);
        // A second step shows that the message is repeated for each frame rather than given once.
        logo_step(&vis, canvas.renderer, c.ow, c.oh);
        std::fflush(stdout);
        const std::string line = "\xE2\x9A\xA0\xEF\xB8\x8F svg_logo_animate returned NULL\n";
        EXPECT_EQ(line + line, testing::internal::GetCapturedStdout());
        for (int y = 0; y < 480; y += 7) {
            for (int x = 0; x < 640; x += 7) ASSERT_EQ(0xFFFFFFFFu, canvas.at(x, y));
        }
    }
}

}  // namespace
