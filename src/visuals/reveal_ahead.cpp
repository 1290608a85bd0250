#include "visuals/reveal_ahead.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "visuals/ahead.h"
#include "visuals/reveal_cache.h"
#include "visuals/seams.h"

namespace {

// The pieces the helper works in: between them it looks whether the UI thread wants the canvas.
constexpr int AHEAD_PIECE_SHAPES = 8;
constexpr int AHEAD_PIECE_ROWS = 64;

}  // namespace

struct RevealAhead {
    RevealCache* cache;
    NSVGrasterizer* rasterizer;
    PixelLayout layout;
    SDL_mutex* canvas_lock;  // the cache and the rasterizer
    SDL_atomic_t ui_waiting;  // the UI thread wants the canvas: the helper gives up its picture
    AheadWorker worker;       // its lock guards everything below
    int want_q;  // -1: nothing wanted
    unsigned request_id;
    unsigned char* ready;
    int ready_q;  // -1: nothing ready
    unsigned char* work;  // the helper's alone
};

namespace {

size_t picture_bytes(const RevealCache* c) { return static_cast<size_t>(c->w) * c->h * 4; }

// Brings the canvas to q and finishes it into `work`. Returns 0 when the UI thread asked for the
// canvas first or the rasterizer could not draw; the canvas then holds some count up to q.
int draw(RevealAhead* a, int q) {
    RevealCache* c = a->cache;
    if (q > c->shape_total) q = c->shape_total;  // the canvas stops at the last shape
    int done = 0;
    SDL_LockMutex(a->canvas_lock);
    if (reveal_cache_render(c, a->rasterizer, reveal_cache_base(c, q))) {
        while (c->canvas_count < q && SDL_AtomicGet(&a->ui_waiting) == 0) {
            const int next = c->canvas_count + AHEAD_PIECE_SHAPES < q ? c->canvas_count + AHEAD_PIECE_SHAPES : q;
            if (!reveal_cache_render(c, a->rasterizer, next)) break;
        }
        int y = c->canvas_count == q ? 0 : c->h;
        for (; y < c->h && SDL_AtomicGet(&a->ui_waiting) == 0; y += AHEAD_PIECE_ROWS)
            reveal_cache_finish_rows(c, a->work, c->w * 4, a->layout, y, y + AHEAD_PIECE_ROWS);
        done = y >= c->h && c->canvas_count == q;
    }
    SDL_UnlockMutex(a->canvas_lock);
    return done;
}

int has_want(void* arg) {
    const auto* a = static_cast<const RevealAhead*>(arg);
    return a->want_q >= 0 && a->want_q != a->ready_q;
}

int helper_main(void* arg) {
    auto* a = static_cast<RevealAhead*>(arg);
    SDL_LockMutex(a->worker.lock);
    while (ahead_worker_wait(&a->worker, has_want, a)) {
        const int q = a->want_q;
        const unsigned id = a->request_id;
        SDL_UnlockMutex(a->worker.lock);
        const int done = draw(a, q);
        SDL_LockMutex(a->worker.lock);
        if (done) {
            unsigned char* swap = a->ready;
            a->ready = a->work;
            a->work = swap;
            a->ready_q = q;
        } else if (a->request_id == id) {
            a->want_q = -1;  // given up: the next frame's request asks again
        }
    }
    SDL_UnlockMutex(a->worker.lock);
    return 0;
}

void release(RevealAhead* a) {
    ahead_worker_stop(&a->worker);
    if (a->canvas_lock != nullptr) SDL_DestroyMutex(a->canvas_lock);
    std::free(a->ready);
    std::free(a->work);
    a->~RevealAhead();
    std::free(a);
}

}  // namespace

RevealAhead* reveal_ahead_start(const VisualsSeams* seams, RevealCache* cache, NSVGrasterizer* rasterizer, const PixelLayout& layout) {
    if (cache == nullptr || rasterizer == nullptr) return nullptr;
    void* memory = visuals_alloc(seams, ALLOC_REVEAL_AHEAD, sizeof(RevealAhead));
    if (memory == nullptr) return nullptr;
    auto* a = new (memory) RevealAhead{};
    a->cache = cache;
    a->rasterizer = rasterizer;
    a->layout = layout;
    a->want_q = -1;
    a->ready_q = -1;
    a->ready = static_cast<unsigned char*>(visuals_alloc(seams, ALLOC_REVEAL_AHEAD, picture_bytes(cache)));
    a->work = static_cast<unsigned char*>(visuals_alloc(seams, ALLOC_REVEAL_AHEAD, picture_bytes(cache)));
    a->canvas_lock = SDL_CreateMutex();
    if (a->ready == nullptr || a->work == nullptr || a->canvas_lock == nullptr ||
        !ahead_worker_start(&a->worker, helper_main, "reveal_ahead", a)) {
        release(a);
        return nullptr;
    }
    return a;
}

void reveal_ahead_stop(RevealAhead* a) {
    if (a == nullptr) return;
    SDL_AtomicSet(&a->ui_waiting, 1);  // a picture being drawn is given up at its next piece
    release(a);
}

void reveal_ahead_request(RevealAhead* a, int q) {
    if (a == nullptr) return;
    SDL_LockMutex(a->worker.lock);
    a->want_q = q;
    ++a->request_id;
    ahead_worker_ask(&a->worker, q >= 0 && q != a->ready_q);
    SDL_UnlockMutex(a->worker.lock);
}

int reveal_ahead_ready(RevealAhead* a, int q) {
    if (a == nullptr) return 0;
    SDL_LockMutex(a->worker.lock);
    const int ready = a->ready_q == q;
    SDL_UnlockMutex(a->worker.lock);
    return ready;
}

int reveal_ahead_take(RevealAhead* a, int q, unsigned char* out, int out_pitch) {
    if (a == nullptr) return 0;
    SDL_LockMutex(a->worker.lock);
    const int ready = a->ready_q == q;
    if (ready) {
        const RevealCache* c = a->cache;  // its size never changes
        const size_t row_bytes = static_cast<size_t>(c->w) * 4;
        if (static_cast<size_t>(out_pitch) == row_bytes) {
            std::memcpy(out, a->ready, picture_bytes(c));
        } else {
            for (int y = 0; y < c->h; ++y)
                std::memcpy(out + static_cast<size_t>(y) * out_pitch, a->ready + y * row_bytes, row_bytes);
        }
    }
    SDL_UnlockMutex(a->worker.lock);
    return ready;
}

void reveal_ahead_lock_canvas(RevealAhead* a) {
    if (a == nullptr) return;
    SDL_AtomicSet(&a->ui_waiting, 1);
    SDL_LockMutex(a->canvas_lock);
    SDL_AtomicSet(&a->ui_waiting, 0);
}

void reveal_ahead_unlock_canvas(RevealAhead* a) {
    if (a == nullptr) return;
    SDL_UnlockMutex(a->canvas_lock);
}
