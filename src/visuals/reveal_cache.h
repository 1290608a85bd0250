// The reveal's kept canvas: the picture after the first q shapes, brought to a new q by drawing
// only the shapes in between. Going up composites the new shapes over the kept canvas; going down
// restarts from the nearest checkpoint (a copy kept every `spacing` shapes) below q. The result
// is byte for byte what one nsvgRasterize of the first q shapes gives.
#pragma once

struct NSVGimage;
struct PixelLayout;
struct NSVGrasterizer;
struct NSVGshape;
struct VisualsSeams;

struct RevealCache {
    NSVGimage* image;       // not owned; only its shapes are read, never its list
    NSVGshape** shapes;     // the list in loaded order, shape_total entries
    int shape_total;
    int w, h;
    float scale;
    unsigned char* canvas;  // premultiplied RGBA, w×h, stride w×4
    int canvas_count;       // shapes drawn on canvas; -1 = unknown
    int spacing;
    int checkpoint_count;   // checkpoints[k] holds the canvas after k×spacing shapes, or null
    unsigned char** checkpoints;
    const VisualsSeams* seams;  // allocations go through these (null: none)
};

// Null when memory for the canvas or the bookkeeping is not available.
RevealCache* reveal_cache_create(const VisualsSeams* seams, NSVGimage* image, int w, int h, float scale, int spacing);
void reveal_cache_free(RevealCache* cache);

// Brings the canvas to the first q shapes (q clamped to the list). Returns 0, with the canvas as it
// was, if the rasterizer could not draw.
int reveal_cache_render(RevealCache* cache, NSVGrasterizer* rasterizer, int q);

// The count a render to q starts drawing from: the canvas's own when it is at most q, else the
// nearest checkpoint below q that is kept (0: the empty canvas).
int reveal_cache_base(const RevealCache* cache, int q);

// The rows [*y0, *y1) outside which the finished pictures after a and after b shapes are the same:
// those the shapes in between reach, strokes and anti-aliasing included, and one more on each side
// (a finished pixel takes colour from its neighbours). Empty when a equals b.
void reveal_cache_rows_between(const RevealCache* cache, int a, int b, int* y0, int* y1);

// Writes the finished picture of the canvas into `out`, rows `out_pitch` bytes apart.
void reveal_cache_finish(const RevealCache* cache, unsigned char* out, int out_pitch);

// Rows [y0, y1) of the finished picture, packed in `layout`, row y at out + y × out_pitch.
void reveal_cache_finish_rows(const RevealCache* cache, unsigned char* out, int out_pitch, const PixelLayout& layout,
                              int y0, int y1);
