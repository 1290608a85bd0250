// The faster text paths against the straightforward ones: a glyph handed to the renderer in one
// call draws exactly what one call per lit pixel draws, and the README width measure with its
// ASCII shortcut gives what a walk by utf8_next gives; lines break where measuring every prefix
// of the line whole would break them.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/canvas.h"
#include "text/font.h"
#include "text/readme_layout.h"
#include "player/readme_view.h"

namespace {

// One SDL call per lit pixel, with the colour set once per glyph.
void glyph_by_points(SDL_Renderer* r, uint32_t code, int x, int y, uint32_t colour) {
    if (code - 32u > 223u) return;
    SDL_SetRenderDrawColor(r, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24);
    const uint8_t* columns = FONT_5X7[code - 32];
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 7; ++j)
            if (columns[i] & (1u << j)) SDL_RenderDrawPoint(r, x + i, y + j);
}

void glyph_3x_by_rects(SDL_Renderer* r, uint32_t code, int x, int y, uint32_t colour) {
    if (code - 32u > 223u) return;
    SDL_SetRenderDrawColor(r, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 255);
    const uint8_t* columns = FONT_5X7[code - 32];
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 7; ++j)
            if (columns[i] & (1u << j)) {
                const SDL_Rect cell = {x + 3 * i, y + 3 * j, 3, 3};
                SDL_RenderFillRect(r, &cell);
            }
}

using GlyphFn = void (*)(SDL_Renderer*, uint32_t, int, int, uint32_t);

// Every glyph, in several colours (translucent ones blend, so order and count of draws show),
// twice with a one-pixel overlap as bold text does, over a patterned ground, partly clipped.
void draw_all(SDL_Renderer* r, GlyphFn glyph, int cell) {
    const uint32_t colours[] = {0xFFFFFFFFu, 0xFFDCDCDCu, 0x80FF8040u, 0x20102030u, 0x00FFFFFFu};
    const SDL_Rect clip = {3, 2, 600, 470};
    SDL_RenderSetClipRect(r, &clip);
    int x = 0, y = 0;
    for (uint32_t colour : colours) {
        for (uint32_t code = 30; code < 258; ++code) {
            glyph(r, code, x, y, colour);
            glyph(r, code, x + 1, y, colour);
            x += cell;
            if (x + cell > 640) {
                x = (x + 1) % 3 - 1;
                y += cell * 8 / 6;
            }
        }
    }
    SDL_RenderSetClipRect(r, nullptr);
}

void pattern(SDL_Renderer* r) {
    for (int y = 0; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4) {
            SDL_SetRenderDrawColor(r, static_cast<Uint8>(x * 7), static_cast<Uint8>(y * 3), static_cast<Uint8>(x + y), 255);
            const SDL_Rect block = {x, y, 4, 4};
            SDL_RenderFillRect(r, &block);
        }
}

std::vector<uint32_t> read_back(SDL_Renderer* r) {
    std::vector<uint32_t> px(640 * 480);
    SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), 640 * 4);
    return px;
}

// The player draws through a window renderer, which queues its calls; a surface renderer runs
// each call at once. The two ways of drawing must agree on both.
template <typename Draw>
std::vector<uint32_t> render_with(bool window_renderer, Draw draw) {
    SDL_Window* window = nullptr;
    SDL_Renderer* r = nullptr;
    Canvas* canvas = nullptr;
    if (window_renderer) {
        window = SDL_CreateWindow("glyphs", 0, 0, 640, 480, 0);
        r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    } else {
        canvas = new Canvas(640, 480);
        r = canvas->renderer;
    }
    pattern(r);
    draw(r);
    std::vector<uint32_t> px = read_back(r);
    if (window_renderer) {
        SDL_DestroyRenderer(r);
        SDL_DestroyWindow(window);
    }
    delete canvas;
    return px;
}

std::vector<uint32_t> render(bool window_renderer, GlyphFn glyph, int cell) {
    return render_with(window_renderer, [&](SDL_Renderer* r) { draw_all(r, glyph, cell); });
}

