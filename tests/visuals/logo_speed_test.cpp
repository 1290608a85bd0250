// The logo's fast path against the straightforward one, pixel for pixel: NanoSVG's finishing pass
// and SDL's scaled blend folded into one table, SDL's nearest-neighbour stepping, the shape pass
// stopped below each shape, the glitch's gates reordered, and images without empty segments.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/canvas.h"
#include "support/sanitizer.h"
#include "sdl_upscale.h"
#include "svg_fixtures.h"
#include "visuals/assets.h"
#include "visuals/logo.h"
#include "visuals/logo_glitch.h"
#include "visuals/logo_ahead.h"
#include "visuals/logo_compose.h"
#include "visuals/logo_plain.h"
#include "visuals/logo_upscale.h"
#include "visuals/raster_compose.h"
#include "visuals/seams.h"
#include "visuals/svg_library.h"
#include "visuals/svg_prune.h"
#include "visuals/visuals.h"

namespace {

// The visuals these tests drive, as the player shell owns them.
Visuals vis;

// The straightforward way: the finished raster (nsvgRasterize's own pass, as raster_finish
// gives it for a premultiplied canvas) blitted by SDL over a cleared ARGB8888 surface.
std::vector<uint32_t> through_sdl(const unsigned char* canvas, int rw, int rh, int ow, int oh) {
    std::vector<unsigned char> finished(static_cast<size_t>(rw) * rh * 4);
    raster_finish(canvas, rw, rh, finished.data(), rw * 4);
    return sdl_upscale(finished.data(), rw, rh, ow, oh);
}

std::vector<uint32_t> upscaled(const unsigned char* canvas, int rw, int rh, int ow, int oh) {
    std::vector<uint32_t> out(static_cast<size_t>(ow) * oh, 0xDEADBEEFu);
    logo_upscale(canvas, rw, rh, out.data(), ow, oh, ow);
    return out;
}

size_t count_differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST(LogoUpscale, EveryChannelAndAlphaCompositesAsSdlBlendsTheFinishedPixel) {
    // Canvas pixel (c, a) at column c, row a, channels differing so a swap would show; a scaled
    // blit, so that SDL takes its scaling blitter as it does for the logo.
    std::vector<unsigned char> canvas(256 * 256 * 4);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            unsigned char* p = &canvas[(a * 256 + c) * 4];
            p[0] = static_cast<unsigned char>(c);
            p[1] = static_cast<unsigned char>(255 - c);
            p[2] = static_cast<unsigned char>(c ^ 0x5A);
            p[3] = static_cast<unsigned char>(a);
        }
    const std::vector<uint32_t> want = through_sdl(canvas.data(), 256, 256, 512, 512);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(want[static_cast<size_t>(2 * a) * 512 + 2 * c], logo_composite_pixel(&canvas[(a * 256 + c) * 4]))
                << "c = " << c << ", a = " << a;
    EXPECT_EQ(0u, count_differences(want, upscaled(canvas.data(), 256, 256, 512, 512)));
}

// Every raster size the pulse gives for an output, one period sampled every millisecond.
std::set<std::pair<int, int>> pulse_sizes(int ow, int oh) {
    std::set<std::pair<int, int>> sizes;
    for (int ms = 0; ms < 2500; ++ms) {
        int rw = 0, rh = 0;
        logo_raster_size(ow, oh, static_cast<float>(ms) * 0.001f, &rw, &rh);
        sizes.insert({rw, rh});
    }
    return sizes;
}

TEST(LogoUpscale, SamplesAsSdlStretchesForEveryPulseSize) {
    std::mt19937 rng(11);
    // All sizes of the player's output, every tenth of the others (of every output under a sanitizer).
    const std::vector<std::pair<int, int>> outputs = {{640, 480}, {320, 200}, {1280, 960}, {17, 13}, {2, 2}, {3, 1}};
    int checked = 0;
    for (const auto& [ow, oh] : outputs) {
        int nth = 0;
        for (const auto& [rw, rh] : pulse_sizes(ow, oh)) {
            if (rw == ow && rh == oh) continue;  // SDL's unscaled blitter; the logo keeps that case on SDL
            if ((ow != 640 || UNDER_SANITIZER) && nth++ % 10 != 0) continue;
            // Random premultiplied-looking content with long runs of clear and opaque pixels.
            std::vector<unsigned char> canvas(static_cast<size_t>(rw) * rh * 4);
            for (size_t i = 0; i < canvas.size(); i += 4) {
                const uint32_t bits = rng();
                const unsigned kind = bits & 3;
                const unsigned a = kind == 0 ? 0 : kind == 1 ? 255 : (bits >> 2) & 0xFF;
                for (int k = 0; k < 3; ++k)
                    canvas[i + k] = static_cast<unsigned char>(a == 0 ? 0 : ((bits >> (8 + 8 * k)) & 0xFF) % (a + 1));
                canvas[i + 3] = static_cast<unsigned char>(a);
            }
            ASSERT_EQ(0u, count_differences(through_sdl(canvas.data(), rw, rh, ow, oh), upscaled(canvas.data(), rw, rh, ow, oh)))
                << rw << "x" << rh << " onto " << ow << "x" << oh;
            ++checked;
        }
    }
    EXPECT_GT(checked, UNDER_SANITIZER ? 10 : 100);
}

