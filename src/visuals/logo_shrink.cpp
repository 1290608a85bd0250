/*
 * Averages 2×2 blocks of pixels in whichever of two roundings a one-time trial against SDL's own
 * linear stretch found to agree. The whole-picture functions walk the source two rows at a time
 * and pass each pair to the row function, which averages the given span and clears the rest. A
 * separate check decides from the renderer's state and the destination whether the result can
 * replace SDL's scaled copy. The trial's outcome is the only state kept, and it is computed on
 * first use.
 */
#include "visuals/logo_shrink.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Each channel of the four pixels summed in 16-bit lanes (two channels per word, at most 4 × 255
// per lane), then divided by four, rounding down.
inline uint32_t mean4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    constexpr uint32_t M = 0x00FF00FFu;
    const uint32_t even = (a & M) + (b & M) + (c & M) + (d & M);
    const uint32_t odd = ((a >> 8) & M) + ((b >> 8) & M) + ((c >> 8) & M) + ((d >> 8) & M);
    // A lane's sum reaches at most 1020, so it is back within 8 bits after the shift; the mask
    // removes the two low bits that the upper lane shifts into the lower one.
    return ((even >> 2) & M) | (((odd >> 2) & M) << 8);
}

// SDL's portable stretch (no SIMD, as on the web) rounds down twice: the two vertical pairs
// first, then the pair of their means.
inline uint32_t mean_pair(uint32_t a, uint32_t b) { return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu); }
// Differs from mean4 when the pairs lose a fraction: channels tl 1, bl 0, tr 3, br 0 give 4 / 4 =
// 1 there, but means 0 and 1 here, then 0.
inline uint32_t mean4_pairs(uint32_t tl, uint32_t tr, uint32_t bl, uint32_t br) {
    return mean_pair(mean_pair(tl, bl), mean_pair(tr, br));
}

template <uint32_t (*MEAN)(uint32_t, uint32_t, uint32_t, uint32_t)>
void shrink_span(const uint32_t* top, const uint32_t* bottom, uint32_t* out, int begin, int end) {
    if (top != nullptr && bottom != nullptr) {
        for (int x = begin; x < end; ++x) out[x] = MEAN(top[2 * x], top[2 * x + 1], bottom[2 * x], bottom[2 * x + 1]);
    } else {
        // The missing row counts as zeros. Passing a lone bottom row as the upper one changes
        // nothing, since both means are symmetric top to bottom: 255, 255 over clear gives 127
        // either way.
        const uint32_t* row = top != nullptr ? top : bottom;
        for (int x = begin; x < end; ++x) out[x] = MEAN(row[2 * x], row[2 * x + 1], 0, 0);
    }
}

// Which of the two roundings SDL's linear stretch uses here (SDL picks its code by CPU).
int probe_sdl() {
    constexpr int W = 32, H = 4;
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, W / 2, H / 2, 32, SDL_PIXELFORMAT_ARGB8888);
    // Stays SHRINK_NONE if a surface cannot be made, the stretch fails or neither rounding agrees
    // on every pixel.
    int matches = SHRINK_NONE;
    if (src != nullptr && dst != nullptr) {
        // Arbitrary bytes: on random channels SDL's possible roundings disagree about one time in eight.
        uint32_t seed = 0x2545F491u;
        for (int y = 0; y < H; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(src->pixels) + y * src->pitch);
            for (int x = 0; x < W; ++x) row[x] = seed = seed * 1664525u + 1013904223u;
        }
        if (SDL_SoftStretchLinear(src, nullptr, dst, nullptr) == 0) {
            for (const ShrinkRounding mode : {SHRINK_SUM_OF_FOUR, SHRINK_PAIRS}) {
                uint32_t mine[(W / 2) * (H / 2)];
                // The mode is passed explicitly: the variants without one would ask
                // logo_shrink_rounding, whose static is still being initialised by this very call.
                logo_shrink_as(mode, static_cast<const uint32_t*>(src->pixels), W, H, src->pitch / 4, mine, W / 2);
                int same = 1;
                for (int y = 0; y < H / 2; ++y)
                    same &= std::memcmp(static_cast<unsigned char*>(dst->pixels) + y * dst->pitch, mine + y * (W / 2),
                                        (W / 2) * 4) == 0;
                if (same) matches = mode;
            }
        }
    }
    if (src != nullptr) SDL_FreeSurface(src);
    if (dst != nullptr) SDL_FreeSurface(dst);
    return matches;
}

}  // namespace

