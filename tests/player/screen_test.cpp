/*
 * Draws the track list, transport bar and badge into off-screen canvases and checks the pixels,
 * along with the time text and the badge's press handling. Most drawing tests build a "got" canvas
 * through the player's own drawing calls and a "want" canvas from plain text or label calls at
 * literal positions, then compare the two whole or within a box. Literal pixel checks back this
 * up, so an error shared by both canvases can still show. Each test gets a freshly initialised
 * Player and sets row states and the channel number by hand; no test here starts the loader or
 * opens audio.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "player/buttons.h"
#include "player/config.h"
#include "player/player.h"
#include "player/screen.h"
#include "support/canvas.h"
#include "text/font.h"
#include "player/readme_view.h"

namespace {

constexpr uint32_t BACKDROP = 0xFF336699;  // ARGB; neither black, white nor grey
constexpr uint32_t WHITE = 0xFFFFFFFF;     // packed and ARGB alike
// Red, green and blue are equal in black and grey too, so the order of the colour bytes cannot
// affect a comparison with an ARGB pixel.
constexpr uint32_t BLACK_PACKED = 0xFF000000;
constexpr uint32_t GREY_PACKED = 0xFF808080;

class Screen : public ::testing::Test {
protected:
    // Initialises the Player in place, so the references below, bound when the fixture was
    // constructed, stay valid.
    void SetUp() override { player_init(player.get()); }
    // Writes the row directly, without a file or the loader; the title stays the one player_init
    // gave it.
    void set_row(int i, int32_t state, int32_t percent = 0) {
        player->catalogue.rows[i].state = state;
        player->catalogue.rows[i].load_percent = percent;
    }

    // Must stay declared before the references: members initialise in declaration order, and each
    // reference binds into this object.
    std::unique_ptr<Player> player = std::make_unique<Player>();
    PlayerConfig& player_config = player->config;
    int32_t& current_track = player->current_track;
    uint32_t& current_channel = player->current_channel;
    int32_t& paused = player->paused;
    ReadmeView& readme_view = player->readme_view;
};

// x, y of every pixel in the box that differs from the backdrop.
std::set<std::pair<int, int>> lit(const Canvas& c, int x0, int y0, int x1, int y1, uint32_t backdrop) {
    std::set<std::pair<int, int>> out;
    // Both corners are inclusive. Only positions are kept, so two equal sets may still differ in
    // colour; tests that care check the colour separately.
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (c.at(x, y) != backdrop) out.insert({x, y});
    return out;
}

}  // namespace

TEST_F(Screen, RowsShowStateSuffixAndColour) {
    set_row(0, TRACK_READY, 100);
    set_row(1, TRACK_READY, 100);
    set_row(2, TRACK_LOADING, 42);
    set_row(3, TRACK_MISSING);
    set_row(4, TRACK_QUEUED);
    Canvas got(640, 480, BACKDROP);
    draw_track_list(got.renderer, player.get());

    // Row 0 is current but nothing has started (channel 0): white, no mark, no time.
    Canvas want(640, 480, BACKDROP);
    // Rows are 8 pixels apart: row i has its top at 350 + 8 * i, so row 4 is at 382.
    draw_text(want.renderer, "00. Tide Hours", 10, 350, WHITE);
    draw_text(want.renderer, "01. Static Bloom", 10, 358, BLACK_PACKED);
    draw_text(want.renderer, "02. Iron Lullaby  (Loading... 42%)", 10, 366, GREY_PACKED);
    draw_text(want.renderer, "03. Hollow Antenna  (Insert disk to load)", 10, 374, GREY_PACKED);
    draw_text(want.renderer, "04. gHoSt", 10, 382, GREY_PACKED);
    EXPECT_TRUE(got.same_pixels(want));

    // The first column of each row's leading "0" glyph, in the row's colour.
    EXPECT_EQ(0xFFFFFFFFu, got.at(10, 351));
    EXPECT_EQ(0xFF000000u, got.at(10, 359));
    EXPECT_EQ(0xFF808080u, got.at(10, 367));
}

TEST_F(Screen, BeforeAnyTrackRowZeroIsGreyWithoutMark) {
    current_channel = 5;  // even with a channel, a row that is not ready gets no mark
    Canvas got(640, 480, BACKDROP);
    draw_track_list(got.renderer, player.get());
    Canvas want(640, 480, BACKDROP);
    draw_text(want.renderer, "00. Tide Hours", 10, 350, GREY_PACKED);
    // The band spans the full width, so a mark at x 100 or a time after it would add pixels. It
    // stops at 356, before row 1 begins at 358.
    EXPECT_EQ(lit(want, 0, 350, 639, 356, BACKDROP), lit(got, 0, 350, 639, 356, BACKDROP));
}

TEST_F(Screen, PlayAndPauseMarksAfterDefaultRowZero) {
    set_row(0, TRACK_READY, 100);
    current_channel = 9;  // no channel the audio binding knows: position and length read as 0

    std::set<std::pair<int, int>> play;
    // First and last y of each column of the triangle, from x 100: two columns of 7 pixels, then
    // 5, 3 and 1.
    const int play_rows[5][2] = {{350, 356}, {350, 356}, {351, 355}, {352, 354}, {353, 353}};
    for (int i = 0; i < 5; ++i)
        for (int y = play_rows[i][0]; y <= play_rows[i][1]; ++y) play.insert({100 + i, y});
    std::set<std::pair<int, int>> pause;
    // Two bars, each two pixels wide; x 102 is the gap between them.
    for (int x : {100, 101, 103, 104})
        for (int y = 350; y <= 356; ++y) pause.insert({x, y});

    const std::pair<int, std::set<std::pair<int, int>>> cases[] = {{0, play}, {1, pause}};
    for (const auto& [is_paused, mark] : cases) {
        SCOPED_TRACE(is_paused ? "paused" : "playing");
        paused = is_paused;
        Canvas got(640, 480, BACKDROP);
        draw_track_list(got.renderer, player.get());
        // Between the line text (ends at x 93) and the time text (starts x 106) only the mark.
        EXPECT_EQ(mark, lit(got, 94, 348, 105, 358, BACKDROP));
        for (const auto& p : mark) EXPECT_EQ(0xFFFFFFFFu, got.at(p.first, p.second));

        Canvas want(640, 480, BACKDROP);
        // The time text begins with a space. Characters advance 6 pixels, so text placed at 106
        // shows its first digit at 112.
        draw_text(want.renderer, "0:00/0:00", 112, 350, WHITE);
        EXPECT_EQ(lit(want, 106, 348, 639, 358, BACKDROP), lit(got, 106, 348, 639, 358, BACKDROP));
    }
}

TEST_F(Screen, TimeTextRoundsHalvesAwayAndFloorsAtZero) {
    const struct {
        double seconds;
        int whole;
    } cases[] = {{59.5, 60}, {59.49, 59}, {3600.0, 3600}, {0.5, 1}, {0.49, 0}, {-0.5, 0}, {-3.0, 0}, {NAN, 0}, {1e30, INT32_MAX}};
    // NaN and negative values must give 0, and 1e30 must stop at INT32_MAX, because converting an
    // out-of-range double to an integer is undefined.
    for (const auto& c : cases) EXPECT_EQ(c.whole, whole_seconds(c.seconds)) << c.seconds;

    const struct {
        double position, length;
        const char* text;
    } texts[] = {{59.5, 3600.0, " 1:00/60:00"}, {59.49, 125.4, " 0:59/2:05"}, {0.0, 0.0, " 0:00/0:00"}, {-2.0, 9.5, " 0:00/0:10"}};
    // Both times are rounded before being split: 125.4 becomes 125, shown as 2:05. Minutes do not
    // roll over into hours, so 3600 shows as 60:00.
    for (const auto& t : texts) {
        char out[48];
        format_track_time(t.position, t.length, out, sizeof out);
        EXPECT_STREQ(t.text, out);
    }
    // Six bytes hold five characters and the terminator, so the text is cut before the slash.
    char small[6];
    format_track_time(59.5, 3600.0, small, sizeof small);
    EXPECT_STREQ(" 1:00", small);
}

TEST_F(Screen, HoverTintsOnlyTheHoveredButton) {
    const ButtonLayout layout = compute_button_layout(&player_config);
    Rect rects[BUTTON_COUNT];
    button_rects(&player_config, layout, rects);
    const int hover[BUTTON_COUNT] = {0, 0, 1, 0};
    Canvas got(640, 480, 0xFF000000);
    draw_transport_bar(got.renderer, &player_config, layout, hover);

    auto tinted = [&](int x, int y) {
        const uint32_t p = got.at(x, y);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // On black the hover tint reads as 32 per channel; the margin of 1 allows for rounding in
        // the blend.
        return std::abs(r - 32) <= 1 && std::abs(g - 32) <= 1 && std::abs(b - 32) <= 1;
    };
    for (int k = 0; k < BUTTON_COUNT; ++k) {
        // The top margin row holds no label pixels.
        EXPECT_EQ(k == 2, tinted(rects[k].x + 1, rects[k].y + 1)) << k;
    }
    // {210, 456, 44, 15}: left and top edges inside, right and bottom edges outside.
    EXPECT_TRUE(tinted(210, 456));
    // The last pixel inside: 210 + 44 - 1 = 253 and 456 + 15 - 1 = 470.
    EXPECT_TRUE(tinted(253, 470));
    EXPECT_EQ(0xFF000000u, got.at(209, 457));
    EXPECT_EQ(0xFF000000u, got.at(254, 457));
    EXPECT_EQ(0xFF000000u, got.at(215, 471));
    EXPECT_EQ(0xFF000000u, got.at(215, 455));
    // Labels go on top at full white: '<' at x 214 lights column 0 on row 3.
    EXPECT_EQ(0xFFFFFFFFu, got.at(214, 463));

    Canvas want(640, 480, 0xFF000000);
    for (int k = 0; k < BUTTON_COUNT; ++k) draw_text(want.renderer, BUTTON_LABELS[k], layout.x[k], 460, WHITE);
    // Checks one direction only: every label pixel must be white in the drawn bar, while the tint
    // may light others around it.
    for (const auto& p : lit(want, 0, 440, 639, 479, 0xFF000000)) EXPECT_EQ(0xFFFFFFFFu, got.at(p.first, p.second));
}

TEST_F(Screen, BadgeSitsInTheCornerWithItsShadow) {
    const struct {
        int w, h;
    } sizes[] = {{640, 480}, {800, 600}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        Canvas got(s.w, s.h, BACKDROP);
        const Rect badge_rect = badge_place(s.w, s.h);
        draw_badge(got.renderer, badge_rect);
        // Leaves 10 pixels to the right and below: 154 - 144 and 31 - 21. At 640x480 the corner is
        // (486, 449).
        const int fx = s.w - 154, fy = s.h - 31;
        EXPECT_EQ(fx, badge_rect.x);
        EXPECT_EQ(fy, badge_rect.y);
        EXPECT_EQ(144, badge_rect.w);
        EXPECT_EQ(21, badge_rect.h);

        Canvas want(s.w, s.h, BACKDROP);
        // The shadow goes first, so the white face covers it where they overlap.
        draw_badge_label(want.renderer, fx + 3, fy + 3, BLACK_PACKED);
        draw_badge_label(want.renderer, fx, fy, WHITE);
        EXPECT_TRUE(got.same_pixels(want));
        // Face: the T's top bar begins at the rectangle's corner. Shadow: the foot of the T's stem.
        EXPECT_EQ(0xFFFFFFFFu, got.at(fx, fy));
        // Row 22 lies below the 21-pixel-high rectangle, where only the shadow, shifted down by 3,
        // reaches.
        EXPECT_EQ(0xFF000000u, got.at(fx + 10, fy + 22));
        EXPECT_EQ(BACKDROP, got.at(fx - 1, fy));
    }
}

TEST_F(Screen, BadgeClickOpensTheReadme) {
    Canvas canvas(640, 480, BACKDROP);
    EXPECT_EQ(1, readme_badge_check(&readme_view, canvas.renderer, badge_place(640, 480), Press{500, 455}));
    EXPECT_EQ(1, readme_view.open);
    // The same press inside the badge now returns 0, because the view is already open.
    EXPECT_EQ(0, readme_badge_check(&readme_view, canvas.renderer, badge_place(640, 480), Press{500, 455}));
    EXPECT_EQ(350, readme_view.panel.x);
}
