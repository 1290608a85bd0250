/*
 * Passes blocks of stereo frames from one calling thread to one worker through a ring of reusable
 * buffers. Two running counters describe the ring: pipe_submit raises `submitted`, the worker
 * raises `written`, and each taken modulo the depth gives a slot. The depth must be at least 1,
 * and every started pipe must end in pipe_finish, which joins the worker.
 */
#include "export/block_pipe.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

struct BlockPipe {
    BlockSinkFn sink = nullptr;
    void* context = nullptr;
    uint32_t block_frames = 0;
    std::vector<std::vector<int16_t>> blocks;
    std::vector<uint32_t> counts;
    // Blocks [written, submitted) wait for the worker; the caller fills block `submitted`.
    std::mutex lock;
    std::condition_variable changed;
    uint64_t submitted = 0;
    uint64_t written = 0;
    bool closing = false;
    bool failed = false;
    std::thread worker;
};

namespace {

void worker_main(BlockPipe* p) {
    std::unique_lock<std::mutex> hold(p->lock);
    for (;;) {
        p->changed.wait(hold, [p] { return p->written < p->submitted || p->closing; });
        if (p->written == p->submitted) return;  // closing and drained
        const size_t slot = static_cast<size_t>(p->written % p->blocks.size());
        // After a failure the remaining blocks are counted off without the sink, so the drain
        // still reaches its end.
        const bool skip = p->failed;
        hold.unlock();
        const int ok = skip ? 0 : p->sink(p->context, p->blocks[slot].data(), p->counts[slot]);
        hold.lock();
        if (!ok) p->failed = true;
        // Raised only after the sink returns, so the caller cannot refill a slot being read. With
        // depth 4, submitted 6 and written 2, pipe_acquire waits; at written 3 it returns slot 6 %
        // 4 = 2, just freed.
        ++p->written;
        p->changed.notify_all();
    }
}

}  // namespace

BlockPipe* pipe_start(BlockSinkFn sink, void* context, uint32_t block_frames, int depth) {
    auto* p = new (std::nothrow) BlockPipe;
    if (p == nullptr) return nullptr;
    p->sink = sink;
    p->context = context;
    p->block_frames = block_frames;
    p->blocks.assign(static_cast<size_t>(depth), std::vector<int16_t>(size_t(block_frames) * 2));
    p->counts.assign(static_cast<size_t>(depth), 0);
    try {
        p->worker = std::thread(worker_main, p);
    } catch (...) {
        delete p;
        return nullptr;
    }
    return p;
}

int16_t* pipe_acquire(BlockPipe* p) {
    std::unique_lock<std::mutex> hold(p->lock);
    p->changed.wait(hold, [p] { return p->submitted - p->written < p->blocks.size() || p->failed; });
    if (p->failed) return nullptr;
    return p->blocks[static_cast<size_t>(p->submitted % p->blocks.size())].data();
}

void pipe_submit(BlockPipe* p, uint32_t frame_count) {
    std::lock_guard<std::mutex> hold(p->lock);
    p->counts[static_cast<size_t>(p->submitted % p->blocks.size())] = frame_count;
    ++p->submitted;
    p->changed.notify_all();
}

int pipe_finish(BlockPipe* p) {
    {
        std::lock_guard<std::mutex> hold(p->lock);
        p->closing = true;
        p->changed.notify_all();
    }
    p->worker.join();
    const int ok = p->failed ? 0 : 1;
    delete p;
    return ok;
}
