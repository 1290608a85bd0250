#include "visuals/seams.h"

#include <SDL.h>

#include <cstdlib>

#include "visuals/svg_library.h"

VisualsSeams visuals_seams = {nullptr, nullptr, nullptr, nullptr};

void* visuals_alloc(VisualsAlloc what, size_t bytes) {
    if (visuals_seams.alloc != nullptr) return visuals_seams.alloc(what, bytes);
    return std::malloc(bytes);
}

NSVGrasterizer* visuals_create_rasterizer(const char* asset_name) {
    if (visuals_seams.create_rasterizer != nullptr) return visuals_seams.create_rasterizer(asset_name);
    return nsvgCreateRasterizer();
}

uint32_t visuals_ticks() {
    if (visuals_seams.ticks != nullptr) return visuals_seams.ticks();
    return SDL_GetTicks();
}
