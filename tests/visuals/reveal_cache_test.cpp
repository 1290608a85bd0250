/*
 * Compares pictures built up by a reveal cache, count by count, byte for byte with full_render,
 * which rasterizes the same first shapes in one go. For each count a test calls
 * reveal_cache_render and then reveal_cache_finish, which writes the pixels out. The cache works
 * on the parsed image and an outside rasterizer, so both must outlive its use. Allocation goes
 * through the shared vis.seams, which the out-of-memory tests replace and put back to null.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "visuals/svg_library.h"
#include "visuals/raster_compose.h"
#include "visuals/reveal_cache.h"
#include "visuals/seams.h"
#include "visuals/visuals.h"
#include "svg_fixtures.h"

namespace {

// The visuals these tests drive, as the player shell owns them.
Visuals vis;

struct Parsed {
    // nsvgParse writes into the text it reads, so it gets the struct's own copy; the parameter
    // hides the member, hence this->text.
    explicit Parsed(std::string text) : text(std::move(text)) { image = nsvgParse(this->text.data(), "px", 96.0f); }
    ~Parsed() { nsvgDelete(image); }
    std::string text;
    NSVGimage* image = nullptr;
};

struct Case {
    const char* name;
    std::string svg;
    int w, h;
    int spacing;
    std::vector<int> counts;  // visited in this order
};

// The kept canvas, brought from count to count in any order, must show exactly what one
// nsvgRasterize of the same first shapes shows.
TEST(RevealCache, EqualsFullRenderGoingUpAndDown) {
    // Counts jump both ways and straddle multiples of the spacing, such as 96 then 95 for 48. They
    // include 0 and the whole document: 801 is the backdrop plus 800 polygons, and 10 exceeds the
    // mixed fixture's nine shapes.
    const std::vector<Case> cases = {
        {"background at 640x480", fixture_background(7), 640, 480, 48,
         {1, 6, 48, 50, 156, 160, 300, 798, 792, 786, 750, 744, 743, 700, 156, 96, 95, 1, 0, 801, 48, 12}},
        {"background taller than its picture", fixture_background(8, 200), 320, 300, 30,
         {1, 30, 31, 77, 201, 200, 60, 59, 29, 2}},
        {"strokes, gradients, transparency", fixture_mixed(), 333, 222, 2, {0, 1, 2, 3, 7, 10, 5, 4, 1, 9, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed doc(c.svg);
        ASSERT_NE(nullptr, doc.image);
        const std::vector<NSVGshape*> loaded = shape_list(doc.image);
        // Width alone sets the scale: 320 / 1024 draws the 768-high background 240 rows tall,
        // leaving 60 of the 300 rows empty.
        const float scale = static_cast<float>(c.w) / doc.image->width;
        RevealCache* cache = reveal_cache_create(&vis.seams, doc.image, c.w, c.h, scale, c.spacing);
        ASSERT_NE(nullptr, cache);
        NSVGrasterizer* r = nsvgCreateRasterizer();
        std::vector<unsigned char> out(static_cast<size_t>(c.w) * c.h * 4);
        for (int q : c.counts) {
            SCOPED_TRACE("q = " + std::to_string(q));
            ASSERT_EQ(1, reveal_cache_render(cache, r, q));
            reveal_cache_finish(cache, out.data(), c.w * 4);
            // Must come before full_render, which walks the same list: a list left cut short would
            // shorten the reference too and hide the error.
            EXPECT_EQ(shape_list(doc.image), loaded) << "shape list not restored";
            const std::vector<unsigned char> want = full_render(doc.image, q, c.w, c.h, scale);
            EXPECT_TRUE(want == out) << "pixels differ from a full render";
        }
        nsvgDeleteRasterizer(r);
        reveal_cache_free(cache);
    }
}

TEST(RevealCache, FinishWritesRowsAtTheGivenPitch) {
    Parsed doc(fixture_mixed());
    const int w = 90, h = 60, pitch = w * 4 + 12;
    const float scale = static_cast<float>(w) / doc.image->width;
    RevealCache* cache = reveal_cache_create(&vis.seams, doc.image, w, h, scale, 3);
    NSVGrasterizer* r = nsvgCreateRasterizer();
    ASSERT_EQ(1, reveal_cache_render(cache, r, 100));
    // Each row is 360 bytes of pixels and 12 of padding; the 0xEE filler shows whether the padding
    // was written to.
    std::vector<unsigned char> out(static_cast<size_t>(pitch) * h, 0xEE);
    reveal_cache_finish(cache, out.data(), pitch);
    const std::vector<unsigned char> want = full_render(doc.image, 100, w, h, scale);
    for (int y = 0; y < h; ++y) {
        EXPECT_TRUE(std::equal(want.begin() + y * w * 4, want.begin() + (y + 1) * w * 4, out.begin() + y * pitch));
        EXPECT_EQ(std::vector<unsigned char>(12, 0xEE),
                  std::vector<unsigned char>(out.begin() + y * pitch + w * 4, out.begin() + (y + 1) * pitch));
    }
    nsvgDeleteRasterizer(r);
    reveal_cache_free(cache);
}

// Without memory for checkpoints the canvas still gets every count right, by drawing from zero.
TEST(RevealCache, CheckpointsThatCannotBeKeptOnlyCostTime) {
    Parsed doc(fixture_background(9, 120));
    const int w = 160, h = 120;
    const float scale = static_cast<float>(w) / doc.image->width;
    RevealCache* cache = reveal_cache_create(&vis.seams, doc.image, w, h, scale, 10);
    ASSERT_NE(nullptr, cache);
    // Static, because a lambda that converts to a plain function pointer cannot capture locals.
    static int checkpoint_attempts;
    checkpoint_attempts = 0;
    // Swapped in only after creation, so the cache exists and just its later allocations fail.
    vis.seams.alloc = [](VisualsAlloc what, size_t) -> void* {
        if (what == ALLOC_REVEAL_CACHE) ++checkpoint_attempts;
        return nullptr;
    };
    NSVGrasterizer* r = nsvgCreateRasterizer();
    std::vector<unsigned char> out(static_cast<size_t>(w) * h * 4);
    // From all 121 shapes down twice, then up by one.
    for (int q : {121, 55, 30, 31}) {
        ASSERT_EQ(1, reveal_cache_render(cache, r, q));
        reveal_cache_finish(cache, out.data(), w * 4);
        EXPECT_TRUE(full_render(doc.image, q, w, h, scale) == out) << "q = " << q;
    }
    vis.seams.alloc = nullptr;
    EXPECT_GT(checkpoint_attempts, 0);
    for (int k = 0; k <= cache->checkpoint_count; ++k) EXPECT_EQ(nullptr, cache->checkpoints[k]);
    nsvgDeleteRasterizer(r);
    reveal_cache_free(cache);
}

TEST(RevealCache, CreationFailsCleanlyWithoutMemory) {
    Parsed doc(fixture_background(9, 20));
    static int calls, fail_at;
    for (fail_at = 0; fail_at < 4; ++fail_at) {
        calls = 0;
        // With fail_at 2, calls 0 and 1 succeed and the third returns null.
        vis.seams.alloc = [](VisualsAlloc, size_t n) -> void* { return calls++ == fail_at ? nullptr : malloc(n); };
        EXPECT_EQ(nullptr, reveal_cache_create(&vis.seams, doc.image, 64, 48, 0.0625f, 4)) << "failing allocation " << fail_at;
    }
    vis.seams.alloc = nullptr;
}

}  // namespace