// The glitch with its gates in the order they are written down: alpha, skip hash, luminance.
void glitch_as_written(uint32_t* pixels, int w, int h, float t) {
    float off = std::fmod(20.0f * t, 5.0f);
    if (off < 0.0f) off += 5.0f;
    for (int y0 = 0; y0 < h; y0 += 5) {
        int y = static_cast<int>(static_cast<float>(y0) + off);
        if (y >= h) y -= 5;
        const int rows = hash_noise(static_cast<float>(y0) * 0.01337f + 0.37f * t) < 0.05f ? 2 : 1;
        for (int r = y; r < y + rows; ++r) {
            if (r < 0 || r >= h) continue;
            const float j = hash_noise(static_cast<float>(r) * 0.07f + 0.7f * t);
            const uint32_t rk = static_cast<uint32_t>(r) * 19349663u;
            for (int x = 0; x < w; ++x) {
                uint32_t& px = pixels[static_cast<size_t>(r) * w + x];
                const float key = static_cast<float>(static_cast<int32_t>((static_cast<uint32_t>(x) * 73856093u) ^ rk));
                if (hash_noise(0.51f * t * 0.123f + key) < 0.2f) continue;
                if (px <= 0x0AFFFFFFu) continue;
                const int R = (px >> 16) & 0xFF, G = (px >> 8) & 0xFF, B = px & 0xFF;
                if ((R * 0.2126f + G * 0.7152f + B * 0.0722f) / 255.0f >= 0.45f) continue;
                float f = (hash_noise((0.21f * t + 0.37f * j) * 0.123f + key) - 0.5f) * 2.0f * 0.12f + 0.22f;
                f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
                px = (px & 0xFF000000u) | static_cast<uint32_t>(lift_channel(R, f)) << 16 |
                     static_cast<uint32_t>(lift_channel(G, f)) << 8 | static_cast<uint32_t>(lift_channel(B, f));
            }
        }
    }
}

TEST(LogoUpscale, TheRunTimeProbeFindsSdlsRoundingOnThisMachine) {
    // Where it did not, every logo picture would go through SDL's blit: the same pixels, slower.
    EXPECT_EQ(1, logo_upscale_matches_sdl());
}

TEST(LogoGlitchOrder, CheapGatesFirstLiftTheSamePixels) {
    std::mt19937 rng(5);
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{640, 480}, {640, 481}, {97, 33}}) {
        std::vector<uint32_t> ground(static_cast<size_t>(w) * h);
        for (uint32_t& p : ground) p = rng() % 3 == 0 ? (rng() % 2 ? 0xFF000000u : 0u) : static_cast<uint32_t>(rng());
        for (float t : {0.0f, 0.1f, 0.37f, 1.3f, 17.0f, 250.0f}) {
            std::vector<uint32_t> want = ground, got = ground;
            glitch_as_written(want.data(), w, h, t);
            logo_glitch(got.data(), w, h, w, t);
            ASSERT_EQ(0u, count_differences(want, got)) << w << "x" << h << " at t = " << t;
            ASSERT_NE(0u, count_differences(ground, got));
        }
    }
}

// A private, unpruned parse of an embedded asset.
NSVGimage* parse_embedded(const char* name) {
    for (const EmbeddedAsset& row : embedded_assets) {
        if (std::strcmp(row.name, name) != 0) continue;
        std::string text(reinterpret_cast<const char*>(row.data), row.size);
        text.append(64, '\0');
        return nsvgParse(text.data(), SVG_UNITS, SVG_DPI);
    }
    return nullptr;
}

