#include "visuals/logo_ahead.h"

#include <SDL.h>

#include <cstdlib>
#include <new>

#include "visuals/assets.h"
#include "visuals/seams.h"
#include "visuals/svg_library.h"

namespace {

// The frame goes on for a while after its logo step (drawing, present); the helper waits that
// long so that it draws while the UI thread sleeps and never competes with it for a core.
constexpr uint32_t AHEAD_START_DELAY_MS = 5;

struct Want {
    int rw, rh, ow, oh;  // rw 0: free
};

}  // namespace

struct LogoAhead {
    NSVGimage* image = nullptr;  // the helper's own parse; its shape list is cut while drawing
    NSVGrasterizer* rasterizer = nullptr;
    SDL_mutex* lock = nullptr;  // everything below
    SDL_cond* wanted = nullptr;  // signalled when a size is wanted or the helper must quit
    SDL_Thread* thread = nullptr;
    int quit = 0;
    uint32_t start_at = 0;  // SDL tick before which the helper does not start drawing
    Want wants[LOGO_AHEAD_SLOTS] = {};  // nearest first
    LogoPlain kept[LOGO_KEEP_MAX] = {};  // never changed once kept, so views stay valid
    int kept_count = 0;
};

namespace {

int find_locked(const LogoAhead* a, int rw, int rh, int ow, int oh) {
    for (int i = 0; i < a->kept_count; ++i)
        if (logo_plain_serves(a->kept[i], rw, rh, ow, oh)) return i;
    return -1;
}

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

int helper_main(void* arg) {
    auto* a = static_cast<LogoAhead*>(arg);
    SDL_LockMutex(a->lock);
    for (;;) {
        Want* next = nullptr;
        while (a->quit == 0) {
            next = nullptr;
            for (Want& w : a->wants)
                if (w.rw != 0) {
                    next = &w;
                    break;
                }
            const int32_t early = static_cast<int32_t>(a->start_at - SDL_GetTicks());
            if (next != nullptr && early <= 0) break;
            if (next != nullptr)
                SDL_CondWaitTimeout(a->wanted, a->lock, static_cast<uint32_t>(early));
            else
                SDL_CondWait(a->wanted, a->lock);
        }
        if (a->quit != 0) break;
        const Want job = *next;
        *next = Want{};
        if (find_locked(a, job.rw, job.rh, job.ow, job.oh) >= 0 || a->kept_count == LOGO_KEEP_MAX) continue;
        SDL_UnlockMutex(a->lock);
        LogoPlain plain;
        const int drawn = logo_plain_draw(a->rasterizer, a->image, job.rw, job.rh, job.ow, job.oh, nullptr, &plain);
        SDL_LockMutex(a->lock);
        if (drawn && !keep_locked(a, plain)) logo_plain_free(&plain);
    }
    SDL_UnlockMutex(a->lock);
    return 0;
}

void release(LogoAhead* a) {
    for (int i = 0; i < a->kept_count; ++i) logo_plain_free(&a->kept[i]);
    if (a->wanted != nullptr) SDL_DestroyCond(a->wanted);
    if (a->lock != nullptr) SDL_DestroyMutex(a->lock);
    if (a->rasterizer != nullptr) nsvgDeleteRasterizer(a->rasterizer);
    if (a->image != nullptr) nsvgDelete(a->image);
    delete a;
}

}  // namespace

LogoAhead* logo_ahead_start(const VisualsSeams* seams) {
    auto* a = new (std::nothrow) LogoAhead;
    if (a == nullptr) return nullptr;
    a->image = svg_load_asset(seams, "logo.svg");
    a->rasterizer = a->image != nullptr ? visuals_create_rasterizer(seams, "logo.svg") : nullptr;
    a->lock = SDL_CreateMutex();
    a->wanted = SDL_CreateCond();
    if (a->rasterizer != nullptr && a->lock != nullptr && a->wanted != nullptr)
        a->thread = SDL_CreateThread(helper_main, "logo_ahead", a);
    if (a->thread == nullptr) {
        release(a);
        return nullptr;
    }
    return a;
}

void logo_ahead_stop(LogoAhead* a) {
    if (a == nullptr) return;
    SDL_LockMutex(a->lock);
    a->quit = 1;
    SDL_CondSignal(a->wanted);
    SDL_UnlockMutex(a->lock);
    SDL_WaitThread(a->thread, nullptr);
    release(a);
}

int logo_ahead_find(LogoAhead* a, int rw, int rh, int ow, int oh, LogoPlain* out) {
    if (a == nullptr) return 0;
    SDL_LockMutex(a->lock);
    const int i = find_locked(a, rw, rh, ow, oh);
    if (i >= 0) *out = view_of(a->kept[i], rh, oh);
    SDL_UnlockMutex(a->lock);
    return i >= 0;
}

int logo_ahead_keep(LogoAhead* a, LogoPlain* plain) {
    if (a == nullptr) return 0;
    SDL_LockMutex(a->lock);
    const int kept = keep_locked(a, *plain);
    if (kept) *plain = view_of(a->kept[a->kept_count - 1], plain->rh, plain->oh);
    SDL_UnlockMutex(a->lock);
    return kept;
}

void logo_ahead_request(LogoAhead* a, const int (*sizes)[2], int count, int ow, int oh) {
    if (a == nullptr) return;
    if (count > LOGO_AHEAD_SLOTS) count = LOGO_AHEAD_SLOTS;
    SDL_LockMutex(a->lock);
    a->start_at = SDL_GetTicks() + AHEAD_START_DELAY_MS;
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (find_locked(a, sizes[i][0], sizes[i][1], ow, oh) < 0) a->wants[n++] = Want{sizes[i][0], sizes[i][1], ow, oh};
    for (int i = n; i < LOGO_AHEAD_SLOTS; ++i) a->wants[i] = Want{};
    if (n > 0) SDL_CondSignal(a->wanted);
    SDL_UnlockMutex(a->lock);
}
