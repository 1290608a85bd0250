#include "visuals/logo_plain.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "visuals/logo_compose.h"
#include "visuals/logo_shrink.h"
#include "visuals/logo_upscale.h"
#include "visuals/raster_compose.h"
#include "visuals/seams.h"
#include "visuals/svg_library.h"

namespace {

// The picture SDL's own scaled blit makes: for a raster exactly as large as the output (its
// unscaled blitter rounds differently from the scaling one logo_upscale stands in for), and for
// every raster where logo_upscale and SDL differ on this machine.
SDL_Surface* blit_through_sdl(const unsigned char* canvas, int rw, int rh, int ow, int oh) {
    auto* finished = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(rw) * rh * 4));
    SDL_Surface* work = SDL_CreateRGBSurfaceWithFormat(0, ow, oh, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* wrap = finished == nullptr ? nullptr
                                            : SDL_CreateRGBSurfaceFrom(finished, rw, rh, 32, rw * 4, 0x000000FFu,
                                                                       0x0000FF00u, 0x00FF0000u, 0xFF000000u);
    if (work != nullptr && wrap != nullptr) {
        raster_finish(canvas, rw, rh, finished, rw * 4);
        SDL_UpperBlitScaled(wrap, nullptr, work, nullptr);
    } else if (work != nullptr) {
        SDL_FreeSurface(work);
        work = nullptr;
    }
    if (wrap != nullptr) SDL_FreeSurface(wrap);
    std::free(finished);
    return work;
}

// The lit part [*begin, return value) of an output row: every pixel outside it is 0.
int lit_span(const uint32_t* row, int w, int* begin) {
    int b = 0;
    while (b < w && row[b] == 0) ++b;
    int e = w;
    while (e > b && row[e - 1] == 0) --e;
    *begin = b < e ? b : 0;
    return b < e ? e : 0;
}

}  // namespace

LogoScaler logo_scaler_for(int rw, int rh, int ow, int oh) {
    return (rw == ow && rh == oh) || !logo_upscale_matches_sdl() ? LOGO_SCALER_SDL : LOGO_SCALER_OURS;
}

int logo_plain_draw(NSVGrasterizer* rasterizer, NSVGimage* image, int rw, int rh, int ow, int oh, const VisualsSeams* seams,
                    LogoPlain* out) {
    const LogoScaler scaler = logo_scaler_for(rw, rh, ow, oh);
    const bool through_sdl = scaler == LOGO_SCALER_SDL;
    *out = LogoPlain{rw, rh, ow, oh, 0, nullptr, nullptr, nullptr, scaler, nullptr, 0, nullptr};
    auto* canvas = static_cast<unsigned char*>(visuals_alloc(seams, ALLOC_LOGO_RASTER, static_cast<size_t>(rw) * rh * 4));
    if (canvas == nullptr) return 0;
    // NanoSVG's shape pass over a cleared canvas, left premultiplied; its finishing pass is folded
    // into the upscale. Rows below every shape's reach would stay clear: they are neither cleared
    // nor read. A scanline buffer that cannot grow leaves the canvas clear, as nsvgRasterize would.
    const float scale = image->width > 0.0f ? static_cast<float>(rw) / image->width : 1.0f;
    // SDL's blit reads the whole canvas; our upscale only the rows the shapes reach.
    const int reach = through_sdl ? oh : logo_reach_rows(image, scale, rh);
    std::memset(canvas, 0, static_cast<size_t>(rw) * (through_sdl ? rh : reach) * 4);
    logo_compose(rasterizer, image, scale, canvas, rw, rh);

    // Every output row first, then only their lit parts kept: most of the logo's raster is clear.
    const size_t row_pixels = static_cast<size_t>(reach) * ow;
    auto* full = static_cast<uint32_t*>(visuals_alloc(seams, ALLOC_LOGO_RASTER, row_pixels * 4 + 4));
    auto* spans = static_cast<int*>(visuals_alloc(seams, ALLOC_LOGO_RASTER, static_cast<size_t>(reach) * 3 * sizeof(int) + sizeof(int)));
    SDL_Surface* work = through_sdl && full != nullptr && spans != nullptr ? blit_through_sdl(canvas, rw, rh, ow, oh) : nullptr;
    if (full == nullptr || spans == nullptr || (through_sdl && work == nullptr)) {
        std::free(full);
        std::free(spans);
        std::free(canvas);
        return 0;
    }
    size_t lit_pixels = 0;
    for (int sy = 0; sy < reach; ++sy) {
        uint32_t* row = full + static_cast<size_t>(sy) * ow;
        if (through_sdl) {
            std::memcpy(row, static_cast<const unsigned char*>(work->pixels) + sy * work->pitch,
                        static_cast<size_t>(ow) * 4);
            spans[2 * sy + 1] = lit_span(row, ow, &spans[2 * sy]);
        } else {  // LOGO_SCALER_OURS
            spans[2 * sy + 1] = logo_upscale_row(canvas + static_cast<size_t>(sy) * rw * 4, rw, row, ow, &spans[2 * sy]);
        }
        if (spans[2 * sy + 1] < spans[2 * sy]) spans[2 * sy + 1] = spans[2 * sy];
        lit_pixels += static_cast<size_t>(spans[2 * sy + 1] - spans[2 * sy]);
    }
    if (work != nullptr) SDL_FreeSurface(work);
    std::free(canvas);

    void* block = visuals_alloc(seams, ALLOC_LOGO_RASTER, lit_pixels * 4 + static_cast<size_t>(reach) * 3 * sizeof(int) + 4);
    if (block == nullptr) {
        std::free(full);
        std::free(spans);
        return 0;
    }
    auto* rows = static_cast<uint32_t*>(block);
    auto* lit = reinterpret_cast<int*>(rows + lit_pixels);
    int* at = lit + 2 * static_cast<size_t>(reach);
    int next = 0;
    for (int sy = 0; sy < reach; ++sy) {
        const int begin = spans[2 * sy], end = spans[2 * sy + 1];
        lit[2 * sy] = begin;
        lit[2 * sy + 1] = end;
        at[sy] = next;
        std::memcpy(rows + next, full + static_cast<size_t>(sy) * ow + begin, static_cast<size_t>(end - begin) * 4);
        next += end - begin;
    }
    std::free(full);
    std::free(spans);
    out->reach_rows = reach;
    out->rows = rows;
    out->lit = lit;
    out->at = at;
    out->block = block;
    return 1;
}