std::vector<unsigned char> rasterize(NSVGimage* image, float scale, int w, int h) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, 0);
    NSVGrasterizer* r = nsvgCreateRasterizer();
    nsvgRasterize(r, image, 0, 0, scale, px.data(), w, h, w * 4);
    nsvgDeleteRasterizer(r);
    return px;
}

TEST(SvgPrune, ImagesWithoutEmptySegmentsRasteriseToTheSameBytes) {
    int dropped = 0;
    for (const char* name : {"logo.svg", "background.svg", "background2.svg", "background3.svg"}) {
        NSVGimage* plain = parse_embedded(name);
        NSVGimage* pruned = parse_embedded(name);
        ASSERT_NE(nullptr, plain);
        dropped += svg_drop_empty_segments(pruned);
        for (float width : {640.0f, 523.0f}) {
            const float scale = width / plain->width;
            const int w = static_cast<int>(width), h = static_cast<int>(plain->height * scale) + 1;
            EXPECT_TRUE(rasterize(plain, scale, w, h) == rasterize(pruned, scale, w, h)) << name << " at " << width;
        }
        nsvgDelete(plain);
        nsvgDelete(pruned);
    }
    EXPECT_GE(dropped, 29) << "the logo's closed paths each carry one";
}

// The logo's own frame against one built the plain way from an unpruned parse: nsvgRasterize,
// SDL_UpperBlitScaled onto a cleared surface, the glitch as written.
class LogoFastPath : public ::testing::Test {
protected:
    void SetUp() override {
        vis.seams = VisualsSeams{nullptr, nullptr, fake_ticks, nullptr};
        vis.logo.start_tick = 0;
        fake_now = 90000;
        visuals_load(&vis);
        ASSERT_NE(nullptr, vis.logo_rasterizer);
        plain_logo = parse_embedded("logo.svg");
        ASSERT_NE(nullptr, plain_logo);
    }
    void TearDown() override {
        nsvgDelete(plain_logo);
        visuals_unload(&vis);
        vis.seams = VisualsSeams{};
        vis.logo.start_tick = 0;
    }
    std::vector<uint32_t> plain_frame(int ow, int oh, float t) {
        int rw = 0, rh = 0;
        logo_raster_size(ow, oh, t, &rw, &rh);
        std::vector<unsigned char> raster = rasterize(plain_logo, rw / plain_logo->width, rw, rh);
        std::vector<uint32_t> out = sdl_upscale(raster.data(), rw, rh, ow, oh);
        glitch_as_written(out.data(), ow, oh, t);
        return out;
    }
    NSVGimage* plain_logo = nullptr;
};

TEST_F(LogoFastPath, FramesOverAWholePulseMatchThePlainWay) {
    Canvas target(640, 480);
    for (int ms = 0; ms <= 2600; ms += UNDER_SANITIZER ? 3 * 37 : 37) {
        fake_now = 90000 + static_cast<uint32_t>(ms);
        SDL_Texture* tex = svg_logo_animate(&vis, target.renderer, 640, 480);
        ASSERT_NE(nullptr, tex);
        ASSERT_EQ(0u, count_differences(plain_frame(640, 480, static_cast<float>(ms) * 0.001f), target.texture_pixels(tex)))
            << "t = " << ms << " ms";
    }
}

TEST_F(LogoFastPath, OddOutputsMatchThePlainWay) {
    struct Case {
        int ow, oh, ms;
    };
    // At 0.1 s an output whose height is not a multiple of five lifts one row twice; with a wide
    // output that row crosses the logo's lower letters. 1×1 keeps SDL's own blit.
    const std::vector<Case> cases = {{640, 481, 100}, {1280, 721, 100}, {1, 1, 0}, {300, 200, 700}, {1280, 720, 1900}, {7, 5, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ow) + "x" + std::to_string(c.oh));
        Canvas target(c.ow, c.oh);
        vis.logo.start_tick = 0;
        fake_now = 90000;
        svg_logo_animate(&vis, target.renderer, c.ow, c.oh);
        fake_now = 90000 + static_cast<uint32_t>(c.ms);
        SDL_Texture* tex = svg_logo_animate(&vis, target.renderer, c.ow, c.oh);
        ASSERT_NE(nullptr, tex);
        EXPECT_EQ(0u, count_differences(plain_frame(c.ow, c.oh, static_cast<float>(c.ms) * 0.001f), target.texture_pixels(tex)));
    }
}

