// svgcheck: parses SVG documents with NanoSVG as the player does, reports their size and
// shape count, and can render a background (first N shapes) with the logo over it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define SDLCALL
#define HAVE_STDIO_H 1
#define NANOSVG_IMPLEMENTATION
#include "nanosvg.h"
#define NANOSVGRAST_IMPLEMENTATION
#include "nanosvgrast.h"

namespace {

int count_shapes(const NSVGimage* img)
{
    int n = 0;
    for (const NSVGshape* s = img->shapes; s; s = s->next) ++n;
    return n;
}

// Rasterises the first `limit` shapes (all when limit < 0) into an RGBA buffer of w x h.
std::vector<unsigned char> raster(NSVGimage* img, int w, int h, float scale, int limit)
{
    std::vector<unsigned char> buf(size_t(w) * size_t(h) * 4, 0);
    NSVGrasterizer* r = nsvgCreateRasterizer();
    NSVGshape* cut = nullptr;
    NSVGshape* rest = nullptr;
    if (limit >= 0) {
        // Counting from 1 makes s the last shape to keep: with limit 3 the list is cut after the
        // third shape.
        int i = 1;
        for (NSVGshape* s = img->shapes; s; s = s->next, ++i) {
            if (i == limit) {
                cut = s;
                rest = s->next;
                // The rasteriser walks the linked list to its end, so cutting the link is what
                // hides the later shapes.
                s->next = nullptr;
                break;
            }
        }
    }
    // The pixels come back with straight alpha, not premultiplied, which is why the callers
    // multiply by alpha themselves. The last argument is the row stride in bytes.
    nsvgRasterize(r, img, 0, 0, scale, buf.data(), w, h, w * 4);
    // Rejoins the list, so the caller's nsvgDelete also frees the shapes that were cut off.
    if (cut) cut->next = rest;
    nsvgDeleteRasterizer(r);
    return buf;
}

void usage()
{
    std::fputs("usage: svgcheck FILE [W H SHAPES]            check size and shape count\n"
               "       svgcheck --render OUT.ppm BG.svg SHAPES [LOGO.svg]\n"
               "       svgcheck --logo OUT.ppm LOGO.svg WIDTH\n",
               stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    // The two flagged modes are tested before the plain check, because they can also come with
    // argc == 5 and would otherwise be taken for FILE W H SHAPES.
    if (argc == 5 && !std::strcmp(argv[1], "--logo")) {
        NSVGimage* logo = nsvgParseFromFile(argv[3], "px", 96);
        if (!logo) return 1;
        // The height follows the logo's proportions and is rounded up to keep a partial last row:
        // 300 x 100 at width 200 gives 67 rows.
        int w = std::atoi(argv[4]), h = int(std::ceil(w * logo->height / logo->width));
        std::vector<unsigned char> lg = raster(logo, w, h, float(w) / logo->width, -1);
        nsvgDelete(logo);
        FILE* f = std::fopen(argv[2], "wb");
        if (!f) return 1;
        std::fprintf(f, "P6\n%d %d\n255\n", w, h);
        // On white, so that the outline reads as it would on a light page.
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
            for (int c = 0; c < 3; ++c) std::fputc(int(lg[i * 4 + c] * lg[i * 4 + 3] / 255 + 255 - lg[i * 4 + 3]), f);
        std::fclose(f);
        return 0;
    }
    if (argc >= 5 && !std::strcmp(argv[1], "--render")) {
        const int W = 640, H = 480;
        NSVGimage* bg = nsvgParseFromFile(argv[3], "px", 96);
        if (!bg) return 1;
        // Scales to the output width alone: a 1024-wide background gets 0.625, and its 768 rows
        // then fill the 480.
        std::vector<unsigned char> img = raster(bg, W, H, float(W) / std::ceil(bg->width), std::atoi(argv[4]));
        nsvgDelete(bg);
        std::vector<float> rgb(size_t(W) * H * 3, 0);
        // Multiplying by alpha lays the picture over black and drops the alpha channel.
        for (size_t i = 0; i < size_t(W) * H; ++i)
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = img[i * 4 + c] * (img[i * 4 + 3] / 255.0f);
        if (argc >= 6) {
            NSVGimage* logo = nsvgParseFromFile(argv[5], "px", 96);
            if (!logo) return 1;
            // Drawn as the player does: the full-width raster shrunk into (40, 54, 320, 240).
            std::vector<unsigned char> lg = raster(logo, 320, 240, 320.0f / logo->width, -1);
            nsvgDelete(logo);
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x) {
                    const unsigned char* p = &lg[(size_t(y) * 320 + x) * 4];
                    float a = p[3] / 255.0f;
                    // Moves the logo 40 pixels right and 54 down. Its far corner reaches column
                    // 359 and row 293, within the 640 x 480 picture, so each index stays inside
                    // rgb.
                    float* d = &rgb[(size_t(y + 54) * W + size_t(x + 40)) * 3];
                    for (int c = 0; c < 3; ++c) d[c] = d[c] * (1 - a) + float(p[c]) * a;
                }
        }
        FILE* f = std::fopen(argv[2], "wb");
        if (!f) return 1;
        std::fprintf(f, "P6\n%d %d\n255\n", W, H);
        // Blending keeps the values between 0 and 255, so adding 0.5 rounds to nearest without
        // passing 255.
        for (float v : rgb) std::fputc(int(v + 0.5f), f);
        std::fclose(f);
        return 0;
    }
    if (argc != 2 && argc != 5) {
        usage();
        return 2;
    }
    NSVGimage* img = nsvgParseFromFile(argv[1], "px", 96);
    if (!img) {
        std::printf("%s: parse failed\n", argv[1]);
        return 1;
    }
    int shapes = count_shapes(img);
    std::printf("%s: %.2f x %.2f, %d shapes\n", argv[1], double(img->width), double(img->height), shapes);
    // Stays 0 when only reporting; a mismatch turns it into 1, so a script can tell from the exit
    // code.
    int rc = 0;
    if (argc == 5) {
        double ew = std::atof(argv[2]), eh = std::atof(argv[3]);
        int es = std::atoi(argv[4]);
        // The parsed sizes are floats, so a gap of up to 0.01 is accepted; the shape count must
        // match exactly.
        if (std::fabs(img->width - ew) > 0.01 || std::fabs(img->height - eh) > 0.01 || shapes != es) {
            std::printf("%s: expected %.2f x %.2f, %d shapes\n", argv[1], ew, eh, es);
            rc = 1;
        }
    }
    nsvgDelete(img);
    return rc;
}
