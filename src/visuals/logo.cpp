#include "visuals/logo.h"

#include <SDL.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "visuals/assets.h"
#include "visuals/ahead.h"
#include "visuals/logo_ahead.h"
#include "visuals/logo_glitch.h"
#include "visuals/logo_plain.h"
#include "visuals/logo_shrink.h"
#include "visuals/svg_library.h"
#include "visuals/seams.h"
#include "visuals/visuals.h"

// Asks the helper for the raster sizes of the ticks around the next frame's expected one.
static void want_next_sizes(Visuals* v, uint32_t now, int ow, int oh) {
    uint32_t times[AHEAD_GUESS_COUNT];
    const int guesses = ahead_guess_times(&v->logo.last_tick, now, v->logo.start_tick, times);
    if (v->logo.ahead == nullptr || guesses == 0) return;
    int sizes[LOGO_AHEAD_SLOTS][2];
    int n = 0;
    for (int g = 0; g < guesses && n < LOGO_AHEAD_SLOTS; ++g) {
        int rw = 0, rh = 0;
        logo_raster_size(ow, oh, static_cast<float>(times[g]) * 0.001f, &rw, &rh);
        bool seen = false;
        for (int i = 0; i < n; ++i) seen |= sizes[i][0] == rw && sizes[i][1] == rh;
        if (!seen) {
            sizes[n][0] = rw;
            sizes[n][1] = rh;
            ++n;
        }
    }
    logo_ahead_request(v->logo.ahead, sizes, n, ow, oh);
}

// Writes every texture row once and never reads the texture back: the plain row, lifted in a
// row buffer where the glitch touches it. `lifts` holds the glitch count of every row.
static void upload(const LogoPlain& plain, const uint8_t* lifts, uint32_t* lifted, float t, GlitchMemo* memo,
                   unsigned char* pixels, int pitch) {
    const size_t row_bytes = static_cast<size_t>(plain.ow) * 4;
    for (int y = 0; y < plain.oh; ++y) {
        unsigned char* dst = pixels + static_cast<size_t>(y) * pitch;
        const int sy = logo_plain_row_of(plain, y);
        if (sy < 0) {
            std::memset(dst, 0, row_bytes);  // clear, and the glitch leaves clear pixels alone
            continue;
        }
        if (lifts[y] == 0) {
            logo_plain_expand(plain, sy, reinterpret_cast<uint32_t*>(dst));
            continue;
        }
        logo_plain_expand(plain, sy, lifted);
        for (int n = 0; n < lifts[y]; ++n) logo_glitch_row(lifted, plain.lit[2 * sy], plain.lit[2 * sy + 1], y, t, memo);
        std::memcpy(dst, lifted, row_bytes);
    }
}

// Output row y of the glitched picture in `buffer`, or null when it is clear.
static const uint32_t* glitched_row(const LogoPlain& plain, int y, int lifts, uint32_t* buffer, float t,
                                    GlitchMemo* memo) {
    const int sy = logo_plain_row_of(plain, y);
    if (sy < 0) return nullptr;
    logo_plain_expand(plain, sy, buffer);
    for (int n = 0; n < lifts; ++n) logo_glitch_row(buffer, plain.lit[2 * sy], plain.lit[2 * sy + 1], y, t, memo);
    return buffer;
}

// The halved texture, every row written once: the plain halved row drawn ahead, or, where the
// glitch lifts one of its two source rows or nothing was halved ahead, the row halved here from
// the glitched source rows.
static void upload_half(const LogoPlain& plain, const uint8_t* lifts, uint32_t* lifted, float t, GlitchMemo* memo,
                        unsigned char* pixels, int pitch) {
    const int half_w = plain.ow / 2;
    const size_t row_bytes = static_cast<size_t>(half_w) * 4;
    for (int j = 0; j < plain.oh / 2; ++j) {
        auto* dst = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(j) * pitch);
        if (plain.half != nullptr && lifts[2 * j] == 0 && lifts[2 * j + 1] == 0) {
            if (j < plain.half_rows)
                std::memcpy(dst, plain.half + static_cast<size_t>(j) * half_w, row_bytes);
            else
                std::memset(dst, 0, row_bytes);
            continue;
        }
        int begin = 0;
        const int end = logo_plain_half_span(plain, j, &begin);
        logo_shrink_row(glitched_row(plain, 2 * j, lifts[2 * j], lifted, t, memo),
                        glitched_row(plain, 2 * j + 1, lifts[2 * j + 1], lifted + plain.ow, t, memo), dst, half_w, begin,
                        end);
    }
}

