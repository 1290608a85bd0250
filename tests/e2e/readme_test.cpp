// The README viewer in the real window: opened from the badge, scrolled by wheel, track clicks
// and a thumb drag, closed by "[x]" and by a click outside. The text the window shows is compared
// pixel for pixel with what the viewer's own code draws at the scroll each input must produce.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>

#include "e2e/harness.h"
#include "e2e/reference.h"

using namespace e2e;

namespace {

class Readme : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
        ref.init();
    }
    XServer xserver;
    ReadmeReference ref;
};

bool labels_undimmed(const Screenshot& s) { return mismatches(s, text_pixels("< Prev", 214, 460), WHITE) == 0; }

// The open viewer at `scroll`: header bar, title and close box exact, text and thumb where the
// viewer's own drawing puts them.
struct ViewCheck {
    const ReadmeReference& ref;
    int scroll;
    std::string why;

    bool operator()(const Screenshot& s) {
        why.clear();
        const std::vector<Point> title = text_pixels("README", ref.panel.x + 8, ref.panel.y + 4);
        const std::vector<Point> close = text_pixels("[x]", ref.close_box.x, ref.close_box.y);
        std::vector<Point> bar;
        for (int y = ref.panel.y; y < ref.panel.y + 16; ++y)
            for (int x = ref.panel.x; x < ref.panel.x + ref.panel.w; ++x) {
                auto same = [&](Point p) { return p.x == x && p.y == y; };
                if (std::none_of(title.begin(), title.end(), same) && std::none_of(close.begin(), close.end(), same))
                    bar.push_back({x, y});
            }
        const int bar_bad = mismatches(s, bar, HEADER_BAR, &why) + mismatches(s, title, WHITE, &why) +
                            mismatches(s, close, WHITE, &why);
        const std::vector<uint8_t> want = ref.text_mask(scroll);
        const long lit = std::count(want.begin(), want.end(), 1);
        const int text_bad = lit < 1000 ? -1 : mask_differences(want, screen_text_mask(s, ref.text_area));
        const Rect t = ref.thumb(scroll);
        const auto rows = thumb_fill_rows(s, ref.track);
        const bool thumb_ok = rows.first == t.y + 1 && rows.second == t.y + t.h - 2;
        why += " text pixels off: " + std::to_string(text_bad) + "; thumb fill rows " + std::to_string(rows.first) +
               ".." + std::to_string(rows.second) + ", want " + std::to_string(t.y + 1) + ".." +
               std::to_string(t.y + t.h - 2);
        return bar_bad == 0 && text_bad == 0 && thumb_ok && !labels_undimmed(s);
    }
};

}  // namespace

TEST_F(Readme, BadgeWheelTrackDragAndClose) {
    ASSERT_TRUE(ref.scrollbar_shown) << "the notes fit the panel; nothing here would scroll";
    ASSERT_TRUE(ref.panel.x == 350 && ref.panel.y == 30 && ref.panel.w == 280 && ref.panel.h == 420);
    const int page = ref.text_area.h;
    ASSERT_GT(ref.max_scroll, page) << "the track-click steps below need more than one page";

    Album album("readme");
    PlayerRun p;
    ASSERT_TRUE(p.start(album, false)) << p.errors();
    const Window& w = p.window;
    ASSERT_TRUE(w.wait_for(labels_undimmed, 20000));

    Screenshot s;
    auto expect_view = [&](int scroll, const char* after) {
        ViewCheck check{ref, scroll, {}};
        EXPECT_TRUE(w.wait_for(std::ref(check), 5000, &s)) << after << ": " << check.why;
    };

    w.click(550, 460);  // the badge
    expect_view(0, "badge click");

    const int mid_x = ref.text_area.x + 100, mid_y = ref.text_area.y + 100;
    w.move(mid_x, mid_y);
    w.wheel(5);
    expect_view(24, "one notch down");
    w.wheel(5, 2);
    expect_view(72, "two more notches down");
    w.wheel(4, 5);
    expect_view(0, "five notches up, held at the top");

    // A click on the track below the thumb pages down, above it pages back.
    const int track_x = ref.track.x + ref.track.w / 2;
    w.click(track_x, ref.track.y + ref.track.h - 5);
    expect_view(page, "track click below the thumb");
    w.click(track_x, ref.track.y + 2);
    expect_view(0, "track click above the thumb");

    // Dragging the thumb past the bottom of the track ends at the last line; above the top, at 0.
    const Rect thumb = ref.thumb(0);
    w.move(track_x, thumb.y + thumb.h / 2);
    w.button_down();
    for (int y = thumb.y + 40; y <= 470; y += 60) w.move(track_x, y);
    w.move(track_x, 475);
    expect_view(ref.max_scroll, "thumb dragged below the track");
    w.wheel(5);
    expect_view(ref.max_scroll, "a notch down at the end");
    w.move(track_x, 200);
    w.move(track_x, 10);
    expect_view(0, "thumb dragged above the track");
    w.button_up();
    w.move(track_x, 300);
    expect_view(0, "mouse moved after the drag ended");

    // "[x]" closes; the badge opens again at the top; a click outside closes.
    w.wheel(5);
    expect_view(24, "scrolled before closing");
    w.click(600, 460);
    expect_view(24, "badge clicked while open");
    w.click(ref.close_box.x + 9, ref.close_box.y + 3);
    EXPECT_TRUE(w.wait_for(labels_undimmed, 5000)) << "still open after [x]";
    w.click(500, 460);
    expect_view(0, "reopened from the badge");
    w.click(200, 250);
    EXPECT_TRUE(w.wait_for(labels_undimmed, 5000)) << "still open after a click outside";

    // A click outside that lands on a transport button closes the notes and presses the button.
    ASSERT_TRUE(w.wait_for([](const Screenshot& shot) { return mark_is_play(shot, 0); }, 15000))
        << "the starter never played";
    w.click(500, 460);
    expect_view(0, "opened once more");
    w.click(50, 463);
    EXPECT_TRUE(w.wait_for([](const Screenshot& shot) { return labels_undimmed(shot) && mark_is_pause(shot, 0); }, 5000))
        << "the click on \"Space: Play/Pause\" did not both close the notes and pause";

    w.focus();
    w.key("Escape");
    EXPECT_EQ(0, p.process.wait_exit(5000)) << p.errors();
}
