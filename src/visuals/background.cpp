#include "visuals/background.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "visuals/ahead.h"
#include "visuals/assets.h"
#include "visuals/raster_compose.h"
#include "visuals/svg_library.h"
#include "visuals/reveal_ahead.h"
#include "visuals/reveal_cache.h"
#include "visuals/reveal_clock.h"
#include "visuals/seams.h"
#include "visuals/visuals.h"

void background_slot_reset(Visuals* v, BackgroundSlot* slot) {
    if (slot == nullptr) return;
    background_ahead_release(v, slot);
    slot->texture_w = -1;
    slot->texture_h = -1;
    slot->min_applied = 0;
    slot->last_visible = -1;
    slot->texture_count = -1;
    slot->output_w = -1;
    slot->output_h = -1;
    slot->start_tick = visuals_ticks(&v->seams);
}

void background_slot_destroy(Visuals* v, BackgroundSlot* slot) {
    if (slot == nullptr) return;
    background_ahead_release(v, slot);
    if (slot->texture != nullptr) SDL_DestroyTexture(slot->texture);
    slot->texture = nullptr;
    reveal_cache_free(slot->cache);
    slot->cache = nullptr;
    if (slot->rasterizer != nullptr) nsvgDeleteRasterizer(slot->rasterizer);
    slot->rasterizer = nullptr;
    if (slot->image != nullptr) nsvgDelete(slot->image);
    slot->image = nullptr;
    slot->texture_w = -1;
    slot->texture_h = -1;
    slot->shape_count = 0;
}

int background_slot_for_track(int track, int count) {
    int slot = 0;
    if (track == 0)
        slot = 2;
    else if (track >= 3)
        slot = 1;
    return slot < count ? slot : 0;
}

int background_pixel_layout(uint32_t format, PixelLayout* layout) {
    if (SDL_ISPIXELFORMAT_FOURCC(format) || SDL_BYTESPERPIXEL(format) != 4 ||
        SDL_PIXELTYPE(format) != SDL_PIXELTYPE_PACKED32 || SDL_PIXELLAYOUT(format) != SDL_PACKEDLAYOUT_8888)
        return 0;
    int bpp = 0;
    Uint32 masks[4] = {};
    if (!SDL_PixelFormatEnumToMasks(format, &bpp, &masks[0], &masks[1], &masks[2], &masks[3])) return 0;
    int shifts[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (masks[i] == 0) continue;
        while (((masks[i] >> shifts[i]) & 1u) == 0) ++shifts[i];
        if (masks[i] != 0xFFu << shifts[i]) return 0;
    }
    if (masks[0] == 0 || masks[1] == 0 || masks[2] == 0) return 0;
    *layout = PixelLayout{shifts[0], shifts[1], shifts[2], shifts[3], masks[3]};
    return 1;
}

uint32_t background_texture_format(SDL_Renderer* renderer) {
    SDL_Window* window = renderer != nullptr ? SDL_RenderGetWindow(renderer) : nullptr;
    Uint32 format = window != nullptr ? SDL_GetWindowPixelFormat(window) : Uint32{SDL_PIXELFORMAT_UNKNOWN};
    // Drawn into a frame texture, the background is copied into that, not into the window.
    SDL_Texture* target = renderer != nullptr ? SDL_GetRenderTarget(renderer) : nullptr;
    if (target != nullptr) SDL_QueryTexture(target, &format, nullptr, nullptr, nullptr);
    PixelLayout layout;
    SDL_RendererInfo info;
    if (!background_pixel_layout(format, &layout) || SDL_GetRendererInfo(renderer, &info) != 0)
        return SDL_PIXELFORMAT_ABGR8888;
    for (Uint32 i = 0; i < info.num_texture_formats; ++i)
        if (info.texture_formats[i] == format) return format;
    return SDL_PIXELFORMAT_ABGR8888;
}

// The layout the shown texture's pixels are written in.
static PixelLayout texture_layout(SDL_Texture* texture) {
    Uint32 format = SDL_PIXELFORMAT_ABGR8888;
    SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr);
    PixelLayout layout = CANVAS_LAYOUT;
    background_pixel_layout(format, &layout);
    return layout;
}

