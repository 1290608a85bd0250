/*
 * Logo pictures are drawn on a helper thread and kept in a fixed array for frames to borrow. A
 * request replaces the want list and wakes the helper, which takes the nearest want, draws it with
 * its own image and rasterizer and stores it. Frames look pictures up as views, or hand over what
 * they drew themselves. One lock guards the wants and the keep, but the drawing runs outside it.
 * Kept pictures are freed only in release, once the worker has been stopped, so no view may be
 * used after that.
 */
#include "visuals/logo_ahead.h"

#include <SDL.h>

#include <cstdlib>
#include <new>

#include "visuals/ahead.h"
#include "visuals/assets.h"
#include "visuals/seams.h"
#include "visuals/svg_library.h"

namespace {

struct Want {
    int rw, rh, ow, oh;  // rw 0: free
};

}  // namespace

struct LogoAhead {
    NSVGimage* image = nullptr;  // the helper's own parse; its shape list is cut while drawing
    NSVGrasterizer* rasterizer = nullptr;
    AheadWorker worker;  // its lock guards everything below
    Want wants[LOGO_AHEAD_SLOTS] = {};  // nearest first
    LogoPlain kept[LOGO_KEEP_MAX] = {};  // never changed once kept, so views stay valid
    int kept_count = 0;
};

namespace {

// The caller holds the lock. Returns the index of the first kept picture that serves the size, or
// -1.
int find_locked(const LogoAhead* a, int rw, int rh, int ow, int oh) {
    for (int i = 0; i < a->kept_count; ++i)
        if (logo_plain_serves(a->kept[i], rw, rh, ow, oh)) return i;
    return -1;
}

// Clears the owning pointers, block and half, so freeing the view leaves the kept memory alone;
// rows, lit and at still point into the kept block. The heights are the caller's, because one
// picture can serve several and logo_plain_row_of maps rows by them.
LogoPlain view_of(const LogoPlain& kept, int rh, int oh) {
    LogoPlain view = kept;
    view.rh = rh;
    view.oh = oh;
    view.block = nullptr;
    view.half = nullptr;
    view.half_rows = 0;
    return view;
}

// Takes ownership of *plain into the keep; 0 when it serves a size already kept or it is full.
int keep_locked(LogoAhead* a, const LogoPlain& plain) {
    if (a->kept_count == LOGO_KEEP_MAX || find_locked(a, plain.rw, plain.rh, plain.ow, plain.oh) >= 0) return 0;
    LogoPlain& slot = a->kept[a->kept_count++];
    slot = plain;
    std::free(slot.half);  // the halved rows depend on the height: frames halve for themselves
    slot.half = nullptr;
    slot.half_rows = 0;
    return 1;
}

// Slot 0 is enough to test: requests pack the list to the front and the helper shifts it down.
int has_want(void* arg) { return static_cast<LogoAhead*>(arg)->wants[0].rw != 0; }

int helper_main(void* arg) {
    auto* a = static_cast<LogoAhead*>(arg);
    SDL_LockMutex(a->worker.lock);
    while (ahead_worker_wait(&a->worker, has_want, a)) {
        const Want job = a->wants[0];  // the nearest first
        for (int i = 1; i < LOGO_AHEAD_SLOTS; ++i) a->wants[i - 1] = a->wants[i];
        a->wants[LOGO_AHEAD_SLOTS - 1] = Want{};
        // A frame may have kept this size since it was requested. With a full keep the wants are
        // drained undrawn.
        if (find_locked(a, job.rw, job.rh, job.ow, job.oh) >= 0 || a->kept_count == LOGO_KEEP_MAX) continue;
        SDL_UnlockMutex(a->worker.lock);
        LogoPlain plain;
        const int drawn = logo_plain_draw(a->rasterizer, a->image, job.rw, job.rh, job.ow, job.oh, nullptr, &plain);
        SDL_LockMutex(a->worker.lock);
        // While the lock was released a frame may have kept the same size, so keep_locked looks
        // again and a refused picture is freed here.
        if (drawn && !keep_locked(a, plain)) logo_plain_free(&plain);
    }
    SDL_UnlockMutex(a->worker.lock);
    return 0;
}

// The worker stops first, since it uses the image, the rasterizer and the keep. Also serves a
// half-built object, hence the null checks.
void release(LogoAhead* a) {
    ahead_worker_stop(&a->worker);
    for (int i = 0; i < a->kept_count; ++i) logo_plain_free(&a->kept[i]);
    if (a->rasterizer != nullptr) nsvgDeleteRasterizer(a->rasterizer);
    if (a->image != nullptr) nsvgDelete(a->image);
    delete a;
}

}  // namespace

LogoAhead* logo_ahead_start(const VisualsSeams* seams, int helper) {
    auto* a = new (std::nothrow) LogoAhead;
    if (a == nullptr) return nullptr;
    if (helper) {
        a->image = svg_load_asset(seams, "logo.svg");
        a->rasterizer = a->image != nullptr ? visuals_create_rasterizer(seams, "logo.svg") : nullptr;
        if (a->rasterizer == nullptr) {
            release(a);
            return nullptr;
        }
        if (ahead_worker_start(&a->worker, helper_main, "logo_ahead", a)) return a;
        // No thread to be had (the page): the keep alone, without the helper's parse.
        ahead_worker_stop(&a->worker);
        nsvgDeleteRasterizer(a->rasterizer);
        nsvgDelete(a->image);
        // Nulled so that release does not delete them a second time.
        a->rasterizer = nullptr;
        a->image = nullptr;
    }
    // Needed even without a thread, as find and keep lock it regardless.
    a->worker.lock = SDL_CreateMutex();
    if (a->worker.lock == nullptr) {
        release(a);
        return nullptr;
    }
    return a;
}

void logo_ahead_stop(LogoAhead* a) {
    if (a != nullptr) release(a);
}

int logo_ahead_find(LogoAhead* a, int rw, int rh, int ow, int oh, LogoPlain* out) {
    if (a == nullptr) return 0;
    SDL_LockMutex(a->worker.lock);
    const int i = find_locked(a, rw, rh, ow, oh);
    if (i >= 0) *out = view_of(a->kept[i], rh, oh);
    SDL_UnlockMutex(a->worker.lock);
    return i >= 0;
}

int logo_ahead_keep(LogoAhead* a, LogoPlain* plain) {
    if (a == nullptr) return 0;
    SDL_LockMutex(a->worker.lock);
    const int kept = keep_locked(a, *plain);
    // keep_locked appends, so the new picture is the last one. The view also drops the caller's
    // half pointer, which keep_locked has freed.
    if (kept) *plain = view_of(a->kept[a->kept_count - 1], plain->rh, plain->oh);
    SDL_UnlockMutex(a->worker.lock);
    return kept;
}

void logo_ahead_request(LogoAhead* a, const int (*sizes)[2], int count, int ow, int oh) {
    if (a == nullptr || a->worker.thread == nullptr) return;  // the keep alone draws nothing ahead
    if (count > LOGO_AHEAD_SLOTS) count = LOGO_AHEAD_SLOTS;
    SDL_LockMutex(a->worker.lock);
    // Sizes still missing are packed to the front: if the second of three is kept, the list
    // becomes first, third, free.
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (find_locked(a, sizes[i][0], sizes[i][1], ow, oh) < 0) a->wants[n++] = Want{sizes[i][0], sizes[i][1], ow, oh};
    for (int i = n; i < LOGO_AHEAD_SLOTS; ++i) a->wants[i] = Want{};
    ahead_worker_ask(&a->worker, n > 0);
    SDL_UnlockMutex(a->worker.lock);
}
