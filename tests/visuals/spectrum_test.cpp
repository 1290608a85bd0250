#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "player/config.h"
#include "player/spectrum_feed.h"
#include "support/canvas.h"
#include "visuals/spectrum.h"

namespace {

constexpr uint32_t PAPER = 0xFFFFFFFF;
constexpr uint32_t INK = 0xFF000000;

// The layout and levels the player's frame hands to the spectrum, one set per test.
PlayerConfig player_config;
float* bar_levels = nullptr;

int fill_player_config() {
    fill_player_config(&player_config);
    bar_levels = static_cast<float*>(std::calloc(static_cast<size_t>(player_config.bar_count), sizeof(float)));
    return bar_levels != nullptr ? 1 : 0;
}
void free_bar_levels() {
    std::free(bar_levels);
    bar_levels = nullptr;
}

class Spectrum : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(1, fill_player_config());
        own_levels = bar_levels;
    }
    void TearDown() override {
        bar_levels = own_levels;  // a test may point bar_levels at its own array
        free_bar_levels();
    }
    void set_all_levels(float v) {
        for (int i = 0; i < player_config.bar_count; ++i) bar_levels[i] = v;
    }
    float* own_levels = nullptr;
};

// The player's own levels and layout, as its frame passes them.
void update_levels(uint32_t channel) { update_bar_levels(channel, bar_levels, player_config.bar_count); }
void draw_bars(SDL_Renderer* renderer) {
    const PlayerConfig& c = player_config;
    spectrum_draw(renderer, bar_levels,
                  SpectrumLayout{c.bar_count, c.bars_x, c.bars_y, c.bars_w, c.bars_h, c.window_w, c.window_h});
}

// Runs of black along one row, as [first, last] pairs.
std::vector<std::pair<int, int>> runs(const Canvas& c, int y) {
    std::vector<std::pair<int, int>> out;
    for (int x = 0; x < c.width(); ++x) {
        if (c.at(x, y) != INK) continue;
        if (!out.empty() && out.back().second == x - 1) {
            out.back().second = x;
        } else {
            out.push_back({x, x});
        }
    }
    return out;
}

// The black rows of one column, as [top, bottom]; {-1, -1} when none.
std::pair<int, int> column_extent(const Canvas& c, int x) {
    int top = -1, bottom = -1;
    for (int y = 0; y < c.height(); ++y) {
        if (c.at(x, y) != INK) continue;
        if (top < 0) top = y;
        bottom = y;
    }
    return {top, bottom};
}

}  // namespace

TEST_F(Spectrum, NothingIsDrawnBeforeAnyTrackPlayed) {
    update_levels(0);
    Canvas got(640, 480, PAPER);
    draw_bars(got.renderer);
    EXPECT_TRUE(got.same_pixels(Canvas(640, 480, PAPER)));
}

TEST_F(Spectrum, DefaultBarsFillSlotsOfFourOrFivePixelsWithOnePixelGaps) {
    set_all_levels(1.0f);
    Canvas got(640, 480, PAPER);
    draw_bars(got.renderer);

    const auto bars = runs(got, 72);
    ASSERT_EQ(64u, bars.size());
    EXPECT_EQ(65, bars.front().first);
    EXPECT_EQ(330, bars.back().second);  // the last slot is 328..331, its gap at 331
    int wide_slots = 0;
    for (size_t i = 0; i + 1 < bars.size(); ++i) {
        const int slot = bars[i + 1].first - bars[i].first;
        const int width = bars[i].second - bars[i].first + 1;
        EXPECT_TRUE(slot == 4 || slot == 5) << i;
        EXPECT_EQ(slot - 1, width) << i;
        wide_slots += slot == 5;
    }
    // 267 pixels over 64 slots: 53 of 4 pixels and 11 of 5; the first wide one is bar 2 at x 73.
    EXPECT_EQ(11, wide_slots);
    EXPECT_EQ(std::make_pair(73, 76), bars[2]);
    // Full scale is the whole 70-pixel area on the baseline y 73.
    EXPECT_EQ(std::make_pair(3, 72), column_extent(got, 65));
    EXPECT_EQ(runs(got, 3), bars);
}

