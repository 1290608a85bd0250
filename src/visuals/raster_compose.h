// Drawing onto a kept canvas: NanoSVG's own shape rasterisation without its clear and final pass,
// so that shapes added later composite over earlier ones exactly as one nsvgRasterize call would.
#pragma once

#include <bit>
#include <cstdint>

struct NSVGrasterizer;
struct NSVGshape;

// Composites `first` and every shape linked after it, in list order, over the premultiplied RGBA
// canvas (w×h, row stride `stride` bytes), at offset 0, 0 and the given scale. Returns 0 when the
// rasterizer's scanline buffer cannot be grown (the canvas is then untouched), else 1.
int raster_compose_shapes(NSVGrasterizer* r, NSVGshape* first, float scale, unsigned char* canvas, int w, int h,
                          int stride);

// The same for `count` shapes taken from an array, in array order; the shapes' links are not
// followed, so another thread may cut and restore the list meanwhile.
int raster_compose_array(NSVGrasterizer* r, NSVGshape* const* shapes, int count, float scale, unsigned char* canvas,
                         int w, int h, int stride);

// Where a finished pixel's channels go in a 32-bit pixel read as a native integer: the shift of
// each 8-bit channel. A format without alpha has alpha_mask 0, and its spare byte is written 0.
struct PixelLayout {
    int r_shift, g_shift, b_shift, a_shift;
    uint32_t alpha_mask;
    bool operator==(const PixelLayout&) const = default;
};

// The canvas's own byte order, R, G, B, A in memory.
constexpr PixelLayout CANVAS_LAYOUT = std::endian::native == std::endian::little
                                          ? PixelLayout{0, 8, 16, 24, 0xFF000000u}
                                          : PixelLayout{24, 16, 8, 0, 0x000000FFu};

// Writes the picture a finished nsvgRasterize would hold for this premultiplied canvas: alpha
// un-premultiplied, transparent pixels defringed from their neighbours. `out` rows are `out_pitch`
// bytes apart; the canvas is left as it is.
void raster_finish(const unsigned char* canvas, int w, int h, unsigned char* out, int out_pitch);

// The same picture for rows [y0, y1) only, each pixel packed in `layout`; row y goes to
// out + y × out_pitch, other rows are left alone.
void raster_finish_rows(const unsigned char* canvas, int w, int h, int y0, int y1, unsigned char* out, int out_pitch,
                        const PixelLayout& layout);

// Copies finished RGBA bytes (w×h, stride w×4) into `out`, each pixel packed in `layout`.
void raster_pack(const unsigned char* rgba, int w, int h, unsigned char* out, int out_pitch, const PixelLayout& layout);
