// The logo's straightforward upscale, as the tests' reference: an RGBA raster (bytes R, G, B, A)
// blitted by SDL, scaled, over a cleared ARGB8888 surface of ow × oh; returns its pixels.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

inline std::vector<uint32_t> sdl_upscale(const unsigned char* rgba, int rw, int rh, int ow, int oh) {
    SDL_Surface* wrap = SDL_CreateRGBSurfaceFrom(const_cast<unsigned char*>(rgba), rw, rh, 32, rw * 4, 0x000000FFu,
                                                 0x0000FF00u, 0x00FF0000u, 0xFF000000u);
    SDL_Surface* work = SDL_CreateRGBSurfaceWithFormat(0, ow, oh, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_UpperBlitScaled(wrap, nullptr, work, nullptr);
    std::vector<uint32_t> out;
    for (int y = 0; y < oh; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(work->pixels) + y * work->pitch);
        out.insert(out.end(), row, row + ow);
    }
    SDL_FreeSurface(wrap);
    SDL_FreeSurface(work);
    return out;
}
