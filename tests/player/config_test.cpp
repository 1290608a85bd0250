#include <gtest/gtest.h>

#include <string>

#include "player/config.h"

namespace {

void set_ready_rows(std::initializer_list<int> ready, int count = 5) {
    fill_player_config();
    player_config.track_count = count;
    for (int i = 0; i < MAX_TRACKS; ++i) player_config.tracks[i].state = TRACK_MISSING;
    for (int i : ready) player_config.tracks[i].state = TRACK_READY;
}

}  // namespace

TEST(Config, DefaultsAfterFilling) {
    ASSERT_EQ(1, fill_player_config());
    const PlayerConfig& c = player_config;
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
    free_bar_levels();
    EXPECT_EQ(nullptr, bar_levels);
}

TEST(Config, OverlongTitleAndPathAreCut) {
    const std::string title(200, 't');
    const std::string path(600, 'p');
    const DefaultTrack table[] = {{7, title.c_str(), path.c_str()}};
    load_track_table(table, 1);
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
    for (const Case& c : cases) {
        set_ready_rows(c.ready, c.count);
        EXPECT_EQ(c.next, next_ready_track(c.start)) << "start " << c.start;
        EXPECT_EQ(c.prev, prev_ready_track(c.start)) << "start " << c.start;
    }
    free_bar_levels();
}

TEST(Config, PointInRectEdges) {
    const Rect r = {10, 20, 5, 3};
    struct Case {
        int x, y, inside;
    } cases[] = {{10, 20, 1}, {14, 22, 1}, {15, 20, 0}, {10, 23, 0}, {9, 20, 0}, {10, 19, 0}};
    for (const Case& c : cases) EXPECT_EQ(c.inside, point_in_rect(c.x, c.y, r)) << c.x << "," << c.y;
}
