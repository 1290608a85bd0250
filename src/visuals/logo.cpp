#include "visuals/logo.h"

#include <SDL.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "visuals/assets.h"
#include "visuals/logo_compose.h"
#include "visuals/logo_upscale.h"
#include "visuals/raster_compose.h"
#include "visuals/svg_library.h"
#include "visuals/seams.h"

SDL_Texture* logo_texture = nullptr;
int logo_texture_w = 0;
int logo_texture_h = 0;
uint32_t logo_start_tick = 0;

constexpr float PULSE_PERIOD_S = 2.5f;
constexpr int BAND_SPACING = 5;

float hash_noise(float x) {
    const float s = std::sin(x * 12.9898f) * 43758.546875f;
    return s - std::floor(s);
}

int lift_channel(int c, float f) {
    c &= 0xFF;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    float v = static_cast<float>(c) + static_cast<float>(255 - c) * f;
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return static_cast<int>(v + 0.5f);
}

float logo_pulse_scale(float t) {
    const float p = std::fmod(t / PULSE_PERIOD_S, 1.0f);
    float s = ((1.0f - std::fabs(2.0f * p - 1.0f)) * 2.0f - 1.0f) * 0.08f + 1.15f;
    if (s < 1.0f) s = 1.0f;
    return s;
}

void logo_raster_size(int ow, int oh, float t, int* rw, int* rh) {
    const float s = logo_pulse_scale(t);
    *rw = static_cast<int>(static_cast<float>(ow) / s);
    *rh = static_cast<int>(static_cast<float>(oh) / s);
    if (*rw < 1) *rw = 1;
    if (*rh < 1) *rh = 1;
}

// Lifts pixels [x0, x1) of row r; the rest of the row must be clear (and so is left alone).
static void glitch_row(uint32_t* row, int x0, int x1, int r, float t) {
    const float j = hash_noise(static_cast<float>(r) * 0.07f + 0.7f * t);
    const uint32_t rk = static_cast<uint32_t>(r) * 19349663u;
    const float skip_seed = 0.51f * t * 0.123f;
    const float lift_seed = (0.21f * t + 0.37f * j) * 0.123f;
    for (int x = x0; x < x1; ++x) {
        const uint32_t px = row[x];
        // Every gate only leaves pixels alone, so the cheap tests may come before the hash.
        if (px <= 0x0AFFFFFFu) continue;
        const int R = (px >> 16) & 0xFF, G = (px >> 8) & 0xFF, B = px & 0xFF;
        if ((R * 0.2126f + G * 0.7152f + B * 0.0722f) / 255.0f >= 0.45f) continue;
        const float key = static_cast<float>(static_cast<int32_t>((static_cast<uint32_t>(x) * 73856093u) ^ rk));
        if (hash_noise(skip_seed + key) < 0.2f) continue;
        float f = (hash_noise(lift_seed + key) - 0.5f) * 2.0f * 0.12f + 0.22f;
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        if (R == G && G == B) {  // grey, as the logo's black mostly is: one channel's worth of work
            const uint32_t c = static_cast<uint32_t>(lift_channel(R, f));
            row[x] = (px & 0xFF000000u) | c << 16 | c << 8 | c;
        } else {
            row[x] = (px & 0xFF000000u) | static_cast<uint32_t>(lift_channel(R, f)) << 16 |
                     static_cast<uint32_t>(lift_channel(G, f)) << 8 | static_cast<uint32_t>(lift_channel(B, f));
        }
    }
}

// How often each of the h rows is lifted at t seconds. Rows are lifted independently of each
// other, so a row's lifts may be applied whenever that row is at hand.
static void glitch_row_counts(int h, float t, uint8_t* counts) {
    std::memset(counts, 0, static_cast<size_t>(h));
    float off = std::fmod(20.0f * t, static_cast<float>(BAND_SPACING));
    if (off < 0.0f) off += static_cast<float>(BAND_SPACING);
    for (int y0 = 0; y0 < h; y0 += BAND_SPACING) {
        int y = static_cast<int>(static_cast<float>(y0) + off);
        if (y >= h) y -= BAND_SPACING;
        const int rows = hash_noise(static_cast<float>(y0) * 0.01337f + 0.37f * t) < 0.05f ? 2 : 1;
        for (int r = y; r < y + rows; ++r)
            if (r >= 0 && r < h) ++counts[r];
    }
}

