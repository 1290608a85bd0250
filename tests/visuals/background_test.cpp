/*
 * Tests how a background is revealed over time, from the shape count for a given moment to the
 * texture that shows it. The first tests feed times, counts and track numbers to plain functions.
 * The Reveal tests load fixture documents into a shared Visuals, move a fake clock and compare the
 * pixels of the returned texture with a full render of the same count. A slot carries its start
 * tick, last count, texture and kept pictures from frame to frame, so the order of frames within a
 * test matters.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/canvas.h"
#include "support/sanitizer.h"
#include "visuals/assets.h"
#include "visuals/background.h"
#include "visuals/reveal_cache.h"
#include "visuals/svg_library.h"
#include "visuals/seams.h"
#include "visuals/visuals.h"
#include "svg_fixtures.h"

namespace {

// The visuals these tests drive, as the player shell owns them.
Visuals vis;

// Covers both stages: v is the count for the elapsed time and q the count actually drawn. For 801
// shapes the quantising step is ceil(801 / 150) = 6, so 50 becomes 48, 361 becomes 360 and 801
// becomes 798.
TEST(RevealCount, FiguresOfTheLeadInAndTheSweep) {
    struct Row {
        uint32_t t;
        // Zero means the first-frame minimum of two shapes is still to be applied; with 1, time 0
        // gives no shapes at all.
        int min_applied;
        int v, q;
    };
    // The lead-in takes 2000 ms to reach 160, then the sweep climbs for 8000 ms and falls for 8000
    // ms. At 1999 ms the count is already 160, so nothing jumps where the two meet. A v of 2
    // rounds down to 0 and is lifted to q = 1.
    const std::vector<Row> rows = {
        {0, 0, 2, 1},          // first frame after a reset: the backdrop alone
        {0, 1, 0, 0},
        {16, 0, 2, 1},
        {1000, 1, 50, 48},     // ease(0.5) × 160
        {1000, 0, 50, 48},     // the minimum never lowers a count
        {2000, 1, 160, 156},   // start of the sweep: base
        {6000, 1, 361, 360},   // halfway up: 160 + ceil(0.3125 × 641)
        {10000, 1, 801, 798},  // the whole picture, quantised
        {14000, 1, 361, 360},
        {18000, 1, 160, 156},  // back down
        {26000, 1, 801, 798},
        {1999, 1, 160, 156},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("t = " + std::to_string(r.t) + ", min_applied " + std::to_string(r.min_applied));
        const int v = reveal_visible(r.t, 801, 10000, r.min_applied);
        EXPECT_EQ(r.v, v);
        EXPECT_EQ(r.q, reveal_quantise(v, 801));
    }
}

// Walks two full rounds of the sweep, up and down twice, one millisecond at a time, to catch a
// jump at the turning points that a few sampled times could miss.
TEST(RevealCount, SweepStaysBetweenTheBaseAndTheTopForever) {
    // Starts from 156, the quantised base, so the first comparison sees no step.
    int least = 801, most = 0, previous = 156;
    int turns = 0;
    for (uint32_t t = 2000; t < 2000 + 4 * 8000; ++t) {
        const int q = reveal_quantise(reveal_visible(t, 801, 10000, 1), 801);
        least = std::min(least, q);
        most = std::max(most, q);
        EXPECT_EQ(0, q % 6) << "t = " << t;
        EXPECT_LE(std::abs(q - previous), 6) << "a sweep moves one step at a time, t = " << t;
        // Counts departures from the top: it fires on the first count below 798 after a stay
        // there, while arriving does not count. The tops at 10000 and 26000 ms give the 2 expected
        // below.
        if ((previous == 798) != (q == 798) && q != 798) ++turns;
        previous = q;
    }
    EXPECT_EQ(156, least);
    EXPECT_EQ(798, most);
    EXPECT_EQ(2, turns);
    // And the lead-in only rises.
    previous = 0;
    for (uint32_t t = 0; t < 2000; ++t) {
        const int q = reveal_quantise(reveal_visible(t, 801, 10000, 1), 801);
        // Equal counts are allowed, since a quantised count holds for many milliseconds before it
        // moves.
        EXPECT_GE(q, previous);
        previous = q;
    }
}

// The step depends on the picture: 150 shapes give a step of 1, so 149 stays 149, while 151 shapes
// give a step of 2 and 151 becomes 150. With 801 shapes, 5 rounds down to 0 and is raised to 1.
TEST(RevealCount, SmallAndEmptyPictures) {
    struct Row {
        int shapes, v, q;
    };
    // Step: ceil(shapes / 150); any count above zero shows at least one shape.
    for (const Row& r : std::vector<Row>{{801, 5, 1}, {801, 12, 12}, {801, 17, 12}, {150, 149, 149}, {151, 151, 150},
                                         {151, 1, 1}, {0, 0, 0}, {1, 1, 1}}) {
        EXPECT_EQ(r.q, reveal_quantise(r.v, r.shapes)) << r.shapes << " shapes, v " << r.v;
    }
    EXPECT_EQ(1, reveal_visible(0, 1, 10000, 0)) << "the first-frame minimum is capped by the shape count";
    EXPECT_EQ(0, reveal_visible(0, 0, 10000, 0));
    EXPECT_EQ(1, reveal_visible(123456, 1, 10000, 1));
}

// With three backgrounds, track 0 has slot 2, tracks 1 and 2 share slot 0, and tracks from 3 on
// share slot 1. A negative track falls to slot 0. With fewer backgrounds the result still stays
// below the count: track 0 of two gives slot 0.
TEST(RevealSlot, FollowsTheTrackGroups) {
    struct Row {
        int track, count, slot;
    };
    const std::vector<Row> rows = {{0, 3, 2},  {1, 3, 0}, {2, 3, 0}, {3, 3, 1}, {4, 3, 1}, {99, 3, 1},
                                   {-1, 3, 0}, {0, 2, 0}, {3, 2, 1}, {0, 1, 0}, {4, 1, 0}};
    for (const Row& r : rows)
        EXPECT_EQ(r.slot, background_slot_for_track(r.track, r.count)) << "track " << r.track << " of " << r.count;
}

// Allocation accounting for the reveal's buffers.
bool no_cache = false;
// Refused pixel buffers are still counted, so pixel_buffers tells how often a render was
// attempted, not how often one succeeded.
bool no_pixels = false;
int pixel_buffers = 0;
void* counting_alloc(VisualsAlloc what, size_t bytes) {
    if (what == ALLOC_REVEAL_CACHE && no_cache) return nullptr;
    if (what == ALLOC_REVEAL_PIXELS) {
        ++pixel_buffers;
        if (no_pixels) return nullptr;
    }
    return std::malloc(bytes);
}

// Loads the fixture backgrounds and draws them through a 640 by 480 canvas. The seams point into
// this object's table, and the slots' textures are made by this object's renderer.
class Reveal : public ::testing::Test {
protected:
    int track = 0;  // the row whose background the frame shows
protected:
    void SetUp() override {
        no_cache = no_pixels = false;
        pixel_buffers = 0;
        // Set before the load, so that every slot starts from a known tick.
        fake_now = 50000;
        vis.seams = VisualsSeams{counting_alloc, nullptr, fake_ticks, table.rows};
        visuals_load(&vis);
        ASSERT_EQ(1, vis.backgrounds_ready);
        track = 0;
    }
    // Runs before the canvas member is destroyed, so the textures are released while the renderer
    // that made them still exists.
    void TearDown() override {
        visuals_unload(&vis);
        vis.seams = VisualsSeams{};
        track = 0;
    }
    // Draws the frame t milliseconds after the start of the slot now shown, or of slot 2 before
    // any is shown, since track 0 begins there. Showing a slot restarts its clock, so a test makes
    // a first frame before it asks for later times. Across a group change t would still be
    // measured from the old slot.
    SDL_Texture* frame_at(uint32_t t, int ow = 640, int oh = 480) {
        fake_now = vis.backgrounds[vis.current_background < 0 ? 2 : vis.current_background].start_tick + t;
        return background_update(&vis, canvas.renderer, track, ow, oh);
    }
    // The texture's top-left w×h pixels as RGBA bytes, copied through the renderer unblended.
    std::vector<unsigned char> read_back(SDL_Texture* texture, int w, int h) {
        // The mode is saved and put back afterwards, so reading a texture does not change what
        // later frames find on it.
        SDL_BlendMode mode;
        SDL_GetTextureBlendMode(texture, &mode);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        const SDL_Rect area = {0, 0, w, h};
        // Source and target are the same rectangle, so nothing is scaled. The area has to fit the
        // 640 by 480 canvas.
        SDL_RenderCopy(canvas.renderer, texture, &area, &area);
        SDL_SetTextureBlendMode(texture, mode);
        std::vector<unsigned char> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // A canvas pixel holds alpha in the top byte, then red, green and blue; the shifts
                // reorder it to the RGBA bytes that full_render's result is compared in.
                const uint32_t p = canvas.at(x, y);
                out.insert(out.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                       static_cast<unsigned char>(p), static_cast<unsigned char>(p >> 24)});
            }
        return out;
    }
    // Cuts the corner out of a wider picture. Rows start stride_w * 4 bytes apart, so for a
    // picture 800 wide cropped to 640 the last 160 pixels of each row are skipped.
    static std::vector<unsigned char> top_left(const std::vector<unsigned char>& px, int stride_w, int w, int h) {
        std::vector<unsigned char> out;
        for (int y = 0; y < h; ++y)
            out.insert(out.end(), px.begin() + y * stride_w * 4, px.begin() + (y * stride_w + w) * 4);
        return out;
    }

    FixtureTable table;
    Canvas canvas{640, 480};
};

TEST_F(Reveal, StartsOnTheStarterBackgroundWithItsBackdropAlone) {
    SDL_Texture* tex = background_update(&vis, canvas.renderer, track, 640, 480);
    ASSERT_NE(nullptr, tex);
    EXPECT_EQ(2, vis.current_background);
    const BackgroundSlot& s = vis.backgrounds[2];
    // The first-frame minimum of 2 is quantised to 1, which is the backdrop. The flag then records
    // that the minimum has been used.
    EXPECT_EQ(1, s.last_visible);
    EXPECT_EQ(1, s.min_applied);
    Uint32 format = 0;
    int access = 0, w = 0, h = 0;
    SDL_QueryTexture(tex, &format, &access, &w, &h);
    EXPECT_EQ(static_cast<Uint32>(SDL_PIXELFORMAT_ABGR8888), format);
    EXPECT_EQ(SDL_TEXTUREACCESS_STREAMING, access);
    EXPECT_EQ(640, w);
    EXPECT_EQ(480, h);
    EXPECT_EQ(640, s.texture_w);
    EXPECT_EQ(480, s.texture_h);
    const std::vector<unsigned char> px = read_back(tex, 640, 480);
    for (size_t i = 0; i < px.size(); i += 4) {
        ASSERT_EQ(0x8D, px[i]) << "background3's backdrop fills the frame";
        ASSERT_EQ(0xFF, px[i + 3]);
    }
}

TEST_F(Reveal, EveryFrameShowsWhatAFullRenderOfItsCountShows) {
    // This first frame uses up the first-frame minimum, so the expected counts below are computed
    // with min_applied at 1.
    background_update(&vis, canvas.renderer, track, 640, 480);
    BackgroundSlot& s = vis.backgrounds[2];
    // Remembered so that each frame can be checked for leaving the loaded list exactly as it was,
    // whatever part of it was drawn.
    const std::vector<NSVGshape*> loaded = shape_list(s.image);
    // Up through the lead-in and the sweep, down again, with jumps both ways.
    const std::vector<uint32_t> times = {300, 1000, 1500, 2000, 5000, 9000, 9800, 10000, 10200, 11000,
                                         13000, 17500, 18000, 19000, 22000, 25990, 26000, 27000, 33990};
    for (uint32_t t : times) {
        SCOPED_TRACE("t = " + std::to_string(t));
        SDL_Texture* tex = frame_at(t);
        ASSERT_NE(nullptr, tex);
        const int q = reveal_quantise(reveal_visible(t, 801, 10000, 1), 801);
        EXPECT_EQ(q, s.last_visible);
        EXPECT_EQ(loaded, shape_list(s.image)) << "shape list not restored";
        // The scale is 640 / 1024 = 0.625, output width over picture width.
        EXPECT_TRUE(full_render(s.image, q, 640, 480, 0.625f) == read_back(tex, 640, 480)) << "q = " << q;
    }
}

// The artwork itself, frame by frame up and down the sweep and over a switch, with no helper: each
// picture, finished again only in the rows the shapes in between reach, is a full render of its count.
TEST_F(Reveal, PicturesFinishedOnlyWhereShapesChangedAreFullRendersOfTheArtwork) {
    // SetUp has already loaded the fixture documents, so they are unloaded before the seams
    // change. A null table then selects the embedded artwork.
    visuals_unload(&vis);
    vis.seams = VisualsSeams{nullptr, nullptr, fake_ticks, nullptr};
    vis.options.reveal_draw_ahead = 0;
    visuals_load(&vis);
    ASSERT_EQ(1, vis.backgrounds_ready);
    int banded = 0, changed = 0;
    struct Run {
        int track;
        uint32_t until, step;  // ms after the slot's start
    };
    // The first run follows slot 2 up the sweep and back down, ending just past 18000 ms. The
    // second switches to slot 1 and follows it up to the top.
    for (const Run run : {Run{0, 18100, 60}, Run{3, 10100, 120}}) {
        track = run.track;
        background_update(&vis, canvas.renderer, track, 640, 480);
        const BackgroundSlot& s = vis.backgrounds[vis.current_background];
        for (uint32_t t = 1900; t <= run.until; t += run.step) {
            const int before = s.last_visible;
            SDL_Texture* tex = frame_at(t);
            ASSERT_NE(nullptr, tex);
            // Frames that keep the count draw nothing new, so they are neither compared nor
            // counted as banded.
            if (s.last_visible == before) continue;
            int y0 = 0, y1 = 0;
            // Asks which rows the shapes between the two counts can touch. A range shorter than
            // the 480 rows of the output counts as a band.
            reveal_cache_rows_between(s.cache, before, s.last_visible, &y0, &y1);
            banded += y1 - y0 < 480;
            // The counter moves only under a sanitizer, because the test before && stops there
            // otherwise. It starts at 0, so pictures 0, 4, 8 and so on are compared.
            if (UNDER_SANITIZER && changed++ % 4 != 0) continue;  // every picture drawn, every fourth compared
            ASSERT_TRUE(full_render(s.image, s.last_visible, 640, 480, 640.0f / s.width) == read_back(tex, 640, 480))
                << "slot " << vis.current_background << ", t = " << t << ", q " << before << " -> " << s.last_visible;
        }
    }
    EXPECT_GT(banded, 100) << "most pictures were finished in a band";
    // TearDown resets the seams but not the options, so the option is put back here for the tests
    // that follow.
    vis.options.reveal_draw_ahead = 1;
}

TEST_F(Reveal, RendersOnlyWhenTheCountChanges) {
    no_cache = true;  // the plain path allocates one buffer per re-render, which makes renders countable
    background_update(&vis, canvas.renderer, track, 640, 480);
    EXPECT_EQ(1, pixel_buffers);
    SDL_Texture* first = frame_at(2000);
    EXPECT_EQ(2, pixel_buffers);
    EXPECT_EQ(first, frame_at(2001)) << "same count, same texture";
    EXPECT_EQ(2, pixel_buffers) << "same count, no re-render";
    // At 2100 ms the sweep has left its base count, so this frame has to render again, into the
    // same texture.
    SDL_Texture* later = frame_at(2100);
    EXPECT_EQ(3, pixel_buffers);
    EXPECT_EQ(first, later) << "the texture is reused while the output size holds";
    BackgroundSlot& s = vis.backgrounds[2];
    EXPECT_TRUE(full_render(s.image, s.last_visible, 640, 480, 0.625f) == read_back(later, 640, 480));
}

// A render that gets no memory must not cost the picture already on screen. The count is recorded
// all the same, so the attempt is not repeated on every frame but only when the count next moves.
TEST_F(Reveal, AFailedPixelBufferKeepsTheTextureUntilTheCountMoves) {
    no_cache = true;
    ASSERT_NE(nullptr, frame_at(0));
    const std::vector<unsigned char> backdrop = read_back(vis.backgrounds[2].texture, 640, 480);
    no_pixels = true;
    SDL_Texture* tex = frame_at(2000);
    ASSERT_NE(nullptr, tex);
    EXPECT_EQ(156, vis.backgrounds[2].last_visible);
    // One buffer for the backdrop and one refused attempt.
    EXPECT_EQ(2, pixel_buffers);
    EXPECT_TRUE(backdrop == read_back(tex, 640, 480));
    no_pixels = false;
    frame_at(2001);
    EXPECT_EQ(2, pixel_buffers) << "no new attempt before the count changes";
    frame_at(2100);
    EXPECT_EQ(3, pixel_buffers);
    // The pointer from the earlier frame is still good, since the size has not changed and the
    // texture is reused.
    EXPECT_FALSE(backdrop == read_back(tex, 640, 480));
}

// Frames are made directly here, because frame_at measures from the slot shown before. The clock
// runs 60000, 63000, 63016, 63032 at the switch to slot 1, then 68032.
TEST_F(Reveal, SwitchesAndRestartsOnlyOnAGroupChange) {
    track = 1;
    fake_now = 60000;
    ASSERT_NE(nullptr, background_update(&vis, canvas.renderer, track, 640, 480));
    EXPECT_EQ(0, vis.current_background);
    EXPECT_EQ(60000u, vis.backgrounds[0].start_tick);
    EXPECT_EQ(1, vis.backgrounds[0].last_visible);
    EXPECT_NE(nullptr, frame_at(3000));
    const int running = vis.backgrounds[0].last_visible;
    // 3000 ms is one second into the sweep, so the count has to be above the base of 156.
    EXPECT_GT(running, 156);

    track = 2;  // same group: the reveal runs on
    fake_now += 16;
    background_update(&vis, canvas.renderer, track, 640, 480);
    EXPECT_EQ(0, vis.current_background);
    EXPECT_EQ(60000u, vis.backgrounds[0].start_tick);
    // Only 16 ms later and still on the rising half, so the count can stay or grow; a restart
    // would have dropped it to 1.
    EXPECT_GE(vis.backgrounds[0].last_visible, running);

    track = 3;  // next group: slot 1 from its backdrop
    fake_now += 16;
    const uint32_t switched = fake_now;
    ASSERT_NE(nullptr, background_update(&vis, canvas.renderer, track, 640, 480));
    EXPECT_EQ(1, vis.current_background);
    EXPECT_EQ(switched, vis.backgrounds[1].start_tick);
    EXPECT_EQ(1, vis.backgrounds[1].last_visible);
    EXPECT_NE(nullptr, vis.backgrounds[0].texture) << "the slot shown before keeps its texture";
    EXPECT_EQ(nullptr, vis.backgrounds[0].cache) << "but only the shown slot keeps pictures in memory";
    EXPECT_NE(nullptr, vis.backgrounds[1].cache);
    EXPECT_EQ(60000u, vis.backgrounds[0].start_tick);

    track = 4;
    fake_now += 5000;
    background_update(&vis, canvas.renderer, track, 640, 480);
    EXPECT_EQ(switched, vis.backgrounds[1].start_tick);

    // The clock has not moved since the last frame, so the new start tick equals the current time
    // and not the 60000 of the first showing.
    track = 1;  // shown again: starts over
    background_update(&vis, canvas.renderer, track, 640, 480);
    EXPECT_EQ(fake_now, vis.backgrounds[0].start_tick);
    EXPECT_EQ(1, vis.backgrounds[0].last_visible);
}

// Asks for the same moment at three sizes. The count is unchanged, so it is the size alone that
// has to bring about the new texture and picture.
TEST_F(Reveal, AnOutputSizeChangeRebuildsTheTextureButKeepsTheClock) {
    frame_at(0);
    frame_at(3000);
    BackgroundSlot& s = vis.backgrounds[2];
    const uint32_t start = s.start_tick;
    const int q = s.last_visible;
    SDL_Texture* tex = frame_at(3000, 500, 400);
    ASSERT_NE(nullptr, tex);
    int w = 0, h = 0;
    SDL_QueryTexture(tex, nullptr, nullptr, &w, &h);
    EXPECT_EQ(500, w);
    EXPECT_EQ(400, h);
    EXPECT_EQ(500, s.output_w);
    EXPECT_EQ(400, s.output_h);
    EXPECT_EQ(start, s.start_tick);
    EXPECT_EQ(q, s.last_visible);
    // The picture is scaled to the output width; its height follows the aspect ratio (375 rows).
    EXPECT_TRUE(full_render(s.image, q, 500, 400, 500.0f / 1024.0f) == read_back(tex, 500, 400));
    tex = frame_at(3000, 800, 600);
    SDL_QueryTexture(tex, nullptr, nullptr, &w, &h);
    EXPECT_EQ(800, w);
    // This texture is larger than the canvas it is read through, so only the top-left 640 by 480
    // pixels of both pictures are compared.
    EXPECT_TRUE(top_left(full_render(s.image, q, 800, 600, 800.0f / 1024.0f), 800, 640, 480) ==
                read_back(tex, 640, 480));
}

TEST_F(Reveal, WithoutMemoryForKeptPicturesEveryFrameIsStillRight) {
    no_cache = true;
    background_update(&vis, canvas.renderer, track, 640, 480);
    BackgroundSlot& s = vis.backgrounds[2];
    const std::vector<NSVGshape*> loaded = shape_list(s.image);
    // The base of the sweep, its top, and a point near the end of the way down, so the count moves
    // in both directions.
    for (uint32_t t : {2000u, 10000u, 17000u}) {
        SDL_Texture* tex = frame_at(t);
        EXPECT_EQ(loaded, shape_list(s.image)) << "shape list not restored";
        EXPECT_TRUE(full_render(s.image, s.last_visible, 640, 480, 0.625f) == read_back(tex, 640, 480)) << t;
    }
    // Confirms that the refusal held and the frames above were drawn with no kept pictures.
    EXPECT_EQ(nullptr, s.cache);
}

// With nothing loaded, a frame returns null and selects no slot. TearDown then unloads a second
// time, which has to be harmless.
TEST_F(Reveal, NothingWithoutBackgrounds) {
    visuals_unload(&vis);
    EXPECT_EQ(nullptr, background_update(&vis, canvas.renderer, track, 640, 480));
    EXPECT_EQ(-1, vis.current_background);
}

}  // namespace
