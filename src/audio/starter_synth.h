// The starter track, synthesised bit-exact as an in-memory RIFF/WAVE image.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t STARTER_WAV_BYTES = 2116844;
constexpr int32_t SYNTH_RATE = 44100;
constexpr int32_t SYNTH_FRAMES = 529200;

// Returns STARTER_WAV_BYTES and stores a malloc'ed image in *out (release it with free), or
// returns 0 leaving *out untouched and nothing allocated. Deterministic: every call yields the
// same bytes. Takes no lock; callable from any thread.
int32_t synth_starter_wav(uint8_t** out);

// Same, allocating through alloc_fn (zero-filled, like calloc) and releasing through free_fn,
// so tests can make an allocation fail and count what was released. Null functions mean
// calloc and free. On success the image itself came from alloc_fn. use_worker 1 (what
// synth_starter_wav does): the index-only part of each frame is computed on a short-lived
// worker thread while the calling thread mixes; 0: all on the calling thread. The bytes are the same.
using SynthAllocFn = void* (*)(size_t count, size_t size);
using SynthFreeFn = void (*)(void* block);
int32_t synth_starter_wav_with(uint8_t** out, SynthAllocFn alloc_fn, SynthFreeFn free_fn, int use_worker);
