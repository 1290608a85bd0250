// The player's own 5x7 bitmap font: UTF-8 decoding, drawing at 1x and 3x, measuring.
#pragma once

#include <cstdint>

struct SDL_Renderer;

// Glyphs for codes 32..255; each is five column bytes, bit 0 = top row.
extern const uint8_t FONT_5X7[224][5];

// Next code point of a NUL-terminated UTF-8 text; malformed bytes give 0 and advance one byte.
uint32_t utf8_next(const char** cursor);

// Glyph codes drawn for a code point (up to three); returns the number of cells.
// Code point 0 maps to no cells here; draw_readme_span draws a question mark for it itself.
int map_code_point(uint32_t cp, uint8_t glyphs[3]);

void draw_glyph(SDL_Renderer* renderer, uint32_t code, int x, int y, uint32_t colour);
void draw_glyph_3x(SDL_Renderer* renderer, uint32_t code, int x, int y, uint32_t colour);
void draw_text(SDL_Renderer* renderer, const char* text, int x, int y, uint32_t colour);
void draw_badge_label(SDL_Renderer* renderer, int x, int y, uint32_t colour);

// Draws [begin, end) with "**" toggling *bold; with a null renderer only *bold is updated.
void draw_readme_span(SDL_Renderer* renderer, const char* begin, const char* end, int x, int y,
                      uint32_t colour, int* bold);

int text_width(const char* text);
int readme_text_width(const char* begin, int length);
