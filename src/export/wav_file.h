// WAV output: a plain RIFF/WAVE file of 16-bit stereo PCM.
#pragma once

#include <cstdint>

struct OutputFile;

constexpr uint32_t WAV_HEADER_BYTES = 44;
// The largest data chunk a RIFF size field can describe.
constexpr uint64_t WAV_DATA_MAX_BYTES = 0xFFFFFFFFull - (WAV_HEADER_BYTES - 8);

// The 44-byte header of a 16-bit stereo file at `rate` with `data_bytes` of samples.
void wav_header(uint8_t out[WAV_HEADER_BYTES], uint32_t rate, uint32_t data_bytes);

// Writes a header with empty sizes; wav_finish fills them in once the data is written.
int wav_begin(OutputFile* out, uint32_t rate);
// Samples are 16-bit little-endian stereo frames, as the engine hands them out.
int wav_write(OutputFile* out, const void* frames, uint32_t bytes);
// Returns 0 when the data is too long for a WAV file or the header cannot be rewritten.
int wav_finish(OutputFile* out, uint32_t rate, uint64_t data_bytes);
