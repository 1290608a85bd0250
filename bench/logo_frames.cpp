// For callgrind: N frames of the logo on a 640×480 software renderer, 18 ms of logo time apart.
//   lantern-logo-frames [N] [ahead]
// With "ahead", 300 ms of real time pass between frames, so that the helper draws the pictures
// of the next frames ahead (count per thread with --separate-threads=yes).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "visuals/assets.h"
#include "visuals/logo.h"
#include "visuals/seams.h"

namespace {
uint32_t logo_now = 500000;
uint32_t logo_ticks() { return logo_now; }
}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    const bool ahead = argc > 2 && std::strcmp(argv[2], "ahead") == 0;
    logo_draw_ahead = ahead ? 1 : 0;
    visuals_seams.ticks = logo_ticks;
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    visuals_load();
    for (int i = 0; i < frames; ++i) {
        logo_now += 18;
        if (svg_logo_animate(renderer, 640, 480) == nullptr) return 1;
        if (ahead) SDL_Delay(300);
    }
    std::printf("%d frames, %d took a picture drawn ahead\n", frames, logo_canvases_taken);
    visuals_unload();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
    return 0;
}