TEST_F(LogoFastPath, FramesTakingPicturesDrawnAheadMatchThePlainWay) {
    // Real time passes between frames, as in the player, so that the helper draws ahead; the
    // logo clock moves 18 ms a frame.
    Canvas target(640, 480);
    const int taken_before = vis.stats.logo_canvases_taken;
    for (int frame = 0; frame < 40; ++frame) {
        const int ms = frame * 18;
        fake_now = 90000 + static_cast<uint32_t>(ms);
        SDL_Texture* tex = svg_logo_animate(&vis, target.renderer, 640, 480);
        ASSERT_NE(nullptr, tex);
        ASSERT_EQ(0u, count_differences(plain_frame(640, 480, static_cast<float>(ms) * 0.001f), target.texture_pixels(tex)))
            << "frame " << frame;
        SDL_Delay(12);
    }
    EXPECT_GT(vis.stats.logo_canvases_taken - taken_before, 20) << "most frames found their picture drawn ahead";
}

bool refuse_noise_memo = false;
void* noise_memo_alloc(VisualsAlloc what, size_t bytes) {
    return refuse_noise_memo && what == ALLOC_LOGO_NOISE ? nullptr : std::malloc(bytes);
}

TEST_F(LogoFastPath, TheGlitchMemoAnswersMostNoiseCallsAndChangesNoPixel) {
    // Half a second of frames at each of four clock readings: within one, the seeds move the
    // arguments of few pixels; from 1 h on they move every pixel's, so the memo must compare them.
    const uint32_t epochs_ms[] = {0, 100000, 3600000, 40000000};
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "no memory for the memo" : "with the memo");
        logo_texture_destroy(&vis);
        vis.logo.start_tick = 0;
        refuse_noise_memo = refuse;
        vis.seams.alloc = noise_memo_alloc;
        Canvas target(640, 480);
        for (const uint32_t epoch : epochs_ms) {
            int64_t late_hits = 0, late_misses = 0;
            for (int frame = 0; frame < 30; ++frame) {
                const uint32_t ms = epoch + static_cast<uint32_t>(frame) * 18;
                fake_now = 90000 + ms;
                const int64_t hits = vis.stats.logo_noise_hits, misses = vis.stats.logo_noise_misses;
                SDL_Texture* tex = svg_logo_animate(&vis, target.renderer, 640, 480);
                ASSERT_NE(nullptr, tex);
                if (!UNDER_SANITIZER || frame % 5 == 0) {  // every frame drawn; under a sanitizer every fifth compared
                    ASSERT_EQ(0u, count_differences(plain_frame(640, 480, static_cast<float>(ms) * 0.001f), target.texture_pixels(tex)))
                        << "t = " << ms << " ms";
                }
                const int64_t frame_hits = vis.stats.logo_noise_hits - hits, frame_misses = vis.stats.logo_noise_misses - misses;
                if (refuse) {
                    ASSERT_EQ(0, frame_hits);
                    ASSERT_GT(frame_misses, 1000) << "every value computed";
                    continue;
                }
                if (epoch == 3600000 && frame == 0) {
                    EXPECT_GT(frame_misses, 20 * frame_hits) << "the seeds moved nearly every argument";
                }
                if (frame >= 15) {  // every band offset has been seen
                    late_hits += frame_hits;
                    late_misses += frame_misses;
                }
            }
            if (!refuse) {
                EXPECT_GT(late_hits, 20 * late_misses) << "epoch " << epoch << " ms";
                EXPECT_GT(late_hits, 15 * 1000) << "epoch " << epoch << " ms";
            }
        }
    }
    logo_texture_destroy(&vis);  // stops the helper before its seams change
    refuse_noise_memo = false;
    vis.seams.alloc = nullptr;
}

// Every output row of a picture, its clear parts written out.
static std::vector<uint32_t> plain_rows(const LogoPlain& p) {
    std::vector<uint32_t> out(static_cast<size_t>(p.ow) * p.oh, 0);
    for (int y = 0; y < p.oh; ++y) {
        const int sy = logo_plain_row_of(p, y);
        if (sy >= 0) logo_plain_expand(p, sy, &out[static_cast<size_t>(y) * p.ow]);
    }
    return out;
}

