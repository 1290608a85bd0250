// Drawing onto a kept canvas: NanoSVG's own shape rasterisation without its clear and final pass,
// so that shapes added later composite over earlier ones exactly as one nsvgRasterize call would.
#pragma once

struct NSVGrasterizer;
struct NSVGshape;

// Composites `first` and every shape linked after it, in list order, over the premultiplied RGBA
// canvas (w×h, row stride `stride` bytes), at offset 0, 0 and the given scale. Returns 0 when the
// rasterizer's scanline buffer cannot be grown (the canvas is then untouched), else 1.
int raster_compose_shapes(NSVGrasterizer* r, NSVGshape* first, float scale, unsigned char* canvas, int w, int h,
                          int stride);

// Writes the picture a finished nsvgRasterize would hold for this premultiplied canvas: alpha
// un-premultiplied, transparent pixels defringed from their neighbours. `out` rows are `out_pitch`
// bytes apart; the canvas is left as it is.
void raster_finish(const unsigned char* canvas, int w, int h, unsigned char* out, int out_pitch);
