// lantern-icon: renders the logo over a lantern-glow tile and writes the application icon.
// Usage: lantern-icon <logo.svg> <out.png> <size> [out.ico]
//        lantern-icon --cover <logo.svg> <out.png> <size>   the album cover: the same drawing,
//                                                          square to the edges, opaque
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "png_write.h"
#include "visuals/svg_library.h"

namespace {

struct Tile {
    int size;
    float margin, radius;
};

// Coverage of the rounded square at one pixel, from 4 × 4 samples, so the corners are smooth.
float tile_coverage(const Tile& t, int px, int py) {
    const float lo = t.margin, hi = static_cast<float>(t.size) - t.margin;
    int inside = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            const float x = static_cast<float>(px) + (sx + 0.5f) / 4.0f;
            const float y = static_cast<float>(py) + (sy + 0.5f) / 4.0f;
            if (x < lo || x > hi || y < lo || y > hi) continue;
            const float cx = std::fmin(std::fmax(x, lo + t.radius), hi - t.radius);
            const float cy = std::fmin(std::fmax(y, lo + t.radius), hi - t.radius);
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= t.radius * t.radius) ++inside;
        }
    return static_cast<float>(inside) / 16.0f;
}

uint8_t mix(float a, float b, float f) { return static_cast<uint8_t>(std::lround(a + (b - a) * f)); }

void put_le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A Windows icon holding one PNG image (Vista and later read PNG entries as they are).
bool write_ico_from_png(const char* ico_path, const char* png_path, int size) {
    std::ifstream in(png_path, std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (png.empty() || size > 256) return false;
    std::vector<uint8_t> ico;
    put_le(ico, 0, 2);  // reserved
    put_le(ico, 1, 2);  // type: icon
    put_le(ico, 1, 2);  // one image
    put_le(ico, static_cast<uint32_t>(size % 256), 1);  // 0 stands for 256
    put_le(ico, static_cast<uint32_t>(size % 256), 1);
    put_le(ico, 0, 1);   // no palette
    put_le(ico, 0, 1);   // reserved
    put_le(ico, 1, 2);   // colour planes
    put_le(ico, 32, 2);  // bits per pixel
    put_le(ico, static_cast<uint32_t>(png.size()), 4);
    put_le(ico, 6 + 16, 4);  // the image follows the one directory entry
    ico.insert(ico.end(), png.begin(), png.end());
    std::ofstream out(ico_path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(ico.data()), static_cast<std::streamsize>(ico.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    const bool cover = argc > 1 && std::strcmp(argv[1], "--cover") == 0;
    if (cover) {
        --argc;
        ++argv;
    }
    if (argc != 4 && (argc != 5 || cover)) {
        std::fprintf(stderr, "usage: %s <logo.svg> <out.png> <size> [out.ico]\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[3]);
    if (size < 16 || size > 4096) {
        std::fprintf(stderr, "lantern-icon: size must be 16..4096\n");
        return 2;
    }
    NSVGimage* logo = nsvgParseFromFile(argv[1], "px", 96.0f);
    if (logo == nullptr || logo->width <= 0 || logo->height <= 0) {
        std::fprintf(stderr, "lantern-icon: cannot read %s\n", argv[1]);
        return 1;
    }
    NSVGrasterizer* rast = nsvgCreateRasterizer();
    if (rast == nullptr) return 1;

    const Tile tile = cover ? Tile{size, 0.0f, 0.0f} : Tile{size, size / 32.0f, size * 0.18f};
    // The wordmark is wide: fit its width inside the tile, centred.
    const float scale = (size - 2.0f * tile.margin) * 0.86f / logo->width;
    const float tx = (size - logo->width * scale) / 2.0f, ty = (size - logo->height * scale) / 2.0f;
    std::vector<uint8_t> ink(static_cast<size_t>(size) * size * 4, 0);
    nsvgRasterize(rast, logo, tx, ty, scale, ink.data(), size, size, size * 4);

    std::vector<uint8_t> icon(ink.size(), 0);
    for (int y = 0; y < size; ++y) {
        const float f = static_cast<float>(y) / static_cast<float>(size - 1);
        // Warm lamp light at the top, deeper orange at the bottom: dark ink reads on both.
        const float bg[3] = {255.0f + (232.0f - 255.0f) * f, 214.0f + (120.0f - 214.0f) * f,
                             138.0f + (52.0f - 138.0f) * f};
        for (int x = 0; x < size; ++x) {
            const size_t i = (static_cast<size_t>(y) * size + x) * 4;
            const float cover = tile_coverage(tile, x, y);
            const float a = ink[i + 3] / 255.0f;
            for (int c = 0; c < 3; ++c) icon[i + c] = mix(bg[c], ink[i + c], a);
            icon[i + 3] = static_cast<uint8_t>(std::lround(255.0f * std::fmax(cover, a)));
        }
    }
    nsvgDeleteRasterizer(rast);
    nsvgDelete(logo);
    if (!write_png_rgba(argv[2], icon, size, size, cover)) {
        std::fprintf(stderr, "lantern-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    if (argc == 5 && !write_ico_from_png(argv[4], argv[2], size)) {
        std::fprintf(stderr, "lantern-icon: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