TEST_F(LogoFastPath, HelperKeepsThePictureTheUiThreadWouldDraw) {
    LogoAhead* ahead = logo_ahead_start(&vis.seams, 1);
    ASSERT_NE(nullptr, ahead);
    const int sizes[][2] = {{598, 448}, {520, 390}, {557, 417}};
    logo_ahead_request(ahead, sizes, 3, 640, 480);
    for (const auto& size : sizes) {
        LogoPlain early;
        EXPECT_FALSE(logo_ahead_find(ahead, size[0], size[1], 641, 480, &early)) << "another output size";
        LogoPlain drawn{};
        bool ready = false;
        for (int wait = 0; wait < 400 && !ready; ++wait) {
            ready = logo_ahead_find(ahead, size[0], size[1], 640, 480, &drawn) != 0;
            if (!ready) SDL_Delay(5);
        }
        ASSERT_TRUE(ready) << size[0];
        LogoPlain own{};
        ASSERT_TRUE(logo_plain_draw(vis.logo_rasterizer, vis.logo_image, size[0], size[1], 640, 480, nullptr, &own));
        ASSERT_EQ(own.reach_rows, drawn.reach_rows);
        EXPECT_EQ(0, std::memcmp(own.lit, drawn.lit, static_cast<size_t>(own.reach_rows) * 2 * sizeof(int)));
        EXPECT_EQ(0u, count_differences(plain_rows(own), plain_rows(drawn)));
        logo_plain_free(&own);
        logo_plain_free(&drawn);
        LogoPlain again;
        EXPECT_TRUE(logo_ahead_find(ahead, size[0], size[1], 640, 480, &again)) << "kept for the next pulse";
        logo_plain_free(&again);
    }
    logo_ahead_stop(ahead);
}

TEST_F(LogoFastPath, APictureKeptForOneHeightServesTheOthersOfItsWidth) {
    // The raster rows depend on the raster width alone: a picture kept for one height gives,
    // for another height, the output rows a picture drawn at that height gives.
    LogoAhead* ahead = logo_ahead_start(&vis.seams, 1);
    ASSERT_NE(nullptr, ahead);
    LogoPlain first{};
    ASSERT_TRUE(logo_plain_draw(vis.logo_rasterizer, vis.logo_image, 557, 417, 640, 480, nullptr, &first));
    ASSERT_TRUE(logo_ahead_keep(ahead, &first));
    struct Case {
        int rw, rh, ow, oh;
        bool served;
    } cases[] = {{557, 417, 640, 480, true}, {557, 418, 640, 480, true}, {557, 400, 640, 480, true},
                 {557, 417, 640, 470, true}, {556, 417, 640, 480, false}, {557, 417, 642, 480, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rw << "x" << c.rh << " for " << c.ow << "x" << c.oh);
        LogoPlain lent{};
        ASSERT_EQ(c.served, logo_ahead_find(ahead, c.rw, c.rh, c.ow, c.oh, &lent) != 0);
        if (!c.served) continue;
        LogoPlain own{};
        ASSERT_TRUE(logo_plain_draw(vis.logo_rasterizer, vis.logo_image, c.rw, c.rh, c.ow, c.oh, nullptr, &own));
        EXPECT_EQ(0u, count_differences(plain_rows(own), plain_rows(lent)));
        logo_plain_free(&own);
        logo_plain_free(&lent);
    }
    logo_plain_free(&first);  // a view now: the keep owns the rows
    logo_ahead_stop(ahead);
}

TEST_F(LogoFastPath, ShapePassStoppedBelowEachShapeLeavesNanoSvgsCanvas) {
    // The canvas itself, before any finishing: composited whole by NanoSVG's pass, and shape by
    // shape with each pass cut short.
    for (int rw : {598, 520, 557, 1200, 31}) {
        const int rh = rw * 3 / 4;
        const float scale = rw / vis.logo_image->width;
        std::vector<unsigned char> whole(static_cast<size_t>(rw) * rh * 4, 0), cut = whole;
        raster_compose_shapes(vis.logo_rasterizer, vis.logo_image->shapes, scale, whole.data(), rw, rh, rw * 4);
        logo_compose(vis.logo_rasterizer, vis.logo_image, scale, cut.data(), rw, rh);
        EXPECT_TRUE(whole == cut) << rw;
        // Below the rows the shapes can reach, NanoSVG's whole pass left the canvas clear.
        const int reach = logo_reach_rows(vis.logo_image, scale, rh);
        for (size_t i = static_cast<size_t>(reach) * rw * 4; i < whole.size(); ++i) ASSERT_EQ(0, whole[i]) << rw;
        if (rw > 100) {
            EXPECT_LT(reach, rh) << "the lower sixth of a 4:3 raster is below the logo";
        }
        EXPECT_EQ(11u, shape_list(vis.logo_image).size()) << "the list is whole again";
    }
}

}  // namespace
