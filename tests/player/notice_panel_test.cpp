// The notice panel on a software canvas: its place, its pixels, raised and dismissed. (Which clicks
// dismiss it is the frame's: tests/player/desktop_input_test.cpp.)
#include "player/notice_panel.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include "support/canvas.h"
#include "text/font.h"

namespace {

constexpr uint32_t BACKDROP = 0xFF3060A0u;  // the main screen under the panel, as the canvas holds it
constexpr uint32_t TEXT_ARGB = 0xFFDCDCDCu;
constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr uint32_t HEADER = 0xFF282828u;

bool same(Rect a, Rect b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Every pixel around the text carries `colour` exactly where draw_text, alone on a black
// canvas, puts the text's pixels.
void expect_text_at(const Canvas& got, const char* text, int x, int y, uint32_t colour) {
    Canvas want(640, 480, 0xFF000000u);
    draw_text(want.renderer, text, x, y, colour);
    int lit = 0;
    for (int yy = y - 1; yy < y + 9; ++yy)
        for (int xx = x - 1; xx < x + text_width(text) + 1; ++xx) {
            const bool on = want.at(xx, yy) == colour;
            lit += on;
            ASSERT_EQ(on, got.at(xx, yy) == colour) << text << " at " << xx << "," << yy;
        }
    EXPECT_GT(lit, 20) << text;
}

struct Notice : testing::Test {
    Canvas canvas{640, 480, BACKDROP};
    NoticePanel notice{};

    void frame() {
        canvas.clear(BACKDROP);
        notice_draw(&notice, canvas.renderer, 640, 480);
    }
};

}  // namespace

TEST_F(Notice, IsCentredAndSizedToItsMessage) {
    const int tw = text_width(NOTICE_MESSAGE);
    ASSERT_EQ(336, tw);  // 56 cells of 6 pixels
    struct Case {
        int w, h;
        Rect panel, close_box;
    };
    const Case cases[] = {
        {640, 480, {136, 208, 368, 63}, {478, 212, 18, 7}},
        {1280, 960, {456, 448, 368, 63}, {798, 452, 18, 7}},
        {641, 481, {136, 209, 368, 63}, {478, 213, 18, 7}},
    };
    for (const Case& c : cases) {
        Rect panel{}, close_box{};
        notice_layout(c.w, c.h, &panel, &close_box);
        EXPECT_TRUE(same(c.panel, panel)) << c.w << "x" << c.h << ": " << panel.x << "," << panel.y << " " << panel.w
                                          << "x" << panel.h;
        EXPECT_TRUE(same(c.close_box, close_box)) << c.w << "x" << c.h;
    }
}

TEST_F(Notice, DrawsTheTitleTheCloseBoxAndTheMessageOverADimmedScreen) {
    raise_notice(&notice, 3);
    frame();
    ASSERT_EQ(1, notice.visible);
    // Outline (the header bar is drawn over its top), header bar, panel body, dimmed screen beyond it.
    EXPECT_EQ(WHITE, canvas.at(136, 240));
    EXPECT_EQ(WHITE, canvas.at(300, 270));
    EXPECT_EQ(HEADER, canvas.at(136, 208));
    EXPECT_EQ(WHITE, canvas.at(503, 270));
    EXPECT_EQ(HEADER, canvas.at(137, 209));
    EXPECT_EQ(HEADER, canvas.at(502, 223));
    const uint32_t body = canvas.at(140, 230);
    EXPECT_NE(HEADER, body);
    EXPECT_EQ(body, canvas.at(500, 268));
    const uint32_t dim = canvas.at(10, 10);
    EXPECT_NE(BACKDROP, dim);
    EXPECT_LT(dim & 0xFF, BACKDROP & 0xFF);  // darker, not replaced
    EXPECT_EQ(dim, canvas.at(135, 208));
    EXPECT_EQ(dim, canvas.at(504, 271));

    expect_text_at(canvas, "NOTICE", 144, 212, WHITE);
    expect_text_at(canvas, "[x]", 478, 212, WHITE);
    expect_text_at(canvas, NOTICE_MESSAGE, 152, 248, TEXT_ARGB);
}

TEST_F(Notice, DismissCallsAndARaiseForAnotherRow) {
    raise_notice(&notice, 1);
    EXPECT_EQ(1, notice.track);
    dismiss_notice(&notice);
    frame();
    EXPECT_EQ(0, notice.visible);
    EXPECT_EQ(BACKDROP, canvas.at(136, 240));
    EXPECT_EQ(BACKDROP, canvas.at(10, 10));

    raise_notice(&notice, 1);
    raise_notice(&notice, 4);  // the later selection is the one it waits for
    EXPECT_EQ(4, notice.track);
    frame();
    EXPECT_EQ(1, notice.visible);
}
