// The reveal's clock: how many shapes show t ms into a reveal. Single-precision formulas, compiled
// without FMA contraction (CMakeLists.txt) so that every build counts the same shapes.
#pragma once

#include <cstdint>

constexpr int REVEAL_SWEEP_MS = 8000;
constexpr int REVEAL_STEPS = 150;
constexpr int REVEAL_FIRST_FRAME_MIN = 2;

// Visible shapes t ms into a reveal, before quantisation: the eased lead-in, then the endless
// sweep; with min_applied 0 (the first frame after a reset) raised to the first-frame minimum.
// Clamped to 0..shape_count.
int reveal_visible(uint32_t t, int shape_count, int cycle_ms, int min_applied);

// The count actually drawn: v rounded down to a step of ceil(shape_count / REVEAL_STEPS), but
// never 0 while v is above 0.
int reveal_quantise(int v, int shape_count);
