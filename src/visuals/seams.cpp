/*
 * Each function looks for its own hook and otherwise calls the real allocator, rasterizer or
 * clock, so a partly filled struct replaces only what it sets.
 */
#include "visuals/seams.h"

#include <SDL.h>

#include <cstdlib>

#include "visuals/svg_library.h"

void* visuals_alloc(const VisualsSeams* seams, VisualsAlloc what, size_t bytes) {
    if (seams != nullptr && seams->alloc != nullptr) return seams->alloc(what, bytes);
    return std::malloc(bytes);
}

NSVGrasterizer* visuals_create_rasterizer(const VisualsSeams* seams, const char* asset_name) {
    if (seams != nullptr && seams->create_rasterizer != nullptr) return seams->create_rasterizer(asset_name);
    return nsvgCreateRasterizer();
}

uint32_t visuals_ticks(const VisualsSeams* seams) {
    if (seams != nullptr && seams->ticks != nullptr) return seams->ticks();
    return SDL_GetTicks();
}
