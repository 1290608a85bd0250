// The visuals: the artwork, the background reveal, the logo and the spectrum bars. This header is
// the map; each file below does one job, and each includes only the files listed above it.
//
//   artwork     assets.h          the embedded SVG table, svg_load_asset, the loaded backgrounds and logo
//               svg_library.h     NanoSVG with the macros it expects; nanosvg_impl.cpp compiles it
//               svg_prune.h       drops the curve segments that draw nothing, right after parsing
//               seams.h           the tests' hooks: allocation, rasterizer creation, clock, asset table
//   pixels      raster_compose.h  NanoSVG's shape pass onto a kept canvas, and its finishing pass
//                                 (raster_finish.cpp), packed in a texture's channel layout
//   ahead       ahead.h           the one draw-ahead mechanism: the helper thread, its wait, the next-frame guess
//   reveal      reveal_clock.h    how many shapes show at a time (exact single-precision easing)
//               reveal_cache.h    the kept canvas with checkpoints: a re-render draws only new shapes
//               reveal_ahead.h    the helper thread drawing the reveal's next picture ahead
//               background.h      background_update: the frame's background texture, and its slots
//   logo        logo_glitch.h     the pulse and the glitch (exact single-precision hashes)
//               logo_compose.h    the logo's shape pass, each shape kept to the rows it reaches
//               logo_upscale.h    the raster brought to the output size as SDL's scaled blit would
//               logo_shrink.h     the picture halved as SDL's software renderer would halve it
//               logo_plain.h      one raster size's picture, not yet glitched (LogoPlain)
//               logo_ahead.h      the helper thread drawing LogoPlain pictures ahead, and keeping them
//               logo.h            svg_logo_animate and logo_step: the frame's logo
//   spectrum    spectrum.h        spectrum_levels and spectrum_draw: FFT (handed in) to levels to bars
//   top         visuals_load.cpp  visuals_load and visuals_unload: the order things are made and freed
//
// Everything the visuals keep from frame to frame lives in one Visuals, owned by the player shell
// and passed by pointer; the UI thread alone touches it. The two helper threads share nothing of
// it: each gets what it draws from (a canvas and its lock, or its own parse of the logo) when it
// starts, and the seams by pointer, which must not change while a helper runs.
#pragma once

#include <cstdint>

#include "visuals/logo_glitch.h"
#include "visuals/seams.h"

struct BackgroundSlot;
struct LogoAhead;
struct NSVGimage;
struct NSVGrasterizer;
struct RevealAhead;
struct SDL_Texture;

// The logo's texture (ARGB8888, streaming, blended, the output's size, or half of it on each side
// where logo_step draws it halved already) and its clock.
struct LogoState {
    SDL_Texture* texture = nullptr;
    int texture_w = 0;
    int texture_h = 0;
    int texture_linear = -1;  // whether the texture scales linearly; -1: none made yet
    int texture_red_low = 0;  // the texture is ABGR8888 (the frame's order): red and blue swapped on upload
    uint32_t start_tick = 0;  // the tick of the first animated frame; 0: not started
    LogoAhead* ahead = nullptr;  // the helper drawing ahead; lives as long as the texture
    uint32_t last_tick = 0;  // the last frame's tick, for the next frame's guess
    GlitchMemo noise;  // the glitch's memo at the output's size; freed with the texture
    // The output size and halving the texture holds the still (calm) logo for; 0: it does not.
    int still_w = 0;
    int still_h = 0;
    bool still_half = false;
};

// The helper drawing the shown slot's next reveal pictures; it lives as long as that slot's kept
// canvas and texture.
struct RevealState {
    RevealAhead* ahead = nullptr;
    const BackgroundSlot* ahead_slot = nullptr;  // the slot it was started for (or tried)
    uint32_t last_now = 0;  // the last frame's tick, for the next frame's guess
};

// Both default to 1; with 0 the pixels are the same.
struct VisualsOptions {
    // 1: a helper draws the logo's size-bound part ahead and keeps it (where there are no threads,
    // frames keep what they draw); 2: frames keep what they draw, no helper; 0: nothing kept.
    int logo_draw_ahead = 1;
    int logo_shrink_enabled = 1;  // on the software renderer the logo is halved by us, drawn unscaled
    int reveal_draw_ahead = 1;  // a helper draws the reveal's next picture ahead
};

// Frames that took a picture drawn ahead, and frames that drew their own.
struct VisualsStats {
    int logo_canvases_taken = 0;
    int logo_canvases_drawn = 0;
    int reveal_pictures_taken = 0;
    int reveal_pictures_drawn = 0;
    int64_t logo_noise_hits = 0;  // the glitch's noise values found in its memo
    int64_t logo_noise_misses = 0;  // and those computed (into it, where it has memory)
};

struct Visuals {
    // The artwork (visuals_load): BACKGROUND_COUNT slots, or none when any failed.
    BackgroundSlot* backgrounds = nullptr;
    int background_count = 0;
    int backgrounds_ready = 0;
    int current_background = -1;  // the slot shown; -1: none yet
    NSVGimage* logo_image = nullptr;
    NSVGrasterizer* logo_rasterizer = nullptr;

    // Calm mode: the logo still at its sharpest raster (no pulse, no glitch), the background whole
    // at once; the bars and the rest as ever. Set by the player shell.
    int calm = 0;

    LogoState logo;
    RevealState reveal;
    VisualsOptions options;
    VisualsStats stats;
    VisualsSeams seams;  // all null in the player
};

// Start-up: parses the three backgrounds and the logo and makes their rasterizers, reporting each
// failure on standard error; a failed piece stays blank.
void visuals_load(Visuals* v);
// Shutdown: stops the helpers, then frees the textures, rasterizers and parsed images.
void visuals_unload(Visuals* v);
