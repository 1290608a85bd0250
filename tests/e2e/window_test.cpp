// The real player in a real X window: the main screen's exact pixels, keyboard and mouse
// transport, hover, pausing what reaches the speaker, and quitting.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "audio/mod_fixture.h"
#include "e2e/harness.h"
#include "e2e/reference.h"

using namespace e2e;

namespace {

// Pixel lists worked out once and compared with many screenshots. The second index of row picks
// the text: 0 is the plain title of a ready track, 1 the title with the insert-disk suffix.
struct Expected {
    std::vector<Point> row[5][2];  // [row][missing]
    std::vector<Point> labels;
    std::vector<Point> face, shadow_only;

    Expected() {
        for (int r = 0; r < 5; ++r)
            for (int m = 0; m < 2; ++m) row[r][m] = text_pixels(row_text(r, m != 0), 10, row_y(r));
        const char* names[4] = {"Space: Play/Pause", "Esc: Quit", "< Prev", "Next >"};
        // Left edges of the four labels, in the same order as names. The clicks below at y 463
        // land on these labels, so a changed layout means changing both.
        const int xs[4] = {10, 136, 214, 274};
        for (int k = 0; k < 4; ++k) {
            const std::vector<Point> p = text_pixels(names[k], xs[k], 460);
            labels.insert(labels.end(), p.begin(), p.end());
        }
        face = badge_pixels(486, 449);
        // The shadow shows wherever the face does not cover it.
        for (const Point& p : badge_pixels(489, 452)) {
            // The shadow is the same label moved by (3, 3) and lies under the white face. Points
            // in both lists show white, so they must be left out before shadow_only is compared
            // with black.
            const bool covered = std::any_of(face.begin(), face.end(), [&](Point f) { return f.x == p.x && f.y == p.y; });
            if (!covered) shadow_only.push_back(p);
        }
    }
};

// Built on the first call and then shared, so the polling conditions don't draw the texts again
// for each screenshot.
const Expected& expected() {
    static const Expected e;
    return e;
}

// Looks only at the points the text lights. Other lit pixels nearby, such as the moving art, don't
// count against the row.
bool row_is(const Screenshot& s, int row, bool missing, Rgb colour) {
    return mismatches(s, expected().row[row][missing ? 1 : 0], colour) == 0;
}

// `current` white with the play (or pause) mark, `other` ready and black.
bool current_row(const Screenshot& s, int current, int other, bool paused = false) {
    const std::string line = row_text(current, false);
    // The mark's place depends on the text before it, so it is worked out from the same line that
    // is checked for white.
    const auto mark = paused ? pause_mark(line, row_y(current)) : play_mark(line, row_y(current));
    return row_is(s, current, false, WHITE) && row_is(s, other, false, BLACK) && mismatches(s, mark, WHITE) == 0;
}

// For failure messages: lists each colour and text variant that fits a row exactly. A row with
// nothing after its colon fits none of them, for example while half drawn or in another colour.
std::string describe_rows(const Screenshot& s) {
    std::string why;
    for (int r = 0; r < 5; ++r) {
        why += "row " + std::to_string(r) + ":";
        for (Rgb c : {WHITE, BLACK, GREY})
            for (int m = 0; m < 2; ++m)
                if (row_is(s, r, m != 0, c)) why += " " + to_string(c) + (m ? "+suffix" : "");
        why += "\n";
    }
    return why;
}

// True for an empty list too, so a caller expecting silence must also check that frames were
// captured.
bool all_zero(const std::vector<Frame>& frames) {
    return std::all_of(frames.begin(), frames.end(), [](Frame f) { return f == Frame{0, 0}; });
}

// Tint check of one transport rectangle, on pixels that stayed the same without the mouse over it.
struct TintCount {
    // static_px counts the pixels fit for judging. tinted and unchanged never count the same
    // pixel, and one that changed in some other way is in neither.
    int static_px = 0, tinted = 0, unchanged = 0;
};
TintCount compare_rect(const Screenshot& before, const Screenshot& hover, const Screenshot& after, Rect r,
                       const std::vector<Point>& labels) {
    TintCount t;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            // Label pixels are white, and a blend towards white leaves 255 at 255, so they would
            // wrongly count as unchanged.
            if (std::any_of(labels.begin(), labels.end(), [&](Point p) { return p.x == x && p.y == y; })) continue;
            const Rgb a = before.at(x, y), b = after.at(x, y), h = hover.at(x, y);
            // A pixel that differs between the two shots without the mouse belongs to moving art,
            // so a change in the hover shot would prove nothing.
            if (!(a == b)) continue;
            ++t.static_px;
            if (h == a) ++t.unchanged;
            auto near_tint = [](int base, int got) {
                // The tint is white blended in at 32/255. A channel at 0 becomes 32, one at 100
                // becomes 100 + 155 * 32 / 255 = 119. The tolerance of 2 allows for rounding in
                // the drawing.
                const int want = base + (255 - base) * 32 / 255;
                return std::abs(want - got) <= 2;
            };
            // Near white the tint is smaller than the tolerance: 240 should become 241, so an
            // untouched 240 would pass. Requiring a real change keeps it out.
            if (near_tint(a.r, h.r) && near_tint(a.g, h.g) && near_tint(a.b, h.b) && !(h == a)) ++t.tinted;
        }
    return t;
}

