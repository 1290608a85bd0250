/*
 * Renders a looping stereo piece as a 16-bit WAV image in memory. A gated voice is computed first;
 * the mix then adds filtered noise, echoes the voice through two delay lines, clips and stores the
 * samples. Both stages carry state between frames, so each must take the blocks in order from
 * frame 0. The voice may run ahead on a worker thread through a ring of blocks; failing that, one
 * thread alternates the stages and gets the same samples.
 */
#include "audio/starter_synth.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// One more than the longest tap used below, 25136, which therefore reads the oldest slot. A
// shorter line would return newer values or index below zero.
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

// Little-endian fields in the first 44 bytes. The size at offset 4 leaves out the 8 bytes that end
// with it; a frame is 4 bytes, two 16-bit channels.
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

// The clamp bounds the result to 2 / (2 + 1) = 2/3 in size. A NaN fails both comparisons and
// becomes 2.0, so to_sample never gets one.
double clip_soft(double x) {
    const double c = x < -2.0 ? -2.0 : (x < 2.0 ? x : 2.0);
    return c / (std::fabs(c) + 1.0);
}

// Ties to even under the default rounding mode; |s| <= 2/3 keeps it far inside int16.
int16_t to_sample(double s) { return static_cast<int16_t>(std::nearbyint(s * 32767.0)); }

// The gated voice of both channels, which depends on the frame index alone. Computed ahead of
// the mix, on a worker thread when there is one; each value comes from the same operations in
// the same order as if it were computed inside the mix.
struct VoiceFrame {
    double voice_l, voice_r;
};

// Phases in cycles. The pitch wobbles, so each phase is a running sum; starting a fresh state
// mid-piece would make the voice jump.
struct VoiceState {
    double ph1 = 0.0, ph2 = 0.0, ph3 = 0.0, ph4 = 0.0;
};

void voice_frames(VoiceState& st, int32_t first, int32_t count, VoiceFrame* out) {
    for (int32_t n = 0; n < count; ++n) {
        const int32_t i = first + n;
        const double t = static_cast<double>(i) / 44100.0;

        // Starts 0.35 s into the 3.8 s cycle, so the piece opens inside the first pulse: sin(150
        // degrees) squared gives a gate of 0.25.
        const double v = std::fmod(0.35 + t, 3.8);
        double gate = 0.0;
        if (v < 0.42) {
            const double s = std::sin((v / 0.42) * PI);
            gate = s * s;
        } else if (v > 1.15 && v < 1.48) {
            const double s = std::sin(((v - 1.15) / 0.33) * PI) * 0.65;
            gate = s * s;
        }

        // Pitch in Hz, between 450 and 990: 720 swung by 180 at 3.4 Hz and by 90 at 6.1 Hz.
        double f = std::sin(21.362830044410593 * t) * 180.0 + 720.0;
        f = f + std::sin(38.32743037379547 * t + 0.7) * 90.0;

        // The right channel's ratios, 1.01 and 1.89, differ slightly from the left's 1 and 1.92,
        // so the channels drift apart in phase.
        st.ph1 = st.ph1 + f / 44100.0;
        st.ph2 = st.ph2 + (1.92 * f) / 44100.0;
        st.ph3 = st.ph3 + (1.01 * f) / 44100.0;
        st.ph4 = st.ph4 + (1.89 * f) / 44100.0;
        if (st.ph1 >= 1.0) st.ph1 = st.ph1 - std::floor(st.ph1);
        if (st.ph2 >= 1.0) st.ph2 = st.ph2 - std::floor(st.ph2);
        if (st.ph3 >= 1.0) st.ph3 = st.ph3 - std::floor(st.ph3);
        if (st.ph4 >= 1.0) st.ph4 = st.ph4 - std::floor(st.ph4);

        const double o1 = std::sin(st.ph1 * TWO_PI);
        const double o2 = std::sin(st.ph2 * TWO_PI);
        const double o3 = std::sin(st.ph3 * TWO_PI);
        const double o4 = std::sin(st.ph4 * TWO_PI);
        out[n].voice_l = (o2 * 0.25 + o1 * 0.75) * gate;
        out[n].voice_r = (o4 * 0.25 + o3 * 0.75) * gate;
    }
}

// Everything else of a frame, in order: modulators, noise, delay lines, filters, mix, clip.
struct MixState {
    double p1 = 0.0, p2 = 0.0;
    double a_l = 0.0, b_l = 0.0, a_r = 0.0, b_r = 0.0;
    uint32_t seed = 1;
    double first_l = 0.0, first_r = 0.0;
};

