// The loudness of what is written (EBU R128 through libebur128): integrated loudness and true
// peak of each track and of the album over all of them, and the tags players level by. Measured
// only: the samples are never changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct LoudnessMeter;

struct Loudness {
    double lufs = 0.0;  // integrated loudness; -HUGE_VAL for silence (nothing above the gate)
    double peak = 0.0;  // true peak, linear: 1.0 is full scale
};

// Reference levels: ReplayGain 2.0 levels to -18 LUFS, Ogg Opus's R128 tags to -23 LUFS.
constexpr double REPLAYGAIN_REFERENCE_LUFS = -18.0;
constexpr double R128_REFERENCE_LUFS = -23.0;

// A meter for interleaved 16-bit stereo at `rate`; null when it cannot be made.
LoudnessMeter* loudness_start(uint32_t rate);
// Returns 0 on failure (out of memory).
int loudness_add(LoudnessMeter* meter, const int16_t* frames, uint32_t frame_count);
Loudness loudness_of(LoudnessMeter* meter);
// The album as one programme: gated over the blocks of every track, the highest peak.
Loudness loudness_of_album(LoudnessMeter* const* meters, size_t count);
void loudness_free(LoudnessMeter* meter);

// 0 when the loudness is not a number a gain can be made from (silence).
int loudness_measured(const Loudness& loudness);
// "-3.21 dB" / "+1.05 dB": the gain that brings the loudness to -18 LUFS.
std::string replaygain_gain_text(const Loudness& loudness);
// "0.912345": the true peak, linear.
std::string replaygain_peak_text(const Loudness& loudness);
// The gain to -23 LUFS in Q7.8 (1/256 dB), as R128_TRACK_GAIN and R128_ALBUM_GAIN hold it.
int r128_gain_q78(const Loudness& loudness);
// The true peak in dB (dBTP), for people.
double loudness_peak_db(const Loudness& loudness);
