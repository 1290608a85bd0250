// The spectrum bars: FFT to levels, levels to rectangles.
#pragma once

#include <cstdint>

struct SDL_Renderer;

constexpr int FFT_BINS = 1024;
constexpr float BAR_GAIN = 20.0f;

// Refreshes bar_levels from the channel's FFT; does nothing for channel 0.
void spectrum_update(uint32_t channel);
void spectrum_draw(SDL_Renderer* renderer);

// Levels from FFT_BINS magnitudes: bar i shows bin i + 1 (DC is never shown), scaled by
// BAR_GAIN and clipped to 0..1. At most FFT_BINS - 1 levels are written.
void spectrum_levels(const float fft[FFT_BINS], float* levels, int count);
