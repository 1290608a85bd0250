/*
 * Stretches a premultiplied RGBA canvas to ARGB8888 by nearest neighbour, doing the un-premultiply
 * and the blend over transparent black in one table lookup per translucent pixel. Each output row
 * picks its source row by fixed-point stepping; a repeated source row is copied from the output
 * row above, a new one is composited across its lit span only. A probe runs the same canvas
 * through NanoSVG's finishing arithmetic and SDL's blit and remembers whether the bytes agree.
 */
#include "visuals/logo_upscale.h"

#include <SDL.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "visuals/raster_compose.h"

namespace {

// blended[a][c]: channel c of a pixel with alpha a after both steps; 64 KiB, built on first use.
struct CompositeTable {
    uint8_t blended[256][256];
    CompositeTable() {
        for (int c = 0; c < 256; ++c) blended[0][c] = 0;
        for (int a = 1; a < 256; ++a)
            for (int c = 0; c < 256; ++c) {
                // Both divisions round down, so the round trip can lose a step: a = 100, c = 50
                // gives 127, then 127 × 100 / 255 = 49. Returning c unchanged would not match.
                const int straight = static_cast<uint8_t>(c * 255 / a);  // NanoSVG keeps the low 8 bits
                blended[a][c] = static_cast<uint8_t>(straight * a / 255);
            }
    }
};

const CompositeTable& composite_table() {
    static const CompositeTable table;
    return table;
}

inline uint32_t composite(const CompositeTable& t, const unsigned char* p) {
    const uint32_t a = p[3];
    // Colour bytes under alpha 0 do not matter, as the blend multiplies them by 0; at alpha 255
    // both steps return c itself, so the table is skipped there too.
    if (a == 0) return 0;
    if (a == 255) return 0xFF000000u | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    const uint8_t* row = t.blended[a];
    return a << 24 | static_cast<uint32_t>(row[p[0]]) << 16 | static_cast<uint32_t>(row[p[1]]) << 8 | row[p[2]];
}

bool clear_pixel(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v == 0;
}

// The 16.16 step, rounded down. `n` must not be 0, and `src` must be below 32768 for the shift to
// fit an int.
uint32_t step_of(int src, int n) { return static_cast<uint32_t>((src << 16) / n); }

}  // namespace

uint32_t logo_composite_pixel(const unsigned char* rgba) { return composite(composite_table(), rgba); }

int logo_source_index(int i, int src, int n) {
    // For 2 inputs and 3 outputs the step is 43690, the positions are 21845, 65535 and 109225, and
    // the indices 0, 0, 1. Rounding the step down keeps the last index below `src`.
    const uint32_t inc = step_of(src, n);
    return static_cast<int>((inc / 2 + static_cast<uint32_t>(i) * inc) >> 16);
}

int logo_upscale_row(const unsigned char* src_row, int rw, uint32_t* out, int ow, int* lit_begin) {
    // Most of the logo's raster is clear: only the span between the first and last lit source
    // pixels is composited, the rest of the row is cleared.
    int first = 0;
    while (first < rw && clear_pixel(src_row + first * 4)) ++first;
    if (first == rw) {
        std::memset(out, 0, static_cast<size_t>(ow) * 4);
        *lit_begin = 0;
        return 0;
    }
    // Needs no lower bound: the scan stops at `first` at the latest.
    int last = rw - 1;
    while (clear_pixel(src_row + last * 4)) --last;

    const CompositeTable& table = composite_table();
    // The same positions as logo_source_index, reached by adding instead of multiplying; the two
    // must stay in step.
    const uint32_t inc = step_of(rw, ow);
    uint32_t pos = inc / 2;
    int x = 0;
    for (; x < ow && static_cast<int>(pos >> 16) < first; ++x, pos += inc) out[x] = 0;
    *lit_begin = x;
    for (; x < ow && static_cast<int>(pos >> 16) <= last; ++x, pos += inc)
        out[x] = composite(table, src_row + (pos >> 16) * 4);
    // The span can be empty when shrinking skips the lit pixels: from 4 to 2 pixels, columns 1 and
    // 3 are sampled, so a lone lit pixel 2 gives [1, 1).
    const int lit_end = x;
    for (; x < ow; ++x) out[x] = 0;
    return lit_end;
}

