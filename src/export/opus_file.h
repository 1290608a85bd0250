// Ogg Opus output through libopusenc: the player's 44.1 kHz resampled to Opus's 48 kHz by the
// encoder's own resampler, the track's tags, its R128 gains (output gain 0) and the cover.
#pragma once

#include <cstdint>

#include "export/flac_file.h"
#include "export/loudness.h"

struct OutputFile;
struct OpusWriter;


// Starts a stream into `out`. The album must be measured already: Ogg Opus carries its tags in
// the header. Returns null when the encoder cannot start.
OpusWriter* opus_begin(OutputFile* out, uint32_t rate, int bitrate_kbps, const TrackTags& tags, const Loudness& track,
                       const Loudness& album);
// Encodes `frame_count` interleaved stereo frames. Returns 0 on failure.
int opus_write(OpusWriter* writer, const int16_t* frames, uint32_t frame_count);
// Ends the stream and frees the writer. Returns 0 on failure.
int opus_finish(OpusWriter* writer);
// Frees a writer whose stream is being abandoned.
void opus_discard(OpusWriter* writer);
