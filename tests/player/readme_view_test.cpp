#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <string>
#include <vector>

#include "player/buttons.h"
#include "player/config.h"
#include "player/actions.h"
#include "player/widgets.h"
#include "player/player.h"
#include "support/canvas.h"
#include "text/font.h"
#include "text/readme_layout.h"
#include "player/readme_view.h"

namespace {

constexpr Rect BADGE_640 = {486, 449, 144, 21};
constexpr uint32_t TEXT_ARGB = 0xFFDCDCDC;

bool same(Rect a, Rect b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
std::string str(Rect r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
           std::to_string(r.h) + ")";
}
#define EXPECT_RECT(want, got) EXPECT_TRUE(same(want, got)) << "want " << str(want) << " got " << str(got)

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class Readme : public ::testing::Test {
protected:
    void SetUp() override {
        player_shell_init(&shell);
        shell.renderer = canvas.renderer;
        shell.layout = compute_button_layout(&player->config);
        pointer = Pointer{};
        reset_view();
    }
    void reset_view() {
        readme_view = ReadmeView{};
    }
    // Opens over `text` (kept alive by the fixture) on the canvas.
    void open_with(const std::string& text) {
        owned = text;
        readme_view.text = owned.c_str();
        readme_open(&readme_view, canvas.renderer);
    }
    // One frame's worth of the mouse at (x, y), as the player runs it: a press, when there is one,
    // offered to the widgets from the top down, then the held button for the drag, then the viewer drawn.
    void frame_at(int x, int y, uint32_t held, bool pressed) {
        pointer = pointer_next(x, y, held, pressed ? SDL_BUTTON_LMASK : 0);
        player->badge_rect = BADGE_640;
        if (pressed) route_press(&shell, Press{x, y});
        readme_follow_pointer(&readme_view, pointer);
        readme_draw(&readme_view, canvas.renderer, canvas.width(), canvas.height());
    }
    void press(int x, int y) { frame_at(x, y, SDL_BUTTON_LMASK, true); }
    void hold(int x, int y) { frame_at(x, y, SDL_BUTTON_LMASK, false); }
    void release() { frame_at(pointer.x, pointer.y, 0, false); }
    void frame() { frame_at(pointer.x, pointer.y, pointer.buttons, false); }

    std::unique_ptr<PlayerShell> owner = std::make_unique<PlayerShell>();
    PlayerShell& shell = *owner;
    Player* player = &shell.player;
    ReadmeView& readme_view = player->readme_view;
    int32_t& paused = player->paused;
    Canvas canvas{640, 480};
    std::string owned;
    Pointer pointer{};  // the frame's mouse, one sample a frame
};

struct Collected {
    std::vector<std::string> lines;
};

void collect(const ReadmeLine& line, void* context) {
    auto* c = static_cast<Collected*>(context);
    c->lines.push_back(line.blank ? "<blank>" : std::string(line.begin, line.end));
}

}  // namespace

TEST_F(Readme, LayoutFollowsTheOutputSize) {
    const struct {
        int w, h;
        Rect panel, text_area, track, close_box;
    } cases[] = {
        {640, 480, {350, 30, 280, 420}, {358, 54, 256, 388}, {616, 54, 6, 388}, {604, 34, 18, 7}},
        {1000, 480, {590, 30, 400, 420}, {598, 54, 376, 388}, {976, 54, 6, 388}, {964, 34, 18, 7}},
        {640, 300, {350, 30, 280, 240}, {358, 54, 256, 208}, {616, 54, 6, 208}, {604, 34, 18, 7}},
        {640, 200, {350, 30, 280, 180}, {358, 54, 256, 148}, {616, 54, 6, 148}, {604, 34, 18, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Canvas out(c.w, c.h);
        reset_view();
        readme_open(&readme_view, out.renderer);  // the embedded notes need a scrollbar at every one of these sizes
        EXPECT_EQ(1, readme_view.open);
        EXPECT_EQ(readme_text, readme_view.text);
        EXPECT_EQ(1, readme_view.scrollbar_shown);
        EXPECT_RECT(c.panel, readme_view.panel);
        EXPECT_RECT(c.text_area, readme_view.text_area);
        EXPECT_RECT(c.track, readme_view.track);
        EXPECT_RECT(c.close_box, readme_view.close_box);
        EXPECT_EQ(8, readme_view.line_height);
        EXPECT_EQ(readme_view.content_height - c.text_area.h, readme_view.max_scroll);
    }
}

TEST_F(Readme, ShortTextHasNoScrollbarAndIgnoresTheTrackArea) {
    open_with("just a few words\n\nand a second paragraph\n");
    EXPECT_EQ(0, readme_view.scrollbar_shown);
    EXPECT_RECT((Rect{358, 54, 264, 388}), readme_view.text_area);
    EXPECT_RECT((Rect{0, 0, 0, 0}), readme_view.track);
    EXPECT_EQ(24, readme_view.content_height);  // three display lines
    EXPECT_EQ(0, readme_view.max_scroll);
    press(618, 100);  // where the track would be
    EXPECT_EQ(1, readme_view.open);
    EXPECT_EQ(0, readme_view.dragging);
    EXPECT_EQ(0, readme_view.scroll);
    readme_on_wheel(&readme_view, -3);
    EXPECT_EQ(0, readme_view.scroll);
}

TEST_F(Readme, LineBreaking) {
    const struct {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"abc", 256, {"abc"}},
        {"abc\n", 256, {"abc"}},
        {"\n", 256, {"<blank>"}},
        {"abc\n\n", 256, {"abc", "<blank>"}},
        {"abc\n\ndef", 256, {"abc", "<blank>", "def"}},
        {"abc\ndef", 18, {"abc", "def"}},
        // Words wrap at the last space that fits; that one space goes to neither line.
        {"aaa bbb ccc", 30, {"aaa", "bbb", "ccc"}},
        // The space that would overflow is itself the break.
        {"abc def", 18, {"abc", "def"}},
        // Only one space is dropped; further spaces stay and are drawn as blank cells.
        {"ab   cd", 30, {"ab  ", "cd"}},
        // A word longer than the line breaks before the first unit that does not fit.
        {"abcdefgh", 30, {"abcde", "fgh"}},
        // A space at the very start of a line is no break point.
        {" abcd", 18, {" ab", "cd"}},
        // Bold marks take no width; a UTF-8 sequence is one unit.
        {"**abcde** x", 30, {"**abcde**", "x"}},
        {"a\xE2\x80\x93" "bc", 18, {"a\xE2\x80\x93" "b", "c"}},
        // A space at the wrap point followed by LF: the LF belongs to the wrapped line.
        {"abc \ndef", 18, {"abc", "def"}},
        {"", 256, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" at " + std::to_string(c.width));
        Collected got;
        const int n = readme_walk_lines(c.text, c.width, collect, &got);
        EXPECT_EQ(c.lines, got.lines);
        EXPECT_EQ(int(c.lines.size()), n);
    }
}

TEST_F(Readme, ContentHeightCountsDisplayLinesAndMaxScrollShowsTheLastAtTheBottom) {
    open_with(repeat("x\n", 60));
    EXPECT_EQ(480, readme_view.content_height);
    EXPECT_EQ(92, readme_view.max_scroll);
    readme_scroll_to(&readme_view, 1000);
    EXPECT_EQ(92, readme_view.scroll);
    readme_scroll_to(&readme_view, -5);
    EXPECT_EQ(0, readme_view.scroll);

    readme_scroll_to(&readme_view, 92);
    canvas.clear(0xFF000000);
    frame();
    // The last line sits at y 434, its 'x' lighting rows 436 and 440 in column 358.
    EXPECT_EQ(TEXT_ARGB, canvas.at(358, 440));
    EXPECT_EQ(TEXT_ARGB, canvas.at(358, 436));
    // Line 11 sits at y 50, half above the text area: clipped above y 54, drawn below.
    EXPECT_NE(TEXT_ARGB, canvas.at(358, 52));
    EXPECT_EQ(TEXT_ARGB, canvas.at(358, 56));
}

TEST_F(Readme, EmptyOrNullTextShowsTheNotFoundLine) {
    open_with("");
    EXPECT_EQ(8, readme_view.content_height);
    EXPECT_EQ(0, readme_view.scrollbar_shown);
    canvas.clear(0xFF000000);
    frame();
    Canvas want(264, 8, 0xFF000000);
    draw_text(want.renderer, "(readme.txt not found)", 0, 0, 0xFFDCDCDC);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 132; ++x)
            ASSERT_EQ(want.at(x, y) == TEXT_ARGB, canvas.at(358 + x, 54 + y) == TEXT_ARGB) << x << "," << y;
}

TEST_F(Readme, BoldStateRunsThroughLinesAboveTheView) {
    const struct {
        const char* first_line;
        bool bold;
    } cases[] = {{"**", true}, {"plain", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_line);
        reset_view();
        open_with(std::string(c.first_line) + "\n" + repeat("x\n", 70));
        readme_scroll_to(&readme_view, readme_view.max_scroll);  // the first line is far above the view
        canvas.clear(0xFF000000);
        frame();
        // The last line's 'x' at y 434: its first column, shifted one pixel right when bold.
        EXPECT_EQ(c.bold, canvas.at(359, 436) == TEXT_ARGB);
        EXPECT_EQ(TEXT_ARGB, canvas.at(358, 436));
    }
}

TEST_F(Readme, ThumbSizeAndPosition) {
    ReadmeView& v = readme_view;
    v.scrollbar_shown = 1;
    v.text_area = Rect{358, 54, 256, 388};
    v.track = Rect{616, 54, 6, 388};
    const struct {
        int content, scroll;
        Rect thumb;
    } cases[] = {
        {20000, 0, {616, 54, 6, 12}},           // 7.5 pixels, drawn 12 high
        {20000, 20000 - 388, {616, 430, 6, 12}},  // at the end it touches the track's bottom
        {1600, 0, {616, 54, 6, 94}},             // 388 * 388 / 1600 = 94.09
        {1600, 606, {616, 201, 6, 94}},          // half way: 294 * 0.5 = 147
        {1600, 607, {616, 201, 6, 94}},          // 147.24
    };
    for (const auto& c : cases) {
        v.content_height = c.content;
        v.max_scroll = c.content - 388;
        v.scroll = c.scroll;
        readme_update_thumb(&readme_view);
        EXPECT_RECT(c.thumb, v.thumb);
    }
    v.scrollbar_shown = 0;
    readme_update_thumb(&readme_view);
    EXPECT_RECT((Rect{0, 0, 0, 0}), v.thumb);
}

TEST_F(Readme, PressesOnTheTrackPageByTheTextAreaHeight) {
    open_with(repeat("x\n", 200));  // content 1600, max_scroll 1212, thumb 94 high
    ASSERT_EQ(1212, readme_view.max_scroll);
    press(618, 300);  // below the thumb (54..147)
    EXPECT_EQ(388, readme_view.scroll);
    hold(618, 300);  // held: not a fresh press
    EXPECT_EQ(388, readme_view.scroll);
    release();
    press(618, 60);  // above the thumb, now at 148..241
    EXPECT_EQ(0, readme_view.scroll);
    release();
    press(618, 148);  // the row just below the thumb's last row does nothing
    EXPECT_EQ(0, readme_view.scroll);
    EXPECT_EQ(0, readme_view.dragging);
    release();
    for (int i = 0; i < 5; ++i) {
        press(618, 440);  // the track's last rows, below the thumb until it reaches the end
        release();
    }
    EXPECT_EQ(1212, readme_view.scroll);
}

TEST_F(Readme, DraggingTheThumb) {
    open_with(repeat("x\n", 200));
    press(618, 60);  // on the thumb, 6 below its top
    EXPECT_EQ(1, readme_view.dragging);
    EXPECT_EQ(6, readme_view.drag_offset);
    EXPECT_EQ(0, readme_view.scroll);
    hold(618, 60 + 147);  // thumb top to 201: half of the 294 free pixels
    EXPECT_EQ(606, readme_view.scroll);
    hold(618, 2000);  // far below the track
    EXPECT_EQ(1212, readme_view.scroll);
    hold(618, -50);  // far above
    EXPECT_EQ(0, readme_view.scroll);
    release();
    EXPECT_EQ(0, readme_view.dragging);
    frame_at(400, 200, 0, false);  // moving without the button changes nothing
    EXPECT_EQ(0, readme_view.scroll);
}

TEST_F(Readme, WheelScrollsThreeLinesPerNotchWithinBounds) {
    open_with(repeat("x\n", 60));  // max_scroll 92
    readme_on_wheel(&readme_view, -1);
    EXPECT_EQ(24, readme_view.scroll);
    readme_on_wheel(&readme_view, 1);
    EXPECT_EQ(0, readme_view.scroll);
    readme_on_wheel(&readme_view, 1);
    EXPECT_EQ(0, readme_view.scroll);
    for (int i = 0; i < 10; ++i) readme_on_wheel(&readme_view, -1);
    EXPECT_EQ(92, readme_view.scroll);
    readme_on_wheel(&readme_view, -2147483647);
    EXPECT_EQ(92, readme_view.scroll);
    readme_close(&readme_view);
    readme_on_wheel(&readme_view, 1);
    EXPECT_EQ(92, readme_view.scroll);
}

TEST_F(Readme, RightStickScrollsOutsideTheDeadZone) {
    open_with(repeat("x\n", 200));
    const struct {
        int axis;
        int16_t value;
        int from, to;
    } cases[] = {
        {SDL_CONTROLLER_AXIS_RIGHTY, 12000, 100, 100},
        {SDL_CONTROLLER_AXIS_RIGHTY, -12000, 100, 100},
        {SDL_CONTROLLER_AXIS_RIGHTY, 12001, 100, 117},
        {SDL_CONTROLLER_AXIS_RIGHTY, -12001, 100, 83},
        {SDL_CONTROLLER_AXIS_RIGHTY, 32767, 100, 147},
        {SDL_CONTROLLER_AXIS_RIGHTY, -32768, 100, 52},
        {SDL_CONTROLLER_AXIS_RIGHTY, -32768, 20, 0},
        {SDL_CONTROLLER_AXIS_LEFTY, 32767, 100, 100},
        {SDL_CONTROLLER_AXIS_RIGHTX, 32767, 100, 100},
    };
    for (const auto& c : cases) {
        readme_scroll_to(&readme_view, c.from);
        readme_on_stick(&readme_view, c.axis, c.value);
        EXPECT_EQ(c.to, readme_view.scroll) << "axis " << c.axis << " value " << c.value;
    }
    readme_scroll_to(&readme_view, 100);
    readme_close(&readme_view);
    readme_on_stick(&readme_view, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    EXPECT_EQ(100, readme_view.scroll);
}

TEST_F(Readme, BadgeClickOpensAndDoesNotReopen) {
    press(500, 455);  // on the badge
    ASSERT_EQ(1, readme_view.open);  // and the same press, fresh to the viewer, did not close it
    EXPECT_EQ(readme_text, readme_view.text);
    readme_scroll_to(&readme_view, 100);
    release();
    press(500, 455);
    EXPECT_EQ(1, readme_view.open);
    EXPECT_EQ(100, readme_view.scroll);  // not laid out again
    release();
    press(10, 10);  // outside panel and badge
    EXPECT_EQ(0, readme_view.open);
    // Holding the button and sliding onto the badge is no fresh click.
    hold(500, 455);
    EXPECT_EQ(0, readme_view.open);
}

TEST_F(Readme, PressesThatClose) {
    const struct {
        int x, y;
        bool closes;
    } cases[] = {
        {606, 36, true},    // "[x]"
        {603, 36, false},   // header, left of the box
        {604, 34, true},    // the box's top-left corner
        {622, 36, false},   // just right of the box
        {400, 200, false},  // on the text
        {349, 200, true},   // left of the panel
        {630, 200, true},   // right edge of the panel is outside it
        {629, 449, false},  // the badge
        {10, 470, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        reset_view();
        readme_open(&readme_view, canvas.renderer);
        press(c.x, c.y);
        EXPECT_EQ(c.closes ? 0 : 1, readme_view.open);
        release();
    }
}

TEST_F(Readme, ClickOutsideClosesAndStillHitsTheButtonUnderIt) {
    readme_open(&readme_view, canvas.renderer);
    readme_view.dragging = 1;
    raise_notice(&player->notice, 2);
    press(20, 460);  // "Space: Play/Pause": the notice, the viewer and the button each see it
    EXPECT_EQ(0, player->notice.visible);
    EXPECT_EQ(0, readme_view.open);
    EXPECT_EQ(0, readme_view.dragging);
    EXPECT_EQ(1, paused);

    // Closed, the viewer draws nothing.
    canvas.clear(0xFF000000);
    frame();
    EXPECT_TRUE(canvas.same_pixels(Canvas(640, 480)));
}

TEST_F(Readme, TheFrameThatClosesStillDrawsTheViewerOnce) {
    // A close by "[x]", by a press outside, and one during a drag: each frame that closes still draws.
    const struct {
        int x, y;
        int dragging;
    } cases[] = {{606, 36, 0}, {10, 470, 0}, {10, 10, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        reset_view();
        readme_open(&readme_view, canvas.renderer);
        readme_view.dragging = c.dragging;
        canvas.clear(0xFFFFFFFF);
        press(c.x, c.y);
        ASSERT_EQ(0, readme_view.open);
        EXPECT_EQ(0, readme_view.dragging);
        EXPECT_EQ(0xFF282828u, canvas.at(400, 32));   // header bar
        EXPECT_EQ(0xFFFFFFFFu, canvas.at(350, 200));  // panel outline
        EXPECT_EQ(0xFFC8C8C8u, canvas.at(618, 60));   // thumb at the top
        EXPECT_NE(0xFFFFFFFFu, canvas.at(10, 10));    // the screen is dimmed
        // The next frame draws nothing of it.
        canvas.clear(0xFFFFFFFF);
        release();
        EXPECT_TRUE(canvas.same_pixels(Canvas(640, 480, 0xFFFFFFFF)));
    }
}

TEST_F(Readme, ButtonYTogglesAndReopensAtTheTop) {
    const Action y = pad_action(SDL_CONTROLLER_BUTTON_Y);
    apply_action(&shell, y);
    ASSERT_EQ(1, readme_view.open);
    readme_scroll_to(&readme_view, 200);
    readme_view.dragging = 1;
    apply_action(&shell, y);
    EXPECT_EQ(0, readme_view.open);
    EXPECT_EQ(0, readme_view.dragging);
    apply_action(&shell, y);
    EXPECT_EQ(1, readme_view.open);
    EXPECT_EQ(0, readme_view.scroll);
}

TEST_F(Readme, DrawsThePanelOverADimmedScreen) {
    readme_open(&readme_view, canvas.renderer);
    canvas.clear(0xFFFFFFFF);
    frame();
    auto near = [&](int x, int y, int v) {
        const uint32_t p = canvas.at(x, y);
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return std::abs(r - v) <= 1 && std::abs(g - v) <= 1 && std::abs(b - v) <= 1;
    };
    EXPECT_TRUE(near(10, 10, 95));       // white under (0, 0, 0, 160)
    EXPECT_TRUE(near(600, 470, 95));     // the badge corner is dimmed too
    EXPECT_EQ(0xFFFFFFFFu, canvas.at(350, 200));  // outline
    EXPECT_EQ(0xFFFFFFFFu, canvas.at(629, 449));
    EXPECT_TRUE(near(355, 300, 26));     // panel body: 95 under (20, 20, 20, 230)
    EXPECT_EQ(0xFF282828u, canvas.at(400, 32));   // header bar
    EXPECT_EQ(0xFFFFFFFFu, canvas.at(358, 35));   // "R" of README, first column
    EXPECT_EQ(0xFF464646u, canvas.at(618, 300));  // track
    EXPECT_EQ(0xFFC8C8C8u, canvas.at(618, 60));   // thumb
    EXPECT_EQ(0xFF282828u, canvas.at(616, 54));   // thumb outline
    // The heading's first '#' in the text colour.
    EXPECT_EQ(TEXT_ARGB, canvas.at(359, 54));
}

TEST_F(Readme, EmbeddedNotesMeasureAsTheyDraw) {
    const std::string text = readme_text;
    ASSERT_GT(text.size(), 1000u);
    EXPECT_EQ(0u, text.find("# LANTERN.KLX \xE2\x80\x93 TAPE.HUM\n"));
    int pairs = 0;
    for (size_t at = text.find("**"); at != std::string::npos; at = text.find("**", at + 2)) ++pairs;
    EXPECT_EQ(0, pairs % 2);  // every bold span closes
    // Only LF among the control characters, and well-formed UTF-8: then wrapping and drawing agree.
    const char* p = text.c_str();
    while (*p != '\0') {
        const char* before = p;
        const uint32_t cp = utf8_next(&p);
        ASSERT_TRUE(cp == '\n' || cp >= 32) << "at byte " << (before - text.c_str());
    }
    Collected lines;
    readme_walk_lines(text.c_str(), 256, collect, &lines);
    for (const auto& l : lines.lines) EXPECT_LE(readme_text_width(l.c_str(), int(l.size())), 256) << l;
}

TEST_F(Readme, FirstPressAfterReopeningIsFresh) {
    open_with(repeat("x\n", 200));
    press(10, 10);  // closes; the viewer saw the button down
    ASSERT_EQ(0, readme_view.open);
    release();      // closed: the viewer does not look
    hold(10, 10);
    readme_toggle(&readme_view, canvas.renderer);
    hold(10, 10);  // held since before it opened: no click
    ASSERT_EQ(1, readme_view.open);
    release();
    press(618, 300);  // below the thumb
    EXPECT_EQ(388, readme_view.scroll);
}
