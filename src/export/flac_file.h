// FLAC output through libFLAC: 16-bit stereo, the track's tags as Vorbis comments, the cover as
// a PICTURE block; the loudness tags are set once the whole album is measured.
#pragma once

#include <cstdint>
#include <string>

#include "export/loudness.h"

struct OutputFile;
struct FlacWriter;
struct CoverImage;

struct TrackTags {
    std::string title;
    std::string artist;
    std::string album;
    int number;  // TRACKNUMBER, from 1
    int total;   // TRACKTOTAL
    const CoverImage* cover = nullptr;  // the front cover; null = none
};

// Starts a stream into `out`; total_frames is the expected length (the header is rewritten at
// the end with the real one). Returns null when libFLAC cannot start or the first write fails.
FlacWriter* flac_begin(OutputFile* out, uint32_t rate, const TrackTags& tags, uint64_t total_frames);
// Encodes `frame_count` interleaved stereo frames. Returns 0 on failure.
int flac_write(FlacWriter* writer, const int16_t* frames, uint32_t frame_count);
// Ends the stream, rewriting its header, and frees the writer. Returns 0 on failure.
int flac_finish(FlacWriter* writer);
// Frees a writer whose stream is being abandoned.
void flac_discard(FlacWriter* writer);

// Adds REPLAYGAIN_TRACK_GAIN/_PEAK and REPLAYGAIN_ALBUM_GAIN/_PEAK to the finished file at `path`,
// in the room the padding block left (the audio is not rewritten). A loudness that is not
// measured (silence) gets no gain tag. Returns 1, or 0 with *why set.
int flac_set_loudness(const std::string& path, const Loudness& track, const Loudness& album, std::string* why);
