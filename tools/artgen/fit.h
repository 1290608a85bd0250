// Approximates a target image with half-transparent convex quadrilaterals, one at a time.
#pragma once

#include <cstdint>
#include <vector>

struct Quad {
    float x[4], y[4];
    uint8_t r, g, b;
};

struct FitOptions {
    float res = 2;               // working pixels per group unit
    int width = 512;             // working raster, in pixels
    int height = 384;
    int shapes = 800;
    int colour_budget = 0;       // how many quads may have a non-grey fill
    float colour_gain = 1.6f;    // a colour quad must beat the best grey one by this factor
    int random_tries = 160;      // random starting quads per climb
    int climbs = 3;              // independent hill climbs per shape
    int max_age = 120;           // failed mutations that end a climb
    uint64_t seed = 1;
    uint8_t backdrop = 0x89;
};

// Returns the quads in the order they were placed; coordinates are in group units,
// rounded to tenths. `target` is RGB floats 0..255, width x height.
std::vector<Quad> fit_quads(const std::vector<float>& target, const FitOptions& opt,
                            std::vector<float>* result = nullptr);
