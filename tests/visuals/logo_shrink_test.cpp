// The logo halved by us against SDL's own linear stretch, and whole screens drawn by logo_step
// against the output-sized texture copied by SDL's software renderer into half the output.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sdl_upscale.h"
#include "support/sanitizer.h"
#include "svg_fixtures.h"
#include "visuals/assets.h"
#include "visuals/logo.h"
#include "visuals/logo_glitch.h"
#include "visuals/logo_ahead.h"
#include "visuals/logo_plain.h"
#include "visuals/logo_shrink.h"
#include "visuals/seams.h"
#include "visuals/svg_library.h"
#include "visuals/visuals.h"

namespace {

// The visuals these tests drive, as the player shell owns them.
Visuals vis;

// Counts the positions that differ. Vectors of different lengths give the sum of both lengths, so
// the empty result of a failed sdl_halved against 76800 pixels counts as 76800 differences, not as
// a match.
size_t count_differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// Clear, opaque and translucent pixels in runs, and arbitrary bytes.
uint32_t random_pixel(std::mt19937& rng) {
    // The low two bits choose the kind of pixel and the top byte of the same draw serves as alpha
    // in case 2. Colour is not tied to alpha, so a pixel with little or no alpha may still carry
    // colour, which the halving has to treat as SDL does.
    const uint32_t bits = rng();
    switch (bits % 4) {
        case 0: return 0;
        case 1: return 0xFF000000u | (rng() & 0xFFFFFFu);
        case 2: return (bits & 0xFF000000u) | (rng() & 0xFFFFFFu);
        default: return rng();
    }
}

// SDL_SoftStretchLinear of a w×h ARGB8888 picture (rows pitch_px apart) to (w/2)×(h/2).
std::vector<uint32_t> sdl_halved(const uint32_t* pixels, int w, int h, int pitch_px) {
    // The surface borrows the caller's pixels without copying them. The cast is sound because the
    // surface is only the source of the stretch. SDL counts the pitch in bytes, hence the 4.
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), w, h, 32, pitch_px * 4,
                                                          SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, w / 2, h / 2, 32, SDL_PIXELFORMAT_ARGB8888);
    std::vector<uint32_t> out;
    // Any failure leaves the result empty, so callers notice it by its size.
    if (src != nullptr && dst != nullptr && SDL_SoftStretchLinear(src, nullptr, dst, nullptr) == 0) {
        for (int y = 0; y < h / 2; ++y) {
            // SDL may pad the rows of a surface it allocates, so each row is found through its
            // byte pitch and only w / 2 pixels are taken from it.
            const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(dst->pixels) + y * dst->pitch);
            out.insert(out.end(), row, row + w / 2);
        }
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    return out;
}

TEST(LogoShrink, HalvesAsSdlStretchesLinearly) {
    std::mt19937 rng(3);
    struct Case {
        int w, h, pad;  // pad: extra pixels at the end of each source row
    };
    // The halved widths include 1, 9, 50 and 161, which are not multiples of four, so leftover
    // pixels at a row's end are covered as well as the long even runs.
    const std::vector<Case> cases = {{640, 480, 0}, {640, 480, 5}, {2, 2, 0}, {18, 6, 1}, {1280, 720, 0}, {322, 2, 3}, {100, 242, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " pad " + std::to_string(c.pad));
        const int pitch = c.w + c.pad;
        // The padding is filled with random pixels too, so a halving that read past c.w or stepped
        // by the width instead of the pitch would give different output.
        std::vector<uint32_t> src(static_cast<size_t>(pitch) * c.h);
        for (uint32_t& p : src) p = random_pixel(rng);
        const std::vector<uint32_t> want = sdl_halved(src.data(), c.w, c.h, pitch);
        ASSERT_EQ(static_cast<size_t>(c.w / 2) * (c.h / 2), want.size()) << SDL_GetError();
        // Written into a picture with a wider pitch, whose margin must stay untouched.
        const int out_pitch = c.w / 2 + 2;
        // The marker value fills the two spare pixels at the end of each output row. For a width
        // of 640 the pitch is 322, and pixel 320 of each row is checked below.
        std::vector<uint32_t> out(static_cast<size_t>(out_pitch) * (c.h / 2), 0xDEADBEEFu);
        logo_shrink(src.data(), c.w, c.h, pitch, out.data(), out_pitch);
        std::vector<uint32_t> got;
        for (int y = 0; y < c.h / 2; ++y) {
            got.insert(got.end(), out.begin() + static_cast<ptrdiff_t>(y) * out_pitch,
                       out.begin() + static_cast<ptrdiff_t>(y) * out_pitch + c.w / 2);
            ASSERT_EQ(0xDEADBEEFu, out[static_cast<size_t>(y) * out_pitch + c.w / 2]) << "row " << y;
        }
        EXPECT_EQ(0u, count_differences(want, got));
    }
    EXPECT_EQ(1, logo_shrink_matches_sdl());
    // This depends on the machine: where another rounding is reported, the line fails even though
    // the pictures above agree with SDL.
    EXPECT_EQ(SHRINK_SUM_OF_FOUR, logo_shrink_rounding()) << "SDL's SIMD stretch, as on this machine";
}