// Whether the frame being drawn keeps red in its low byte (the page's canvas order): a logo in the
// same order blends onto it on SDL's fast path, where ARGB would take its per-channel one.
static int frame_red_low(SDL_Renderer* renderer) {
    SDL_Texture* target = SDL_GetRenderTarget(renderer);
    uint32_t format = SDL_PIXELFORMAT_UNKNOWN;
    if (target == nullptr || SDL_QueryTexture(target, &format, nullptr, nullptr, nullptr) != 0) return 0;
    return format == SDL_PIXELFORMAT_BGR888 || format == SDL_PIXELFORMAT_ABGR8888 ? 1 : 0;
}

// ARGB rows to ABGR in place; clear pixels stay clear.
static void swap_red_blue(unsigned char* pixels, int pitch, int w, int h) {
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(y) * pitch);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            row[x] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
        }
    }
}

// The texture at tw×th, made anew when its size changes; the helper that draws ahead starts with it.
static int ensure_texture(Visuals* v, SDL_Renderer* renderer, int tw, int th) {
    if (v->logo.texture != nullptr && v->logo.texture_w == tw && v->logo.texture_h == th) return 1;
    logo_texture_destroy(v);
    v->logo.texture_red_low = frame_red_low(renderer);
    const uint32_t format = v->logo.texture_red_low ? SDL_PIXELFORMAT_ABGR8888 : SDL_PIXELFORMAT_ARGB8888;
    v->logo.texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, tw, th);
    if (v->logo.texture == nullptr) return 0;
    SDL_SetTextureBlendMode(v->logo.texture, SDL_BLENDMODE_BLEND);
    SDL_ScaleMode mode = SDL_ScaleModeNearest;
    v->logo.texture_linear = SDL_GetTextureScaleMode(v->logo.texture, &mode) == 0 && mode == SDL_ScaleModeLinear ? 1 : 0;
    v->logo.texture_w = tw;
    v->logo.texture_h = th;
    // Without the helper every frame draws its own picture.
    v->logo.ahead = v->options.logo_draw_ahead != 0 ? logo_ahead_start(&v->seams, v->options.logo_draw_ahead == 1) : nullptr;
    return 1;
}

