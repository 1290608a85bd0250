#include "visuals/reveal_cache.h"

#include <cstdlib>
#include <cstring>

#include "visuals/svg_library.h"
#include "visuals/raster_compose.h"
#include "visuals/seams.h"

static size_t canvas_bytes(const RevealCache* c) { return static_cast<size_t>(c->w) * c->h * 4; }

RevealCache* reveal_cache_create(NSVGimage* image, int w, int h, float scale, int spacing) {
    if (image == nullptr || w < 1 || h < 1 || spacing < 1) return nullptr;
    int total = 0;
    for (NSVGshape* s = image->shapes; s != nullptr; s = s->next) ++total;

    auto* c = static_cast<RevealCache*>(visuals_alloc(ALLOC_REVEAL_CACHE, sizeof(RevealCache)));
    if (c == nullptr) return nullptr;
    *c = RevealCache{image, nullptr, total, w, h, scale, nullptr, -1, spacing, total / spacing, nullptr};
    c->shapes = static_cast<NSVGshape**>(visuals_alloc(ALLOC_REVEAL_CACHE, sizeof(NSVGshape*) * (total + 1)));
    c->canvas = static_cast<unsigned char*>(visuals_alloc(ALLOC_REVEAL_CACHE, canvas_bytes(c)));
    c->checkpoints = static_cast<unsigned char**>(
        visuals_alloc(ALLOC_REVEAL_CACHE, sizeof(unsigned char*) * (c->checkpoint_count + 1)));
    if (c->shapes == nullptr || c->canvas == nullptr || c->checkpoints == nullptr) {
        std::free(c->shapes);
        std::free(c->canvas);
        std::free(c->checkpoints);
        std::free(c);
        return nullptr;
    }
    int i = 0;
    for (NSVGshape* s = image->shapes; s != nullptr; s = s->next) c->shapes[i++] = s;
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

// Draws shapes [from, to) over the canvas, with the list cut after shape `to` for the call only.
static int draw_range(RevealCache* c, NSVGrasterizer* r, int from, int to) {
    NSVGshape* last = c->shapes[to - 1];
    NSVGshape* rest = last->next;
    last->next = nullptr;
    const int ok = raster_compose_shapes(r, c->shapes[from], c->scale, c->canvas, c->w, c->h, c->w * 4);
    last->next = rest;
    return ok;
}

int reveal_cache_render(RevealCache* c, NSVGrasterizer* r, int q) {
    if (q < 0) q = 0;
    if (q > c->shape_total) q = c->shape_total;
    if (c->canvas_count < 0 || c->canvas_count > q) {
        int k = q / c->spacing;
        while (k > 0 && c->checkpoints[k] == nullptr) --k;
        if (k > 0)
            std::memcpy(c->canvas, c->checkpoints[k], canvas_bytes(c));
        else
            std::memset(c->canvas, 0, canvas_bytes(c));
        c->canvas_count = k * c->spacing;
    }
    while (c->canvas_count < q) {
        const int next_checkpoint = (c->canvas_count / c->spacing + 1) * c->spacing;
        const int stop = q < next_checkpoint ? q : next_checkpoint;
        if (!draw_range(c, r, c->canvas_count, stop)) return 0;  // nothing was drawn
        c->canvas_count = stop;
        const int k = stop / c->spacing;
        if (stop % c->spacing == 0 && c->checkpoints[k] == nullptr) {
            // A checkpoint that cannot be kept only makes later steps down slower.
            c->checkpoints[k] = static_cast<unsigned char*>(visuals_alloc(ALLOC_REVEAL_CACHE, canvas_bytes(c)));
            if (c->checkpoints[k] != nullptr) std::memcpy(c->checkpoints[k], c->canvas, canvas_bytes(c));
        }
    }
    return 1;
}

void reveal_cache_finish(const RevealCache* c, unsigned char* out, int out_pitch) {
    raster_finish(c->canvas, c->w, c->h, out, out_pitch);
}