// SDL without SIMD (the web's build) rounds each vertical pair's mean down, then their mean: the
// packed form against each channel worked out on its own, on random blocks and the extremes.
TEST(LogoShrink, PairRoundingAgreesChannelByChannel) {
    std::mt19937 rng(5);
    // One strip of two rows, 64 pixels each, so the pixel below src[i] is src[64 + i]. Output
    // pixel x comes from columns 2x and 2x + 1.
    std::vector<uint32_t> src(64 * 2);
    for (uint32_t& p : src) p = random_pixel(rng);
    // Output pixel 0 gets four full pixels. Each channel must come out as 255, which shows that no
    // carry runs from one packed channel into the next.
    src[0] = src[1] = src[64] = src[65] = 0xFFFFFFFFu;
    // Output pixel 1 gets 255 and 1 on opposite corners: each vertical pair gives (255 + 1) / 2 =
    // 128, and the mean of the two is 128 again.
    src[2] = src[67] = 0xFFFFFFFFu;
    src[3] = src[66] = 0x01010101u;
    std::vector<uint32_t> out(32);
    logo_shrink_as(SHRINK_PAIRS, src.data(), 64, 2, 64, out.data(), 32);
    int differ_from_sum = 0;
    for (int x = 0; x < 32; ++x) {
        uint32_t want = 0, sum_of_four = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            const auto c = [&](uint32_t p) { return (p >> shift) & 0xFFu; };
            const uint32_t tl = c(src[2 * x]), tr = c(src[2 * x + 1]), bl = c(src[64 + 2 * x]), br = c(src[64 + 2 * x + 1]);
            // The order of the divisions matters. With tl = 1, bl = 0, tr = 1 and br = 2 the pairs
            // give 0 and 1, whose mean rounds down to 0, while the sum of four gives 4 / 4 = 1.
            want |= (((tl + bl) / 2 + (tr + br) / 2) / 2) << shift;
            sum_of_four |= ((tl + tr + bl + br) / 4) << shift;
        }
        EXPECT_EQ(want, out[x]) << "pixel " << x;
        // Counts the pixels where the two roundings part. If there were none, the comparison above
        // would pass for either rounding and prove nothing.
        differ_from_sum += want != sum_of_four;
    }
    EXPECT_EQ(0xFFFFFFFFu, out[0]);
    EXPECT_GT(differ_from_sum, 0) << "the block data cannot tell the two roundings apart";
}

