#include "visuals/logo_compose.h"

#include <cmath>

#include "visuals/raster_compose.h"
#include "visuals/svg_library.h"

namespace {

// Pixels a shape may reach below and right of its bounds: NanoSVG's coverage reaches into the
// pixel next to an edge, and its edge positions carry float error far below one more.
constexpr int REACH_PX = 2;

// The number of canvas rows a shape's pass must visit. A stroke reaches further than the bounds
// say, so a stroked shape visits them all.
int rows_needed(const NSVGshape* s, float scale, int h) {
    if (s->stroke.type != NSVG_PAINT_NONE) return h;
    const int rows = static_cast<int>(std::ceil(s->bounds[3] * scale)) + REACH_PX + 1;
    return rows < h ? (rows < 1 ? 1 : rows) : h;
}

// The scanline width a shape's pass needs: NanoSVG clears its scanline buffer across the given
// width on every row, and nothing right of the shape's reach is ever covered.
int columns_needed(const NSVGshape* s, float scale, int w) {
    if (s->stroke.type != NSVG_PAINT_NONE) return w;
    const int columns = static_cast<int>(std::ceil(s->bounds[2] * scale)) + REACH_PX + 1;
    return columns < w ? (columns < 1 ? 1 : columns) : w;
}

}  // namespace

int logo_reach_rows(const NSVGimage* image, float scale, int h) {
    int rows = 0;
    for (const NSVGshape* s = image->shapes; s != nullptr; s = s->next) {
        const int r = rows_needed(s, scale, h);
        if (r > rows) rows = r;
    }
    return rows;
}

void logo_compose(NSVGrasterizer* rasterizer, NSVGimage* image, float scale, unsigned char* canvas, int w, int h) {
    for (NSVGshape* s = image->shapes; s != nullptr;) {
        NSVGshape* rest = s->next;
        s->next = nullptr;
        // A scanline buffer that cannot grow leaves the canvas as it was, as nsvgRasterize would.
        raster_compose_shapes(rasterizer, s, scale, canvas, columns_needed(s, scale, w), rows_needed(s, scale, h), w * 4);
        s->next = rest;
        s = rest;
    }
}
