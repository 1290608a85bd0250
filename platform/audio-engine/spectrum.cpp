// Per-channel history of produced audio and its 2048-point spectrum (kissfft, Hann window).
#include <kiss_fftr.h>

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "engine_internal.h"

namespace {

// Magnitudes are divided by the window's sum, halved for the one-sided spectrum: a full-scale
// sine centred on a bin then reads 0.5.
constexpr float MAGNITUDE_SCALE = 1.0f / (FFT_SIZE / 2);

const std::array<float, FFT_SIZE>& hann_window() {
    static const std::array<float, FFT_SIZE> window = [] {
        std::array<float, FFT_SIZE> w{};
        for (uint32_t n = 0; n < FFT_SIZE; ++n)
            w[n] = float(0.5 - 0.5 * std::cos(6.283185307179586 * n / FFT_SIZE));
        return w;
    }();
    return window;
}

kiss_fftr_cfg plan_acquire(FftPlanPool* pool) {
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        if (pool->count > 0) return pool->plans[--pool->count];
    }
    return kiss_fftr_alloc(FFT_SIZE, 0, nullptr, nullptr);
}

void plan_release(FftPlanPool* pool, kiss_fftr_cfg plan) {
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        if (pool->count < FFT_PLAN_POOL) {
            pool->plans[pool->count++] = plan;
            return;
        }
    }
    kiss_fftr_free(plan);
}

}  // namespace

// A sequence lock without fences: the odd count is published before any sample, because every
// sample store is a release; a reader that sees one new sample therefore sees the odd count.
void history_append(Channel* ch, const float* mono, uint32_t count) {
    if (count == 0) return;
    const uint32_t seq = ch->history_seq.load(std::memory_order_relaxed);
    ch->history_seq.store(seq + 1, std::memory_order_relaxed);
    const uint32_t head = ch->history_head.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < count; ++i)
        ch->history[(head + i) & (FFT_SIZE - 1)].store(mono[i], std::memory_order_release);
    ch->history_head.store((head + count) & (FFT_SIZE - 1), std::memory_order_release);
    ch->history_seq.store(seq + 2, std::memory_order_release);
}

void history_snapshot(const Channel* ch, float* out) {
    // The mixer rewrites the history once per device buffer and a copy takes a microsecond, so
    // a retry is rare; should a few fail, a copy spanning two adjacent buffers still serves.
    for (int attempt = 0;; ++attempt) {
        const uint32_t before = ch->history_seq.load(std::memory_order_acquire);
        const uint32_t head = ch->history_head.load(std::memory_order_acquire);
        for (uint32_t i = 0; i < FFT_SIZE; ++i)
            out[i] = ch->history[(head + i) & (FFT_SIZE - 1)].load(std::memory_order_acquire);
        const bool clean = (before & 1u) == 0 && ch->history_seq.load(std::memory_order_relaxed) == before;
        if (clean || attempt == 7) return;
        std::this_thread::yield();
    }
}

void fft_plans_release_all(FftPlanPool* pool) {
    std::lock_guard<std::mutex> hold(pool->lock);
    while (pool->count > 0) kiss_fftr_free(pool->plans[--pool->count]);
}

bool spectrum_fft2048(FftPlanPool* plans, const float* mono, float* magnitudes) {
    kiss_fftr_cfg plan = plan_acquire(plans);
    if (!plan) return false;
    const std::array<float, FFT_SIZE>& window = hann_window();
    float windowed[FFT_SIZE];
    for (uint32_t n = 0; n < FFT_SIZE; ++n) windowed[n] = mono[n] * window[n];
    kiss_fft_cpx bins[FFT_BINS + 1];
    kiss_fftr(plan, windowed, bins);
    plan_release(plans, plan);
    for (uint32_t k = 0; k < FFT_BINS; ++k)
        magnitudes[k] = std::sqrt(bins[k].r * bins[k].r + bins[k].i * bins[k].i) * MAGNITUDE_SCALE;
    return true;
}
