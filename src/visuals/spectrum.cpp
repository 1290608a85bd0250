/*
 * Turns magnitudes into clipped levels and draws them as bars, scaled evenly to the output and
 * centred in it. The drawing clamps again, so it also accepts levels from elsewhere, but the array
 * must hold bar_count entries.
 */
#include "visuals/spectrum.h"

#include <SDL.h>

#include <cmath>

#include "shared/draw.h"

void spectrum_levels(const float fft[FFT_BINS], float* levels, int count) {
    if (count > FFT_BINS - 1) count = FFT_BINS - 1;  // there are only FFT_BINS - 1 bins above DC
    for (int i = 0; i < count; ++i) {
        float v = BAR_GAIN * fft[i + 1];
        if (v > 1.0f) {
            v = 1.0f;
        } else if (v < 0.0f) {
            v = 0.0f;
        }
        levels[i] = v;
    }
}

// Nearest integer, halves away from zero.
static int nearest(double x) { return int(std::round(x)); }

void spectrum_draw(SDL_Renderer* renderer, const float* levels, const SpectrumLayout& c) {
    if (levels == nullptr || c.window_w <= 0 || c.window_h <= 0) return;
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(renderer, &ow, &oh) != 0) return;
    // The smaller ratio makes the whole design fit; the space left over is halved into xoff and
    // yoff.
    const double s = std::fmin(double(ow) / c.window_w, double(oh) / c.window_h);
    const int X = nearest(c.bars_x * s);
    const int Y = nearest(c.bars_y * s);
    const int W = nearest(c.bars_w * s);
    const int H = nearest(c.bars_h * s);
    if (H <= 0 || W <= 0 || c.bar_count <= 0) return;
    const int xoff = int(ow - c.window_w * s) / 2;
    const int yoff = int(oh - c.window_h * s) / 2;
    const int X0 = xoff + X;
    const int Y0 = yoff + Y;

    set_draw_colour(renderer, 0xFF000000u);
    const double step = double(W) / c.bar_count;
    double pos = X0;
    for (int i = 0; i < c.bar_count; ++i) {
        // Accumulated, not X0 + i * step: the slot edges follow the running sum.
        const double next = pos + step;
        const int left = nearest(pos);
        const int d = nearest(next) - left;
        // Slots wider than two pixels give one up as a gap. Eight bars across 100 pixels from 0
        // have edges 0, 13, 25, so the first two are 12 and 11 wide.
        const int w = d > 2 ? d - 1 : d;
        double level = levels[i];
        // Written as a negation so that NaN also becomes 0.
        if (!(level > 0.0)) level = 0.0;
        if (level > 1.0) level = 1.0;
        int h = nearest(H * level);
        if (h > H) h = H;
        if (w > 0 && h > 0) {
            const SDL_Rect bar = {left, Y0 + H - h, w, h};
            SDL_RenderFillRect(renderer, &bar);
        }
        pos = next;
    }
}
