/*
 * Copies the channel's FFT into a stack buffer and has it turned into bar levels, keeping nothing
 * between calls.
 */
#include "player/spectrum_feed.h"

#include "audio/audio_api.h"
#include "visuals/spectrum.h"

static_assert(AUDIO_FFT_BINS == FFT_BINS, "the bars read the engine's FFT picture as it comes");

void update_bar_levels(uint32_t channel, float* levels, int count) {
    if (channel == 0 || levels == nullptr) return;
    float fft[AUDIO_FFT_BINS];
    audio_heard_fft(channel, fft);
    spectrum_levels(fft, levels, count);
}