// voice is indexed from the start of the block, img and the delay lines from the start of the
// piece. Successive calls must share one state and the same lines, zeroed before frame 0.
void mix_frames(MixState& st, int32_t first, int32_t count, const VoiceFrame* voice, uint8_t* img, double* line_l,
                double* line_r) {
    for (int32_t n = 0; n < count; ++n) {
        const int32_t i = first + n;
        const double t = static_cast<double>(i) / 44100.0;
        st.p1 = st.p1 + 2.040816326530612e-06;
        st.p2 = st.p2 + 3.401360544217687e-06;
        const int32_t k = i % DELAY_LEN;

        // One generator step per channel, wrapping at 2^32. The shift drops the low bits, the
        // least random of such a generator, and leaves 0..16777215, which scales to -1..1.
        const uint32_t s1 = st.seed * 1664525u + 1013904223u;
        const uint32_t s2 = s1 * 1664525u + 1013904223u;
        st.seed = s2;
        const double noise_l = static_cast<double>(s1 >> 8) / 8388607.5 - 1.0;
        const double noise_r = static_cast<double>(s2 >> 8) / 8388607.5 - 1.0;

        if (st.p1 >= 1.0) st.p1 = st.p1 - 1.0;
        if (st.p2 >= 1.0) st.p2 = st.p2 - 1.0;

        const double m1 = std::sin(st.p1 * TWO_PI) * 0.5 + 0.5;
        const double m2 = std::sin(TWO_PI * st.p2 + 1.3) * 0.5 + 0.5;
        const double body = m2 * 0.22 + (m1 * 0.55 + 0.18);

        const double u = std::fmod(t, 2.7);
        double accent = 0.0;
        if (u < 0.85) {
            const double a = 1.0 - u / 0.85;
            accent = a * a;
        }

        const double voice_l = voice[n].voice_l;
        const double voice_r = voice[n].voice_r;

        const double comb_l = (0.55 * tap(line_l, k, 7938) + 0.38 * tap(line_l, k, 15876)) + 0.24 * tap(line_l, k, 25136);
        const double comb_r = (0.55 * tap(line_r, k, 7938) + 0.38 * tap(line_r, k, 15876)) + 0.24 * tap(line_r, k, 25136);
        const double diff_l = 0.3 * tap(line_l, k, 3969) + 0.22 * tap(line_l, k, 6174);
        const double diff_r = 0.3 * tap(line_r, k, 3969) + 0.22 * tap(line_r, k, 6174);

        // The feedback gains sum to 0.3 * 1.17 + 0.24 * 0.52, about 0.48. Below 1 the echoes die
        // away; above it they could build up.
        line_l[k] = (0.3 * comb_l + voice_l) + 0.24 * diff_l;
        line_r[k] = (0.3 * comb_r + voice_r) + 0.24 * diff_r;

        const double dry_l = voice_l * 0.22 + comb_l * 0.95;
        const double dry_r = voice_r * 0.22 + comb_r * 0.95;

        // Runs from 0.006 to at most 0.036; the channel factors then scale it by 0.87 to 1.13,
        // well inside the 0..1 where the filters below settle.
        const double cut = (m1 * 0.02 + 0.006) + (0.01 * u) / 2.7;
        const double c_l = (std::sin(0.4398229715025711 * t) * 0.08 + 0.95) * cut;
        const double c_r = (std::sin(0.4398229715025711 * t + 0.8) * 0.08 + 1.05) * cut;

        // b smooths the a just updated, so the order matters. Below, b serves as the low part of
        // the noise and noise minus b as the high part.
        st.a_l = (noise_l - st.a_l) * c_l + st.a_l;
        st.b_l = (st.a_l - st.b_l) * c_l + st.b_l;
        st.a_r = (noise_r - st.a_r) * c_r + st.a_r;
        st.b_r = (st.a_r - st.b_r) * c_r + st.b_r;

        const double g = accent * 0.06 + 0.03;
        const double drift = 0.03 * std::sin(t * 0.3141592653589793);

        const double wet_l = (diff_l * 0.75 + dry_l) * 0.22;
        const double wet_r = (diff_r * 0.75 + dry_r) * 0.22;

        const double left = (((((noise_l - st.b_l) * 0.6) * g + body * st.b_l) + wet_l) + drift) * 0.95;
        const double right = (((((noise_r - st.b_r) * 0.6) * g + body * st.b_r) + wet_r) - drift) * 0.95;

        double s_l = clip_soft(left);
        double s_r = clip_soft(right);
        if (i == 0) {
            st.first_l = s_l;
            st.first_r = s_r;
        }
        // The last frame repeats the first so the piece loops without a click.
        if (i == SYNTH_FRAMES - 1) {
            s_l = st.first_l;
            s_r = st.first_r;
        }

        uint8_t* frame = img + WAV_HEADER_BYTES + 4 * static_cast<size_t>(i);
        put_i16(frame, to_sample(s_l));
        put_i16(frame + 2, to_sample(s_r));
    }
}

constexpr int32_t BLOCK_FRAMES = 4096;
constexpr int32_t RING_BLOCKS = 4;
constexpr int32_t BLOCK_COUNT = (SYNTH_FRAMES + BLOCK_FRAMES - 1) / BLOCK_FRAMES;