TEST_F(Spectrum, LevelsComeFromBinsAboveDcScaledAndClipped) {
    float fft[FFT_BINS] = {};
    fft[0] = 1.0f;      // DC: never shown
    fft[1] = 0.05f;     // exactly full scale
    fft[2] = 0.025f;    // half
    fft[3] = -0.2f;     // negative reads as silence
    fft[4] = 0.1f;      // clipped
    fft[5] = 0.0125f;   // a quarter: 17.5 pixels rounds to 18
    fft[6] = 0.0003f;   // 0.42 pixels: nothing drawn
    fft[64] = 0.05f;    // the last bar
    fft[65] = 0.05f;    // beyond bar_count
    spectrum_levels(fft, bar_levels, player_config.bar_count);

    const float want[] = {1.0f, 0.5f, 0.0f, 1.0f, 0.25f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(want[i], bar_levels[i]) << i;
    EXPECT_FLOAT_EQ(1.0f, bar_levels[63]);

    Canvas got(640, 480, PAPER);
    draw_bars(got.renderer);
    const std::pair<int, int> none = {-1, -1};
    const struct {
        int x;
        std::pair<int, int> extent;
    } columns[] = {{65, {3, 72}}, {69, {38, 72}}, {73, none}, {78, {3, 72}}, {82, {55, 72}}, {86, none}, {328, {3, 72}}};
    for (const auto& c : columns) EXPECT_EQ(c.extent, column_extent(got, c.x)) << "x " << c.x;
}

TEST_F(Spectrum, UpdateKeepsLevelsForChannelZeroAndZeroesThemWithoutData) {
    set_all_levels(0.75f);
    update_levels(0);
    EXPECT_FLOAT_EQ(0.75f, bar_levels[0]);
    EXPECT_FLOAT_EQ(0.75f, bar_levels[63]);
    // No audio library, or a handle it does not know: the FFT buffer stays zero.
    update_levels(0xDEAD);
    for (int i = 0; i < player_config.bar_count; ++i) ASSERT_FLOAT_EQ(0.0f, bar_levels[i]) << i;
}

TEST_F(Spectrum, NarrowSlotsKeepNoGap) {
    const struct {
        int bars_w;
        std::pair<int, int> span;
    } cases[] = {{128, {65, 192}}, {64, {65, 128}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("bars_w " + std::to_string(c.bars_w));
        player_config.bars_w = c.bars_w;
        set_all_levels(1.0f);
        Canvas got(640, 480, PAPER);
        draw_bars(got.renderer);
        const auto bars = runs(got, 40);
        ASSERT_EQ(1u, bars.size());
        EXPECT_EQ(c.span, bars[0]);
    }
}

TEST_F(Spectrum, GeometryFollowsTheOutputSizeWithLetterbox) {
    set_all_levels(1.0f);
    const struct {
        int w, h;
        int first_x;
        std::pair<int, int> extent;
        int last_x;  // last black pixel of the last bar
    } cases[] = {
        // s = 1, the spare width split evenly left and right.
        {1280, 480, 385, {3, 72}, 650},
        // s = 1.5: 97.5, 4.5, 400.5 and 105 round halves away from zero; 120 rows of letterbox above.
        {960, 960, 98, {125, 229}, 497},
        // s = 2: everything doubled.
        {1280, 960, 130, {6, 145}, 662},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Canvas got(c.w, c.h, PAPER);
        draw_bars(got.renderer);
        const auto bars = runs(got, c.extent.second);
        ASSERT_EQ(64u, bars.size());
        EXPECT_EQ(c.first_x, bars.front().first);
        EXPECT_EQ(c.last_x, bars.back().second);
        EXPECT_EQ(c.extent, column_extent(got, c.first_x));
    }
}

TEST_F(Spectrum, EmptyAreaDrawsNothing) {
    set_all_levels(1.0f);
    Canvas tiny(1, 1, PAPER);  // s = 1/640: the scaled height rounds to 0
    draw_bars(tiny.renderer);
    EXPECT_EQ(PAPER, tiny.at(0, 0));

    player_config.bar_count = 0;
    Canvas got(640, 480, PAPER);
    draw_bars(got.renderer);
    EXPECT_TRUE(got.same_pixels(Canvas(640, 480, PAPER)));
}

TEST_F(Spectrum, SlotEdgesFollowTheRunningSum) {
    // 29 / 6 summed three times is 79.49999999999999, which rounds to 79; 65 + 3 * step would give 80.
    float levels[6] = {1, 1, 1, 1, 1, 1};
    bar_levels = levels;
    player_config.bar_count = 6;
    player_config.bars_w = 29;
    Canvas got(640, 480, PAPER);
    draw_bars(got.renderer);
    const std::vector<std::pair<int, int>> want = {{65, 68}, {70, 73}, {75, 77}, {79, 82}, {84, 87}, {89, 92}};
    EXPECT_EQ(want, runs(got, 40));
}
