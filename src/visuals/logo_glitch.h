// The logo's pulse and glitch. Single-precision formulas, compiled without FMA contraction
// (CMakeLists.txt) so that every build lifts the same pixels by the same amounts.
#pragma once

#include <cstdint>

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
void logo_glitch_row(uint32_t* row, int x0, int x1, int r, float t);
// How often each of the h rows is lifted at t seconds. Rows are lifted independently of each
// other, so a row's lifts may be applied whenever that row is at hand.
void logo_glitch_row_counts(int h, float t, uint8_t* counts);