// The frame's texture: the output's size, or with `half` halved on each side (the caller has
// checked that SDL would draw it so); null when it cannot be made.
static SDL_Texture* animate(Visuals* v, SDL_Renderer* renderer, int ow, int oh, bool half) {
    if (v->logo_image == nullptr || v->logo_rasterizer == nullptr || ow <= 0 || oh <= 0) return nullptr;
    const uint32_t now = visuals_ticks(&v->seams);
    if (v->logo.start_tick == 0) v->logo.start_tick = now;
    const float t = static_cast<float>(now - v->logo.start_tick) * 0.001f;
    const bool calm = v->calm != 0;
    // Calm: the picture already uploaded stays as it is.
    if (calm && v->logo.texture != nullptr && v->logo.still_w == ow && v->logo.still_h == oh && v->logo.still_half == half)
        return v->logo.texture;
    v->logo.still_w = 0;
    int rw = 0, rh = 0;
    // At t = 0 the pulse is at its smallest scale: the largest, sharpest raster.
    logo_raster_size(ow, oh, calm ? 0.0f : t, &rw, &rh);

    // The glitch count of every output row, then two row buffers for lifting.
    const size_t lifts_bytes = (static_cast<size_t>(oh) + 3) & ~static_cast<size_t>(3);
    auto* scratch = static_cast<unsigned char*>(visuals_alloc(&v->seams, ALLOC_LOGO_RASTER, lifts_bytes + static_cast<size_t>(ow) * 8));
    if (scratch == nullptr) return nullptr;
    // The texture first: a new one restarts the helper, and with it the pictures it keeps.
    // A texture that would not scale linearly is drawn by SDL as it is.
    if (half && ensure_texture(v, renderer, ow / 2, oh / 2) && v->logo.texture_linear == 0) half = false;
    if (!ensure_texture(v, renderer, half ? ow / 2 : ow, half ? oh / 2 : oh)) {
        std::free(scratch);
        want_next_sizes(v, now, ow, oh);
        return nullptr;
    }
    LogoPlain plain;
    if (logo_ahead_find(v->logo.ahead, rw, rh, ow, oh, &plain)) {
        ++v->stats.logo_canvases_taken;
    } else if (logo_plain_draw(v->logo_rasterizer, v->logo_image, rw, rh, ow, oh, &v->seams, &plain)) {
        ++v->stats.logo_canvases_drawn;
        logo_ahead_keep(v->logo.ahead, &plain);  // the next pulse finds it
    } else {
        std::free(scratch);
        return nullptr;
    }

    void* pixels = nullptr;
    int pitch = 0;
    // A texture that cannot be locked keeps the previous frame's logo.
    if (SDL_LockTexture(v->logo.texture, nullptr, &pixels, &pitch) == 0) {
        if (calm)
            std::memset(scratch, 0, static_cast<size_t>(oh));
        else
            logo_glitch_row_counts(oh, t, scratch);
        auto* lifted = reinterpret_cast<uint32_t*>(scratch + lifts_bytes);
        GlitchMemo* memo = &v->logo.noise;  // the UI thread's alone: the helper never glitches
        glitch_memo_fit(memo, ow, oh, &v->seams);
        if (half)
            upload_half(plain, scratch, lifted, t, memo, static_cast<unsigned char*>(pixels), pitch);
        else
            upload(plain, scratch, lifted, t, memo, static_cast<unsigned char*>(pixels), pitch);
        if (v->logo.texture_red_low)
            swap_red_blue(static_cast<unsigned char*>(pixels), pitch, v->logo.texture_w, v->logo.texture_h);
        SDL_UnlockTexture(v->logo.texture);
        v->stats.logo_noise_hits += memo->hits;
        v->stats.logo_noise_misses += memo->misses;
        memo->hits = 0;
        memo->misses = 0;
        if (calm) {
            v->logo.still_w = ow;
            v->logo.still_h = oh;
            v->logo.still_half = half;
        }
    }
    logo_plain_free(&plain);
    std::free(scratch);
    if (!calm) want_next_sizes(v, now, ow, oh);
    return v->logo.texture;
}

SDL_Texture* svg_logo_animate(Visuals* v, SDL_Renderer* renderer, int ow, int oh) { return animate(v, renderer, ow, oh, false); }

void logo_step(Visuals* v, SDL_Renderer* renderer, int ow, int oh) {
    const SDL_Rect dst = {40, 54, static_cast<int>(ow * 0.5), static_cast<int>(oh * 0.5)};
    // On the software renderer SDL would halve the texture through a temporary surface every
    // frame; drawing it halved already, unscaled, gives the same screen.
    const bool half = v->options.logo_shrink_enabled != 0 && v->logo.texture_linear != 0 && logo_shrink_applies(renderer, ow, oh, dst);
    SDL_Texture* texture = animate(v, renderer, ow, oh, half);
    if (texture == nullptr) {
        std::fputs("\xE2\x9A\xA0\xEF\xB8\x8F svg_logo_animate returned NULL\n", stdout);
        return;
    }
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
}

void logo_texture_destroy(Visuals* v) {
    logo_ahead_stop(v->logo.ahead);
    v->logo.ahead = nullptr;
    v->logo.last_tick = 0;
    if (v->logo.texture != nullptr) SDL_DestroyTexture(v->logo.texture);
    v->logo.texture = nullptr;
    v->logo.texture_w = 0;
    v->logo.texture_h = 0;
    v->logo.texture_linear = -1;
    v->logo.still_w = 0;
    v->logo.still_h = 0;
    glitch_memo_free(&v->logo.noise);
}
