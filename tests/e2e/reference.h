// What the screen must show where its layout is exact: the pixels the player's own font and
// README viewer light, drawn off-screen and compared with the real window's screenshot.
#pragma once

#include <string>
#include <vector>

#include "e2e/harness.h"
#include "shared/draw.h"

namespace e2e {

struct Point {
    int x, y;
};

constexpr Rgb WHITE{255, 255, 255};
constexpr Rgb BLACK{0, 0, 0};
constexpr Rgb GREY{128, 128, 128};
constexpr Rgb README_TEXT{220, 220, 220};
constexpr Rgb HEADER_BAR{40, 40, 40};
constexpr Rgb THUMB{200, 200, 200};

// Pixels draw_text lights for `text` at (x, y).
std::vector<Point> text_pixels(const std::string& text, int x, int y);
// Pixels draw_badge_label lights at (x, y).
std::vector<Point> badge_pixels(int x, int y);

// How many of the points do not show exactly `colour` (a description of the first few in *why).
int mismatches(const Screenshot& s, const std::vector<Point>& points, Rgb colour, std::string* why = nullptr);

// The track-list line of a row as the list draws it: "NN. title", plus the insert-disk suffix.
std::string row_text(int row, bool missing);
int row_y(int row);

// The play mark (a triangle) or the pause mark (two bars) after a line of the given text.
std::vector<Point> play_mark(const std::string& line, int y);
std::vector<Point> pause_mark(const std::string& line, int y);

// The row shows the pause mark (the triangle's middle column is not lit), or the play mark (the
// bars' outer corners are not all lit).
bool mark_is_pause(const Screenshot& s, int row);
bool mark_is_play(const Screenshot& s, int row);

// The transport rectangles of the default layout, as the player computes them.
Rect transport_rect(int k);

// The README viewer on a 640x480 output, drawn by the viewer's own code at a given scroll.
struct ReadmeReference {
    Rect panel{}, text_area{}, track{}, close_box{};
    int max_scroll = 0;
    int scrollbar_shown = 0;

    void init();
    // 1 per text-area pixel lit in the text colour, row by row.
    std::vector<uint8_t> text_mask(int scroll) const;
    Rect thumb(int scroll) const;
};

// The same mask from a screenshot.
std::vector<uint8_t> screen_text_mask(const Screenshot& s, Rect text_area);
int mask_differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
// Rows of the thumb's fill seen in the middle column of the track: [first, last], or {-1, -1}.
std::pair<int, int> thumb_fill_rows(const Screenshot& s, Rect track);

}  // namespace e2e
