// The spectrum bars: FFT to levels, levels to rectangles.
#pragma once

#include <cstdint>

struct SDL_Renderer;

constexpr int FFT_BINS = 1024;
constexpr float BAR_GAIN = 20.0f;

void spectrum_update(uint32_t channel);
void spectrum_draw(SDL_Renderer* renderer);
