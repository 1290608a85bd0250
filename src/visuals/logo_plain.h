// The logo at one raster size, brought to the output size but not yet glitched: everything of a
// frame that depends on the raster size alone, so that it can be drawn ahead of the frame.
#pragma once

#include <cstddef>
#include <cstdint>

struct NSVGimage;
struct NSVGrasterizer;

// How a picture reaches the output size: our own row upscale, or SDL's scaled blit itself — for a
// raster as large as the output, or wherever logo_upscale differs from SDL on this machine.
enum LogoScaler { LOGO_SCALER_OURS, LOGO_SCALER_SDL };
LogoScaler logo_scaler_for(int rw, int rh, int ow, int oh);

struct LogoPlain {
    int rw, rh;       // raster size
    int ow, oh;       // output size
    int reach_rows;   // raster rows the shapes reach; the output rows they map to are listed below,
                      // all others are clear
    uint32_t* rows;   // ARGB8888: the lit part of each raster row's output row, packed one after another
    int* lit;         // per raster row below reach_rows: [begin, end) of its output row's lit part
    int* at;          // per raster row below reach_rows: where its lit part starts in `rows`
    LogoScaler scaler;  // LOGO_SCALER_SDL: `rows` are output rows, one per output row
    void* block;      // the allocation holding rows, lit and at; null for a borrowed view
    int half_rows;    // rows of the halved picture kept in `half`; all rows below are clear
    uint32_t* half;   // the picture halved on each side ((ow/2) pixels a row), or null; its own allocation
};

struct VisualsSeams;

// Draws the logo's shapes at rw×rh (NanoSVG's shape pass) and upscales every raster row they
// reach to ow pixels, as NanoSVG's finishing pass and SDL_UpperBlitScaled onto a cleared surface
// would (a raster as large as the output, or every raster where logo_upscale differs from SDL
// on this machine, goes through SDL itself). The rasterizer and the image
// are used by this call alone; memory comes through `seams` (null: none). Returns 0, with nothing
// allocated, when memory runs out.
int logo_plain_draw(NSVGrasterizer* rasterizer, NSVGimage* image, int rw, int rh, int ow, int oh, const VisualsSeams* seams,
                    LogoPlain* out);
void logo_plain_free(LogoPlain* plain);

// Adds the unglitched picture halved on each side (logo_shrink) for an even output size.
// Returns 0, leaving `half` null, when the size is odd or memory runs out.
int logo_plain_shrink(LogoPlain* plain, const VisualsSeams* seams);

// The source row of output row y, or -1 when that output row is clear.
int logo_plain_row_of(const LogoPlain& plain, int y);

// The whole output row (ow pixels) of raster row sy: its lit part, clear elsewhere.
void logo_plain_expand(const LogoPlain& plain, int sy, uint32_t* out);

// Whether the rows drawn for `kept` serve a frame at rw×rh for an ow×oh output: the raster rows
// depend on the raster width alone, unless the raster height cut the shapes off or SDL blitted.
int logo_plain_serves(const LogoPlain& kept, int rw, int rh, int ow, int oh);

// The columns [*begin, return value) of halved row j that output rows 2j and 2j+1 light; every
// other pixel of that halved row is clear, glitched or not.
int logo_plain_half_span(const LogoPlain& plain, int j, int* begin);
