/*
 * Checks the 5x7 font table, the UTF-8 decoder and the text drawing built on them. Layout tests
 * use two canvases: one gets the call under test, the other gets single glyphs placed by hand, and
 * the two must match pixel for pixel. Other tests scan one canvas for its lit extent or compare
 * computed widths with multiples of the six-pixel cell. Plain text and readme text follow
 * different rules for the same bytes, so their cases are kept apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/canvas.h"
#include "text/font.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFFu;

// One expected glyph; dx is in pixels from the start of the text, so cell n sits at 6 * n.
struct Placed {
    uint32_t code;
    int dx;
};

// Draws the expected glyphs one by one, the way the text operation should lay them out.
void draw_expected(Canvas& c, const std::vector<Placed>& glyphs, int x, int y, bool bold = false) {
    for (const Placed& g : glyphs) {
        draw_glyph(c.renderer, g.code, x + g.dx, y, WHITE);
        // Bold is the same glyph again one pixel to the right; the cell stays six pixels wide, so
        // later offsets do not shift.
        if (bold) draw_glyph(c.renderer, g.code, x + g.dx + 1, y, WHITE);
    }
}

// Counts pixels that differ from opaque black, the canvas background, so a glyph drawn in black
// would count as nothing.
int lit_count(const Canvas& c) {
    int n = 0;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (c.at(x, y) != 0xFF000000u) ++n;
    return n;
}

}  // namespace

TEST(Font, TableHoldsTheLatinLettersAndBlankCells) {
    const uint8_t e_acute[5] = {0x38, 0x55, 0x54, 0x54, 0x18};
    EXPECT_EQ(0, memcmp(FONT_5X7[233 - 32], e_acute, 5));
    const uint8_t zero[5] = {0x3E, 0x51, 0x49, 0x45, 0x3E};
    EXPECT_EQ(0, memcmp(FONT_5X7['0' - 32], zero, 5));
    // Blank cells still take up room: code 215 draws nothing, yet the 7 in the "5\xC3\x97" "7"
    // layout case starts at 12.
    for (int code : {127, 128, 160, 215, 255}) {
        for (int i = 0; i < 5; ++i) EXPECT_EQ(0, FONT_5X7[code - 32][i]) << code;
    }
    // Each byte is one column of seven rows, so its top bit must stay clear for all codes from 32
    // to 255.
    for (int code = 32; code < 256; ++code)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(0, FONT_5X7[code - 32][i] & 0x80) << code;
}

TEST(Font, Utf8NextDecodesAndSkipsMalformedBytesOneAtATime) {
    // Literals are split after a hex escape where the next letter is a hex digit, or the escape
    // would swallow it. A cut sequence gives up only its lead byte: "\xE2\x80" "A" yields 0, then
    // 0 again for the stray 0x80, then A.
    struct Case {
        std::string bytes;
        uint32_t code;
        int advance;
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 0xE9, 2},
        {"\xE2\x80\x94", 0x2014, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\x80zz", 0, 1},          // stray continuation byte
        {"\xF8\x80\x80\x80", 0, 1},  // lead byte out of range
        {"\xFF", 0, 1},
        {"\xC3" "A", 0, 1},        // cut short by a non-continuation byte
        {"\xE2\x80" "A", 0, 1},
        {"\xF0\x9F\x98", 0, 1},    // cut short by the terminator
        {"\xC0\xAF", 0x2F, 2},     // overlong forms are not checked
    };
    for (const Case& c : cases) {
        const char* p = c.bytes.c_str();
        EXPECT_EQ(c.code, utf8_next(&p)) << c.bytes;
        EXPECT_EQ(c.advance, p - c.bytes.c_str()) << c.bytes;
    }
    // The end of the text also returns 0 but leaves the pointer in place, so a caller must look at
    // the byte to tell the end from a malformed one.
    const char* empty = "";
    EXPECT_EQ(0u, utf8_next(&empty));
    EXPECT_EQ(*empty, '\0');
    const char* null_text = nullptr;
    EXPECT_EQ(0u, utf8_next(&null_text));
    EXPECT_EQ(0u, utf8_next(nullptr));
}

TEST(Font, DrawTextLaysOutSubstitutionsAndSkips) {
    // Carriage return, line feed and a malformed byte take no cell here, while a tab or a
    // character without a glyph becomes a question mark.
    struct Case {
        const char* text;
        std::vector<Placed> glyphs;
    } cases[] = {
        {"a\xE2\x80\x94" "b", {{'a', 0}, {'-', 6}, {'-', 12}, {'b', 18}}},
        {"\xE2\x80\xA6" "b", {{'.', 0}, {'.', 6}, {'.', 12}, {'b', 18}}},
        {"\xE2\x80\x93\xE2\x80\x99\xE2\x80\x9C" "b", {{'-', 0}, {'\'', 6}, {'"', 12}, {'b', 18}}},
        {"\xC2\xA0" "b", {{'b', 6}}},
        {"5\xC3\x97" "7", {{'5', 0}, {'7', 12}}},
        {"\xC3\xA9\xC5\x91", {{233, 0}, {'?', 6}}},
        {"\r\nb", {{'b', 0}}},
        {"\tb", {{'?', 0}, {'b', 6}}},
        {"\xFF" "b", {{'b', 0}}},
    };
    for (const Case& c : cases) {
        Canvas actual(80, 12), expected(80, 12);
        draw_text(actual.renderer, c.text, 2, 3, WHITE);
        draw_expected(expected, c.glyphs, 2, 3);
        EXPECT_TRUE(actual.same_pixels(expected)) << c.text;
        // Two blank canvases would also match, so something must have been drawn.
        EXPECT_GT(lit_count(actual), 0) << c.text;
    }
}

TEST(Font, EscQuitSpansNineCells) {
    Canvas c(80, 12);
    draw_text(c.renderer, "Esc: Quit", 10, 2, WHITE);
    // Starting values outside the canvas make the checks fail if nothing is drawn.
    int min_x = 1000, max_x = -1;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (c.at(x, y) == 0xFFFFFFFFu) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
            }
    EXPECT_EQ(10, min_x);
    // The ninth cell starts at 10 + 8 * 6 = 58 and its five columns end at 62.
    EXPECT_LE(max_x, 63);
    EXPECT_GE(max_x, 58);  // the t of the ninth cell
    EXPECT_EQ(54, text_width("Esc: Quit"));
}

TEST(Font, GlyphsOutsideTheFontAndAlphaRules) {
    Canvas c(40, 40);
    // 31 and 256 are the codes just outside the table on either side.
    draw_glyph(c.renderer, 31, 0, 0, WHITE);
    draw_glyph(c.renderer, 256, 0, 0, WHITE);
    draw_glyph(c.renderer, 'A', 0, 0, 0x00FFFFFFu);  // alpha 0 leaves nothing visible at 1x
    EXPECT_EQ(0, lit_count(c));
    draw_glyph(nullptr, 'A', 0, 0, WHITE);

    draw_glyph_3x(c.renderer, 'I', 0, 0, 0x000000FFu);  // 3x is always opaque
    // The colour's low byte comes back in bits 16 to 23 of the canvas pixel; white text cannot
    // show this swap.
    EXPECT_EQ(0xFFFF0000u, c.at(3 + 1, 0 + 1));          // column 1, row 0 of I is set
    EXPECT_EQ(0xFF000000u, c.at(0, 0));                  // column 0 of I is empty
}

TEST(Font, BadgeLabelCoversItsRectangle) {
    Canvas c(160, 30);
    draw_badge_label(c.renderer, 0, 0, WHITE);
    int max_x = -1, max_y = -1;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            if (c.at(x, y) != 0xFF000000u) {
                max_x = std::max(max_x, x);
                max_y = std::max(max_y, y);
            }
    EXPECT_EQ(20, max_y);  // 7 rows of 3 pixels
    EXPECT_LT(max_x, 144);
    // At 3x a cell is 18 pixels, so the eighth starts at 7 * 18 = 126 and its fifth column 12
    // further on.
    EXPECT_GE(max_x, 126 + 12);  // the M of the eighth cell reaches its fifth column
}

TEST(Font, ReadmeSpanBoldMarkup) {
    // The bold flag goes in and comes out, so an unclosed ** carries over into the next span.
    struct Case {
        std::string bytes;
        int bold_in;
        std::vector<Placed> regular, bold;
        int bold_out;
    } cases[] = {
        {"a**b**c", 0, {{'a', 0}, {'c', 12}}, {{'b', 6}}, 0},
        {"**x", 0, {}, {{'x', 0}}, 1},
        {"x**", 1, {}, {{'x', 0}}, 0},
        {"*x*", 0, {{'*', 0}, {'x', 6}, {'*', 12}}, {}, 0},
        {"x*", 0, {{'x', 0}, {'*', 6}}, {}, 0},
        {"\xFF" "b", 0, {{'?', 0}, {'b', 6}}, {}, 0},
        {"\xE2\x80\xA6", 0, {{'.', 0}, {'.', 6}, {'.', 12}}, {}, 0},
    };
    for (const Case& c : cases) {
        Canvas actual(80, 12), expected(80, 12);
        int bold = c.bold_in;
        draw_readme_span(actual.renderer, c.bytes.data(), c.bytes.data() + c.bytes.size(), 2, 3, WHITE, &bold);
        draw_expected(expected, c.regular, 2, 3);
        draw_expected(expected, c.bold, 2, 3, true);
        EXPECT_TRUE(actual.same_pixels(expected)) << c.bytes;
        EXPECT_EQ(c.bold_out, bold) << c.bytes;

        // Without a renderer the span is still walked and the flag updated.
        int walked = c.bold_in;
        draw_readme_span(nullptr, c.bytes.data(), c.bytes.data() + c.bytes.size(), 0, 0, WHITE, &walked);
        EXPECT_EQ(c.bold_out, walked) << c.bytes;
    }
}

TEST(Font, ReadmeSpanStopsAtEndAndNeverReadsPastIt) {
    // A sequence cut by the end of the span is a malformed byte: a question mark each.
    const std::string bytes = "\xE2\x80\x94";
    Canvas actual(80, 12), expected(80, 12);
    int bold = 0;
    // The byte that would complete the dash lies just past the end; reading it would draw two
    // hyphens instead.
    draw_readme_span(actual.renderer, bytes.data(), bytes.data() + 2, 0, 0, WHITE, &bold);
    draw_expected(expected, {{'?', 0}, {'?', 6}}, 0, 0);
    EXPECT_TRUE(actual.same_pixels(expected));

    // An asterisk that is the last byte of the span is an ordinary character.
    Canvas a2(80, 12), e2(80, 12);
    const std::string pair = "a**b";
    // The second asterisk lies just past the end; pairing with it would drop the first one and
    // turn bold on.
    draw_readme_span(a2.renderer, pair.data(), pair.data() + 2, 0, 0, WHITE, &bold);
    draw_expected(e2, {{'a', 0}, {'*', 6}}, 0, 0);
    EXPECT_TRUE(a2.same_pixels(e2));
    EXPECT_EQ(0, bold);
}

TEST(Font, Widths) {
    // A length of 3 takes in the whole ** of "a**b**" and leaves 6; a length of 2 leaves a lone
    // asterisk that counts, giving 12. The last case holds only "ab", since the string is built up
    // to its first zero byte, so counting must stop at the terminator before the length of 5.
    struct Case {
        std::string bytes;
        int length;
        int width;
    } readme_cases[] = {
        {"a**b**", 6, 12}, {"a**b**", 3, 6}, {"a**b**", 2, 12}, {"abc", 0, 0}, {"abc", -3, 0},
        {"\xE2\x80\x94", 3, 12}, {"\xE2\x80\xA6" "a", 4, 24}, {"a\tb", 3, 12}, {"\xFF" "a", 2, 6},
        {"ab\0cd", 5, 12},
    };
    for (const Case& c : readme_cases)
        EXPECT_EQ(c.width, readme_text_width(c.bytes.c_str(), c.length)) << c.bytes << " / " << c.length;

    EXPECT_EQ(0, text_width(""));
    EXPECT_EQ(12, text_width("a\r\nb"));
    EXPECT_EQ(102, text_width("Space: Play/Pause"));
    EXPECT_EQ(12, text_width("\xC3\xA9"));  // counts bytes: only ever given ASCII
}