int logo_shrink_matches_sdl() { return logo_shrink_rounding() != SHRINK_NONE; }

ShrinkRounding logo_shrink_rounding() {
    // Initialised once, even with several threads calling; later calls only read it.
    static const ShrinkRounding mode = static_cast<ShrinkRounding>(probe_sdl());
    return mode;
}

void logo_shrink_row_as(ShrinkRounding mode, const uint32_t* top, const uint32_t* bottom, uint32_t* out, int half_w,
                        int begin, int end) {
    // Callers may pass a span that overruns the row; after the clamp and the test below, 0 <=
    // begin < end <= half_w holds, so no memset length can go negative.
    begin = std::max(begin, 0);
    end = std::min(end, half_w);
    if (end <= begin || (top == nullptr && bottom == nullptr)) {
        std::memset(out, 0, static_cast<size_t>(half_w) * 4);
        return;
    }
    std::memset(out, 0, static_cast<size_t>(begin) * 4);
    // SHRINK_NONE also takes the sum of four, so a picture is still produced when neither rounding
    // matched SDL.
    if (mode == SHRINK_PAIRS) {
        shrink_span<mean4_pairs>(top, bottom, out, begin, end);
    } else {
        shrink_span<mean4>(top, bottom, out, begin, end);
    }
    std::memset(out + end, 0, static_cast<size_t>(half_w - end) * 4);
}

void logo_shrink_row(const uint32_t* top, const uint32_t* bottom, uint32_t* out, int half_w, int begin, int end) {
    logo_shrink_row_as(logo_shrink_rounding(), top, bottom, out, half_w, begin, end);
}

void logo_shrink_as(ShrinkRounding mode, const uint32_t* src, int w, int h, int src_pitch_px, uint32_t* out,
                    int out_pitch_px) {
    // An odd last row or column would be dropped by the integer halving.
    for (int y = 0; y < h / 2; ++y) {
        const uint32_t* top = src + static_cast<ptrdiff_t>(2 * y) * src_pitch_px;
        logo_shrink_row_as(mode, top, top + src_pitch_px, out + static_cast<ptrdiff_t>(y) * out_pitch_px, w / 2, 0,
                           w / 2);
    }
}

void logo_shrink(const uint32_t* src, int w, int h, int src_pitch_px, uint32_t* out, int out_pitch_px) {
    logo_shrink_as(logo_shrink_rounding(), src, w, h, src_pitch_px, out, out_pitch_px);
}

int logo_shrink_applies(SDL_Renderer* renderer, int ow, int oh, const SDL_Rect& dst) {
    if (renderer == nullptr || ow <= 0 || oh <= 0 || ow % 2 != 0 || oh % 2 != 0) return 0;
    if (dst.w != ow / 2 || dst.h != oh / 2) return 0;
    SDL_RendererInfo info;
    // Only the software renderer is compared with the trial, which ran SDL's CPU stretch; other
    // renderers scale by their own means.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr || std::strcmp(info.name, "software") != 0)
        return 0;
    float sx = 0.0f, sy = 0.0f;
    SDL_RenderGetScale(renderer, &sx, &sy);
    if (sx != 1.0f || sy != 1.0f) return 0;
    SDL_Rect view = {0, 0, 0, 0};
    SDL_RenderGetViewport(renderer, &view);
    int out_w = 0, out_h = 0;
    if (SDL_GetRendererOutputSize(renderer, &out_w, &out_h) != 0) return 0;
    // SDL clips a scaled copy that leaves the output by shrinking its source rectangle in proportion.
    if (view.x != 0 || view.y != 0 || SDL_RenderIsClipEnabled(renderer)) return 0;
    // Viewport and output size may differ, so `dst` has to fit the smaller of the two on each
    // axis.
    if (dst.x < 0 || dst.y < 0 || dst.x + dst.w > std::min(view.w, out_w) || dst.y + dst.h > std::min(view.h, out_h))
        return 0;
    // Asked last, so the trial does not run for a renderer or rectangle already turned down.
    return logo_shrink_matches_sdl();
}