// Each case builds a strip of two rows that SDL halves whole. A row passed to logo_shrink_row as
// null stays zero in the strip, so both sides work from the same picture.
TEST(LogoShrink, ARowWithALitSpanHalvesAsSdlHalvesTheStrip) {
    // Two source rows, each clear outside its own span (or clear altogether, passed as null);
    // only the halved span is computed, everything else of the row is written clear.
    std::mt19937 rng(8);
    const int w = 640, half_w = w / 2;
    struct Span {
        int b, e;  // [b, e) lit; b >= e: the row is clear
        bool null;
    };
    std::vector<std::pair<Span, Span>> cases = {
        {{0, w, false}, {0, w, false}},   {{13, 207, false}, {0, 0, true}}, {{0, 0, true}, {1, 639, false}},
        {{0, 0, true}, {0, 0, true}},     {{5, 6, false}, {600, 601, false}}, {{0, 0, false}, {30, 31, false}},
        {{639, 640, false}, {0, 1, false}},
    };
    for (int i = 0; i < 200; ++i) {
        // The two ends are drawn from 0 to 640 inclusive and put in order, so a span can reach the
        // row's end or be empty. About one span in eight is marked null whatever its ends are.
        auto random_span = [&] {
            const int a = static_cast<int>(rng() % (w + 1)), b = static_cast<int>(rng() % (w + 1));
            return Span{a < b ? a : b, a < b ? b : a, rng() % 8 == 0};
        };
        cases.push_back({random_span(), random_span()});
    }
    for (const auto& [top, bottom] : cases) {
        SCOPED_TRACE(std::to_string(top.b) + ".." + std::to_string(top.e) + " / " + std::to_string(bottom.b) + ".." +
                     std::to_string(bottom.e));
        std::vector<uint32_t> strip(static_cast<size_t>(w) * 2, 0);
        for (int r = 0; r < 2; ++r) {
            const Span& s = r == 0 ? top : bottom;
            if (s.null) continue;
            // The added alpha bit keeps every pixel inside the span from being wholly clear, since
            // random_pixel may return 0.
            for (int x = s.b; x < s.e; ++x) strip[static_cast<size_t>(r) * w + x] = random_pixel(rng) | 0x01000000u;
        }
        // The halved span: source pixels [b, e) reach halved pixels [b / 2, (e + 1) / 2).
        int begin = half_w, end = 0;
        // The halved span covers both rows. Spans 5..6 and 600..601 give begin = min(2, 300) = 2
        // and end = max(3, 301) = 301. If neither row is lit, begin stays 320 and end 0, an empty
        // span for which the whole row must still be written clear.
        for (const Span& s : {top, bottom}) {
            if (s.null || s.e <= s.b) continue;
            begin = std::min(begin, s.b / 2);
            end = std::max(end, (s.e + 1) / 2);
        }
        // Starts from a marker and not from zero, so a pixel that should have been written clear
        // but was skipped shows up as a difference.
        std::vector<uint32_t> got(half_w, 0xDEADBEEFu);
        logo_shrink_row(top.null ? nullptr : strip.data(), bottom.null ? nullptr : strip.data() + w, got.data(), half_w,
                        begin, end);
        ASSERT_EQ(0u, count_differences(sdl_halved(strip.data(), w, 2, w), got));
    }
}

// A software renderer drawing into a surface of the given format, as the player's window has one.
struct Screen {
    // The renderer draws straight into this surface's pixels, so the surface has to outlive it.
    // The struct owns both.
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    Screen(int w, int h, uint32_t format = SDL_PIXELFORMAT_ARGB8888) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format);
        renderer = SDL_CreateSoftwareRenderer(surface);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    }
    ~Screen() {
        // The renderer goes first because it still refers to the surface.
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    // A copy would destroy the same renderer and surface a second time.
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;
    // Gives direct access to the pixels, past the renderer. Queued draws must be flushed before
    // reading or writing here, as paint_ground and snapshot do.
    uint32_t* row(int y) { return reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(surface->pixels) + y * surface->pitch); }
};

// A non-black pattern with a few translucent pixels, so that the logo's blend shows.
void paint_ground(Screen& screen) {
    // Without the flush, draws still queued from an earlier frame could land on top of the pattern
    // written below.
    SDL_RenderFlush(screen.renderer);
    for (int y = 0; y < screen.surface->h; ++y) {
        uint32_t* row = screen.row(y);
        for (int x = 0; x < screen.surface->w; ++x) {
            // One pixel in 23 along a row is half transparent: row 0 has them at x = 0, 23, 46 and
            // so on, row 2 starts at x = 3. The pattern depends only on x and y, so two screens of
            // the same size start from the same ground.
            const uint32_t a = (x * 7 + y) % 23 == 0 ? 0x80u : 0xFFu;
            row[x] = a << 24 | static_cast<uint32_t>((x * 37 + y * 11) & 0xFF) << 16 |
                     static_cast<uint32_t>((x ^ y) & 0xFF) << 8 | static_cast<uint32_t>((x * y + 90) & 0xFF);
        }
    }
}