void logo_glitch(uint32_t* pixels, int w, int h, int pitch_px, float t) {
    if (h <= 0) return;
    auto* counts = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(h)));
    if (counts == nullptr) return;
    glitch_row_counts(h, t, counts);
    for (int r = 0; r < h; ++r)
        for (int n = 0; n < counts[r]; ++n) glitch_row(pixels + static_cast<ptrdiff_t>(r) * pitch_px, 0, w, r, t);
    std::free(counts);
}

// The frame's working memory, one allocation: NanoSVG's premultiplied raster (rw×rh), the
// glitch count of every output row, and two output rows.
struct LogoScratch {
    unsigned char* canvas;
    uint8_t* lifts;
    uint32_t* plain_row;
    uint32_t* lifted_row;
};

static void* alloc_scratch(int rw, int rh, int ow, int oh, LogoScratch* s) {
    const size_t canvas = static_cast<size_t>(rw) * rh * 4;
    const size_t row = static_cast<size_t>(ow) * 4;
    const size_t lifts = (static_cast<size_t>(oh) + 3) & ~static_cast<size_t>(3);
    auto* block = static_cast<unsigned char*>(visuals_alloc(ALLOC_LOGO_RASTER, canvas + lifts + 2 * row));
    if (block == nullptr) return nullptr;
    s->canvas = block;
    s->lifts = block + canvas;
    s->plain_row = reinterpret_cast<uint32_t*>(block + canvas + lifts);
    s->lifted_row = reinterpret_cast<uint32_t*>(block + canvas + lifts + row);
    return block;
}

// What the steps of one frame share.
struct LogoFrame {
    LogoScratch scratch;
    float scale;
    int rw, rh, ow, oh;
    int reach_rows;  // canvas rows the shapes can reach; the rest is clear
    float t;
    const SDL_Surface* same_size;
    unsigned char* pixels;
    int pitch;
};

// Writes every texture row once and never reads the texture back: the upscaled row (a source
// row shown twice is upscaled once), lifted in a row buffer where the glitch touches it.
static void upload(const LogoFrame* f) {
    const LogoScratch& s = f->scratch;
    uint32_t* plain = s.plain_row;
    uint32_t* lifted = s.lifted_row;
    const size_t row_bytes = static_cast<size_t>(f->ow) * 4;
    int upscaled_from = -1;
    int lit_begin = 0, lit_end = f->ow;
    for (int y = 0; y < f->oh; ++y) {
        if (f->same_size != nullptr) {
            std::memcpy(plain, static_cast<const unsigned char*>(f->same_size->pixels) + y * f->same_size->pitch,
                        row_bytes);
        } else {
            const int sy = logo_source_index(y, f->rh, f->oh);
            if (sy != upscaled_from && sy >= f->reach_rows) {
                std::memset(plain, 0, row_bytes);
                lit_begin = lit_end = 0;
            } else if (sy != upscaled_from) {
                lit_end = logo_upscale_row(s.canvas + static_cast<size_t>(sy) * f->rw * 4, f->rw, plain, f->ow, &lit_begin);
            }
            upscaled_from = sy;
        }
        const uint32_t* row = plain;
        if (s.lifts[y] != 0) {
            std::memcpy(lifted, plain, row_bytes);
            for (int n = 0; n < s.lifts[y]; ++n) glitch_row(lifted, lit_begin, lit_end, y, f->t);
            row = lifted;
        }
        std::memcpy(f->pixels + static_cast<size_t>(y) * f->pitch, row, row_bytes);
    }
}