void logo_plain_expand(const LogoPlain& plain, int sy, uint32_t* out) {
    const int begin = plain.lit[2 * sy], end = plain.lit[2 * sy + 1];
    std::memset(out, 0, static_cast<size_t>(begin) * 4);
    std::memcpy(out + begin, plain.rows + plain.at[sy], static_cast<size_t>(end - begin) * 4);
    std::memset(out + end, 0, static_cast<size_t>(plain.ow - end) * 4);
}

int logo_plain_serves(const LogoPlain& kept, int rw, int rh, int ow, int oh) {
    if (kept.rw != rw || kept.ow != ow) return 0;
    if (kept.rh == rh && kept.oh == oh) return 1;
    // SDL's blit depends on both heights; our rows only on a height that cut the shapes off.
    const bool through_sdl = kept.scaler == LOGO_SCALER_SDL || logo_scaler_for(rw, rh, ow, oh) == LOGO_SCALER_SDL;
    return !through_sdl && kept.reach_rows < kept.rh ? 1 : 0;
}

void logo_plain_free(LogoPlain* plain) {
    std::free(plain->half);
    plain->half = nullptr;
    plain->half_rows = 0;
    std::free(plain->block);
    plain->block = nullptr;
    plain->rows = nullptr;
    plain->lit = nullptr;
    plain->at = nullptr;
}

int logo_plain_row_of(const LogoPlain& plain, int y) {
    const int sy = plain.scaler == LOGO_SCALER_SDL ? y : logo_source_index(y, plain.rh, plain.oh);
    return sy < plain.reach_rows ? sy : -1;
}

int logo_plain_half_span(const LogoPlain& plain, int j, int* begin) {
    // Source pixels [b, e) reach halved pixels [b / 2, (e + 1) / 2).
    int b = plain.ow, e = 0;
    for (int y = 2 * j; y < 2 * j + 2; ++y) {
        const int sy = logo_plain_row_of(plain, y);
        if (sy < 0 || plain.lit[2 * sy + 1] <= plain.lit[2 * sy]) continue;
        b = plain.lit[2 * sy] < b ? plain.lit[2 * sy] : b;
        e = plain.lit[2 * sy + 1] > e ? plain.lit[2 * sy + 1] : e;
    }
    if (e <= b) {
        *begin = 0;
        return 0;
    }
    *begin = b / 2;
    return (e + 1) / 2;
}

int logo_plain_shrink(LogoPlain* plain, const VisualsSeams* seams) {
    if (plain->half != nullptr) return 1;
    if (plain->ow % 2 != 0 || plain->oh % 2 != 0 || plain->rows == nullptr) return 0;
    const int half_w = plain->ow / 2, half_h = plain->oh / 2;
    // Output rows map to source rows in order, so the clear rows are the last ones.
    int lit_rows = plain->oh;
    while (lit_rows > 0 && logo_plain_row_of(*plain, lit_rows - 1) < 0) --lit_rows;
    const int half_rows = (lit_rows + 1) / 2 < half_h ? (lit_rows + 1) / 2 : half_h;
    auto* half = static_cast<uint32_t*>(visuals_alloc(seams, ALLOC_LOGO_RASTER, static_cast<size_t>(half_rows) * half_w * 4 + 4));
    auto* pair = static_cast<uint32_t*>(visuals_alloc(seams, ALLOC_LOGO_RASTER, static_cast<size_t>(plain->ow) * 8));
    if (half == nullptr || pair == nullptr) {
        std::free(half);
        std::free(pair);
        return 0;
    }
    for (int j = 0; j < half_rows; ++j) {
        const int s0 = logo_plain_row_of(*plain, 2 * j), s1 = logo_plain_row_of(*plain, 2 * j + 1);
        if (s0 >= 0) logo_plain_expand(*plain, s0, pair);
        if (s1 >= 0) logo_plain_expand(*plain, s1, pair + plain->ow);
        int begin = 0;
        const int end = logo_plain_half_span(*plain, j, &begin);
        logo_shrink_row(s0 < 0 ? nullptr : pair, s1 < 0 ? nullptr : pair + plain->ow,
                        half + static_cast<size_t>(j) * half_w, half_w, begin, end);
    }
    std::free(pair);
    plain->half = half;
    plain->half_rows = half_rows;
    return 1;
}
