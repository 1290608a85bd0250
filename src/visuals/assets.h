// The embedded SVG artwork: the asset table, lookup and parsing, the background slot record.
// The bottom of the visuals: it includes none of them.
#pragma once

#include <cstdint>

struct NSVGimage;
struct NSVGrasterizer;
struct RevealCache;
struct SDL_Texture;
struct VisualsSeams;

struct EmbeddedAsset {
    const char* name;
    const unsigned char* data;  // not NUL-terminated
    uint32_t size;
};

constexpr int EMBEDDED_ASSET_COUNT = 4;
extern const EmbeddedAsset embedded_assets[EMBEDDED_ASSET_COUNT];

constexpr const char* SVG_UNITS = "px";
constexpr float SVG_DPI = 96.0f;
constexpr int BACKGROUND_COUNT = 3;

struct BackgroundSlot {
    NSVGimage* image;
    NSVGrasterizer* rasterizer;
    int width;
    int height;
    int shape_count;
    SDL_Texture* texture;
    int texture_w;
    int texture_h;
    uint32_t start_tick;
    int cycle_ms;
    int min_applied;
    int last_visible;
    int output_w;
    int output_h;
    RevealCache* cache;  // owned; kept pictures that make re-renders cheap (background.cpp)
    int texture_count = -1;  // the shape count whose finished picture the texture holds; -1: unknown
};

// Parses a private copy of the embedded document `name`, or the file of that name when it is
// not embedded. Returns null on any failure, silently.
NSVGimage* svg_load_asset(const VisualsSeams* seams, const char* name);
