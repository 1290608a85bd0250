#include "audio/starter_synth.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t DELAY_LEN = 25137;
constexpr int32_t WAV_HEADER_BYTES = 44;
constexpr uint32_t SAMPLE_BYTES = static_cast<uint32_t>(SYNTH_FRAMES) * 4u;

constexpr double TWO_PI = 6.283185307179586;
constexpr double PI = 3.141592653589793;

void put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put_u32(uint8_t* p, uint32_t v) {
    for (int b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>((v >> (8 * b)) & 0xFF);
}

void put_i16(uint8_t* p, int16_t v) { put_u16(p, static_cast<uint16_t>(v)); }

void write_header(uint8_t* img) {
    std::memcpy(img + 0, "RIFF", 4);
    put_u32(img + 4, static_cast<uint32_t>(STARTER_WAV_BYTES) - 8u);
    std::memcpy(img + 8, "WAVE", 4);
    std::memcpy(img + 12, "fmt ", 4);
    put_u32(img + 16, 16);
    put_u16(img + 20, 1);
    put_u16(img + 22, 2);
    put_u32(img + 24, static_cast<uint32_t>(SYNTH_RATE));
    put_u32(img + 28, static_cast<uint32_t>(SYNTH_RATE) * 4u);
    put_u16(img + 32, 4);
    put_u16(img + 34, 16);
    std::memcpy(img + 36, "data", 4);
    put_u32(img + 40, SAMPLE_BYTES);
}

// The value written d frames before the frame that writes slot k (0.0 until written).
double tap(const double* line, int32_t k, int32_t d) { return line[(k - d + DELAY_LEN) % DELAY_LEN]; }

double clip_soft(double x) {
    const double c = x < -2.0 ? -2.0 : (x < 2.0 ? x : 2.0);
    return c / (std::fabs(c) + 1.0);
}

// Ties to even under the default rounding mode; |s| <= 2/3 keeps it far inside int16.
int16_t to_sample(double s) { return static_cast<int16_t>(std::nearbyint(s * 32767.0)); }

void render(uint8_t* img, double* line_l, double* line_r) {
    double p1 = 0.0, p2 = 0.0;
    double ph1 = 0.0, ph2 = 0.0, ph3 = 0.0, ph4 = 0.0;
    double a_l = 0.0, b_l = 0.0, a_r = 0.0, b_r = 0.0;
    uint32_t seed = 1;
    double first_l = 0.0, first_r = 0.0;

    for (int32_t i = 0; i < SYNTH_FRAMES; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        p1 = p1 + 2.040816326530612e-06;
        p2 = p2 + 3.401360544217687e-06;
        const int32_t k = i % DELAY_LEN;

        const uint32_t s1 = seed * 1664525u + 1013904223u;
        const uint32_t s2 = s1 * 1664525u + 1013904223u;
        seed = s2;
        const double noise_l = static_cast<double>(s1 >> 8) / 8388607.5 - 1.0;
        const double noise_r = static_cast<double>(s2 >> 8) / 8388607.5 - 1.0;

        if (p1 >= 1.0) p1 = p1 - 1.0;
        if (p2 >= 1.0) p2 = p2 - 1.0;

        const double m1 = std::sin(p1 * TWO_PI) * 0.5 + 0.5;
        const double m2 = std::sin(TWO_PI * p2 + 1.3) * 0.5 + 0.5;
        const double body = m2 * 0.22 + (m1 * 0.55 + 0.18);

        const double u = std::fmod(t, 2.7);
        double accent = 0.0;
        if (u < 0.85) {
            const double a = 1.0 - u / 0.85;
            accent = a * a;
        }

        const double v = std::fmod(0.35 + t, 3.8);
        double gate = 0.0;
        if (v < 0.42) {
            const double s = std::sin((v / 0.42) * PI);
            gate = s * s;
        } else if (v > 1.15 && v < 1.48) {
            const double s = std::sin(((v - 1.15) / 0.33) * PI) * 0.65;
            gate = s * s;
        }

        double f = std::sin(21.362830044410593 * t) * 180.0 + 720.0;
        f = f + std::sin(38.32743037379547 * t + 0.7) * 90.0;

        ph1 = ph1 + f / 44100.0;
        ph2 = ph2 + (1.92 * f) / 44100.0;
        ph3 = ph3 + (1.01 * f) / 44100.0;
        ph4 = ph4 + (1.89 * f) / 44100.0;
        if (ph1 >= 1.0) ph1 = ph1 - std::floor(ph1);
        if (ph2 >= 1.0) ph2 = ph2 - std::floor(ph2);
        if (ph3 >= 1.0) ph3 = ph3 - std::floor(ph3);
        if (ph4 >= 1.0) ph4 = ph4 - std::floor(ph4);

        const double o1 = std::sin(ph1 * TWO_PI);
        const double o2 = std::sin(ph2 * TWO_PI);
        const double o3 = std::sin(ph3 * TWO_PI);
        const double o4 = std::sin(ph4 * TWO_PI);
        const double voice_l = (o2 * 0.25 + o1 * 0.75) * gate;
        const double voice_r = (o4 * 0.25 + o3 * 0.75) * gate;

        const double comb_l = (0.55 * tap(line_l, k, 7938) + 0.38 * tap(line_l, k, 15876)) + 0.24 * tap(line_l, k, 25136);
        const double comb_r = (0.55 * tap(line_r, k, 7938) + 0.38 * tap(line_r, k, 15876)) + 0.24 * tap(line_r, k, 25136);
        const double diff_l = 0.3 * tap(line_l, k, 3969) + 0.22 * tap(line_l, k, 6174);
        const double diff_r = 0.3 * tap(line_r, k, 3969) + 0.22 * tap(line_r, k, 6174);

        line_l[k] = (0.3 * comb_l + voice_l) + 0.24 * diff_l;
        line_r[k] = (0.3 * comb_r + voice_r) + 0.24 * diff_r;

        const double dry_l = voice_l * 0.22 + comb_l * 0.95;
        const double dry_r = voice_r * 0.22 + comb_r * 0.95;

        const double cut = (m1 * 0.02 + 0.006) + (0.01 * u) / 2.7;
        const double c_l = (std::sin(0.4398229715025711 * t) * 0.08 + 0.95) * cut;
        const double c_r = (std::sin(0.4398229715025711 * t + 0.8) * 0.08 + 1.05) * cut;

        a_l = (noise_l - a_l) * c_l + a_l;
        b_l = (a_l - b_l) * c_l + b_l;
        a_r = (noise_r - a_r) * c_r + a_r;
        b_r = (a_r - b_r) * c_r + b_r;

        const double g = accent * 0.06 + 0.03;
        const double drift = 0.03 * std::sin(t * 0.3141592653589793);

        const double wet_l = (diff_l * 0.75 + dry_l) * 0.22;
        const double wet_r = (diff_r * 0.75 + dry_r) * 0.22;

        const double left = (((((noise_l - b_l) * 0.6) * g + body * b_l) + wet_l) + drift) * 0.95;
        const double right = (((((noise_r - b_r) * 0.6) * g + body * b_r) + wet_r) - drift) * 0.95;

        double s_l = clip_soft(left);
        double s_r = clip_soft(right);
        if (i == 0) {
            first_l = s_l;
            first_r = s_r;
        }
        // The last frame repeats the first so the piece loops without a click.
        if (i == SYNTH_FRAMES - 1) {
            s_l = first_l;
            s_r = first_r;
        }

        uint8_t* frame = img + WAV_HEADER_BYTES + 4 * static_cast<size_t>(i);
        put_i16(frame, to_sample(s_l));
        put_i16(frame + 2, to_sample(s_r));
    }
}

}  // namespace

