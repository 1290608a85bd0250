// For callgrind: N frames of the logo on a 640×480 software renderer, 18 ms of logo time apart.
//   lantern-logo-frames [N] [ahead] [step]
// With "ahead", 300 ms of real time pass between frames, so that the helper draws the pictures
// of the next frames ahead (count per thread with --separate-threads=yes). With "step", each frame
// is the whole logo step, the copy into half the output included, with linear scaling as the
// player sets it; otherwise the texture alone (svg_logo_animate).
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "visuals/assets.h"
#include "visuals/logo.h"
#include "visuals/seams.h"
#include "visuals/visuals.h"

namespace {

// The visuals these tests drive, as the player shell owns them.
Visuals vis;
uint32_t logo_now = 500000;
uint32_t logo_ticks() { return logo_now; }
}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 100;
    bool ahead = false, step = false;
    for (int i = 2; i < argc; ++i) {
        ahead |= std::strcmp(argv[i], "ahead") == 0;
        step |= std::strcmp(argv[i], "step") == 0;
    }
    if (step) SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    vis.options.logo_draw_ahead = ahead ? 1 : 0;
    vis.seams.ticks = logo_ticks;
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    visuals_load(&vis);
    for (int i = 0; i < frames; ++i) {
        logo_now += 18;
        if (step)
            logo_step(&vis, renderer, 640, 480);
        else if (svg_logo_animate(&vis, renderer, 640, 480) == nullptr)
            return 1;
        if (ahead) SDL_Delay(300);
    }
    std::printf("%d frames, %d took a picture drawn ahead, texture %dx%d\n", frames, vis.stats.logo_canvases_taken, vis.logo.texture_w,
                vis.logo.texture_h);
    visuals_unload(&vis);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
    return 0;
}