// Copies the visible pixels row by row, leaving out the pitch padding, in the surface's own
// format. Two snapshots compare only if their surfaces share size and format.
std::vector<uint32_t> snapshot(Screen& screen) {
    SDL_RenderFlush(screen.renderer);
    std::vector<uint32_t> out;
    for (int y = 0; y < screen.surface->h; ++y) out.insert(out.end(), screen.row(y), screen.row(y) + screen.surface->w);
    return out;
}

// Compares two ways to the same screen. screen_via_step lets logo_step draw over the painted
// ground; screen_via_sdl builds the full-size picture with the libraries and lets SDL scale it
// over the same ground. Both use one canvas, so any scale, viewport or clip set on it affects both
// alike. The visuals are shared by all tests here, so SetUp loads them with a fake clock and
// TearDown puts the state back.
class LogoHalved : public ::testing::Test {
protected:
    void SetUp() override {
        const char* hint = SDL_GetHint(SDL_HINT_RENDER_SCALE_QUALITY);
        // Copied into a string because SDL owns the returned text and may free it when the hint is
        // set again.
        saved_hint = hint != nullptr ? hint : "";
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");  // as the player sets it
        vis.seams = VisualsSeams{nullptr, nullptr, fake_ticks, nullptr};
        // The tests work out t as (fake_now - 90000) / 1000, so the pulse has to begin at tick
        // 90000. For that, start_tick is cleared and each test takes its first step at 90000.
        vis.logo.start_tick = 0;
        fake_now = 90000;
        visuals_load(&vis);
        // A fatal failure here makes gtest skip the test body, which uses the rasterizer without
        // checking it, while TearDown still runs.
        ASSERT_NE(nullptr, vis.logo_rasterizer);
    }
    void TearDown() override {
        visuals_unload(&vis);
        vis.seams = VisualsSeams{};
        vis.logo.start_tick = 0;
        // Tests that choose 0 or 2 do not put the option back themselves, and the test of pictures
        // drawn ahead relies on finding 1.
        vis.options.logo_draw_ahead = 1;
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, saved_hint.c_str());
    }
    // The unglitched-then-glitched picture straight from the libraries: nsvgRasterize, SDL's
    // scaled blit onto a cleared surface, the glitch.
    static std::vector<uint32_t> expected_picture(int ow, int oh, float t) {
        int rw = 0, rh = 0;
        logo_raster_size(ow, oh, t, &rw, &rh);
        // Four bytes a pixel, cleared, with rows packed at rw * 4 bytes.
        std::vector<unsigned char> raster(static_cast<size_t>(rw) * rh * 4, 0);
        nsvgRasterize(vis.logo_rasterizer, vis.logo_image, 0, 0, rw / vis.logo_image->width, raster.data(), rw, rh, rw * 4);
        std::vector<uint32_t> out = sdl_upscale(raster.data(), rw, rh, ow, oh);
        // The glitch works in place on the full-size picture, before any halving. Glitching an
        // already halved picture would be a different operation, so this order sets what logo_step
        // has to reproduce.
        logo_glitch(out.data(), ow, oh, ow, t);
        return out;
    }
    // The screen as the output-sized texture gives it: SDL scales it into (40, 54, ow/2, oh/2).
    static std::vector<uint32_t> screen_via_sdl(Screen& canvas, int ow, int oh, float t) {
        const std::vector<uint32_t> picture = expected_picture(ow, oh, t);
        SDL_Texture* tex = SDL_CreateTexture(canvas.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, ow, oh);
        // The function returns a value, so gtest's ASSERT macros, which return nothing, cannot be
        // used here.
        EXPECT_NE(nullptr, tex);
        SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
        SDL_UpdateTexture(tex, nullptr, picture.data(), ow * 4);
        paint_ground(canvas);
        // For a 640x480 output this is 320x240 at (40, 54), covering columns 40 to 359 and rows 54
        // to 293.
        const SDL_Rect dst = {40, 54, static_cast<int>(ow * 0.5), static_cast<int>(oh * 0.5)};
        SDL_RenderCopy(canvas.renderer, tex, nullptr, &dst);
        // The snapshot flushes the queued copy, so the pixels are final before the texture is
        // destroyed.
        std::vector<uint32_t> screen = snapshot(canvas);
        SDL_DestroyTexture(tex);
        return screen;
    }
    static std::vector<uint32_t> screen_via_step(Screen& canvas, int ow, int oh) {
        paint_ground(canvas);
        logo_step(&vis, canvas.renderer, ow, oh);
        return snapshot(canvas);
    }
    std::string saved_hint;
};

