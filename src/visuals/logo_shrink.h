// The logo's picture halved on each side, as SDL's software renderer halves it when it draws the
// output-sized texture into half the output: its linear stretch at exactly 2:1 averages each 2×2
// block, channel by channel, rounding down (once, or, without SIMD, after each pair). Drawing a texture already halved, unscaled, gives the
// same screen without SDL's per-frame temporary surface and stretch.
#pragma once

#include <cstdint>

struct SDL_Renderer;
struct SDL_Rect;

// How SDL's linear stretch rounds a 2×2 block's mean here: the sum of the four divided by four,
// or the mean of the two vertical pairs' means (each rounding down); NONE: neither matches.
enum ShrinkRounding { SHRINK_NONE = 0, SHRINK_SUM_OF_FOUR = 1, SHRINK_PAIRS = 2 };

// Pixels [begin, end) of a row of half_w ARGB8888 pixels from the two source rows `top` and
// `bottom` (2 × half_w pixels each; null stands for a clear row); every other pixel of `out` is
// set to 0, so the source rows must be clear outside [2 × begin, 2 × end).
void logo_shrink_row(const uint32_t* top, const uint32_t* bottom, uint32_t* out, int half_w, int begin, int end);
void logo_shrink_row_as(ShrinkRounding mode, const uint32_t* top, const uint32_t* bottom, uint32_t* out, int half_w,
                        int begin, int end);

// The whole (w/2)×(h/2) picture from a w×h one (both even); rows are the given pitches apart.
void logo_shrink(const uint32_t* src, int w, int h, int src_pitch_px, uint32_t* out, int out_pitch_px);
void logo_shrink_as(ShrinkRounding mode, const uint32_t* src, int w, int h, int src_pitch_px, uint32_t* out,
                    int out_pitch_px);

// The rounding SDL's linear stretch uses on this machine, checked once on a probe picture; the
// functions above without a mode use it.
ShrinkRounding logo_shrink_rounding();
// 1 when SDL's linear stretch halves pictures as logo_shrink does on this machine.
int logo_shrink_matches_sdl();

// 1 when drawing the logo halved by us at `dst` gives the screen SDL's own scaled copy of the
// ow×oh texture would: the software renderer, unscaled, no viewport offset, no clip, an exact
// 2:1 and `dst` wholly inside the output. The texture's scale mode is the caller's to check.
int logo_shrink_applies(SDL_Renderer* renderer, int ow, int oh, const SDL_Rect& dst);