class MainScreen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xserver.start()) << "Xvfb did not start"; }
    XServer xserver;
};

}  // namespace

TEST_F(MainScreen, LayoutTransportKeysClicksAndPause) {
    Album album("main");
    // Placed before the player starts. It gives rows 0 and 1 as the only ready ones, which the key
    // and click steps below rely on.
    album.put_track("staticBloom.mo3", make_mod());
    PlayerRun p;
    ASSERT_TRUE(p.start(album, true)) << p.errors();
    const Window& w = p.window;

    // Starter playing (white, play mark), disk-1 track found and loaded (black), the rest missing.
    Screenshot s;
    const bool settled = w.wait_for(
        [](const Screenshot& shot) {
            return current_row(shot, 0, 1) && mark_is_play(shot, 0) && row_is(shot, 2, true, GREY) &&
                   row_is(shot, 3, true, GREY) && row_is(shot, 4, true, GREY);
        },
        20000, &s);
    ASSERT_TRUE(settled) << describe_rows(s) << p.errors();
    std::string why;
    EXPECT_EQ(0, mismatches(s, expected().labels, WHITE, &why)) << why;
    EXPECT_EQ(0, mismatches(s, expected().face, WHITE, &why)) << why;
    EXPECT_EQ(0, mismatches(s, expected().shadow_only, BLACK, &why)) << why;
    EXPECT_TRUE(w.save_png(build_dir() + "/tests/e2e-main-screen.png"));

    // Space pauses: the mark turns into bars and the speaker gets silence; Space again resumes.
    w.move(600, 200);
    w.focus();
    w.key("space");
    EXPECT_TRUE(w.wait_for([](const Screenshot& shot) { return mark_is_pause(shot, 0); }, 5000, &s))
        << describe_rows(s);
    // Lets sound already queued at the moment of pausing reach the capture file, so that only
    // frames written during the pause are read from quiet_from on.
    sleep_ms(300);
    const uintmax_t quiet_from = file_size_or_zero(p.capture_file);
    sleep_ms(500);
    const std::vector<Frame> quiet = read_frames(p.capture_file, quiet_from);
    // Half a second at 44100 Hz is about 22050 frames, so 4000 is a loose lower limit. Without it
    // an empty capture would pass as silence.
    EXPECT_GT(quiet.size(), 4000u) << "the device stopped writing while paused";
    EXPECT_TRUE(all_zero(quiet)) << "sound reached the speaker while paused";

    w.key("space");
    EXPECT_TRUE(w.wait_for([](const Screenshot& shot) { return mark_is_play(shot, 0); }, 5000, &s));
    sleep_ms(200);
    const uintmax_t loud_from = file_size_or_zero(p.capture_file);
    sleep_ms(400);
    const std::vector<Frame> loud = read_frames(p.capture_file, loud_from);
    EXPECT_GT(loud.size(), 4000u);
    EXPECT_FALSE(all_zero(loud)) << "no sound after resuming";

    // The "Space: Play/Pause" button does the same.
    w.click(50, 463);
    EXPECT_TRUE(w.wait_for([](const Screenshot& shot) { return mark_is_pause(shot, 0); }, 5000, &s))
        << describe_rows(s);
    w.click(50, 463);
    EXPECT_TRUE(w.wait_for([](const Screenshot& shot) { return mark_is_play(shot, 0); }, 5000, &s))
        << describe_rows(s);

    // Hover tints "< Prev" and nothing else; taken between two shots without the mouse, on pixels
    // the animated art left alone.
    bool hover_checked = false;
    // The art may move behind the buttons, so up to four rounds are tried until one gives enough
    // still pixels.
    for (int attempt = 0; attempt < 4 && !hover_checked; ++attempt) {
        w.move(600, 200);
        const Screenshot before = w.shot();
        w.move(232, 463);
        // Gives the player time to draw a frame with the new mouse position before the shot.
        sleep_ms(80);
        const Screenshot hover = w.shot();
        w.move(600, 200);
        sleep_ms(80);
        const Screenshot after = w.shot();
        ASSERT_TRUE(before.ok() && hover.ok() && after.ok());
        TintCount t[4];
        bool enough = true;
        for (int k = 0; k < 4; ++k) {
            const Rect r = transport_rect(k);
            t[k] = compare_rect(before, hover, after, r, expected().labels);
            // At least half of each rectangle must have held still: one of 60x16 needs 480 of its
            // 960 pixels. Label pixels are not in static_px but do count in the area.
            enough = enough && t[k].static_px * 2 >= r.w * r.h;
        }
        if (!enough) continue;
        hover_checked = true;
        // Percentages in whole numbers: of 1000 still pixels 970 must be tinted. The slack covers
        // pixels that changed only during the hover shot or are too near white to show the tint.
        EXPECT_GE(t[2].tinted * 100, t[2].static_px * 97) << t[2].tinted << " of " << t[2].static_px;
        for (int k : {0, 1, 3})
            EXPECT_GE(t[k].unchanged * 100, t[k].static_px * 99) << "button " << k << ": " << t[k].unchanged << " of "
                                                                 << t[k].static_px;
        EXPECT_EQ(0, mismatches(hover, expected().labels, WHITE, &why)) << why;
    }
    EXPECT_TRUE(hover_checked) << "the art never held still long enough around the transport bar";

    // Keys move between the two ready rows, wrapping both ways.
    struct Step {
        // The steps form a chain, each starting from the row the one before left playing. Right
        // from row 1 passes the missing rows 2 to 4 and wraps to row 0.
        const char* key;
        int current;
    } keys[] = {{"Right", 1}, {"Right", 0}, {"Left", 1}, {"Left", 0}, {"period", 1}, {"comma", 0}};
    w.focus();
    for (const Step& step : keys) {
        w.key(step.key);
        // Only rows 0 and 1 are ready, so the one not playing is 1 - current and must have turned
        // black.
        const int other = 1 - step.current;
        EXPECT_TRUE(w.wait_for([&](const Screenshot& shot) { return current_row(shot, step.current, other); }, 5000, &s))
            << step.key << "\n"
            << describe_rows(s);
    }

    // The transport buttons and the track lines.
    struct Click {
        // Window coordinates and the row expected to play afterwards. The expected rows alternate,
        // so a click that does nothing leaves the wrong row white and its wait times out.
        const char* what;
        int x, y, current;
    } clicks[] = {
        {"Next >", 290, 463, 1}, {"< Prev", 230, 463, 0}, {"row 1", 20, 361, 1}, {"row 0", 93, 356, 0},
    };
    for (const Click& c : clicks) {
        w.click(c.x, c.y);
        const int other = 1 - c.current;
        EXPECT_TRUE(w.wait_for([&](const Screenshot& shot) { return current_row(shot, c.current, other); }, 5000, &s))
            << c.what << "\n"
            << describe_rows(s);
    }

    w.focus();
    w.key("Escape");
    EXPECT_EQ(0, p.process.wait_exit(5000));
    EXPECT_NE(std::string::npos, p.output().find("Playing musicdisk. Press ESC to quit\n")) << p.output();
}

TEST_F(MainScreen, QuitButtonEndsWithStatusZero) {
    Album album("quit");
    PlayerRun p;
    ASSERT_TRUE(p.start(album, false)) << p.errors();
    Screenshot s;
    // Waits until the labels are drawn, so the click doesn't come before the button is on screen.
    ASSERT_TRUE(p.window.wait_for(
        [](const Screenshot& shot) { return mismatches(shot, expected().labels, WHITE) == 0; }, 20000, &s));
    // Inside "Esc: Quit", which starts at x 136, well before "< Prev" at 214.
    p.window.click(160, 463);
    EXPECT_EQ(0, p.process.wait_exit(5000)) << p.errors();
}
