/*
 * Computes the logo's pulsing raster size and lightens dark pixels along drifting rows. Everything
 * follows from the time and the pixel's position through hash_noise, so equal input gives equal
 * pixels. for_each_band_row picks the rows; logo_glitch lifts them in place, while
 * logo_glitch_row_counts only counts them, for a caller that applies logo_glitch_row itself. The
 * memo remembers two noise values per pixel and has to be fitted to the output size to be of use.
 */
#include "visuals/logo_glitch.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "visuals/seams.h"

constexpr float PULSE_PERIOD_S = 2.5f;
constexpr int BAND_SPACING = 5;

// The fractional part of a scaled sine; floor keeps it from going negative, so -0.3 gives 0.7.
float hash_noise(float x) {
    const float s = std::sin(x * 12.9898f) * 43758.546875f;
    return s - std::floor(s);
}

void glitch_memo_free(GlitchMemo* memo) {
    std::free(memo->slots);
    memo->slots = nullptr;
    memo->w = 0;
    memo->h = 0;
}

// Equal bits mean the identical argument, which is what makes a remembered value exact.
static uint32_t float_bits(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

void glitch_memo_fit(GlitchMemo* memo, int w, int h, const VisualsSeams* seams) {
    if (memo->slots != nullptr && memo->w == w && memo->h == h) return;
    glitch_memo_free(memo);
    if (w <= 0 || h <= 0) return;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h) * 2;
    memo->slots = static_cast<NoiseSlot*>(visuals_alloc(seams, ALLOC_LOGO_NOISE, count * sizeof(NoiseSlot)));
    // The slots stay null, so the next fit tries the allocation again.
    if (memo->slots == nullptr) return;
    // Every slot holds a true pair from the start, so a lookup never needs to know it is fresh.
    const NoiseSlot zero = {float_bits(0.0f), hash_noise(0.0f)};
    for (size_t i = 0; i < count; ++i) memo->slots[i] = zero;
    memo->w = w;
    memo->h = h;
}

// hash_noise(arg), from slots[i] when it holds arg's bit pattern, else computed (into it, where there are slots).
static inline float noise_at(NoiseSlot* slots, size_t i, float arg, int* hits, int* misses) {
    if (slots == nullptr) {
        ++*misses;
        return hash_noise(arg);
    }
    NoiseSlot* slot = &slots[i];
    const uint32_t bits = float_bits(arg);
    if (slot->arg_bits == bits) {
        ++*hits;
        return slot->value;
    }
    ++*misses;
    slot->arg_bits = bits;
    slot->value = hash_noise(arg);
    return slot->value;
}

// Moves c the fraction f of its way to 255, rounded to nearest: c = 100 with f = 0.22 gives 134.
int lift_channel(int c, float f) {
    c &= 0xFF;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    float v = static_cast<float>(c) + static_cast<float>(255 - c) * f;
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    return static_cast<int>(v + 0.5f);
}

float logo_pulse_scale(float t) {
    const float p = std::fmod(t / PULSE_PERIOD_S, 1.0f);
    float s = ((1.0f - std::fabs(2.0f * p - 1.0f)) * 2.0f - 1.0f) * 0.08f + 1.15f;
    if (s < 1.0f) s = 1.0f;
    return s;
}

// A larger scale means a smaller raster, truncated: ow = 400 gives 373 at t = 0 and 325 at t =
// 1.25.
void logo_raster_size(int ow, int oh, float t, int* rw, int* rh) {
    const float s = logo_pulse_scale(t);
    *rw = static_cast<int>(static_cast<float>(ow) / s);
    *rh = static_cast<int>(static_cast<float>(oh) / s);
    if (*rw < 1) *rw = 1;
    if (*rh < 1) *rh = 1;
}

