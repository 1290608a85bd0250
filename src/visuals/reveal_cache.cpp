/*
 * Copies the image's shape list into an array, so that a stretch of it can be drawn by index onto
 * one kept canvas. A render rewinds the canvas to a stored copy if it is already past the wanted
 * count, then draws forward and stores new copies on the way. canvas_count ties the steps
 * together: it moves only once the pixels match it, and both the base and the render choose their
 * start by it. The finishing functions read the canvas as it stands, so a render must come first.
 * These functions take no lock themselves; threads sharing a cache must take turns.
 */
#include "visuals/reveal_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "visuals/svg_library.h"
#include "visuals/raster_compose.h"
#include "visuals/seams.h"

static size_t canvas_bytes(const RevealCache* c) { return static_cast<size_t>(c->w) * c->h * 4; }

RevealCache* reveal_cache_create(const VisualsSeams* seams, NSVGimage* image, int w, int h, float scale, int spacing) {
    if (image == nullptr || w < 1 || h < 1 || spacing < 1) return nullptr;
    int total = 0;
    for (NSVGshape* s = image->shapes; s != nullptr; s = s->next) ++total;

    auto* c = static_cast<RevealCache*>(visuals_alloc(seams, ALLOC_REVEAL_CACHE, sizeof(RevealCache)));
    if (c == nullptr) return nullptr;
    *c = RevealCache{image, nullptr, total, w, h, scale, nullptr, -1, spacing, total / spacing, nullptr, seams};
    // The extra entry keeps the size above zero for an image without shapes, since malloc(0) may
    // return null and would pass for a failure.
    c->shapes = static_cast<NSVGshape**>(visuals_alloc(c->seams, ALLOC_REVEAL_CACHE, sizeof(NSVGshape*) * (total + 1)));
    c->canvas = static_cast<unsigned char*>(visuals_alloc(c->seams, ALLOC_REVEAL_CACHE, canvas_bytes(c)));
    c->checkpoints = static_cast<unsigned char**>(
        visuals_alloc(c->seams, ALLOC_REVEAL_CACHE, sizeof(unsigned char*) * (c->checkpoint_count + 1)));
    if (c->shapes == nullptr || c->canvas == nullptr || c->checkpoints == nullptr) {
        std::free(c->shapes);
        std::free(c->canvas);
        std::free(c->checkpoints);
        std::free(c);
        return nullptr;
    }
    int i = 0;
    for (NSVGshape* s = image->shapes; s != nullptr; s = s->next) c->shapes[i++] = s;
    // The entries come from the allocator undefined, and the search for a base and the freeing
    // loop both rely on null meaning not stored.
    for (int k = 0; k <= c->checkpoint_count; ++k) c->checkpoints[k] = nullptr;
    return c;
}

void reveal_cache_free(RevealCache* c) {
    if (c == nullptr) return;
    for (int k = 0; k <= c->checkpoint_count; ++k) std::free(c->checkpoints[k]);
    std::free(c->checkpoints);
    std::free(c->canvas);
    std::free(c->shapes);
    std::free(c);
}

// Draws shapes [from, to) over the canvas. The list itself is left alone, so that another
// thread may cut it meanwhile.
static int draw_range(RevealCache* c, NSVGrasterizer* r, int from, int to) {
    return raster_compose_array(r, c->shapes + from, to - from, c->scale, c->canvas, c->w, c->h, c->w * 4);
}

static int clamp_count(const RevealCache* c, int q) { return q < 0 ? 0 : (q > c->shape_total ? c->shape_total : q); }

int reveal_cache_base(const RevealCache* c, int q) {
    q = clamp_count(c, q);
    if (c->canvas_count >= 0 && c->canvas_count <= q) return c->canvas_count;
    // Walks down to the nearest stored copy. With spacing 10, a canvas at 37 and q 25, k starts at
    // 2 and the answer is 20, or 10 if only checkpoint 1 was kept. Entry 0 is never filled: it
    // stands for the cleared canvas.
    int k = q / c->spacing;
    while (k > 0 && c->checkpoints[k] == nullptr) --k;
    return k * c->spacing;
}

int reveal_cache_render(RevealCache* c, NSVGrasterizer* r, int q) {
    q = clamp_count(c, q);
    // A fresh cache has count -1 and undefined pixels, so even a render to 0 must come through
    // here to clear them.
    if (c->canvas_count < 0 || c->canvas_count > q) {
        const int k = reveal_cache_base(c, q) / c->spacing;
        if (k > 0)
            std::memcpy(c->canvas, c->checkpoints[k], canvas_bytes(c));
        else
            std::memset(c->canvas, 0, canvas_bytes(c));
        c->canvas_count = k * c->spacing;
    }
    while (c->canvas_count < q) {
        // Stretches end at multiples of the spacing so that no checkpoint is skipped: from 7 to 25
        // with spacing 10 the stops are 10, 20 and 25.
        const int next_checkpoint = (c->canvas_count / c->spacing + 1) * c->spacing;
        const int stop = q < next_checkpoint ? q : next_checkpoint;
        // On failure canvas_count still names the last finished stop, so a later render can go on
        // from there.
        if (!draw_range(c, r, c->canvas_count, stop)) return 0;  // nothing was drawn
        c->canvas_count = stop;
        const int k = stop / c->spacing;
        // k stays within the checkpoint array because stop never exceeds shape_total.
        if (stop % c->spacing == 0 && c->checkpoints[k] == nullptr) {
            // A checkpoint that cannot be kept only makes later steps down slower.
            c->checkpoints[k] = static_cast<unsigned char*>(visuals_alloc(c->seams, ALLOC_REVEAL_CACHE, canvas_bytes(c)));
            if (c->checkpoints[k] != nullptr) std::memcpy(c->checkpoints[k], c->canvas, canvas_bytes(c));
        }
    }
    return 1;
}

void reveal_cache_finish(const RevealCache* c, unsigned char* out, int out_pitch) {
    raster_finish(c->canvas, c->w, c->h, out, out_pitch);
}

void reveal_cache_finish_rows(const RevealCache* c, unsigned char* out, int out_pitch, const PixelLayout& layout,
                              int y0, int y1) {
    raster_finish_rows(c->canvas, c->w, c->h, y0, y1, out, out_pitch, layout);
}

// Takes a and b in either order and scales the shapes' bounds to canvas rows. An unstroked shape
// from 10 to 20 at scale 1 reaches 8 to 22, which gives y0 = 7 and y1 = 24 if the canvas is tall
// enough.
void reveal_cache_rows_between(const RevealCache* c, int a, int b, int* y0, int* y1) {
    const int from = std::clamp(std::min(a, b), 0, c->shape_total), to = std::clamp(std::max(a, b), 0, c->shape_total);
    float top = static_cast<float>(c->h), bottom = 0.0f;
    for (int i = from; i < to; ++i) {
        const NSVGshape* s = c->shapes[i];
        // A miter reaches miterLimit half-widths past the outline; two pixels for anti-aliasing.
        const float reach = (s->stroke.type != NSVG_PAINT_NONE ? s->strokeWidth * std::max(s->miterLimit, 1.0f) * 0.5f : 0.0f) *
                                c->scale + 2.0f;
        top = std::min(top, s->bounds[1] * c->scale - reach);
        bottom = std::max(bottom, s->bounds[3] * c->scale + reach);
    }
    if (from == to || bottom < top) {
        *y0 = *y1 = 0;
        return;
    }
    *y0 = std::clamp(static_cast<int>(std::floor(top)) - 1, 0, c->h);
    *y1 = std::clamp(static_cast<int>(std::ceil(bottom)) + 2, *y0, c->h);
}
