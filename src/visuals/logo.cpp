#include "visuals/logo.h"

#include <SDL.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "visuals/assets.h"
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

static void glitch_row(uint32_t* row, int w, int r, float t) {
    const float j = hash_noise(static_cast<float>(r) * 0.07f + 0.7f * t);
    const uint32_t rk = static_cast<uint32_t>(r) * 19349663u;
    const float skip_seed = 0.51f * t * 0.123f;
    const float lift_seed = (0.21f * t + 0.37f * j) * 0.123f;
    for (int x = 0; x < w; ++x) {
        const uint32_t px = row[x];
        // Every gate only leaves pixels alone, so the cheap alpha test may come before the hash.
        if (px <= 0x0AFFFFFFu) continue;
        const float key = static_cast<float>(static_cast<int32_t>((static_cast<uint32_t>(x) * 73856093u) ^ rk));
        if (hash_noise(skip_seed + key) < 0.2f) continue;
        const int R = (px >> 16) & 0xFF, G = (px >> 8) & 0xFF, B = px & 0xFF;
        if ((R * 0.2126f + G * 0.7152f + B * 0.0722f) / 255.0f >= 0.45f) continue;
        float f = (hash_noise(lift_seed + key) - 0.5f) * 2.0f * 0.12f + 0.22f;
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        row[x] = (px & 0xFF000000u) | static_cast<uint32_t>(lift_channel(R, f)) << 16 |
                 static_cast<uint32_t>(lift_channel(G, f)) << 8 | static_cast<uint32_t>(lift_channel(B, f));
    }
}

void logo_glitch(uint32_t* pixels, int w, int h, int pitch_px, float t) {
    float off = std::fmod(20.0f * t, static_cast<float>(BAND_SPACING));
    if (off < 0.0f) off += static_cast<float>(BAND_SPACING);
    for (int y0 = 0; y0 < h; y0 += BAND_SPACING) {
        int y = static_cast<int>(static_cast<float>(y0) + off);
        if (y >= h) y -= BAND_SPACING;
        const int rows = hash_noise(static_cast<float>(y0) * 0.01337f + 0.37f * t) < 0.05f ? 2 : 1;
        for (int r = y; r < y + rows; ++r) {
            if (r < 0 || r >= h) continue;
            glitch_row(pixels + static_cast<ptrdiff_t>(r) * pitch_px, w, r, t);
        }
    }
}

// The logo raster at rw×rh, scaled up over a fresh transparent ow×oh surface; null on failure.
static SDL_Surface* draw_work_surface(int ow, int oh, float t) {
    int rw = 0, rh = 0;
    logo_raster_size(ow, oh, t, &rw, &rh);
    const size_t bytes = static_cast<size_t>(rw) * rh * 4;
    auto* raster = static_cast<unsigned char*>(visuals_alloc(ALLOC_LOGO_RASTER, bytes));
    if (raster == nullptr) return nullptr;
    std::memset(raster, 0, bytes);
    const float scale = logo_image->width > 0.0f ? static_cast<float>(rw) / logo_image->width : 1.0f;
    nsvgRasterize(logo_rasterizer, logo_image, 0.0f, 0.0f, scale, raster, rw, rh, rw * 4);

    SDL_Surface* work = SDL_CreateRGBSurfaceWithFormat(0, ow, oh, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* wrap = SDL_CreateRGBSurfaceFrom(raster, rw, rh, 32, rw * 4, 0x000000FFu, 0x0000FF00u, 0x00FF0000u,
                                                 0xFF000000u);
    if (work == nullptr || wrap == nullptr) {
        if (work != nullptr) SDL_FreeSurface(work);
        if (wrap != nullptr) SDL_FreeSurface(wrap);
        std::free(raster);
        return nullptr;
    }
    SDL_UpperBlitScaled(wrap, nullptr, work, nullptr);
    SDL_FreeSurface(wrap);
    std::free(raster);
    return work;
}

SDL_Texture* svg_logo_animate(SDL_Renderer* renderer, int ow, int oh) {
    if (logo_image == nullptr || logo_rasterizer == nullptr || ow <= 0 || oh <= 0) return nullptr;
    const uint32_t now = visuals_ticks();
    if (logo_start_tick == 0) logo_start_tick = now;
    const float t = static_cast<float>(now - logo_start_tick) * 0.001f;

    SDL_Surface* work = draw_work_surface(ow, oh, t);
    if (work == nullptr) return nullptr;

    const int must_lock = SDL_MUSTLOCK(work);
    if (!must_lock || SDL_LockSurface(work) == 0) {
        logo_glitch(static_cast<uint32_t*>(work->pixels), work->w, work->h, work->pitch / 4, t);
        if (must_lock) SDL_UnlockSurface(work);
    }

    if (logo_texture == nullptr || logo_texture_w != ow || logo_texture_h != oh) {
        logo_texture_destroy();
        logo_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, ow, oh);
        if (logo_texture == nullptr) {
            SDL_FreeSurface(work);
            return nullptr;
        }
        SDL_SetTextureBlendMode(logo_texture, SDL_BLENDMODE_BLEND);
        logo_texture_w = ow;
        logo_texture_h = oh;
    }

    void* dst = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(logo_texture, nullptr, &dst, &pitch) == 0) {
        for (int row = 0; row < oh; ++row)
            std::memcpy(static_cast<unsigned char*>(dst) + static_cast<size_t>(row) * pitch,
                        static_cast<const unsigned char*>(work->pixels) + static_cast<size_t>(row) * work->pitch,
                        static_cast<size_t>(ow) * 4);
        SDL_UnlockTexture(logo_texture);
    }
    SDL_FreeSurface(work);
    return logo_texture;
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