TEST_F(LogoHalved, AWholePulseDrawnByTheUiThreadGivesSdlsScreen) {
    // With 0 no picture is prepared or kept, so each frame draws its own. The count after the loop
    // must therefore equal the number of frames.
    vis.options.logo_draw_ahead = 0;
    Screen canvas(640, 480);
    const int drawn_before = vis.stats.logo_canvases_drawn;
    int frames = 0;
    // Steps of 37 ms up to 2600 give 71 frames, the last at 2590 ms.
    for (int ms = 0; ms <= 2600; ms += 37, ++frames) {
        fake_now = 90000 + static_cast<uint32_t>(ms);
        const std::vector<uint32_t> got = screen_via_step(canvas, 640, 480);
        // Shows that the halving path really ran. The screen would also match with an output-sized
        // texture, so the comparison alone could not tell.
        ASSERT_EQ(320, vis.logo.texture_w) << "halved by us";
        ASSERT_EQ(240, vis.logo.texture_h);
        ASSERT_EQ(0u, count_differences(screen_via_sdl(canvas, 640, 480, static_cast<float>(ms) * 0.001f), got))
            << "t = " << ms << " ms";
    }
    EXPECT_EQ(frames, vis.stats.logo_canvases_drawn - drawn_before);
    logo_texture_destroy(&vis);  // before its renderer goes
}

// Where no helper draws ahead (the page has no threads), frames keep what they draw: after one
// pulse the logo's shapes are not drawn again, and the screen stays SDL's.
TEST_F(LogoHalved, FramesKeepingWhatTheyDrawGiveSdlsScreenAndStopDrawingAfterAPulse) {
    vis.options.logo_draw_ahead = 2;
    Screen canvas(640, 480);
    // The first pulse at 200 frames a second meets every raster size; every tenth screen compared
    // (every fiftieth under a sanitizer).
    for (int ms = 0; ms < 2500; ms += 5) {
        fake_now = 90000 + static_cast<uint32_t>(ms);
        // Every frame is stepped, even those not compared, because stepping is what fills the keep
        // that the second pulse draws from.
        const std::vector<uint32_t> got = screen_via_step(canvas, 640, 480);
        if (ms % (UNDER_SANITIZER ? 250 : 50) == 0) {
            ASSERT_EQ(0u, count_differences(screen_via_sdl(canvas, 640, 480, static_cast<float>(ms) * 0.001f), got))
                << "t = " << ms << " ms";
        }
    }
    const int drawn = vis.stats.logo_canvases_drawn;
    EXPECT_GT(drawn, 60) << "one picture a raster size";
    ASSERT_NE(nullptr, vis.logo.ahead) << "the keep, without a helper";
    // The second pulse falls on other moments than the first: 2537 ms is 37 ms into it, while the
    // first pulse was stepped at 35 and 40 ms. A kept picture can therefore only be found by its
    // raster size, not by its time.
    for (int ms = 2500; ms <= 5100; ms += UNDER_SANITIZER ? 4 * 37 : 37) {
        fake_now = 90000 + static_cast<uint32_t>(ms);
        const int taken = vis.stats.logo_canvases_taken;
        const std::vector<uint32_t> got = screen_via_step(canvas, 640, 480);
        ASSERT_EQ(0u, count_differences(screen_via_sdl(canvas, 640, 480, static_cast<float>(ms) * 0.001f), got))
            << "t = " << ms << " ms";
        // Exactly one picture is taken from the keep per frame. A frame that had to draw would
        // leave this count behind and raise the drawn count checked below.
        EXPECT_EQ(taken + 1, vis.stats.logo_canvases_taken) << "t = " << ms << " ms: kept a pulse ago";
    }
    EXPECT_EQ(drawn, vis.stats.logo_canvases_drawn) << "the second pulse draws no shapes";
    logo_texture_destroy(&vis);
}