// The plain re-render: a fresh buffer, the list cut to q shapes for one nsvgRasterize call.
static void render_full(Visuals* v, BackgroundSlot* slot, int q, int w, int h) {
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    auto* pixels = static_cast<unsigned char*>(visuals_alloc(&v->seams, ALLOC_REVEAL_PIXELS, bytes));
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
    slot->texture_count = -1;
    if (SDL_LockTexture(slot->texture, nullptr, &dst, &pitch) == 0) {
        raster_pack(pixels, w, h, static_cast<unsigned char*>(dst), pitch, texture_layout(slot->texture));
        SDL_UnlockTexture(slot->texture);
        slot->texture_count = q;
    }
    std::free(pixels);
}

static void stop_ahead(Visuals* v) {
    reveal_ahead_stop(v->reveal.ahead);
    v->reveal.ahead = nullptr;
    v->reveal.ahead_slot = nullptr;
}

void background_ahead_release(Visuals* v, const BackgroundSlot* slot) {
    if (slot != nullptr && slot == v->reveal.ahead_slot) stop_ahead(v);
}

int background_ahead_has(Visuals* v, int q) { return reveal_ahead_ready(v->reveal.ahead, q); }

// Drops a kept canvas of another size (the helper, which shares it, first).
static void drop_unfit_cache(Visuals* v, BackgroundSlot* slot, int w, int h) {
    if (slot->cache == nullptr || (slot->cache->w == w && slot->cache->h == h)) return;
    background_ahead_release(v, slot);
    reveal_cache_free(slot->cache);
    slot->cache = nullptr;
}

// The same picture from the slot's kept canvas: only the shapes between the kept count and q are
// drawn. Returns 0 when the canvas is not available, so the caller renders in full.
static int render_kept(Visuals* v, BackgroundSlot* slot, int q, int w, int h) {
    if (slot->cache == nullptr) {
        const int step = slot->shape_count > 0 ? (slot->shape_count + REVEAL_STEPS - 1) / REVEAL_STEPS : 1;
        const float scale = slot->width > 0 ? static_cast<float>(w) / static_cast<float>(slot->width) : 1.0f;
        slot->cache = reveal_cache_create(&v->seams, slot->image, w, h, scale, step * REVEAL_CHECKPOINT_STEPS);
        if (slot->cache == nullptr) return 0;
    }
    if (!reveal_cache_render(slot->cache, slot->rasterizer, q)) return 0;
    // Where the texture holds the picture of another count, only the rows the shapes in between
    // reach are finished again (the reveal's re-renders come 13 times a second).
    int y0 = 0, y1 = h;
    if (slot->texture_count >= 0) reveal_cache_rows_between(slot->cache, slot->texture_count, q, &y0, &y1);
    slot->texture_count = -1;
    void* dst = nullptr;
    int pitch = 0;
    const SDL_Rect band = {0, y0, w, y1 - y0};
    if (y1 == y0) {
        slot->texture_count = q;
    } else if (SDL_LockTexture(slot->texture, &band, &dst, &pitch) == 0) {
        // The locked band's first row is row y0 of the picture.
        const PixelLayout layout = texture_layout(slot->texture);
        for (int y = y0; y < y1; ++y)
            reveal_cache_finish_rows(slot->cache, static_cast<unsigned char*>(dst) + static_cast<size_t>(y - y0) * pitch, 0,
                                     layout, y, y + 1);
        SDL_UnlockTexture(slot->texture);
        slot->texture_count = q;
    }
    return 1;
}

// Copies the picture drawn ahead for q into the texture, if it is ready.
static int take_ready(Visuals* v, BackgroundSlot* slot, int q) {
    if (!reveal_ahead_ready(v->reveal.ahead, q)) return 0;
    void* dst = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(slot->texture, nullptr, &dst, &pitch) != 0) return 0;
    const int taken = reveal_ahead_take(v->reveal.ahead, q, static_cast<unsigned char*>(dst), pitch);
    SDL_UnlockTexture(slot->texture);
    slot->texture_count = taken ? q : -1;
    return taken;
}

// Asks the helper for the next count other than q that the ticks around the next frame's
// expected one (this frame's period ahead) show; nothing when they all show q.
static void want_next_count(Visuals* v, const BackgroundSlot* slot, uint32_t now, int q) {
    uint32_t times[AHEAD_GUESS_COUNT];
    const int guesses = ahead_guess_times(&v->reveal.last_now, now, slot->start_tick, times);
    if (v->reveal.ahead == nullptr) return;
    int next = -1;
    for (int g = 0; g < guesses && next < 0; ++g) {
        const int c = reveal_quantise(reveal_visible(times[g], slot->shape_count, slot->cycle_ms, 1), slot->shape_count);
        if (c != q) next = c;
    }
    reveal_ahead_request(v->reveal.ahead, next);
}