void logo_glitch_row(uint32_t* row, int x0, int x1, int r, float t, GlitchMemo* memo) {
    const float j = hash_noise(static_cast<float>(r) * 0.07f + 0.7f * t);
    const uint32_t rk = static_cast<uint32_t>(r) * 19349663u;
    const float skip_seed = 0.51f * t * 0.123f;
    const float lift_seed = (0.21f * t + 0.37f * j) * 0.123f;
    // The memo is used only when the whole span lies inside it, so the loop can index slots
    // unchecked.
    NoiseSlot* slots = nullptr;
    if (memo != nullptr && memo->slots != nullptr && r >= 0 && r < memo->h && x0 >= 0 && x1 <= memo->w)
        slots = memo->slots + static_cast<size_t>(r) * static_cast<size_t>(memo->w) * 2;
    int hits = 0, misses = 0;
    for (int x = x0; x < x1; ++x) {
        // Alpha is the top byte, so this one comparison skips pixels with alpha 10 or less.
        const uint32_t px = row[x];
        // Every gate only leaves pixels alone, so the cheap tests may come before the hash.
        if (px <= 0x0AFFFFFFu) continue;
        const int R = (px >> 16) & 0xFF, G = (px >> 8) & 0xFF, B = px & 0xFF;
        // Only dark pixels are lifted: a grey of 114 (0.447) passes, 115 (0.451) does not.
        if ((R * 0.2126f + G * 0.7152f + B * 0.0722f) / 255.0f >= 0.45f) continue;
        // Keys reach about 2^31 in size, and floats above 2^30 lie 128 apart. At t = 60 skip_seed
        // is only about 3.8, so it often rounds away and the memo hits.
        const float key = static_cast<float>(static_cast<int32_t>((static_cast<uint32_t>(x) * 73856093u) ^ rk));
        const float skip_arg = skip_seed + key, lift_arg = lift_seed + key;
        if (noise_at(slots, 2 * static_cast<size_t>(x), skip_arg, &hits, &misses) < 0.2f) continue;
        // Maps noise from 0 to 1 onto a lift of 0.10 to 0.34.
        float f = (noise_at(slots, 2 * static_cast<size_t>(x) + 1, lift_arg, &hits, &misses) - 0.5f) * 2.0f * 0.12f + 0.22f;
        f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
        if (R == G && G == B) {  // grey, as the logo's black mostly is: one channel's worth of work
            const uint32_t c = static_cast<uint32_t>(lift_channel(R, f));
            row[x] = (px & 0xFF000000u) | c << 16 | c << 8 | c;
        } else {
            row[x] = (px & 0xFF000000u) | static_cast<uint32_t>(lift_channel(R, f)) << 16 |
                     static_cast<uint32_t>(lift_channel(G, f)) << 8 | static_cast<uint32_t>(lift_channel(B, f));
        }
    }
    if (memo != nullptr) {
        memo->hits += hits;
        memo->misses += misses;
    }
}

// The glitch's band rows at t seconds, in band order: f(row) for each, a row twice when a band
// pushed up from the bottom lands on it.
template <typename RowFn>
static void for_each_band_row(int h, float t, RowFn f) {
    // The bands drift 20 rows a second, wrapping every 0.25 s: at t = 0.1 off is 2, giving rows 2,
    // 7, 12 and so on.
    float off = std::fmod(20.0f * t, static_cast<float>(BAND_SPACING));
    if (off < 0.0f) off += static_cast<float>(BAND_SPACING);
    for (int y0 = 0; y0 < h; y0 += BAND_SPACING) {
        int y = static_cast<int>(static_cast<float>(y0) + off);
        // With h = 12 that last band moves from 12 back to 7, which is then visited twice. In a
        // very low picture y can turn negative, and a two-row band can pass the bottom, so each
        // row is checked below.
        if (y >= h) y -= BAND_SPACING;
        const int rows = hash_noise(static_cast<float>(y0) * 0.01337f + 0.37f * t) < 0.05f ? 2 : 1;
        for (int r = y; r < y + rows; ++r)
            if (r >= 0 && r < h) f(r);
    }
}

void logo_glitch_row_counts(int h, float t, uint8_t* counts) {
    std::memset(counts, 0, static_cast<size_t>(h));
    for_each_band_row(h, t, [counts](int r) { ++counts[r]; });
}

// A row visited twice is lifted twice, the second time from its already lightened pixels.
void logo_glitch(uint32_t* pixels, int w, int h, int pitch_px, float t) {
    for_each_band_row(h, t, [=](int r) { logo_glitch_row(pixels + static_cast<ptrdiff_t>(r) * pitch_px, 0, w, r, t, nullptr); });
}
