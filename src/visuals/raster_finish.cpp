#include <cstddef>
#include <cstdint>
#include <cstring>

#include "visuals/raster_compose.h"

namespace {

inline unsigned char unpremultiply(int c, int a) { return static_cast<unsigned char>(c * 255 / a); }

// A transparent pixel takes the mean colour of its opaque-ish neighbours. The left and upper
// neighbours count only from index 1 on (x − 1 > 0), as NanoSVG's own pass does.
void defringe(const unsigned char* canvas, int w, int h, int x, int y, unsigned char* out) {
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
    if (n > 0) {
        out[0] = static_cast<unsigned char>(r / n);
        out[1] = static_cast<unsigned char>(g / n);
        out[2] = static_cast<unsigned char>(b / n);
    }
}

}  // namespace

void raster_finish(const unsigned char* canvas, int w, int h, unsigned char* out, int out_pitch) {
    const size_t row_bytes = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        const unsigned char* src = canvas + y * row_bytes;
        unsigned char* dst = out + static_cast<ptrdiff_t>(y) * out_pitch;
        std::memcpy(dst, src, row_bytes);
        // Opaque pixels (nearly all of a background) come out unchanged: c × 255 / 255 = c.
        for (int x = 0; x < w; ++x) {
            const int a = src[x * 4 + 3];
            if (a == 255) continue;
            unsigned char* d = dst + x * 4;
            if (a != 0) {
                d[0] = unpremultiply(src[x * 4], a);
                d[1] = unpremultiply(src[x * 4 + 1], a);
                d[2] = unpremultiply(src[x * 4 + 2], a);
            } else {
                defringe(canvas, w, h, x, y, d);
            }
        }
    }
}
