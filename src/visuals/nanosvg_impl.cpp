// The one translation unit that compiles NanoSVG, and the compositing entry the reveal needs from
// its internals (they are file-local to the implementation).
// The bundled copy leaves the C library includes to its includer.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define NANOSVG_IMPLEMENTATION
#define NANOSVGRAST_IMPLEMENTATION
#include "visuals/svg_library.h"

#include "visuals/raster_compose.h"

// Same edge arithmetic as nsvgRasterize at offset 0, 0 (adding the zero offset normalises -0.0f).
static void compose_edges(NSVGrasterizer* r, NSVGpaint* paint, float opacity, char fill_rule, float scale) {
    const float tx = 0.0f, ty = 0.0f;
    for (int i = 0; i < r->nedges; i++) {
        NSVGedge* e = &r->edges[i];
        e->x0 = tx + e->x0;
        e->y0 = (ty + e->y0) * NSVG__SUBSAMPLES;
        e->x1 = tx + e->x1;
        e->y1 = (ty + e->y1) * NSVG__SUBSAMPLES;
    }
    if (r->nedges != 0) qsort(r->edges, r->nedges, sizeof(NSVGedge), nsvg__cmpEdge);
    NSVGcachedPaint cache;
    nsvg__initPaint(&cache, paint, opacity);
    nsvg__rasterizeSortedEdges(r, tx, ty, scale, &cache, fill_rule);
}

// Points the rasterizer at the canvas; 0 when its scanline buffer cannot be grown.
static int compose_begin(NSVGrasterizer* r, unsigned char* canvas, int w, int h, int stride) {
    if (w > r->cscanline) {
        unsigned char* grown = (unsigned char*)realloc(r->scanline, w);
        if (grown == NULL) return 0;
        r->scanline = grown;
        r->cscanline = w;
    }
    r->bitmap = canvas;
    r->width = w;
    r->height = h;
    r->stride = stride;
    return 1;
}

static void compose_one(NSVGrasterizer* r, NSVGshape* shape, float scale) {
    if (!(shape->flags & NSVG_FLAGS_VISIBLE)) return;
    if (shape->fill.type != NSVG_PAINT_NONE) {
        nsvg__resetPool(r);
        r->freelist = NULL;
        r->nedges = 0;
        nsvg__flattenShape(r, shape, scale);
        compose_edges(r, &shape->fill, shape->opacity, shape->fillRule, scale);
    }
    if (shape->stroke.type != NSVG_PAINT_NONE && (shape->strokeWidth * scale) > 0.01f) {
        nsvg__resetPool(r);
        r->freelist = NULL;
        r->nedges = 0;
        nsvg__flattenShapeStroke(r, shape, scale);
        compose_edges(r, &shape->stroke, shape->opacity, NSVG_FILLRULE_NONZERO, scale);
    }
}

static void compose_end(NSVGrasterizer* r) {
    r->bitmap = NULL;
    r->width = 0;
    r->height = 0;
    r->stride = 0;
}

int raster_compose_shapes(NSVGrasterizer* r, NSVGshape* first, float scale, unsigned char* canvas, int w, int h,
                          int stride) {
    if (!compose_begin(r, canvas, w, h, stride)) return 0;
    for (NSVGshape* shape = first; shape != NULL; shape = shape->next) compose_one(r, shape, scale);
    compose_end(r);
    return 1;
}

int raster_compose_array(NSVGrasterizer* r, NSVGshape* const* shapes, int count, float scale, unsigned char* canvas,
                         int w, int h, int stride) {
    if (!compose_begin(r, canvas, w, h, stride)) return 0;
    for (int i = 0; i < count; ++i) compose_one(r, shapes[i], scale);
    compose_end(r);
    return 1;
}