SDL_Texture* background_update(Visuals* v, SDL_Renderer* renderer, int track, int ow, int oh) {
    if (v->backgrounds_ready == 0 || v->background_count <= 0) return nullptr;

    const int index = background_slot_for_track(track, v->background_count);
    if (index != v->current_background) {
        // Only the shown slot keeps pictures in memory; its texture stays.
        if (v->current_background >= 0 && v->current_background < v->background_count) {
            background_ahead_release(v, &v->backgrounds[v->current_background]);
            reveal_cache_free(v->backgrounds[v->current_background].cache);
            v->backgrounds[v->current_background].cache = nullptr;
        }
        background_slot_reset(v, &v->backgrounds[index]);
        v->current_background = index;
    }
    BackgroundSlot* slot = &v->backgrounds[index];
    if (slot->image == nullptr) return nullptr;

    if (ow != slot->output_w || oh != slot->output_h) {
        background_ahead_release(v, slot);
        slot->output_w = ow;
        slot->output_h = oh;
        if (slot->texture != nullptr) SDL_DestroyTexture(slot->texture);
        slot->texture = nullptr;
        slot->texture_w = -1;
        slot->texture_h = -1;
        slot->texture_count = -1;
        slot->last_visible = -1;
    }

    const uint32_t now = visuals_ticks(&v->seams);
    const uint32_t t = now - slot->start_tick;
    // Calm: the picture at the sweep's fullest, at once, and nothing asked of the helper.
    const int visible = v->calm != 0 ? slot->shape_count : reveal_visible(t, slot->shape_count, slot->cycle_ms, slot->min_applied);
    slot->min_applied = 1;
    const int q = reveal_quantise(visible, slot->shape_count);
    if (q == slot->last_visible && slot->texture != nullptr) {
        if (v->calm == 0) want_next_count(v, slot, now, q);
        return slot->texture;
    }

    if (slot->image != nullptr && slot->rasterizer != nullptr) {
        const int w = ow < 1 ? 1 : ow;
        const int h = oh < 1 ? 1 : oh;
        if (slot->texture == nullptr || slot->texture_w != w || slot->texture_h != h) {
            background_ahead_release(v, slot);  // its pictures are in the old texture's layout
            if (slot->texture != nullptr) SDL_DestroyTexture(slot->texture);
            slot->texture_count = -1;
            slot->texture = SDL_CreateTexture(renderer, background_texture_format(renderer), SDL_TEXTUREACCESS_STREAMING, w, h);
            // Copied over the whole frame as it is; set rather than left to the renderer's default.
            if (slot->texture != nullptr) SDL_SetTextureBlendMode(slot->texture, SDL_BLENDMODE_NONE);
            slot->texture_w = slot->texture != nullptr ? w : -1;
            slot->texture_h = slot->texture != nullptr ? h : -1;
        }
        if (slot->texture != nullptr) {
            drop_unfit_cache(v, slot, w, h);
            if (take_ready(v, slot, q)) {
                ++v->stats.reveal_pictures_taken;
            } else {
                // The helper gives the canvas up at its next piece.
                reveal_ahead_lock_canvas(v->reveal.ahead);
                if (!render_kept(v, slot, q, w, h)) render_full(v, slot, q, w, h);
                reveal_ahead_unlock_canvas(v->reveal.ahead);
                ++v->stats.reveal_pictures_drawn;
            }
        }
        // Tried once per canvas and texture: without the helper, frames draw their own pictures.
        if (v->reveal.ahead_slot != slot && v->options.reveal_draw_ahead != 0 && slot->cache != nullptr && slot->texture != nullptr) {
            background_ahead_release(v, v->reveal.ahead_slot);
            v->reveal.ahead = reveal_ahead_start(&v->seams, slot->cache, slot->rasterizer, texture_layout(slot->texture));
            v->reveal.ahead_slot = slot;
        }
    }
    slot->last_visible = q;
    if (v->calm == 0) want_next_count(v, slot, now, q);
    return slot->texture;
}