// BLOCK_COUNT rounds up, so the last block may be short: 10000 frames would make three, the last
// of 1808.
int32_t block_length(int32_t b) {
    const int32_t left = SYNTH_FRAMES - b * BLOCK_FRAMES;
    return left < BLOCK_FRAMES ? left : BLOCK_FRAMES;
}

// The voice runs ahead of the mix through a ring of blocks: `free_slots` counts blocks the
// worker may fill, `full_slots` blocks the mix may take.
struct VoiceRing {
    VoiceFrame* blocks = nullptr;
    SDL_sem* free_slots = nullptr;
    SDL_sem* full_slots = nullptr;
};

// Fills as many blocks as the mix takes, so both loops end without a stop signal. Block 4 reuses
// slot 0, but only after the mix has freed it.
int voice_worker(void* arg) {
    auto* ring = static_cast<VoiceRing*>(arg);
    VoiceState st;
    for (int32_t b = 0; b < BLOCK_COUNT; ++b) {
        SDL_SemWait(ring->free_slots);
        voice_frames(st, b * BLOCK_FRAMES, block_length(b), ring->blocks + (b % RING_BLOCKS) * BLOCK_FRAMES);
        SDL_SemPost(ring->full_slots);
    }
    return 0;
}

// Also clears up a half-built ring, whose missing parts are null. No thread may still be using it.
void release_ring(VoiceRing& ring) {
    if (ring.free_slots != nullptr) SDL_DestroySemaphore(ring.free_slots);
    if (ring.full_slots != nullptr) SDL_DestroySemaphore(ring.full_slots);
    std::free(ring.blocks);
    ring = VoiceRing{};
}

// The whole piece on one thread, a short block at a time.
void render_inline(uint8_t* img, double* line_l, double* line_r) {
    constexpr int32_t INLINE_FRAMES = 256;
    VoiceFrame block[INLINE_FRAMES];
    VoiceState voice;
    MixState mix;
    for (int32_t i = 0; i < SYNTH_FRAMES; i += INLINE_FRAMES) {
        const int32_t n = SYNTH_FRAMES - i < INLINE_FRAMES ? SYNTH_FRAMES - i : INLINE_FRAMES;
        voice_frames(voice, i, n, block);
        mix_frames(mix, i, n, block, img, line_l, line_r);
    }
}

// Returns 0 when no worker could be set up; nothing was written then.
int render_with_worker(uint8_t* img, double* line_l, double* line_r) {
    VoiceRing ring;
    ring.blocks = static_cast<VoiceFrame*>(std::malloc(sizeof(VoiceFrame) * BLOCK_FRAMES * RING_BLOCKS));
    ring.free_slots = SDL_CreateSemaphore(RING_BLOCKS);
    ring.full_slots = SDL_CreateSemaphore(0);
    SDL_Thread* worker = nullptr;
    if (ring.blocks != nullptr && ring.free_slots != nullptr && ring.full_slots != nullptr)
        worker = SDL_CreateThread(voice_worker, "synth_voice", &ring);
    if (worker == nullptr) {
        release_ring(ring);
        return 0;
    }
    MixState mix;
    for (int32_t b = 0; b < BLOCK_COUNT; ++b) {
        SDL_SemWait(ring.full_slots);
        mix_frames(mix, b * BLOCK_FRAMES, block_length(b), ring.blocks + (b % RING_BLOCKS) * BLOCK_FRAMES, img, line_l,
                   line_r);
        SDL_SemPost(ring.free_slots);
    }
    // The worker uses ring, a local here, and may still be inside its last post, so it must end
    // before the release.
    SDL_WaitThread(worker, nullptr);
    release_ring(ring);
    return 1;
}

void render(uint8_t* img, double* line_l, double* line_r, int use_worker) {
    // A failed set-up has touched neither img nor the delay lines, so the inline render can start
    // afresh.
    if (use_worker != 0 && render_with_worker(img, line_l, line_r)) return;
    render_inline(img, line_l, line_r);
}

}  // namespace

// Returns 0 on failure, with everything freed and *out untouched. On success the caller owns the
// image and frees it to match alloc_fn, with std::free when that is null.
int32_t synth_starter_wav_with(uint8_t** out, SynthAllocFn alloc_fn, SynthFreeFn free_fn, int use_worker) {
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
    // The taps read slots before their first write, so silence must be there whatever alloc_fn
    // returned.
    for (int32_t j = 0; j < DELAY_LEN; ++j) line_l[j] = line_r[j] = 0.0;

    render(img, line_l, line_r, use_worker);

    free_fn(line_l);
    free_fn(line_r);
    *out = img;
    return STARTER_WAV_BYTES;
}

int32_t synth_starter_wav(uint8_t** out) { return synth_starter_wav_with(out, nullptr, nullptr, 1); }
