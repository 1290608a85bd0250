// Rendering and encoding side by side: the caller fills blocks of frames while a worker thread
// hands each, in order, to the file's writer. An export then takes about as long as the
// render alone instead of render plus encode.
#pragma once

#include <cstdint>

struct BlockPipe;

// Writes `frame_count` interleaved stereo frames; returns 0 on failure (the rest is dropped).
using BlockSinkFn = int (*)(void* context, const int16_t* frames, uint32_t frame_count);

// Starts the worker with `depth` blocks of `block_frames` frames. Null when it cannot start.
BlockPipe* pipe_start(BlockSinkFn sink, void* context, uint32_t block_frames, int depth);
// The next empty block to fill, waiting for the worker to free one; null once the sink failed.
int16_t* pipe_acquire(BlockPipe* pipe);
// Hands the acquired block, holding frame_count frames, to the worker.
void pipe_submit(BlockPipe* pipe, uint32_t frame_count);
// Waits until every submitted block is written, stops the worker and frees the pipe. Returns 1
// when the sink took every block.
int pipe_finish(BlockPipe* pipe);