// A raster exactly as large as the output (only a 1×1 output) goes through SDL itself: its
// unscaled blitter rounds differently from the scaling one logo_upscale stands in for.
static SDL_Surface* blit_through_sdl(const unsigned char* canvas, int w, int h) {
    auto* finished = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(w) * h * 4));
    SDL_Surface* work = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* wrap = finished == nullptr ? nullptr
                                            : SDL_CreateRGBSurfaceFrom(finished, w, h, 32, w * 4, 0x000000FFu,
                                                                       0x0000FF00u, 0x00FF0000u, 0xFF000000u);
    if (work != nullptr && wrap != nullptr) {
        raster_finish(canvas, w, h, finished, w * 4);
        SDL_UpperBlitScaled(wrap, nullptr, work, nullptr);
    } else if (work != nullptr) {
        SDL_FreeSurface(work);
        work = nullptr;
    }
    if (wrap != nullptr) SDL_FreeSurface(wrap);
    std::free(finished);
    return work;
}

static int ensure_texture(SDL_Renderer* renderer, int ow, int oh) {
    if (logo_texture != nullptr && logo_texture_w == ow && logo_texture_h == oh) return 1;
    logo_texture_destroy();
    logo_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, ow, oh);
    if (logo_texture == nullptr) return 0;
    SDL_SetTextureBlendMode(logo_texture, SDL_BLENDMODE_BLEND);
    logo_texture_w = ow;
    logo_texture_h = oh;
    return 1;
}

SDL_Texture* svg_logo_animate(SDL_Renderer* renderer, int ow, int oh) {
    if (logo_image == nullptr || logo_rasterizer == nullptr || ow <= 0 || oh <= 0) return nullptr;
    const uint32_t now = visuals_ticks();
    if (logo_start_tick == 0) logo_start_tick = now;

    LogoFrame f{};
    f.t = static_cast<float>(now - logo_start_tick) * 0.001f;
    f.ow = ow;
    f.oh = oh;
    logo_raster_size(ow, oh, f.t, &f.rw, &f.rh);
    void* block = alloc_scratch(f.rw, f.rh, ow, oh, &f.scratch);
    if (block == nullptr) return nullptr;

    // NanoSVG's shape pass over a cleared canvas, left premultiplied; its finishing pass is folded
    // into the upscale. Rows below every shape's reach would stay clear: they are neither cleared
    // nor read. A scanline buffer that cannot grow leaves the canvas clear, as nsvgRasterize would.
    f.scale = logo_image->width > 0.0f ? static_cast<float>(f.rw) / logo_image->width : 1.0f;
    f.reach_rows = f.rw == ow && f.rh == oh ? f.rh : logo_reach_rows(logo_image, f.scale, f.rh);
    std::memset(f.scratch.canvas, 0, static_cast<size_t>(f.rw) * f.reach_rows * 4);
    logo_compose(logo_rasterizer, logo_image, f.scale, f.scratch.canvas, f.rw, f.rh);

    SDL_Surface* same_size = nullptr;
    if (f.rw == ow && f.rh == oh) {
        same_size = blit_through_sdl(f.scratch.canvas, f.rw, f.rh);
        if (same_size == nullptr) {
            std::free(block);
            return nullptr;
        }
    }
    f.same_size = same_size;
    SDL_Texture* result = nullptr;
    if (ensure_texture(renderer, ow, oh)) {
        void* pixels = nullptr;
        // A texture that cannot be locked keeps the previous frame's logo.
        if (SDL_LockTexture(logo_texture, nullptr, &pixels, &f.pitch) == 0) {
            f.pixels = static_cast<unsigned char*>(pixels);
            glitch_row_counts(oh, f.t, f.scratch.lifts);
            upload(&f);
            SDL_UnlockTexture(logo_texture);
        }
        result = logo_texture;
    }
    if (same_size != nullptr) SDL_FreeSurface(same_size);
    std::free(block);
    return result;
}

void logo_step(SDL_Renderer* renderer, int ow, int oh) {
    SDL_Texture* texture = svg_logo_animate(renderer, ow, oh);
    if (texture == nullptr) {
        std::fputs("\xE2\x9A\xA0\xEF\xB8\x8F svg_logo_animate returned NULL\n", stdout);
        return;
    }
    const SDL_Rect dst = {40, 54, static_cast<int>(ow * 0.5), static_cast<int>(oh * 0.5)};
    SDL_RenderCopy(renderer, texture, nullptr, &dst);
}

void logo_texture_destroy() {
    if (logo_texture != nullptr) SDL_DestroyTexture(logo_texture);
    logo_texture = nullptr;
    logo_texture_w = 0;
    logo_texture_h = 0;
}
