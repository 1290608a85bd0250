// A software-rendered RGBA canvas for pixel tests: draw with the real renderer, read pixels back.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

// Draws through SDL's software renderer into a surface in memory, so tests can read the result as
// plain numbers without a window. The constructor makes the surface first, since the renderer
// draws into it, then turns on blending and clears to opaque black by default. Reading a texture
// goes through the same surface and overwrites what was drawn there. The canvas owns both SDL
// objects, so it cannot be copied.
struct Canvas {
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;

    Canvas(int w, int h, uint32_t clear_argb = 0xFF000000u) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        clear(clear_argb);
    }
    ~Canvas() {
        // The renderer goes first because it still refers to the surface.
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void clear(uint32_t argb) {
        SDL_SetRenderDrawColor(renderer, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24);
        SDL_BlendMode mode;
        SDL_GetRenderDrawBlendMode(renderer, &mode);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawBlendMode(renderer, mode);
    }
    int width() const { return surface->w; }
    int height() const { return surface->h; }
    // 0xAARRGGBB
    uint32_t at(int x, int y) const {
        // The pitch is in bytes and may include padding, so the row is found in bytes before
        // indexing whole pixels.
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        return reinterpret_cast<const uint32_t*>(row)[x];
    }
    // A texture of this canvas's renderer as 0xAARRGGBB values: copied over the canvas unblended,
    // then read; the texture is left blended.
    std::vector<uint32_t> texture_pixels(SDL_Texture* texture) {
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        // Null rectangles stretch the texture over the whole canvas, so the values match its own
        // pixels only when the sizes are equal.
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        std::vector<uint32_t> out;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) out.push_back(at(x, y));
        return out;
    }
    bool same_pixels(const Canvas& other) const {
        if (width() != other.width() || height() != other.height()) return false;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x)
                if (at(x, y) != other.at(x, y)) return false;
        return true;
    }
};
