#include "visuals/logo_compose.h"

#include <cmath>

#include "visuals/raster_compose.h"
#include "visuals/svg_library.h"

namespace {

// Rows a shape may reach below its bounds: NanoSVG's coverage reaches into the pixel row next
// to an edge, and its edge positions carry float error far below one more.
constexpr int REACH_ROWS = 2;

// The number of canvas rows a shape's pass must visit. A stroke reaches further than the bounds
// say, so a stroked shape visits them all.
int rows_needed(const NSVGshape* s, float scale, int h) {
    if (s->stroke.type != NSVG_PAINT_NONE) return h;
    const int rows = static_cast<int>(std::ceil(s->bounds[3] * scale)) + REACH_ROWS + 1;
    return rows < h ? (rows < 1 ? 1 : rows) : h;
}

}  // namespace

void logo_compose(NSVGrasterizer* rasterizer, NSVGimage* image, float scale, unsigned char* canvas, int w, int h) {
    for (NSVGshape* s = image->shapes; s != nullptr;) {
        NSVGshape* rest = s->next;
        s->next = nullptr;
        // A scanline buffer that cannot grow leaves the canvas as it was, as nsvgRasterize would.
        raster_compose_shapes(rasterizer, s, scale, canvas, w, rows_needed(s, scale, h), w * 4);
        s->next = rest;
        s = rest;
    }
}
