// The visuals: the artwork, the background reveal, the logo and the spectrum bars. This header is
// the map; each file below does one job, and each includes only the files listed above it.
//
//   artwork     assets.h          the embedded SVG table, svg_load_asset, the loaded backgrounds and logo
//               svg_library.h     NanoSVG with the macros it expects; nanosvg_impl.cpp compiles it
//               svg_prune.h       drops the curve segments that draw nothing, right after parsing
//               seams.h           the tests' hooks: allocation, rasterizer creation, clock, asset table
//   pixels      raster_compose.h  NanoSVG's shape pass onto a kept canvas, and its finishing pass
//                                 (raster_finish.cpp), packed in a texture's channel layout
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
//   spectrum    spectrum.h        spectrum_update and spectrum_draw: FFT to levels to bars
//   top         visuals.h         visuals_load and visuals_unload: the order things are made and freed
#pragma once

// Start-up: parses the three backgrounds and the logo and makes their rasterizers, reporting each
// failure on standard error; a failed piece stays blank.
void visuals_load();
// Shutdown: stops the helpers, then frees the textures, rasterizers and parsed images.
void visuals_unload();
