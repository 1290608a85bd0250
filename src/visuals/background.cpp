#include "visuals/background.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "player/config.h"
#include "visuals/assets.h"
#include "visuals/svg_library.h"
#include "visuals/reveal_cache.h"
#include "visuals/seams.h"

int background_slot_for_track(int track, int count) {
    int slot = 0;
    if (track == 0)
        slot = 2;
    else if (track >= 3)
        slot = 1;
    return slot < count ? slot : 0;
}

static float ease(float x) { return 0.5f * x * x * x + 0.5f * x; }

int reveal_visible(uint32_t t, int shape_count, int cycle_ms, int min_applied) {
    int lead = cycle_ms - REVEAL_SWEEP_MS;
    if (lead < 0) lead = 0;
    const int base = cycle_ms > 0
                         ? static_cast<int>(static_cast<float>(shape_count) * static_cast<float>(lead) /
                                            static_cast<float>(cycle_ms))
                         : 0;
    int v;
    if (t < static_cast<uint32_t>(lead)) {
        float x = static_cast<float>(t) / static_cast<float>(lead);
        x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
        v = static_cast<int>(std::ceil(ease(x) * static_cast<float>(base)));
    } else {
        const float p = std::fmod(static_cast<float>(t - static_cast<uint32_t>(lead)) / static_cast<float>(REVEAL_SWEEP_MS), 2.0f);
        const float a = p <= 1.0f ? p : 2.0f - p;
        v = base + static_cast<int>(std::ceil(ease(a) * static_cast<float>(shape_count - base)));
    }
    if (min_applied == 0) {
        const int least = shape_count < REVEAL_FIRST_FRAME_MIN ? shape_count : REVEAL_FIRST_FRAME_MIN;
        if (v < least) v = least;
    }
    if (v < 0) v = 0;
    if (v > shape_count) v = shape_count;
    return v;
}

int reveal_quantise(int v, int shape_count) {
    const int step = shape_count > 0 ? (shape_count + REVEAL_STEPS - 1) / REVEAL_STEPS : 1;
    int q = v - v % step;
    if (q <= 0 && v > 0) q = 1;
    return q;
}

// The plain re-render: a fresh buffer, the list cut to q shapes for one nsvgRasterize call.
static void render_full(BackgroundSlot* slot, int q, int w, int h) {
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    auto* pixels = static_cast<unsigned char*>(visuals_alloc(ALLOC_REVEAL_PIXELS, bytes));
    if (pixels == nullptr) return;
    std::memset(pixels, 0, bytes);

    NSVGimage* image = slot->image;
    NSVGshape* cut = nullptr;  // the shape whose link was cut
    NSVGshape* rest = nullptr;
    int cut_head = 0;
    if (q <= 0) {
        rest = image->shapes;
        image->shapes = nullptr;
        cut_head = 1;
    } else {
        int n = 1;
        for (NSVGshape* s = image->shapes; s != nullptr; s = s->next, ++n) {
            if (n == q) {
                cut = s;
                rest = s->next;
                s->next = nullptr;
                break;
            }
        }
    }
    const float scale = slot->width > 0 ? static_cast<float>(w) / static_cast<float>(slot->width) : 1.0f;
    nsvgRasterize(slot->rasterizer, image, 0.0f, 0.0f, scale, pixels, w, h, w * 4);
    if (cut_head)
        image->shapes = rest;
    else if (cut != nullptr)
        cut->next = rest;

    void* dst = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(slot->texture, nullptr, &dst, &pitch) == 0) {
        if (pitch == w * 4) {
            std::memcpy(dst, pixels, bytes);
        } else {
            for (int row = 0; row < h; ++row)
                std::memcpy(static_cast<unsigned char*>(dst) + static_cast<size_t>(row) * pitch,
                            pixels + static_cast<size_t>(row) * w * 4, static_cast<size_t>(w) * 4);
        }
        SDL_UnlockTexture(slot->texture);
    }
    std::free(pixels);
}

// The same picture from the slot's kept canvas: only the shapes between the kept count and q are
// drawn. Returns 0 when the canvas is not available, so the caller renders in full.
static int render_kept(BackgroundSlot* slot, int q, int w, int h) {
    if (slot->cache != nullptr && (slot->cache->w != w || slot->cache->h != h)) {
        reveal_cache_free(slot->cache);
        slot->cache = nullptr;
    }
    if (slot->cache == nullptr) {
        const int step = slot->shape_count > 0 ? (slot->shape_count + REVEAL_STEPS - 1) / REVEAL_STEPS : 1;
        const float scale = slot->width > 0 ? static_cast<float>(w) / static_cast<float>(slot->width) : 1.0f;
        slot->cache = reveal_cache_create(slot->image, w, h, scale, step * REVEAL_CHECKPOINT_STEPS);
        if (slot->cache == nullptr) return 0;
    }
    if (!reveal_cache_render(slot->cache, slot->rasterizer, q)) return 0;
    void* dst = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(slot->texture, nullptr, &dst, &pitch) == 0) {
        reveal_cache_finish(slot->cache, static_cast<unsigned char*>(dst), pitch);
        SDL_UnlockTexture(slot->texture);
    }
    return 1;
}

SDL_Texture* background_update(SDL_Renderer* renderer, int ow, int oh) {
    if (backgrounds_ready == 0 || background_count <= 0) return nullptr;

    const int index = background_slot_for_track(current_track, background_count);
    if (index != current_background) {
        // Only the shown slot keeps pictures in memory; its texture stays.
        if (current_background >= 0 && current_background < background_count) {
            reveal_cache_free(backgrounds[current_background].cache);
            backgrounds[current_background].cache = nullptr;
        }
        background_slot_reset(&backgrounds[index]);
        current_background = index;
    }
    BackgroundSlot* slot = &backgrounds[index];
    if (slot->image == nullptr) return nullptr;

    if (ow != slot->output_w || oh != slot->output_h) {
        slot->output_w = ow;
        slot->output_h = oh;
        if (slot->texture != nullptr) SDL_DestroyTexture(slot->texture);
        slot->texture = nullptr;
        slot->texture_w = -1;
        slot->texture_h = -1;
        slot->last_visible = -1;
    }

    const uint32_t t = visuals_ticks() - slot->start_tick;
    const int v = reveal_visible(t, slot->shape_count, slot->cycle_ms, slot->min_applied);
    slot->min_applied = 1;
    const int q = reveal_quantise(v, slot->shape_count);
    if (q == slot->last_visible && slot->texture != nullptr) return slot->texture;

    if (slot->image != nullptr && slot->rasterizer != nullptr) {
        const int w = ow < 1 ? 1 : ow;
        const int h = oh < 1 ? 1 : oh;
        if (slot->texture == nullptr || slot->texture_w != w || slot->texture_h != h) {
            if (slot->texture != nullptr) SDL_DestroyTexture(slot->texture);
            slot->texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, w, h);
            slot->texture_w = slot->texture != nullptr ? w : -1;
            slot->texture_h = slot->texture != nullptr ? h : -1;
        }
        if (slot->texture != nullptr && !render_kept(slot, q, w, h)) render_full(slot, q, w, h);
    }
    slot->last_visible = q;
    return slot->texture;
}
