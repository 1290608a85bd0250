/*
 * Builds the expected pixels by running the player's own drawing code on a fresh 640x480 canvas,
 * then compares them with a screenshot in the same coordinates. Text and badge expectations are
 * point lists, the README text a row-by-row mask, and the marks and transport rectangles are fixed
 * arithmetic. ReadmeReference::init() must run before text_mask(), which reads the stored
 * text_area; thumb() does not depend on it.
 */
#include "e2e/reference.h"

#include <SDL.h>

#include <cstdio>

#include "support/canvas.h"
#include "text/font.h"
#include "player/readme_view.h"

namespace e2e {

namespace {

constexpr uint32_t CANVAS_WHITE = 0xFFFFFFFFu;

// Keeps exact matches only: a pixel blended to anything short of full white is left out of the
// expectation.
std::vector<Point> lit(const Canvas& c) {
    std::vector<Point> points;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (c.at(x, y) == CANVAS_WHITE) points.push_back({x, y});
    return points;
}

// Indexed by row, so row_text() accepts 0 to 4 only.
const char* const TITLES[] = {"Tide Hours", "Static Bloom", "Iron Lullaby", "Hollow Antenna", "gHoSt"};

}  // namespace

std::vector<Point> text_pixels(const std::string& text, int x, int y) {
    Canvas c(640, 480);
    draw_text(c.renderer, text.c_str(), x, y, 0xFFFFFFFF);
    return lit(c);
}

std::vector<Point> badge_pixels(int x, int y) {
    Canvas c(640, 480);
    draw_badge_label(c.renderer, x, y, 0xFFFFFFFF);
    return lit(c);
}

// An empty point list gives 0. Details are appended to *why without clearing it, so one string can
// gather several checks.
int mismatches(const Screenshot& s, const std::vector<Point>& points, Rgb colour, std::string* why) {
    int bad = 0;
    for (const Point& p : points) {
        const Rgb got = s.at(p.x, p.y);
        if (got == colour) continue;
        if (why != nullptr && bad < 4) {
            *why += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")=" + to_string(got) + " ";
        }
        ++bad;
    }
    return bad;
}

std::string row_text(int row, bool missing) {
    char line[256];
    std::snprintf(line, sizeof line, "%02d. %s%s", row, TITLES[row], missing ? "  (Insert disk to load)" : "");
    return line;
}

int row_y(int row) { return 350 + 8 * row; }

// Text starts at x = 10 and advances 6 pixels per character: "00. Tide Hours" has 14, so e = 94
// and the triangle spans columns 100 to 104.
std::vector<Point> play_mark(const std::string& line, int y) {
    const int e = 10 + 6 * static_cast<int>(line.size());
    std::vector<Point> p;
    for (int r = 0; r < 7; ++r) p.push_back({e + 6, y + r}), p.push_back({e + 7, y + r});
    for (int r = 1; r <= 5; ++r) p.push_back({e + 8, y + r});
    for (int r = 2; r <= 4; ++r) p.push_back({e + 9, y + r});
    p.push_back({e + 10, y + 3});
    return p;
}

std::vector<Point> pause_mark(const std::string& line, int y) {
    const int e = 10 + 6 * static_cast<int>(line.size());
    std::vector<Point> p;
    for (int col : {6, 7, 9, 10})
        for (int r = 0; r < 7; ++r) p.push_back({e + col, y + r});
    return p;
}

// The mark's own pixels alone would also match a solid white block, so at least one pixel of the
// gap between the bars must not be white. The position assumes the row's text has no insert-disk
// suffix.
bool mark_is_pause(const Screenshot& s, int row) {
    const std::string line = row_text(row, false);
    const int e = 10 + 6 * static_cast<int>(line.size()), y = row_y(row);
    int gap_white = 0;
    for (int r = 1; r <= 5; ++r) gap_white += s.at(e + 8, y + r) == WHITE;
    return mismatches(s, pause_mark(line, y), WHITE) == 0 && gap_white < 5;
}

bool mark_is_play(const Screenshot& s, int row) {
    const std::string line = row_text(row, false);
    const int e = 10 + 6 * static_cast<int>(line.size()), y = row_y(row);
    const int corners_white = (s.at(e + 9, y) == WHITE) + (s.at(e + 9, y + 6) == WHITE) +
                              (s.at(e + 10, y) == WHITE) + (s.at(e + 10, y + 6) == WHITE);
    return mismatches(s, play_mark(line, y), WHITE) == 0 && corners_white < 4;
}

// k is 0 to 3. Each box is its label's with 4 pixels added on every side: 17 characters at x = 10
// give x = 6 and width 17 * 6 + 8 = 110.
Rect transport_rect(int k) {
    static const Rect rects[4] = {{6, 456, 110, 15}, {132, 456, 62, 15}, {210, 456, 44, 15}, {270, 456, 44, 15}};
    return rects[k];
}

void ReadmeReference::init() {
    Canvas c(640, 480);
    ReadmeView readme_view{};
    readme_open(&readme_view, c.renderer);
    panel = readme_view.panel;
    text_area = readme_view.text_area;
    track = readme_view.track;
    close_box = readme_view.close_box;
    max_scroll = readme_view.max_scroll;
    scrollbar_shown = readme_view.scrollbar_shown;
}

std::vector<uint8_t> ReadmeReference::text_mask(int scroll) const {
    Canvas c(640, 480);
    ReadmeView readme_view{};
    readme_open(&readme_view, c.renderer);
    readme_scroll_to(&readme_view, scroll);
    readme_draw(&readme_view, c.renderer, 640, 480);
    std::vector<uint8_t> mask;
    // 0xDC is 220, the same grey as README_TEXT, and the scan order matches screen_text_mask(), so
    // the two masks compare index by index.
    for (int y = text_area.y; y < text_area.y + text_area.h; ++y)
        for (int x = text_area.x; x < text_area.x + text_area.w; ++x) mask.push_back(c.at(x, y) == 0xFFDCDCDCu);
    return mask;
}

Rect ReadmeReference::thumb(int scroll) const {
    Canvas c(640, 480);
    ReadmeView readme_view{};
    readme_open(&readme_view, c.renderer);
    readme_scroll_to(&readme_view, scroll);
    // Nothing is drawn here, so the thumb is brought up to date explicitly after the scroll.
    readme_update_thumb(&readme_view);
    return readme_view.thumb;
}

std::vector<uint8_t> screen_text_mask(const Screenshot& s, Rect text_area) {
    std::vector<uint8_t> mask;
    for (int y = text_area.y; y < text_area.y + text_area.h; ++y)
        for (int x = text_area.x; x < text_area.x + text_area.w; ++x) mask.push_back(s.at(x, y) == README_TEXT);
    return mask;
}

// Different sizes give -1, which a test for 0 rejects; two empty masks count as equal.
int mask_differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// Only the outermost matching rows are reported; a break between them goes unnoticed.
std::pair<int, int> thumb_fill_rows(const Screenshot& s, Rect track) {
    const int x = track.x + track.w / 2;
    int first = -1, last = -1;
    for (int y = track.y; y < track.y + track.h; ++y) {
        if (s.at(x, y) == THUMB) {
            if (first < 0) first = y;
            last = y;
        }
    }
    return {first, last};
}

}  // namespace e2e