// The page's frame keeps red in its low byte; the logo, made in that order too, gives the screen
// a frame in the display's order gets, channel for channel (a coloured logo shows a swap).
TEST_F(LogoHalved, AFrameWithRedInItsLowByteGetsTheSameScreen) {
    // Drops what SetUp loaded, so that the load below reads the coloured logo through the replaced
    // table.
    visuals_unload(&vis);
    FixtureTable table;
    table.texts[3] = fixture_logo(11, "#3060c0");
    table.refresh(3, "logo.svg");
    vis.seams = VisualsSeams{nullptr, nullptr, fake_ticks, table.rows};
    visuals_load(&vis);
    ASSERT_NE(nullptr, vis.logo_rasterizer);
    Screen canvas(640, 480);
    std::vector<uint32_t> ground(static_cast<size_t>(640) * 480);
    for (size_t i = 0; i < ground.size(); ++i)
        ground[i] = 0xFF000000u | static_cast<uint32_t>((i * 37) & 0xFF) << 16 | static_cast<uint32_t>((i / 640) & 0xFF) << 8 |
                    static_cast<uint32_t>((i * 11 + 90) & 0xFF);
    // The frames here are target textures, whose pixels paint_ground cannot reach, so the ground
    // is copied in as a texture. Blending is off so that each copy fully replaces the logo of the
    // moment before.
    SDL_Texture* ground_tex = SDL_CreateTexture(canvas.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 640, 480);
    SDL_UpdateTexture(ground_tex, nullptr, ground.data(), 640 * 4);
    SDL_SetTextureBlendMode(ground_tex, SDL_BLENDMODE_NONE);
    // The order matters: the index is also the expected texture_red_low. RGB888 has blue in its
    // low byte (0), BGR888 has red there (1).
    const uint32_t formats[2] = {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_BGR888};
    std::vector<uint32_t> screens[2];
    for (int i = 0; i < 2; ++i) {
        SDL_Texture* frame = SDL_CreateTexture(canvas.renderer, formats[i], SDL_TEXTUREACCESS_TARGET, 640, 480);
        ASSERT_EQ(0, SDL_SetRenderTarget(canvas.renderer, frame));
        for (int ms : {0, 430, 1300, 2150}) {
            fake_now = 90000 + static_cast<uint32_t>(ms);
            SDL_RenderCopy(canvas.renderer, ground_tex, nullptr, nullptr);
            logo_step(&vis, canvas.renderer, 640, 480);
            std::vector<uint32_t> px(ground.size());
            // Reads from the current target and converts to ARGB8888, so both frames arrive in the
            // same channel order and a swapped red and blue would show.
            ASSERT_EQ(0, SDL_RenderReadPixels(canvas.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), 640 * 4));
            screens[i].insert(screens[i].end(), px.begin(), px.end());
        }
        EXPECT_EQ(i, vis.logo.texture_red_low) << SDL_GetPixelFormatName(formats[i]);
        // The logo's texture is dropped while its renderer still exists, so the second format
        // starts without one made for the first.
        logo_texture_destroy(&vis);
        SDL_SetRenderTarget(canvas.renderer, nullptr);
        SDL_DestroyTexture(frame);
    }
    SDL_DestroyTexture(ground_tex);
    EXPECT_EQ(0u, count_differences(screens[0], screens[1]));
    size_t covered = 0;
    // Two screens without any logo would also be equal, so pixels that differ from the ground are
    // counted. The four moments lie one after another in the vector, hence the modulo; alpha is
    // masked out because these frame formats have none.
    for (size_t i = 0; i < screens[0].size(); ++i) covered += (screens[0][i] & 0xFFFFFFu) != (ground[i % ground.size()] & 0xFFFFFFu);
    EXPECT_GT(covered, 4000u) << "the logo reached the screens compared";
    // The seams point at the rows of the local table, which is gone by the time TearDown runs, so
    // the visuals are unloaded here first. TearDown's own unload then meets visuals that are
    // already unloaded.
    visuals_unload(&vis);
}

