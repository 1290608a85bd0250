/*
 * Feeds samples to libebur128 and turns its readings into gain and peak values for the tags. One
 * meter serves one track; it must stay alive after loudness_of, because loudness_of_album reads
 * the same meters again. Failure to read a loudness and silence both end as -HUGE_VAL, which
 * loudness_measured filters out before a gain is made.
 */
#include "export/loudness.h"

#include <ebur128.h>

#include <cmath>
#include <cstdio>
#include <vector>

struct LoudnessMeter {
    ebur128_state* state = nullptr;
};

LoudnessMeter* loudness_start(uint32_t rate) {
    ebur128_state* state = ebur128_init(2, rate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (state == nullptr) return nullptr;
    return new LoudnessMeter{state};
}

int loudness_add(LoudnessMeter* meter, const int16_t* frames, uint32_t frame_count) {
    return ebur128_add_frames_short(meter->state, frames, frame_count) == EBUR128_SUCCESS ? 1 : 0;
}

namespace {

// The louder of the two channels; a channel that cannot be read counts as 0.
double true_peak(ebur128_state* state) {
    double peak = 0.0;
    for (unsigned channel = 0; channel < 2; ++channel) {
        double p = 0.0;
        if (ebur128_true_peak(state, channel, &p) == EBUR128_SUCCESS && p > peak) peak = p;
    }
    return peak;
}

}  // namespace

Loudness loudness_of(LoudnessMeter* meter) {
    Loudness l;
    if (ebur128_loudness_global(meter->state, &l.lufs) != EBUR128_SUCCESS) l.lufs = -HUGE_VAL;
    l.peak = true_peak(meter->state);
    return l;
}

Loudness loudness_of_album(LoudnessMeter* const* meters, size_t count) {
    Loudness l;
    l.lufs = -HUGE_VAL;
    if (count == 0) return l;
    std::vector<ebur128_state*> states;
    for (size_t i = 0; i < count; ++i) {
        states.push_back(meters[i]->state);
        const double p = true_peak(meters[i]->state);
        if (p > l.peak) l.peak = p;
    }
    // Gates the pooled blocks of all tracks, so the result is not an average of the track values
    // and long tracks weigh more.
    if (ebur128_loudness_global_multiple(states.data(), states.size(), &l.lufs) != EBUR128_SUCCESS) l.lufs = -HUGE_VAL;
    return l;
}

void loudness_free(LoudnessMeter* meter) {
    if (meter == nullptr) return;
    ebur128_destroy(&meter->state);
    delete meter;
}

int loudness_measured(const Loudness& loudness) { return std::isfinite(loudness.lufs) ? 1 : 0; }

// Needs a measured loudness: -14.79 LUFS gives "-3.21 dB".
std::string replaygain_gain_text(const Loudness& loudness) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.2f dB", REPLAYGAIN_REFERENCE_LUFS - loudness.lufs);
    return text;
}

std::string replaygain_peak_text(const Loudness& loudness) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", loudness.peak);
    return text;
}

// -14 LUFS gives -9 dB, stored as -2304. The clamp keeps the result within 16 bits; silence would
// come out as 32767, so callers check loudness_measured first.
int r128_gain_q78(const Loudness& loudness) {
    const double q = std::round((R128_REFERENCE_LUFS - loudness.lufs) * 256.0);
    return static_cast<int>(std::fmax(-32768.0, std::fmin(32767.0, q)));
}

// A peak of 0.5 gives about -6.02 dB; zero has no logarithm and yields -HUGE_VAL.
double loudness_peak_db(const Loudness& loudness) {
    return loudness.peak > 0.0 ? 20.0 * std::log10(loudness.peak) : -HUGE_VAL;
}