int32_t synth_starter_wav_with(uint8_t** out, SynthAllocFn alloc_fn, SynthFreeFn free_fn) {
    if (alloc_fn == nullptr) alloc_fn = std::calloc;
    if (free_fn == nullptr) free_fn = std::free;

    auto* img = static_cast<uint8_t*>(alloc_fn(static_cast<size_t>(STARTER_WAV_BYTES), 1));
    if (img == nullptr) return 0;
    std::memset(img, 0, static_cast<size_t>(STARTER_WAV_BYTES));
    write_header(img);

    auto* line_l = static_cast<double*>(alloc_fn(static_cast<size_t>(DELAY_LEN), sizeof(double)));
    auto* line_r = line_l != nullptr ? static_cast<double*>(alloc_fn(static_cast<size_t>(DELAY_LEN), sizeof(double)))
                                     : nullptr;
    if (line_l == nullptr || line_r == nullptr) {
        if (line_l != nullptr) free_fn(line_l);
        free_fn(img);
        return 0;
    }
    for (int32_t j = 0; j < DELAY_LEN; ++j) line_l[j] = line_r[j] = 0.0;

    render(img, line_l, line_r);

    free_fn(line_l);
    free_fn(line_r);
    *out = img;
    return STARTER_WAV_BYTES;
}

int32_t synth_starter_wav(uint8_t** out) { return synth_starter_wav_with(out, nullptr, nullptr); }
