// The reveal's next picture drawn ahead on a helper thread: frames that take its pictures must
// show what frames drawing their own show, and the helper must come and go without harm.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/canvas.h"
#include "visuals/assets.h"
#include "visuals/background.h"
#include "visuals/raster_compose.h"
#include "visuals/reveal_ahead.h"
#include "visuals/reveal_cache.h"
#include "visuals/seams.h"
#include "visuals/svg_library.h"
#include "visuals/visuals.h"
#include "svg_fixtures.h"

namespace {

// The visuals these tests drive, as the player shell owns them.
Visuals vis;

struct Parsed {
    explicit Parsed(std::string text) : text(std::move(text)) { image = nsvgParse(this->text.data(), "px", 96.0f); }
    ~Parsed() { nsvgDelete(image); }
    std::string text;
    NSVGimage* image = nullptr;
};

// Waits (in real time) until `done` holds, at most `ms`.
template <typename Done>
bool wait_for(Done done, uint32_t ms) {
    const uint32_t until = SDL_GetTicks() + ms;
    while (!done()) {
        if (static_cast<int32_t>(SDL_GetTicks() - until) > 0) return false;
        SDL_Delay(1);
    }
    return true;
}

// The helper on its own: what it hands over is NanoSVG's picture of the count asked for, in the
// layout asked for; a ready picture of another count is not handed over.
TEST(RevealAhead, HandsOverThePictureOfTheCountAskedFor) {
    Parsed doc(fixture_mixed());
    const int w = 150, h = 100;
    const float scale = static_cast<float>(w) / doc.image->width;
    struct Case {
        PixelLayout layout;
        std::vector<int> counts;  // asked for in turn, up and down
    };
    const std::vector<Case> cases = {{CANVAS_LAYOUT, {3, 9, 1, 0, 10, 4}},
                                     {PixelLayout{16, 8, 0, 24, 0}, {2, 7, 5, 10}},
                                     {PixelLayout{8, 16, 24, 0, 0xFFu}, {6, 1}}};
    for (const Case& c : cases) {
        RevealCache* cache = reveal_cache_create(&vis.seams, doc.image, w, h, scale, 2);
        NSVGrasterizer* r = nsvgCreateRasterizer();
        ASSERT_NE(nullptr, cache);
        RevealAhead* ahead = reveal_ahead_start(&vis.seams, cache, r, c.layout);
        ASSERT_NE(nullptr, ahead);
        std::vector<unsigned char> out(static_cast<size_t>(w) * h * 4), stale(out.size(), 0x3C);
        const std::vector<unsigned char> untouched = stale;
        for (int q : c.counts) {
            SCOPED_TRACE("q = " + std::to_string(q));
            reveal_ahead_request(ahead, q);
            ASSERT_TRUE(wait_for([&] { return reveal_ahead_ready(ahead, q) != 0; }, 5000));
            EXPECT_EQ(0, reveal_ahead_take(ahead, q + 1, stale.data(), w * 4));
            EXPECT_TRUE(stale == untouched) << "a picture of another count was copied";
            ASSERT_EQ(1, reveal_ahead_take(ahead, q, out.data(), w * 4));
            std::vector<unsigned char> want(out.size());
            raster_pack(full_render(doc.image, q, w, h, scale).data(), w, h, want.data(), w * 4, c.layout);
            EXPECT_TRUE(want == out);
        }
        reveal_ahead_stop(ahead);
        nsvgDeleteRasterizer(r);
        reveal_cache_free(cache);
    }
}

// Stopping while the helper draws, again and again, at every point of its work; the UI thread's
// own use of the canvas in between must find it in a state it can draw from.
TEST(RevealAhead, StopsAndGivesWayWhileDrawing) {
    Parsed doc(fixture_background(4, 400));
    const int w = 320, h = 240;
    const float scale = static_cast<float>(w) / doc.image->width;
    RevealCache* cache = reveal_cache_create(&vis.seams, doc.image, w, h, scale, 24);
    NSVGrasterizer* r = nsvgCreateRasterizer();
    ASSERT_NE(nullptr, cache);

    // The time of one whole picture drawn by the helper, from an empty canvas.
    RevealAhead* ahead = reveal_ahead_start(&vis.seams, cache, r, CANVAS_LAYOUT);
    ASSERT_NE(nullptr, ahead);
    uint32_t asked = SDL_GetTicks();
    reveal_ahead_request(ahead, 401);
    ASSERT_TRUE(wait_for([&] { return reveal_ahead_ready(ahead, 401) != 0; }, 20000));
    const uint32_t whole = SDL_GetTicks() - asked;

    std::vector<unsigned char> out(static_cast<size_t>(w) * h * 4);
    uint32_t longest_wait = 0;
    for (int round = 0; round < 12; ++round) {
        // Down to a count below every checkpoint and up again: a whole re-render for the helper.
        const int q = round % 2 == 0 ? 13 : 401;
        reveal_ahead_request(ahead, q);
        SDL_Delay(5 + static_cast<uint32_t>(round) * whole / 12);
        const uint32_t before = SDL_GetTicks();
        reveal_ahead_lock_canvas(ahead);
        const uint32_t waited = SDL_GetTicks() - before;
        longest_wait = waited > longest_wait ? waited : longest_wait;
        const int mine = 200 + round;
        ASSERT_EQ(1, reveal_cache_render(cache, r, mine));
        reveal_cache_finish(cache, out.data(), w * 4);
        reveal_ahead_unlock_canvas(ahead);
        EXPECT_TRUE(full_render(doc.image, mine, w, h, scale) == out) << "round " << round;
        if (round % 3 == 2) {  // stop at once, whatever the helper is doing, and start again
            reveal_ahead_request(ahead, 400 - round);
            SDL_Delay(static_cast<uint32_t>(round));
            reveal_ahead_stop(ahead);
            ahead = reveal_ahead_start(&vis.seams, cache, r, CANVAS_LAYOUT);
            ASSERT_NE(nullptr, ahead);
        }
    }
    if (whole >= 20) {  // measurable: the UI thread waits for a piece, not for a picture
        EXPECT_LT(longest_wait, whole / 2) << "a whole picture takes " << whole << " ms";
    }
    std::printf("whole picture %u ms, longest wait for the canvas %u ms\n", whole, longest_wait);
    reveal_ahead_stop(ahead);
    reveal_ahead_stop(nullptr);
    nsvgDeleteRasterizer(r);
    reveal_cache_free(cache);
}

std::atomic<int> fail_ahead_at{-1};
std::atomic<int> ahead_allocs{0};
void* failing_alloc(VisualsAlloc what, size_t bytes) {
    if (what == ALLOC_REVEAL_AHEAD && ahead_allocs++ == fail_ahead_at.load()) return nullptr;
    return std::malloc(bytes);
}

// The player's frames over a simulated clock, 16 ms of reveal time apart with real time in
// between for the helper, through the lead-in, up and down the sweep and over a group switch.
class RevealAheadFrames : public ::testing::Test {
protected:
    int track = 0;  // the row whose background the frame shows
protected:
    void SetUp() override {
        // The slot the switch goes to has no backdrop: clear areas, defringed, in its first frames.
        table.texts[0] = fixture_background(2, 800, "none");
        table.refresh(0, "background2.svg");
        fake_now = 90000;
        fail_ahead_at = -1;
        ahead_allocs = 0;
        vis.seams = VisualsSeams{failing_alloc, nullptr, fake_ticks, table.rows};
        visuals_load(&vis);
        ASSERT_EQ(1, vis.backgrounds_ready);
        track = 0;
        vis.options.reveal_draw_ahead = 1;
        vis.stats.reveal_pictures_taken = vis.stats.reveal_pictures_drawn = 0;
    }
    void TearDown() override {
        visuals_unload(&vis);
        vis.seams = VisualsSeams{};
        track = 0;
        vis.options.reveal_draw_ahead = 1;
    }
    std::vector<unsigned char> texture_bytes(SDL_Texture* texture) {
        canvas.clear(0xFF000000u);
        SDL_RenderCopy(canvas.renderer, texture, nullptr, nullptr);
        std::vector<unsigned char> out;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const uint32_t p = canvas.at(x, y);
                out.insert(out.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                       static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 24)});
            }
        return out;
    }
    // Plays frames from `from` to `to` ms of the shown slot's reveal; every frame that shows a
    // new count is checked against NanoSVG's picture of it. Returns the frames checked.
    int play(uint32_t from, uint32_t to, uint32_t real_gap_ms, bool wait_for_helper = true) {
        int checked = 0, shown = -1;
        for (uint32_t t = from; t < to; t += 16) {
            fake_now = vis.backgrounds[vis.current_background].start_tick + t;
            SDL_Texture* tex = background_update(&vis, canvas.renderer, track, W, H);
            EXPECT_NE(nullptr, tex);
            if (tex == nullptr) return checked;
            const BackgroundSlot& s = vis.backgrounds[vis.current_background];
            if (s.last_visible != shown) {
                shown = s.last_visible;
                ++checked;
                EXPECT_TRUE(full_render(s.image, shown, W, H, static_cast<float>(W) / s.width) == texture_bytes(tex))
                    << "slot " << vis.current_background << " t = " << t << " q = " << shown;
            }
            SDL_Delay(real_gap_ms);
            // A slow build (sanitizers) gets the time the player's sleep would give a fast one.
            const int next = reveal_quantise(reveal_visible(t + 16, s.shape_count, s.cycle_ms, 1), s.shape_count);
            if (wait_for_helper && next != shown) wait_for([&] { return background_ahead_has(&vis, next) != 0; }, 3000);
        }
        return checked;
    }

    static constexpr int W = 320, H = 240;
    FixtureTable table;
    Canvas canvas{W, H};
};

