/*
 * Checks the defaults a new player gets, the catalogue's row states and searches, and two small
 * helpers for hit testing and draw colours. Several tests are tables: a loop puts a catalogue into
 * a known state, makes the call and compares the outcome, with the start row or operation in the
 * failure text. The tests write row states directly, in the place a loader would, so no track has
 * to be read. The colour test is the one that starts SDL, and it compares the pixels of two
 * renderers instead of fixed values.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "album/catalogue.h"
#include "player/config.h"
#include "player/player.h"
#include "support/canvas.h"

namespace {

// Every row up to MAX_TRACKS is set, not just the first `count`, so a row past the count can be
// ready. A search that ignored the count would find it: with {0, 1} ready and a count of 0, the
// expected answer is still the start row.
void set_ready_rows(Catalogue* catalogue, std::initializer_list<int> ready, int count = 5) {
    catalogue_init(catalogue);
    catalogue->count = count;
    for (int i = 0; i < MAX_TRACKS; ++i) catalogue->rows[i].state = TRACK_MISSING;
    for (int i : ready) catalogue->rows[i].state = TRACK_READY;
}

}  // namespace

TEST(Config, DefaultsAfterFilling) {
    auto player = std::make_unique<Player>();
    player_init(player.get());
    const PlayerConfig& c = player->config;
    EXPECT_EQ(640, c.window_w);
    EXPECT_EQ(480, c.window_h);
    EXPECT_EQ(64, c.bar_count);
    EXPECT_LE(c.bar_count, MAX_BARS);
    EXPECT_EQ(0xFF808080u, c.colour_other);
    EXPECT_STREQ("Playing musicdisk. Press ESC to quit", c.status_line);
    const Catalogue& tracks = player->catalogue;
    // An assert, because the loop below indexes `titles`, which has five entries, by this count.
    ASSERT_EQ(5, tracks.count);
    const char* titles[] = {"Tide Hours", "Static Bloom", "Iron Lullaby", "Hollow Antenna", "gHoSt"};
    for (int i = 0; i < tracks.count; ++i) {
        const TrackEntry& t = tracks.rows[i];
        EXPECT_STREQ(titles[i], t.title);
        EXPECT_EQ(i == 0 ? 1 : 0, t.synthesised) << "only the starter is made in memory";
        EXPECT_EQ(TRACK_UNCHECKED, t.state.load());
        EXPECT_EQ(0, t.load_percent.load());
        EXPECT_EQ(0u, t.audio_handle.load());
        // Row 0 alone carries the play mark from the start, so the starter can begin without a
        // click once it is ready.
        EXPECT_EQ(i == 0 ? 1 : 0, t.play_when_ready);
    }
    EXPECT_STREQ("../tracks/staticBloom.mo3", tracks.rows[1].path);
    // The catalogue points at the player's own stop flag and has no copy of it, so a Player must
    // stay at one address after player_init.
    EXPECT_EQ(&player->stop_threads, tracks.stop);
    for (int i = 0; i < c.bar_count; ++i) EXPECT_EQ(0.0f, player->bar_levels[i]);
}

TEST(Config, OverlongTitleAndPathAreCut) {
    auto owner = std::make_unique<Catalogue>();
    Catalogue& catalogue = *owner;
    const std::string title(200, 't');
    const std::string path(600, 'p');
    const DefaultTrack table[] = {{title.c_str(), path.c_str(), 0}};
    load_track_table(&catalogue, table, 1);
    // The cut leaves room for the terminator: 127 of the 200 title characters are kept, and 511 of
    // the 600 path characters.
    EXPECT_EQ(title.substr(0, 127), catalogue.rows[0].title);
    EXPECT_EQ(path.substr(0, 511), catalogue.rows[0].path);
    EXPECT_EQ(1, catalogue.count);
    // Holds the longest line whole: the four characters of "00. " and 127 of title make 131, plus
    // the terminator.
    char line[256];
    track_line_text(&catalogue, 0, line, sizeof line);
    EXPECT_EQ("00. " + title.substr(0, 127), line) << "the list draws and a click hits the row's place";
}

// From start 2 with {1, 4} ready, next skips row 3 and gives 4, and prev gives 1. With {3} ready
// and start 3, both wrap round to 3 itself. A start of -1 means no current row: next begins at row
// 0 and prev at the last row.
TEST(Config, NextAndPrevReadyTrack) {
    struct Case {
        std::initializer_list<int> ready;
        int count;
        int start;
        int next;
        int prev;
        // Without wrapping, a failed search gives -1, while the two wrapping searches hand back
        // the start row unchanged.
        int next_no_wrap;
    } cases[] = {
        {{0, 2}, 5, 0, 2, 2, 2},
        {{0, 2}, 5, 2, 0, 0, -1},
        {{0, 2}, 5, -1, 0, 2, 0},
        {{3}, 5, 3, 3, 3, -1},
        {{}, 5, 1, 1, 1, -1},
        {{}, 5, -1, -1, -1, -1},
        {{0, 1}, 0, 4, 4, 4, -1},
        {{0, 1}, -2, 4, 4, 4, -1},
        {{1, 4}, 5, 2, 4, 1, 4},
    };
    auto catalogue = std::make_unique<Catalogue>();
    for (const Case& c : cases) {
        set_ready_rows(catalogue.get(), c.ready, c.count);
        EXPECT_EQ(c.next, next_ready_track(catalogue.get(), c.start)) << "start " << c.start;
        EXPECT_EQ(c.prev, prev_ready_track(catalogue.get(), c.start)) << "start " << c.start;
        EXPECT_EQ(c.next_no_wrap, next_ready_track_no_wrap(catalogue.get(), c.start)) << "start " << c.start;
    }
}

// Every transition from every state: a ready row is never taken back, a queued row waits for the
// loader, and a handle is published with the ready state.
TEST(Config, CatalogueTransitions) {
    // LOADED and REFUSED are the same call, catalogue_loaded; a handle of 0 is what makes it a
    // refusal.
    enum Op { FOUND, MISSING, PROGRESS, LOADED, REFUSED, TAKE };
    struct Case {
        Op op;
        int32_t from;
        int32_t to;
        int32_t percent;
    } cases[] = {
        {FOUND, TRACK_UNCHECKED, TRACK_QUEUED, 0},    {FOUND, TRACK_MISSING, TRACK_QUEUED, 0},
        {FOUND, TRACK_LOADING, TRACK_QUEUED, 0},      {FOUND, TRACK_READY, TRACK_READY, 100},
        {FOUND, TRACK_QUEUED, TRACK_QUEUED, 7},       {MISSING, TRACK_UNCHECKED, TRACK_MISSING, 0},
        {MISSING, TRACK_LOADING, TRACK_MISSING, 0},   {MISSING, TRACK_READY, TRACK_READY, 100},
        {MISSING, TRACK_QUEUED, TRACK_QUEUED, 7},     {PROGRESS, TRACK_MISSING, TRACK_LOADING, 42},
        {PROGRESS, TRACK_LOADING, TRACK_LOADING, 42}, {PROGRESS, TRACK_READY, TRACK_READY, 100},
        {LOADED, TRACK_LOADING, TRACK_READY, 100},    {LOADED, TRACK_UNCHECKED, TRACK_READY, 100},
        {REFUSED, TRACK_LOADING, TRACK_MISSING, 0},   {LOADED, TRACK_READY, TRACK_READY, 100},
        {TAKE, TRACK_QUEUED, TRACK_LOADING, 0},       {TAKE, TRACK_MISSING, TRACK_MISSING, 7},
    };
    auto owner = std::make_unique<Catalogue>();
    Catalogue* c = owner.get();
    for (const Case& k : cases) {
        catalogue_init(c);
        TrackEntry& row = c->rows[1];
        row.state = k.from;
        // 7 is a marker: a row that still shows 7 afterwards was not touched, while one that
        // changed state shows 0, 42 or 100.
        row.load_percent = k.from == TRACK_READY ? 100 : 7;
        row.audio_handle = k.from == TRACK_READY ? 9u : 0u;
        switch (k.op) {
            case FOUND: catalogue_found(c, 1); break;
            case MISSING: catalogue_missing(c, 1); break;
            case PROGRESS: catalogue_progress(c, 1, 42); break;
            // A row that is already ready holds 9 and is offered 5. The check below still wants 9,
            // so a second load must not replace a handle that may be playing.
            case LOADED: catalogue_loaded(c, 1, k.from == TRACK_READY ? 5u : 9u); break;
            case REFUSED: catalogue_loaded(c, 1, 0); break;
            // Taking gives the index of the queued row, here 1, and moves it to loading; with
            // nothing queued it gives -1 and row 1 keeps its state.
            case TAKE: EXPECT_EQ(k.to == TRACK_LOADING ? 1 : -1, catalogue_take_queued(c)); break;
        }
        EXPECT_EQ(k.to, row.state.load()) << "op " << k.op << " from " << k.from;
        EXPECT_EQ(k.percent, row.load_percent.load()) << "op " << k.op << " from " << k.from;
        EXPECT_EQ(k.to == TRACK_READY ? 9u : 0u, catalogue_handle(c, 1)) << "op " << k.op << " from " << k.from;
    }
    // Out-of-range rows are ignored.
    catalogue_found(c, -1);
    // MAX_TRACKS is the first index past the array, as -1 is the last one before it.
    catalogue_loaded(c, MAX_TRACKS, 3);
    EXPECT_EQ(0u, catalogue_handle(c, 99));
}

TEST(Config, PlayMarksStartTheFirstReadyRowOnce) {
    auto owner = std::make_unique<Catalogue>();
    Catalogue* c = owner.get();
    catalogue_init(c);
    catalogue_clear_wants(c);
    EXPECT_EQ(-1, catalogue_take_wanted_ready(c));
    // Marked in the order 3, 2 but taken as 2, 3: the lowest ready row goes first, whatever the
    // order of marking. Each take uses up its mark, so the third gives -1 although both rows are
    // still ready.
    catalogue_want(c, 3);
    catalogue_want(c, 2);
    EXPECT_EQ(-1, catalogue_take_wanted_ready(c)) << "marked rows that are not ready wait";
    c->rows[3].state = TRACK_READY;
    c->rows[2].state = TRACK_READY;
    EXPECT_EQ(2, catalogue_take_wanted_ready(c));
    EXPECT_EQ(3, catalogue_take_wanted_ready(c));
    EXPECT_EQ(-1, catalogue_take_wanted_ready(c));
}

TEST(Config, PointInRectEdges) {
    // Covers x 10 to 14 and y 20 to 22. The right and bottom edges are outside, so (14, 22) hits
    // while (15, 20) and (10, 23) miss.
    const Rect r = {10, 20, 5, 3};
    struct Case {
        int x, y, inside;
    } cases[] = {{10, 20, 1}, {14, 22, 1}, {15, 20, 0}, {10, 23, 0}, {9, 20, 0}, {10, 19, 0}};
    for (const Case& c : cases) EXPECT_EQ(c.inside, point_in_rect(c.x, c.y, r)) << c.x << "," << c.y;
}

// Opaque colours are drawn unblended for speed: every kind of draw, opaque or translucent, in any
// order, must leave the pixels that drawing everything blended leaves.
TEST(Config, DrawColourModeKeepsThePixelsOfBlendedDrawing) {
    ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO));
    // Opaque and translucent colours are mixed, so a blend mode left over from the colour before
    // would show. Alpha 0xFE is nearly opaque but must still blend, and alpha 0 must change
    // nothing.
    const uint32_t colours[] = {0xFFDCDCDCu, 0xA0000000u, 0xFF000000u, 0xE6141414u, 0xFFFFFFFFu, 0x20FFFFFFu,
                                0x01808080u, 0xFE102030u, 0x00FFFFFFu, 0xFF282828u};
    for (int kind = 0; kind < 2; ++kind) {
        SDL_Window* window = kind == 1 ? SDL_CreateWindow("colours", 0, 0, 64, 48, 0) : nullptr;
        Canvas ground(64, 48);
        SDL_Renderer* fast = kind == 1 ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : ground.renderer;
        Canvas plain(64, 48);
        ASSERT_NE(nullptr, fast);
        std::vector<SDL_Renderer*> renderers = {fast, plain.renderer};
        for (size_t k = 0; k < renderers.size(); ++k) {
            SDL_Renderer* r = renderers[k];
            // Both renderers get the same varied ground first; on a flat one, a missed blend could
            // leave the same pixels as a correct one.
            SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    SDL_SetRenderDrawColor(r, Uint8(x * 5), Uint8(y * 7), Uint8(x * y), 255);
                    SDL_RenderDrawPoint(r, x, y);
                }
            int i = 0;
            for (uint32_t c : colours) {
                if (k == 0) {
                    set_draw_colour(r, c);
                } else {
                    // Red is in the lowest byte and alpha in the highest: 0xFE102030 is red 0x30,
                    // green 0x20, blue 0x10, alpha 0xFE.
                    SDL_SetRenderDrawColor(r, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
                }
                // The shapes shift with each colour and overlap the earlier ones, so later colours
                // also blend over drawn pixels, not just over the ground.
                const SDL_Rect fill = {i * 3, i * 2, 30, 20};
                const SDL_Rect frame = {40 - i * 2, i * 3, 17, 11};
                const SDL_Point points[] = {{i, 40}, {i + 1, 40}, {i, 41}, {63 - i, 47 - i}};
                SDL_RenderFillRect(r, &fill);
                SDL_RenderDrawRect(r, &frame);
                SDL_RenderDrawPoints(r, points, 4);
                SDL_RenderDrawLine(r, 0, 47 - i, 63, i);
                ++i;
            }
        }
        std::vector<uint32_t> a(64 * 48), b(64 * 48);
        SDL_RenderReadPixels(fast, nullptr, SDL_PIXELFORMAT_RGB888, a.data(), 64 * 4);
        SDL_RenderReadPixels(plain.renderer, nullptr, SDL_PIXELFORMAT_RGB888, b.data(), 64 * 4);
        EXPECT_EQ(a, b) << (kind == 1 ? "window renderer" : "surface renderer");
        if (kind == 1) {
            SDL_DestroyRenderer(fast);
            SDL_DestroyWindow(window);
        }
    }
    SDL_Quit();
}
