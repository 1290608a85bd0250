#include <cstddef>
#include <cstdint>
#include <cstring>

#include "visuals/raster_compose.h"

namespace {

inline unsigned char unpremultiply(int c, int a) { return static_cast<unsigned char>(c * 255 / a); }

// A transparent pixel takes the mean colour of its opaque-ish neighbours. The left and upper
// neighbours count only from index 1 on (x − 1 > 0), as NanoSVG's own pass does. Returns 0 (and
// leaves `out` alone) when no neighbour counts.
int defringe(const unsigned char* canvas, int w, int h, int x, int y, unsigned char* out) {
    const int stride = w * 4;
    int r = 0, g = 0, b = 0, n = 0;
    auto take = [&](const unsigned char* p) {
        r += unpremultiply(p[0], p[3]);
        g += unpremultiply(p[1], p[3]);
        b += unpremultiply(p[2], p[3]);
        ++n;
    };
    const unsigned char* px = canvas + y * stride + x * 4;
    if (x - 1 > 0 && px[-1] != 0) take(px - 4);
    if (x + 1 < w && px[7] != 0) take(px + 4);
    if (y - 1 > 0 && px[-stride + 3] != 0) take(px - stride);
    if (y + 1 < h && px[stride + 3] != 0) take(px + stride);
    if (n == 0) return 0;
    out[0] = static_cast<unsigned char>(r / n);
    out[1] = static_cast<unsigned char>(g / n);
    out[2] = static_cast<unsigned char>(b / n);
    return 1;
}

// The finished colour of a pixel whose alpha is not 255, into rgb[0..2].
inline void finish_translucent(const unsigned char* canvas, int w, int h, int x, int y, unsigned char* rgb) {
    const unsigned char* src = canvas + (static_cast<size_t>(y) * w + x) * 4;
    const int a = src[3];
    if (a != 0) {
        rgb[0] = unpremultiply(src[0], a);
        rgb[1] = unpremultiply(src[1], a);
        rgb[2] = unpremultiply(src[2], a);
    } else if (!defringe(canvas, w, h, x, y, rgb)) {
        std::memcpy(rgb, src, 3);
    }
}

void finish_row_in_place(const unsigned char* canvas, int w, int h, int y, unsigned char* dst) {
    const unsigned char* src = canvas + static_cast<size_t>(y) * w * 4;
    std::memcpy(dst, src, static_cast<size_t>(w) * 4);
    // Opaque pixels (nearly all of a background) come out unchanged: c × 255 / 255 = c.
    for (int x = 0; x < w; ++x)
        if (src[x * 4 + 3] != 255) finish_translucent(canvas, w, h, x, y, dst + x * 4);
}

inline uint32_t pack(const PixelLayout& l, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return r << l.r_shift | g << l.g_shift | b << l.b_shift | ((a << l.a_shift) & l.alpha_mask);
}

void finish_row_packed(const unsigned char* canvas, int w, int h, int y, unsigned char* dst, const PixelLayout& l) {
    const unsigned char* src = canvas + static_cast<size_t>(y) * w * 4;
    auto* out = reinterpret_cast<uint32_t*>(dst);
    // Every pixel as it stands first (one pass the compiler can vectorise), then the few that
    // are not opaque.
    for (int x = 0; x < w; ++x) out[x] = pack(l, src[x * 4], src[x * 4 + 1], src[x * 4 + 2], src[x * 4 + 3]);
    for (int x = 0; x < w; ++x) {
        const unsigned char a = src[x * 4 + 3];
        if (a == 255) continue;
        unsigned char rgb[3];
        finish_translucent(canvas, w, h, x, y, rgb);
        out[x] = pack(l, rgb[0], rgb[1], rgb[2], a);
    }
}

}  // namespace

void raster_finish_rows(const unsigned char* canvas, int w, int h, int y0, int y1, unsigned char* out, int out_pitch,
                        const PixelLayout& layout) {
    if (y0 < 0) y0 = 0;
    if (y1 > h) y1 = h;
    const bool same_order = layout == CANVAS_LAYOUT;
    for (int y = y0; y < y1; ++y) {
        unsigned char* dst = out + static_cast<ptrdiff_t>(y) * out_pitch;
        if (same_order)
            finish_row_in_place(canvas, w, h, y, dst);
        else
            finish_row_packed(canvas, w, h, y, dst, layout);
    }
}

void raster_finish(const unsigned char* canvas, int w, int h, unsigned char* out, int out_pitch) {
    raster_finish_rows(canvas, w, h, 0, h, out, out_pitch, CANVAS_LAYOUT);
}

void raster_pack(const unsigned char* rgba, int w, int h, unsigned char* out, int out_pitch, const PixelLayout& layout) {
    const size_t row_bytes = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = rgba + y * row_bytes;
        unsigned char* dst = out + static_cast<ptrdiff_t>(y) * out_pitch;
        if (layout == CANVAS_LAYOUT) {
            std::memcpy(dst, src, row_bytes);
            continue;
        }
        auto* px = reinterpret_cast<uint32_t*>(dst);
        for (int x = 0; x < w; ++x) px[x] = pack(layout, src[x * 4], src[x * 4 + 1], src[x * 4 + 2], src[x * 4 + 3]);
    }
}