TEST_F(LogoHalved, FramesTakingPicturesDrawnAheadGiveSdlsScreen) {
    Screen canvas(640, 480);
    const int taken_before = vis.stats.logo_canvases_taken;
    for (int frame = 0; frame < 40; ++frame) {
        // The fake clock advances 18 ms a frame, reaching 702 ms at frame 39.
        const int ms = frame * 18;
        fake_now = 90000 + static_cast<uint32_t>(ms);
        const std::vector<uint32_t> got = screen_via_step(canvas, 640, 480);
        ASSERT_EQ(320, vis.logo.texture_w);
        ASSERT_EQ(0u, count_differences(screen_via_sdl(canvas, 640, 480, static_cast<float>(ms) * 0.001f), got))
            << "frame " << frame;
        // Real time, not the fake clock, is what gives the helper a chance to draw. How far it
        // gets depends on the machine, so the test asks for more than 20 of 40 pictures taken,
        // while every screen must match whether its picture was taken or not.
        SDL_Delay(12);
    }
    EXPECT_GT(vis.stats.logo_canvases_taken - taken_before, 20) << "most frames found their picture drawn ahead";
    logo_texture_destroy(&vis);
}

TEST_F(LogoHalved, APictureKeptByTheHelperHalvesAsSdlWould) {
    LogoAhead* ahead = logo_ahead_start(&vis.seams, 1);
    ASSERT_NE(nullptr, ahead);
    const int sizes[][2] = {{598, 448}, {520, 390}, {557, 417}};
    logo_ahead_request(ahead, sizes, 3, 640, 480);
    for (const auto& size : sizes) {
        SCOPED_TRACE(size[0]);
        LogoPlain drawn{};
        bool ready = false;
        // The helper finishes in its own time, so each size is polled for up to 400 waits of 5 ms,
        // about two seconds, before the test gives up.
        for (int wait = 0; wait < 400 && !ready; ++wait) {
            ready = logo_ahead_find(ahead, size[0], size[1], 640, 480, &drawn) != 0;
            if (!ready) SDL_Delay(5);
        }
        ASSERT_TRUE(ready);
        ASSERT_TRUE(logo_plain_shrink(&drawn, nullptr)) << "a kept picture lent to a frame halves";
        // The unglitched output-sized picture from the picture's rows, halved by SDL.
        std::vector<uint32_t> full(static_cast<size_t>(640) * 480, 0);
        for (int y = 0; y < 480; ++y) {
            // Maps an output row to a stored row of the picture. A negative result means that
            // nothing is stored for it, and the row stays clear in full.
            const int sy = logo_plain_row_of(drawn, y);
            if (sy >= 0) logo_plain_expand(drawn, sy, &full[static_cast<size_t>(y) * 640]);
        }
        std::vector<uint32_t> halved(static_cast<size_t>(320) * 240, 0);
        // Guards the copy below: more than 240 rows would run past the end of halved.
        ASSERT_LE(drawn.half_rows, 240);
        // The halved rows are packed 320 pixels wide from the top. Rows after half_rows stay zero,
        // which must equal what SDL makes of the clear part of the full picture.
        std::memcpy(halved.data(), drawn.half, static_cast<size_t>(drawn.half_rows) * 320 * 4);
        EXPECT_EQ(0u, count_differences(sdl_halved(full.data(), 640, 480, 640), halved));
        EXPECT_LT(drawn.half_rows, 240) << "the rows below the logo are not kept";
        // The UI thread halving its own drawing gets the same rows.
        LogoPlain own{};
        ASSERT_TRUE(logo_plain_draw(vis.logo_rasterizer, vis.logo_image, size[0], size[1], 640, 480, nullptr, &own));
        ASSERT_TRUE(logo_plain_shrink(&own, nullptr));
        // The row counts must agree first, because the comparison below reads own.half_rows rows
        // from both pictures.
        ASSERT_EQ(own.half_rows, drawn.half_rows);
        EXPECT_EQ(0, std::memcmp(own.half, drawn.half, static_cast<size_t>(own.half_rows) * 320 * 4));
        logo_plain_free(&own);
        // The picture from the helper is released before the next size is asked for, and so before
        // the helper is stopped.
        logo_plain_free(&drawn);
    }
    logo_ahead_stop(ahead);
}

