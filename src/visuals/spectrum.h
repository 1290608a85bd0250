// The spectrum bars: FFT to levels, levels to rectangles.
#pragma once

#include <cstdint>

struct SDL_Renderer;

constexpr int FFT_BINS = 1024;
constexpr float BAR_GAIN = 20.0f;

// Where the bars go: bar_count bars in the area (bars_x, bars_y, bars_w, bars_h) of a
// window_w×window_h design, scaled to the renderer's output size.
struct SpectrumLayout {
    int bar_count;
    int bars_x, bars_y, bars_w, bars_h;
    int window_w, window_h;
};

// One opaque black bar per level, from the common baseline upwards.
void spectrum_draw(SDL_Renderer* renderer, const float* levels, const SpectrumLayout& layout);

// Levels from FFT_BINS magnitudes: bar i shows bin i + 1 (DC is never shown), scaled by
// BAR_GAIN and clipped to 0..1. At most FFT_BINS - 1 levels are written.
void spectrum_levels(const float fft[FFT_BINS], float* levels, int count);
