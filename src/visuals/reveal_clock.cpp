/*
 * Maps elapsed time to a shape count: an eased rise to a base share of the shapes, then a sweep
 * from there to the full count and back. Quantising is a separate step, so that nearby times give
 * the same count.
 */
#include "visuals/reveal_clock.h"

#include <cmath>

static float ease(float x) { return 0.5f * x * x * x + 0.5f * x; }

// With 300 shapes and a 10000 ms cycle, lead is 2000 and base 60: t = 1000 gives ceil(0.3125 × 60)
// = 19, and t = 6000 gives 60 + 75 = 135.
int reveal_visible(uint32_t t, int shape_count, int cycle_ms, int min_applied) {
    int lead = cycle_ms - REVEAL_SWEEP_MS;
    if (lead < 0) lead = 0;
    const int base = cycle_ms > 0
                         ? static_cast<int>(static_cast<float>(shape_count) * static_cast<float>(lead) /
                                            static_cast<float>(cycle_ms))
                         : 0;
    int v;
    if (t < static_cast<uint32_t>(lead)) {
        float x = static_cast<float>(t) / static_cast<float>(lead);
        x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
        v = static_cast<int>(std::ceil(ease(x) * static_cast<float>(base)));
    } else {
        const float p = std::fmod(static_cast<float>(t - static_cast<uint32_t>(lead)) / static_cast<float>(REVEAL_SWEEP_MS), 2.0f);
        const float a = p <= 1.0f ? p : 2.0f - p;
        v = base + static_cast<int>(std::ceil(ease(a) * static_cast<float>(shape_count - base)));
    }
    if (min_applied == 0) {
        const int least = shape_count < REVEAL_FIRST_FRAME_MIN ? shape_count : REVEAL_FIRST_FRAME_MIN;
        if (v < least) v = least;
    }
    if (v < 0) v = 0;
    if (v > shape_count) v = shape_count;
    return v;
}

int reveal_quantise(int v, int shape_count) {
    // For 301 shapes the step is 3, so 100 becomes 99.
    const int step = shape_count > 0 ? (shape_count + REVEAL_STEPS - 1) / REVEAL_STEPS : 1;
    int q = v - v % step;
    if (q <= 0 && v > 0) q = 1;
    return q;
}
