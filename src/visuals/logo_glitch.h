// The logo's pulse and glitch. Single-precision formulas, compiled without FMA contraction
// (CMakeLists.txt) so that every build lifts the same pixels by the same amounts.
#pragma once

#include <cstdint>

struct VisualsSeams;

// One remembered hash_noise call: the argument's bit pattern and its value.
struct NoiseSlot {
    uint32_t arg_bits;
    float value;
};

// hash_noise's last values per output pixel. A pixel's glitch arguments are its fixed hash plus a
// seed too small to change them for most pixels, and sinf of such large arguments is slow (musl).
// A hit returns exactly what the call would, so the pixels do not depend on the memo.
struct GlitchMemo {
    NoiseSlot* slots = nullptr;  // two per pixel of a w×h output (the skip's, the lift's); null: none
    int w = 0;
    int h = 0;
    int64_t hits = 0;  // values found in the memo since these were last read
    int64_t misses = 0;  // values computed (kept where there are slots) since then
};

// Fits the memo to a w×h output: kept at that size, else made anew through `seams`; without
// memory it has no slots and the glitch computes every value.
void glitch_memo_fit(GlitchMemo* memo, int w, int h, const VisualsSeams* seams);
void glitch_memo_free(GlitchMemo* memo);

float hash_noise(float x);
int lift_channel(int c, float f);

// The resolution scale at t seconds: a 2.5 s triangle wave between 1.07 and 1.23.
float logo_pulse_scale(float t);
// The raster size for an ow×oh output at t seconds, each side at least 1.
void logo_raster_size(int ow, int oh, float t, int* rw, int* rh);
// Lightens dark pixels along the drifting glitch rows of a w×h ARGB8888 surface (rows
// `pitch_px` pixels apart) at t seconds.
void logo_glitch(uint32_t* pixels, int w, int h, int pitch_px, float t);

// Lifts pixels [x0, x1) of row r at t seconds; the rest of the row must be clear (and so is left alone).
// `memo` (null: none) is used where it covers the row; it must not be shared between threads.
void logo_glitch_row(uint32_t* row, int x0, int x1, int r, float t, GlitchMemo* memo);
// How often each of the h rows is lifted at t seconds. Rows are lifted independently of each
// other, so a row's lifts may be applied whenever that row is at hand.
void logo_glitch_row_counts(int h, float t, uint8_t* counts);
