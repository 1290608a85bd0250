// The frame's spectrum input: the playing channel's FFT as heard (the 2048 frames ending at the
// one at the speakers), fetched from the audio module and made into the bars' levels by the visuals.
#pragma once

#include <cstdint>

// Refreshes `count` levels from the channel's FFT; does nothing for channel 0 or without levels,
// so the bars keep their last values. Levels fall to zero when the engine gives no data.
void update_bar_levels(uint32_t channel, float* levels, int count);