class GlyphBatch : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO)); }
    static void TearDownTestSuite() { SDL_Quit(); }
};

TEST_F(GlyphBatch, OneCallPerGlyphDrawsWhatOneCallPerPixelDraws) {
    for (bool window : {false, true}) {
        SCOPED_TRACE(window ? "window renderer" : "surface renderer");
        const std::vector<uint32_t> want = render(window, glyph_by_points, 6);
        const std::vector<uint32_t> got = render(window, draw_glyph, 6);
        ASSERT_EQ(want.size(), got.size());
        size_t differ = 0;
        for (size_t i = 0; i < want.size(); ++i) differ += want[i] != got[i];
        EXPECT_EQ(0u, differ);
        // The comparison means something only if glyphs were drawn over the ground.
        EXPECT_NE(render(window, glyph_by_points, 6), render(window, [](SDL_Renderer*, uint32_t, int, int, uint32_t) {}, 6));
    }
}

TEST_F(GlyphBatch, ThreeTimesGlyphCellsAsOneCallDrawWhatSingleRectsDraw) {
    for (bool window : {false, true}) {
        SCOPED_TRACE(window ? "window renderer" : "surface renderer");
        const std::vector<uint32_t> want = render(window, glyph_3x_by_rects, 18);
        const std::vector<uint32_t> got = render(window, draw_glyph_3x, 18);
        size_t differ = 0;
        for (size_t i = 0; i < want.size(); ++i) differ += want[i] != got[i];
        EXPECT_EQ(0u, differ);
    }
}

// ASCII spans drawn glyph by glyph: "**" toggles bold, a bold glyph is drawn again one pixel right.
void span_by_glyphs(SDL_Renderer* r, const std::string& text, int x, int y, uint32_t colour, int bold) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "**") == 0) {
            bold = !bold;
            ++i;
            continue;
        }
        glyph_by_points(r, static_cast<unsigned char>(text[i]), x, y, colour);
        if (bold) glyph_by_points(r, static_cast<unsigned char>(text[i]), x + 1, y, colour);
        x += 6;
    }
}

TEST_F(GlyphBatch, ASpanHandedOverInRunsDrawsWhatGlyphByGlyphDraws) {
    // The long bold run holds more points than one call takes, so it is handed over in pieces.
    const std::string spans[] = {"Hello, lantern 0123 ~", "**bold** plain **again", std::string(100, '#')};
    for (bool window : {false, true})
        for (uint32_t colour : {0xFFDCDCDCu, 0x80FF8040u})
            for (int bold : {0, 1}) {
                SCOPED_TRACE(std::string(window ? "window" : "surface") + " renderer, colour " + std::to_string(colour) +
                             ", bold " + std::to_string(bold));
                auto draw = [&](SDL_Renderer* r, bool runs) {
                    int y = 3;
                    for (const std::string& s : spans) {
                        int b = bold;
                        if (runs)
                            draw_readme_span(r, s.data(), s.data() + s.size(), 2, y, colour, &b);
                        else
                            span_by_glyphs(r, s, 2, y, colour, bold);
                        y += 9;
                    }
                };
                const std::vector<uint32_t> want = render_with(window, [&](SDL_Renderer* r) { draw(r, false); });
                const std::vector<uint32_t> got = render_with(window, [&](SDL_Renderer* r) { draw(r, true); });
                EXPECT_TRUE(want == got);
                EXPECT_NE(want, render_with(window, [](SDL_Renderer*) {}));
            }
}

// The measure as written out: every code point through utf8_next.
int width_by_utf8_next(const char* begin, int length) {
    if (begin == nullptr || length <= 0) return 0;
    const char* p = begin;
    const char* end = begin + length;
    int cells = 0;
    while (p < end && *p != '\0') {
        if (p[0] == '*' && p + 1 < end && p[1] == '*') {
            p += 2;
            continue;
        }
        const char* before = p;
        const uint32_t cp = utf8_next(&p);
        if (p == before) break;
        if (cp == 0x2014) cells += 2;
        else if (cp == 0x2026) cells += 3;
        else if (cp >= 32) cells += 1;
    }
    return cells * 6;
}