void logo_upscale(const unsigned char* canvas, int rw, int rh, uint32_t* out, int ow, int oh, int out_pitch_px) {
    int prev = -1;
    const uint32_t* prev_row = nullptr;
    for (int y = 0; y < oh; ++y) {
        const int sy = logo_source_index(y, rh, oh);
        uint32_t* row = out + static_cast<ptrdiff_t>(y) * out_pitch_px;
        // Source indices never decrease with y, so comparing with the row just above finds every
        // repeat; -1 matches none, so row 0 is composited.
        if (sy == prev)
            std::memcpy(row, prev_row, static_cast<size_t>(ow) * 4);  // upscaling repeats some rows
        else
        {
            int lit_begin = 0;
            logo_upscale_row(canvas + static_cast<ptrdiff_t>(sy) * rw * 4, rw, row, ow, &lit_begin);
        }
        prev = sy;
        prev_row = row;
    }
}

namespace {

// A premultiplied canvas of arbitrary pixels (clear ones among them), upscaled by a ratio that is
// not a whole number, by us and by NanoSVG's finishing pass and SDL's scaled blended blit.
int probe_sdl() {
    constexpr int RW = 37, RH = 23, OW = 43, OH = 29;
    std::vector<unsigned char> canvas(static_cast<size_t>(RW) * RH * 4), finished(canvas.size());
    uint32_t seed = 0x9E3779B9u;
    for (size_t i = 0; i < canvas.size(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        const unsigned a = (seed >> 24) % 3 == 0 ? 0 : (seed >> 24) % 3 == 1 ? 255 : seed >> 24;
        // The remainder keeps each colour at or below its alpha, as premultiplied pixels require.
        for (int c = 0; c < 3; ++c) canvas[i + c] = static_cast<unsigned char>(a == 0 ? 0 : ((seed >> (8 * c)) & 0xFF) % (a + 1));
        canvas[i + 3] = static_cast<unsigned char>(a);
    }
    raster_finish(canvas.data(), RW, RH, finished.data(), RW * 4);
    // The surface borrows `finished` without copying, so the vector must outlive it.
    SDL_Surface* wrap = SDL_CreateRGBSurfaceFrom(finished.data(), RW, RH, 32, RW * 4, 0x000000FFu, 0x0000FF00u,
                                                 0x00FF0000u, 0xFF000000u);
    SDL_Surface* work = SDL_CreateRGBSurfaceWithFormat(0, OW, OH, 32, SDL_PIXELFORMAT_ARGB8888);
    int matches = 0;
    if (wrap != nullptr && work != nullptr && SDL_UpperBlitScaled(wrap, nullptr, work, nullptr) == 0) {
        std::vector<uint32_t> mine(static_cast<size_t>(OW) * OH);
        logo_upscale(canvas.data(), RW, RH, mine.data(), OW, OH, OW);
        matches = 1;
        // Compared row by row because SDL's pitch may include padding; one differing byte makes
        // the result 0.
        for (int y = 0; y < OH; ++y)
            matches &= std::memcmp(static_cast<unsigned char*>(work->pixels) + y * work->pitch, &mine[static_cast<size_t>(y) * OW],
                                OW * 4) == 0;
    }
    if (wrap != nullptr) SDL_FreeSurface(wrap);
    if (work != nullptr) SDL_FreeSurface(work);
    return matches;
}

}  // namespace

int logo_upscale_matches_sdl() {
    // The probe calls logo_upscale, which does not consult this result, so initialisation cannot
    // re-enter itself.
    static const int matches = probe_sdl();
    return matches;
}