TEST_F(LogoHalved, ElsewhereTheOutputSizedTextureStaysAndTheScreenIsSdls) {
    // cw and ch size the canvas, ow and oh are the output size given to logo_step, and arrange
    // changes the renderer before the first step. halved says whether the texture should have half
    // the output's size; the screen must equal SDL's in either case.
    struct Case {
        const char* name;
        int cw, ch, ow, oh;
        std::function<void(SDL_Renderer*)> arrange;
        bool halved;
        uint32_t format = SDL_PIXELFORMAT_ARGB8888;
    };
    const auto none = [](SDL_Renderer*) {};
    // Halving needs even sizes and a target inside the output. At 80x108 the target ends at 40 +
    // 40 = 80 and 54 + 54 = 108, just fitting. At 78x108 it ends at 40 + 39 = 79, one column too
    // far, and 64x48 is overrun both ways.
    const std::vector<Case> cases = {
        {"640x480", 640, 480, 640, 480, none, true},
        {"640x480 onto a window-like RGB888 screen", 640, 480, 640, 480, none, true, SDL_PIXELFORMAT_RGB888},
        {"320x200", 320, 200, 320, 200, none, true},
        {"odd width", 641, 480, 641, 480, none, false},
        {"odd height", 640, 481, 640, 481, none, false},
        {"scale 2", 640, 480, 640, 480, [](SDL_Renderer* r) { SDL_RenderSetScale(r, 2.0f, 2.0f); }, false},
        {"scale 0.5", 640, 480, 640, 480, [](SDL_Renderer* r) { SDL_RenderSetScale(r, 0.5f, 0.5f); }, false},
        {"viewport offset", 640, 480, 640, 480,
         [](SDL_Renderer* r) {
             // Moves the picture by (10, 6), so it lands at (50, 60) on the canvas.
             const SDL_Rect v = {10, 6, 600, 420};
             SDL_RenderSetViewport(r, &v);
         },
         false},
        {"clip", 640, 480, 640, 480,
         [](SDL_Renderer* r) {
             // The clip ends at column 200 and row 150, inside the picture's 40..360 by 54..294,
             // so part of the picture is cut off.
             const SDL_Rect c = {0, 0, 200, 150};
             SDL_RenderSetClipRect(r, &c);
         },
         false},
        {"beyond the output", 64, 48, 64, 48, none, false},
        {"filling the output to its corner", 80, 108, 80, 108, none, true},
        {"a column beyond the output", 78, 108, 78, 108, none, false},
        {"nearest scaling", 640, 480, 640, 480, [](SDL_Renderer*) { SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case because a case's arrange may change it. It has to be settled
        // before the first step, since SDL reads this hint when a texture is created.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        vis.logo.start_tick = 0;
        fake_now = 90000;
        Screen canvas(c.cw, c.ch, c.format);
        c.arrange(canvas.renderer);
        for (int ms : {0, 700, 1250}) {
            fake_now = 90000 + static_cast<uint32_t>(ms);
            const std::vector<uint32_t> got = screen_via_step(canvas, c.ow, c.oh);
            EXPECT_EQ(c.halved ? c.ow / 2 : c.ow, vis.logo.texture_w) << ms;
            EXPECT_EQ(c.halved ? c.oh / 2 : c.oh, vis.logo.texture_h) << ms;
            EXPECT_EQ(0u, count_differences(screen_via_sdl(canvas, c.ow, c.oh, static_cast<float>(ms) * 0.001f), got)) << ms;
        }
        // Each case has its own renderer, so the texture must go before the canvas does at the end
        // of the loop body.
        logo_texture_destroy(&vis);
    }
}

TEST_F(LogoHalved, SwitchedOffTheTextureKeepsTheOutputsSize) {
    Screen canvas(640, 480);
    vis.options.logo_shrink_enabled = 0;
    const std::vector<uint32_t> got = screen_via_step(canvas, 640, 480);
    // Switched back on before the checks, because TearDown does not restore this option and later
    // tests expect halving.
    vis.options.logo_shrink_enabled = 1;
    EXPECT_EQ(640, vis.logo.texture_w);
    EXPECT_EQ(0u, count_differences(screen_via_sdl(canvas, 640, 480, 0.0f), got));
    logo_texture_destroy(&vis);
}

}  // namespace