TEST_F(RevealAheadFrames, FramesTakingPicturesShowWhatFramesDrawingTheirOwnShow) {
    background_update(&vis, canvas.renderer, track, W, H);
    int checked = play(16, 2400, 12);   // the lead-in, rising fast
    checked += play(9000, 11500, 12);   // over the top and down
    track = 3;                   // a group switch: another slot, from its backdrop
    fake_now += 16;
    background_update(&vis, canvas.renderer, track, W, H);
    EXPECT_EQ(1, vis.current_background);
    checked += play(16, 2400, 12);
    std::printf("%d pictures taken, %d drawn, %d frames checked\n", vis.stats.reveal_pictures_taken, vis.stats.reveal_pictures_drawn, checked);
    EXPECT_GT(checked, 100);
    // Most new counts come from the helper: it has the UI thread's sleep to draw them.
    EXPECT_GT(vis.stats.reveal_pictures_taken, checked / 2);
}

TEST_F(RevealAheadFrames, AReadyPictureOfAnotherCountIsNotUsed) {
    background_update(&vis, canvas.renderer, track, W, H);
    BackgroundSlot& s = vis.backgrounds[2];
    auto q_at = [&](uint32_t t) { return reveal_quantise(reveal_visible(t, s.shape_count, s.cycle_ms, 1), s.shape_count); };
    // Two frames 16 ms apart just below a count change: the helper is asked for the next count.
    uint32_t t = 3000;
    while (q_at(t + 16) == q_at(t + 32)) ++t;
    fake_now = s.start_tick + t;
    background_update(&vis, canvas.renderer, track, W, H);
    fake_now += 16;
    background_update(&vis, canvas.renderer, track, W, H);
    const int next = q_at(t + 32);
    ASSERT_TRUE(wait_for([&] { return background_ahead_has(&vis, next) != 0; }, 10000));
    // The clock jumps elsewhere: that frame draws its own picture.
    const int taken = vis.stats.reveal_pictures_taken, drawn = vis.stats.reveal_pictures_drawn;
    fake_now = s.start_tick + 7000;
    ASSERT_NE(next, q_at(7000));
    SDL_Texture* tex = background_update(&vis, canvas.renderer, track, W, H);
    EXPECT_EQ(taken, vis.stats.reveal_pictures_taken);
    EXPECT_EQ(drawn + 1, vis.stats.reveal_pictures_drawn);
    EXPECT_EQ(q_at(7000), s.last_visible);
    EXPECT_TRUE(full_render(s.image, s.last_visible, W, H, static_cast<float>(W) / s.width) == texture_bytes(tex));
}

// Without memory for the helper (each of its allocations in turn) or with it switched off,
// every frame draws its own picture, and draws it right.
TEST_F(RevealAheadFrames, WithoutTheHelperFramesDrawTheirOwn) {
    for (int fail = 0; fail < 4; ++fail) {
        SCOPED_TRACE("failing helper allocation " + std::to_string(fail));
        visuals_unload(&vis);
        ahead_allocs = 0;
        fail_ahead_at = fail;
        vis.options.reveal_draw_ahead = fail < 3 ? 1 : 0;  // the last round: switched off
        visuals_load(&vis);
        vis.stats.reveal_pictures_taken = vis.stats.reveal_pictures_drawn = 0;
        background_update(&vis, canvas.renderer, track, W, H);
        const int tried = ahead_allocs.load();
        if (fail < 3) {
            EXPECT_GT(tried, fail) << "the helper was tried";
        }
        play(1000, 1400, 6, false);
        EXPECT_EQ(0, vis.stats.reveal_pictures_taken);
        EXPECT_GT(vis.stats.reveal_pictures_drawn, 5);
        EXPECT_EQ(tried, ahead_allocs.load()) << "and only once for the shown canvas";
    }
}

}  // namespace
