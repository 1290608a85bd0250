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

enum SlotState { SLOT_FREE, SLOT_WANTED, SLOT_DRAWING, SLOT_READY };

struct Slot {
    SlotState state;
    int order;  // place in the request: the nearest size is drawn first
    int rw, rh, ow, oh;
    int shrink;       // also halve the picture
    LogoPlain plain;  // owned while ready
};

const Slot FREE_SLOT = {SLOT_FREE, 0, 0, 0, 0, 0, 0, LogoPlain{}};

}  // namespace

struct LogoAhead {
    NSVGimage* image = nullptr;  // the helper's own parse; its shape list is cut while drawing
    NSVGrasterizer* rasterizer = nullptr;
    SDL_mutex* lock = nullptr;
    SDL_cond* wanted = nullptr;  // signalled when a slot is wanted or the helper must quit
    SDL_Thread* thread = nullptr;
    int quit = 0;
    uint32_t start_at = 0;  // SDL tick before which the helper does not start drawing
    Slot slots[LOGO_AHEAD_SLOTS] = {};
};

namespace {

int helper_main(void* arg) {
    auto* a = static_cast<LogoAhead*>(arg);
    SDL_LockMutex(a->lock);
    for (;;) {
        Slot* next = nullptr;
        while (a->quit == 0) {
            next = nullptr;
            for (Slot& s : a->slots)
                if (s.state == SLOT_WANTED && (next == nullptr || s.order < next->order)) next = &s;
            const uint32_t now = SDL_GetTicks();
            const int32_t early = static_cast<int32_t>(a->start_at - now);
            if (next != nullptr && early <= 0) break;
            if (next != nullptr)
                SDL_CondWaitTimeout(a->wanted, a->lock, static_cast<uint32_t>(early));
            else
                SDL_CondWait(a->wanted, a->lock);
        }
        if (a->quit != 0) break;
        next->state = SLOT_DRAWING;
        const Slot job = *next;
        SDL_UnlockMutex(a->lock);
        LogoPlain plain;
        const int drawn = logo_plain_draw(a->rasterizer, a->image, job.rw, job.rh, job.ow, job.oh, std::malloc, &plain);
        // Without its halved rows the picture is still whole: the frame that takes it halves it.
        if (drawn && job.shrink) logo_plain_shrink(&plain, std::malloc);
        SDL_LockMutex(a->lock);
        // A slot being drawn is left alone by requests, so it still stands for this size.
        next->plain = plain;
        next->state = drawn ? SLOT_READY : SLOT_FREE;
    }
    SDL_UnlockMutex(a->lock);
    return 0;
}

void release(LogoAhead* a) {
    for (Slot& s : a->slots) logo_plain_free(&s.plain);
    if (a->wanted != nullptr) SDL_DestroyCond(a->wanted);
    if (a->lock != nullptr) SDL_DestroyMutex(a->lock);
    if (a->rasterizer != nullptr) nsvgDeleteRasterizer(a->rasterizer);
    if (a->image != nullptr) nsvgDelete(a->image);
    delete a;
}

}  // namespace

LogoAhead* logo_ahead_start() {
    auto* a = new (std::nothrow) LogoAhead;
    if (a == nullptr) return nullptr;
    a->image = svg_load_asset("logo.svg");
    a->rasterizer = a->image != nullptr ? visuals_create_rasterizer("logo.svg") : nullptr;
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

int logo_ahead_take(LogoAhead* a, int rw, int rh, int ow, int oh, LogoPlain* out) {
    if (a == nullptr) return 0;
    int found = 0;
    SDL_LockMutex(a->lock);
    for (Slot& s : a->slots) {
        if (s.state != SLOT_READY || s.rw != rw || s.rh != rh || s.ow != ow || s.oh != oh) continue;
        *out = s.plain;
        s = FREE_SLOT;
        found = 1;
        break;
    }
    SDL_UnlockMutex(a->lock);
    return found;
}

void logo_ahead_request(LogoAhead* a, const int (*sizes)[2], int count, int ow, int oh, int shrink) {
    if (a == nullptr) return;
    if (count > LOGO_AHEAD_SLOTS) count = LOGO_AHEAD_SLOTS;
    auto is_wanted = [&](const Slot& s) {
        for (int i = 0; i < count; ++i)
            if (sizes[i][0] == s.rw && sizes[i][1] == s.rh && s.ow == ow && s.oh == oh) return true;
        return false;
    };
    SDL_LockMutex(a->lock);
    a->start_at = SDL_GetTicks() + AHEAD_START_DELAY_MS;
    for (Slot& s : a->slots) {
        if ((s.state == SLOT_READY || s.state == SLOT_WANTED) && !is_wanted(s)) {
            logo_plain_free(&s.plain);
            s = FREE_SLOT;
        }
    }
    for (int i = 0; i < count; ++i) {
        bool present = false;
        for (Slot& s : a->slots) {
            if (s.state == SLOT_FREE || s.rw != sizes[i][0] || s.rh != sizes[i][1] || s.ow != ow || s.oh != oh) continue;
            present = true;
            s.order = i;
            if (s.state == SLOT_WANTED) s.shrink = shrink;
        }
        if (present) continue;
        for (Slot& s : a->slots) {
            if (s.state != SLOT_FREE) continue;
            s = Slot{SLOT_WANTED, i, sizes[i][0], sizes[i][1], ow, oh, shrink, LogoPlain{}};
            break;
        }
    }
    SDL_CondSignal(a->wanted);
    SDL_UnlockMutex(a->lock);
}