TEST(ReadmeWidth, AsciiShortcutMeasuresWhatTheUtf8WalkMeasures) {
    // Every span of the notes up to 300 bytes long, from every byte.
    const std::string notes = readme_text;
    for (size_t s = 0; s < notes.size(); ++s)
        for (int len = 0; len <= 300 && s + len <= notes.size(); ++len)
            ASSERT_EQ(width_by_utf8_next(notes.c_str() + s, len), readme_text_width(notes.c_str() + s, len))
                << "at " << s << ", " << len << " bytes";

    // Hostile bytes: stars, controls, stray and cut-short UTF-8, dashes and ellipses, NUL.
    const std::string pieces[] = {"*", "**", "a", " ", "\n", "\t", "\x01", "\x1f", "\x7f", "\xC3\xA9", "\xE2\x80\x94",
                                  "\xE2\x80\xA6", "\xE2\x80", "\xC3", "\x80", "\xF0\x9F\x98\x80", "\xFF", std::string(1, '\0')};
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
        text.append(4, '\0');  // utf8_next may look past the span, never past the terminator
        const int len = static_cast<int>(rng() % (text.size() - 3));
        ASSERT_EQ(width_by_utf8_next(text.data(), len), readme_text_width(text.data(), len)) << "round " << round;
    }
}

// The plain way to break a line: measure the whole prefix up to each unit's end.
const char* break_by_prefix(const char* s, int wt, ReadmeLine* line) {
    line->begin = s;
    line->blank = 0;
    if (*s == '\n') {
        line->end = s;
        line->blank = 1;
        return s + 1;
    }
    const char* q = s;
    const char* last_space = nullptr;
    const char* next = nullptr;
    for (;;) {
        if (*q == '\0' || *q == '\n') {
            line->end = next = q;
            break;
        }
        const char* c = q + 1;
        if (q[0] == '*' && q[1] == '*') {
            c = q + 2;
        } else if (*q != ' ') {
            c = q;
            utf8_next(&c);
        }
        if (*q == ' ') last_space = q;
        if (readme_text_width(s, int(c - s)) > wt) {
            if (last_space != nullptr && last_space > s) {
                line->end = last_space;
                next = last_space + 1;
            } else {
                line->end = next = q > s ? q : c;
            }
            break;
        }
        q = c;
    }
    if (*next == '\n') ++next;
    return next;
}

void expect_same_breaks(const char* text, int wt, const std::string& label) {
    const char* a = text;
    const char* b = text;
    for (int n = 0; *a != '\0' || *b != '\0'; ++n) {
        ASSERT_EQ(a, b) << label << ", line " << n;
        ReadmeLine fast{}, plain{};
        a = readme_break_line(a, wt, &fast);
        b = break_by_prefix(b, wt, &plain);
        ASSERT_EQ(fast.end, plain.end) << label << ", line " << n;
        ASSERT_EQ(fast.blank, plain.blank) << label << ", line " << n;
    }
}

TEST(ReadmeBreaks, WidthsAddedUnitByUnitBreakWherePrefixMeasuresBreak) {
    for (int wt = 0; wt <= 1000; wt += 1 + wt / 40) expect_same_breaks(readme_text, wt, "notes at " + std::to_string(wt));

    const std::string pieces[] = {"*", "**", "***", "a", "word", " ", "  ", "\n", "\t", "\x7f", "\xC3\xA9",
                                  "\xE2\x80\x94", "\xE2\x80\xA6", "\xE2\x80", "\xC3", "\x80", "\xFF"};
    std::mt19937 rng(11);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        const int n = static_cast<int>(rng() % 24);
        for (int i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
        expect_same_breaks(text.c_str(), static_cast<int>(rng() % 60), "round " + std::to_string(round));
    }
}

}  // namespace
