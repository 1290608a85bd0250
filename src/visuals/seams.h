// Test seams of the visuals: allocation, rasterizer creation, the clock and the asset table.
// In the player every member is null and the real thing is used.
#pragma once

#include <cstddef>
#include <cstdint>

struct EmbeddedAsset;
struct NSVGrasterizer;

// What an allocation is for, so that a test can fail exactly one kind.
enum VisualsAlloc {
    ALLOC_SLOT_TABLE,
    ALLOC_SVG_COPY,
    ALLOC_REVEAL_PIXELS,  // the per-render buffer of the plain re-render
    ALLOC_REVEAL_CACHE,   // the reveal's kept canvas and checkpoints
    ALLOC_LOGO_RASTER,
    ALLOC_REVEAL_AHEAD,  // the helper that draws the reveal ahead and its two pictures
    ALLOC_LOGO_NOISE,    // the glitch's memo of its noise; without it the glitch computes every value
};

struct VisualsSeams {
    void* (*alloc)(VisualsAlloc what, size_t bytes) = nullptr;  // must return memory that free() releases
    NSVGrasterizer* (*create_rasterizer)(const char* asset_name) = nullptr;
    uint32_t (*ticks)() = nullptr;
    const EmbeddedAsset* assets = nullptr;  // EMBEDDED_ASSET_COUNT rows searched instead of embedded_assets
};

// Each takes the seams (null: none) and falls back to the real thing.
void* visuals_alloc(const VisualsSeams* seams, VisualsAlloc what, size_t bytes);
NSVGrasterizer* visuals_create_rasterizer(const VisualsSeams* seams, const char* asset_name);
uint32_t visuals_ticks(const VisualsSeams* seams);
