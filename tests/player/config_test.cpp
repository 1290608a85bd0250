#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/config.h"
#include "player/player.h"
#include "support/canvas.h"

namespace {

void set_ready_rows(PlayerConfig* config, std::initializer_list<int> ready, int count = 5) {
    fill_player_config(config);
    config->track_count = count;
    for (int i = 0; i < MAX_TRACKS; ++i) config->tracks[i].state = TRACK_MISSING;
    for (int i : ready) config->tracks[i].state = TRACK_READY;
}

}  // namespace

TEST(Config, DefaultsAfterFilling) {
    auto player = std::make_unique<Player>();
    float*& bar_levels = player->bar_levels;
    ASSERT_EQ(1, player_init(player.get()));
    const PlayerConfig& c = player->config;
    EXPECT_EQ(640, c.window_w);
    EXPECT_EQ(480, c.window_h);
    EXPECT_EQ(64, c.bar_count);
    EXPECT_EQ(0xFF808080u, c.colour_other);
    EXPECT_STREQ("Playing musicdisk. Press ESC to quit", c.status_line);
    ASSERT_EQ(5, c.track_count);
    const char* titles[] = {"Tide Hours", "Static Bloom", "Iron Lullaby", "Hollow Antenna", "gHoSt"};
    for (int i = 0; i < c.track_count; ++i) {
        const TrackEntry& t = c.tracks[i];
        EXPECT_EQ(i, t.number);
        EXPECT_STREQ(titles[i], t.title);
        EXPECT_EQ(TRACK_UNCHECKED, t.state.load());
        EXPECT_EQ(0, t.load_percent.load());
        EXPECT_EQ(0, t.loaded.load());
        EXPECT_EQ(0u, t.audio_handle.load());
        EXPECT_EQ(i == 0 ? 1 : 0, t.play_when_ready);
    }
    EXPECT_STREQ("../tracks/staticBloom.mo3", c.tracks[1].path);
    ASSERT_NE(nullptr, bar_levels);
    for (int i = 0; i < c.bar_count; ++i) EXPECT_EQ(0.0f, bar_levels[i]);
    free_bar_levels(player.get());
    EXPECT_EQ(nullptr, bar_levels);
}

TEST(Config, OverlongTitleAndPathAreCut) {
    auto owner = std::make_unique<PlayerConfig>();
    PlayerConfig& player_config = *owner;
    const std::string title(200, 't');
    const std::string path(600, 'p');
    const DefaultTrack table[] = {{7, title.c_str(), path.c_str()}};
    load_track_table(&player_config, table, 1);
    EXPECT_EQ(title.substr(0, 127), player_config.tracks[0].title);
    EXPECT_EQ(path.substr(0, 511), player_config.tracks[0].path);
    EXPECT_EQ(7, player_config.tracks[0].number);
    EXPECT_EQ(1, player_config.track_count);
}

TEST(Config, NextAndPrevReadyTrack) {
    struct Case {
        std::initializer_list<int> ready;
        int count;
        int start;
        int next;
        int prev;
    } cases[] = {
        {{0, 2}, 5, 0, 2, 2},
        {{0, 2}, 5, 2, 0, 0},
        {{0, 2}, 5, -1, 0, 2},
        {{3}, 5, 3, 3, 3},
        {{}, 5, 1, 1, 1},
        {{}, 5, -1, -1, -1},
        {{0, 1}, 0, 4, 4, 4},
        {{0, 1}, -2, 4, 4, 4},
        {{1, 4}, 5, 2, 4, 1},
    };
    auto config = std::make_unique<PlayerConfig>();
    for (const Case& c : cases) {
        set_ready_rows(config.get(), c.ready, c.count);
        EXPECT_EQ(c.next, next_ready_track(config.get(), c.start)) << "start " << c.start;
        EXPECT_EQ(c.prev, prev_ready_track(config.get(), c.start)) << "start " << c.start;
    }
}

TEST(Config, PointInRectEdges) {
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
                    SDL_SetRenderDrawColor(r, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
                }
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
