// The logo's raster brought to the output size: what NanoSVG's finishing pass followed by
// SDL_UpperBlitScaled onto a cleared ARGB8888 surface gives, without either of them.
//
// The canvas is NanoSVG's premultiplied RGBA raster before its finishing pass, as
// raster_compose_shapes leaves it. Output pixels are ARGB8888. For a raster exactly as large as
// the output SDL takes another, differently rounding blitter: callers must not pass that case.
#pragma once

#include <cstdint>

// One pixel of the composite: NanoSVG's un-premultiply (c × 255 / a, kept to 8 bits) followed by
// SDL's blend over transparent black (c × a / 255). Alpha 0 gives 0.
uint32_t logo_composite_pixel(const unsigned char* rgba);

// The source index that output index i samples when n outputs are stretched from src inputs:
// SDL's nearest-neighbour stepping in 16.16 fixed point, starting half a step in.
int logo_source_index(int i, int src, int n);

// Output row of ow pixels from the source row `src_row` of rw pixels. Returns the end of the
// row's lit part and stores its start in *lit_begin: every pixel outside [*lit_begin, end) is 0.
int logo_upscale_row(const unsigned char* src_row, int rw, uint32_t* out, int ow, int* lit_begin);

// 1 when logo_upscale gives what SDL's own scaled blit gives on this machine (another SDL, or
// another platform's build, may round differently); checked once on a probe canvas.
int logo_upscale_matches_sdl();

// The whole ow×oh picture from an rw×rh canvas (rows rw×4 bytes apart); `out` rows are
// `out_pitch_px` pixels apart.
void logo_upscale(const unsigned char* canvas, int rw, int rh, uint32_t* out, int ow, int oh, int out_pitch_px);
