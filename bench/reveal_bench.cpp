// The background reveal's re-render (kept canvas against a full NanoSVG re-render of the same
// shapes) and the logo step, at 640×480 on the software renderer.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "visuals/assets.h"
#include "visuals/background.h"
#include "visuals/logo.h"
#include "visuals/svg_library.h"
#include "visuals/reveal_cache.h"
#include "visuals/seams.h"
#include "visuals/visuals.h"

namespace {

// The visuals these tests drive, as the player shell owns them.
Visuals vis;

constexpr int OUT_W = 640;
constexpr int OUT_H = 480;

uint32_t bench_now = 1;
uint32_t bench_ticks() { return bench_now; }

bool cache_off = false;
// The starter track's background: slot 2, the one with coloured shapes.
constexpr int SHOWN_TRACK = 0;

void* bench_alloc(VisualsAlloc what, size_t bytes) {
    if (cache_off && what == ALLOC_REVEAL_CACHE) return nullptr;
    return std::malloc(bytes);
}

struct Rig {
    SDL_Surface* target = nullptr;
    SDL_Renderer* renderer = nullptr;

    Rig() {
        vis.seams.ticks = bench_ticks;
        vis.seams.alloc = bench_alloc;
        vis.options.reveal_draw_ahead = 0;  // the re-render itself is measured, not a picture drawn ahead
        // As the player draws: linear scaling, onto a screen in its window's format.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        target = SDL_CreateRGBSurfaceWithFormat(0, OUT_W, OUT_H, 32, SDL_PIXELFORMAT_RGB888);
        renderer = SDL_CreateSoftwareRenderer(target);
        visuals_load(&vis);
    }
    BackgroundSlot* slot() { return &vis.backgrounds[vis.current_background]; }
};

Rig& rig() {
    static Rig r;
    return r;
}

// Clock offsets (ms into the reveal) at which the quantised count changes, within [from, to).
std::vector<uint32_t> count_changes(const BackgroundSlot& s, uint32_t from, uint32_t to) {
    std::vector<uint32_t> out;
    int last = reveal_quantise(reveal_visible(from, s.shape_count, s.cycle_ms, 1), s.shape_count);
    for (uint32_t t = from + 1; t < to; ++t) {
        const int q = reveal_quantise(reveal_visible(t, s.shape_count, s.cycle_ms, 1), s.shape_count);
        if (q != last) out.push_back(t);
        last = q;
    }
    return out;
}

// Runs background_update over the count changes of one stretch of the sweep, one re-render per
// iteration, after a warm-up that plays the reveal from its start up to `from`.
void run_reveal(benchmark::State& state, uint32_t from, uint32_t to, bool kept) {
    Rig& r = rig();
    if (vis.backgrounds_ready == 0) {
        state.SkipWithError("backgrounds not loaded");
        return;
    }
    vis.current_background = -1;
    cache_off = !kept;
    bench_now = 100000;
    background_update(&vis, r.renderer, SHOWN_TRACK, OUT_W, OUT_H);  // resets the slot's clock to bench_now
    BackgroundSlot* s = r.slot();
    if (!kept) {
        reveal_cache_free(s->cache);
        s->cache = nullptr;
    }
    const uint32_t start = s->start_tick;
    for (uint32_t t = 0; t < from; t += 16) {
        bench_now = start + t;
        background_update(&vis, r.renderer, SHOWN_TRACK, OUT_W, OUT_H);
    }
    // One iteration is one pass over every count change of the stretch; `per_render` is the CPU
    // time of one re-render, the figure to compare.
    const std::vector<uint32_t> times = count_changes(*s, from, to);
    long shapes = 0;
    for (auto _ : state) {
        for (uint32_t t : times) {
            bench_now = start + t;
            benchmark::DoNotOptimize(background_update(&vis, r.renderer, SHOWN_TRACK, OUT_W, OUT_H));
            shapes += s->last_visible;
        }
    }
    const double renders = static_cast<double>(times.size());
    state.counters["renders"] = renders;
    state.counters["mean_q"] = static_cast<double>(shapes) / (renders * static_cast<double>(state.iterations()));
    state.counters["per_render"] =
        benchmark::Counter(renders, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    cache_off = false;
}

// The top of the sweep: 9 to 11 s into the reveal, the count rising to 798 and falling again.
void bg_top(benchmark::State& state) { run_reveal(state, 9000, 11000, true); }
void bg_full(benchmark::State& state) { run_reveal(state, 9000, 11000, false); }
void bg_top_down(benchmark::State& state) { run_reveal(state, 10000, 11000, true); }
void bg_full_down(benchmark::State& state) { run_reveal(state, 10000, 11000, false); }
// One whole cycle of the sweep, 16 s.
void bg_sweep(benchmark::State& state) { run_reveal(state, 2000, 18000, true); }
void bg_sweep_full(benchmark::State& state) { run_reveal(state, 2000, 18000, false); }

// The dearest step there is: down to a count 42 shapes above its checkpoint (762 from 720), then
// up again over 36 shapes to the top (798, past the checkpoint at 768).
void bg_worst(benchmark::State& state) {
    Rig& r = rig();
    if (vis.backgrounds_ready == 0) {
        state.SkipWithError("backgrounds not loaded");
        return;
    }
    vis.current_background = -1;
    bench_now = 200000;
    background_update(&vis, r.renderer, SHOWN_TRACK, OUT_W, OUT_H);
    BackgroundSlot* s = r.slot();
    const uint32_t start = s->start_tick;
    uint32_t at_762 = 0, at_798 = 0;
    for (uint32_t t = 0; t < 10000; t += 16) {
        bench_now = start + t;
        background_update(&vis, r.renderer, SHOWN_TRACK, OUT_W, OUT_H);  // also lays down the checkpoints
    }
    for (uint32_t t = 2000; t < 10000 && (at_762 == 0 || at_798 == 0); ++t) {
        const int q = reveal_quantise(reveal_visible(t, s->shape_count, s->cycle_ms, 1), s->shape_count);
        if (q == 762 && at_762 == 0) at_762 = t;
        if (q == 798 && at_798 == 0) at_798 = t;
    }
    if (at_762 == 0 || at_798 == 0 || s->shape_count < 799) {
        state.SkipWithError("counts not reached");
        return;
    }
    bool low = true;
    for (auto _ : state) {
        bench_now = start + (low ? at_762 : at_798);
        benchmark::DoNotOptimize(background_update(&vis, r.renderer, SHOWN_TRACK, OUT_W, OUT_H));
        low = !low;
    }
}

// NanoSVG alone: the 798 shapes of the top count into a fresh 640×480 buffer.
void nanosvg_798(benchmark::State& state) {
    Rig& r = rig();
    if (vis.backgrounds_ready == 0) {
        state.SkipWithError("backgrounds not loaded");
        return;
    }
    BackgroundSlot* s = &vis.backgrounds[2];
    NSVGshape* last = s->image->shapes;
    for (int n = 1; n < 798; ++n) last = last->next;
    NSVGshape* rest = last->next;
    std::vector<unsigned char> px(static_cast<size_t>(OUT_W) * OUT_H * 4);
    for (auto _ : state) {
        last->next = nullptr;
        nsvgRasterize(s->rasterizer, s->image, 0, 0, static_cast<float>(OUT_W) / s->width, px.data(), OUT_W, OUT_H,
                      OUT_W * 4);
        last->next = rest;
        benchmark::DoNotOptimize(px.data());
    }
    (void)r;
}

// The logo texture alone, without the software renderer's scaled copy of it, each frame
// drawing its own picture (frames back to back would leave the helper no time anyway).
void logo_animate(benchmark::State& state) {
    Rig& r = rig();
    if (vis.logo_image == nullptr || vis.logo_rasterizer == nullptr) {
        state.SkipWithError("logo not loaded");
        return;
    }
    vis.options.logo_draw_ahead = 0;
    logo_texture_destroy(&vis);
    bench_now = 500000;
    for (auto _ : state) {
        bench_now += 16;
        benchmark::DoNotOptimize(svg_logo_animate(&vis, r.renderer, OUT_W, OUT_H));
    }
    vis.options.logo_draw_ahead = 1;
    logo_texture_destroy(&vis);
}

// The frame's logo step: the texture, then its copy into (40, 54, 320, 240). Argument 0: each
// frame draws its own picture; 1: frames 18 ms of real time apart, as in the player, so that the
// helper draws the size-bound part ahead (the wait is not timed).
void logo_frame(benchmark::State& state) {
    Rig& r = rig();
    if (vis.logo_image == nullptr || vis.logo_rasterizer == nullptr) {
        state.SkipWithError("logo not loaded");
        return;
    }
    const bool ahead = state.range(0) != 0;
    vis.options.logo_draw_ahead = ahead ? 1 : 0;
    logo_texture_destroy(&vis);
    bench_now = 500000;
    const int taken = vis.stats.logo_canvases_taken, drawn = vis.stats.logo_canvases_drawn;
    for (auto _ : state) {
        bench_now += 18;
        logo_step(&vis, r.renderer, OUT_W, OUT_H);
        if (ahead) {
            state.PauseTiming();
            SDL_Delay(16);
            state.ResumeTiming();
        }
    }
    const int frames = vis.stats.logo_canvases_taken - taken + vis.stats.logo_canvases_drawn - drawn;
    state.counters["drawn_ahead"] = frames > 0 ? static_cast<double>(vis.stats.logo_canvases_taken - taken) / frames : 0.0;
    vis.options.logo_draw_ahead = 1;
    logo_texture_destroy(&vis);
}

}  // namespace

BENCHMARK(nanosvg_798)->Unit(benchmark::kMillisecond);
BENCHMARK(bg_full)->Unit(benchmark::kMillisecond);
BENCHMARK(bg_top)->Unit(benchmark::kMillisecond);
BENCHMARK(bg_full_down)->Unit(benchmark::kMillisecond);
BENCHMARK(bg_top_down)->Unit(benchmark::kMillisecond);
BENCHMARK(bg_sweep_full)->Unit(benchmark::kMillisecond);
BENCHMARK(bg_sweep)->Unit(benchmark::kMillisecond);
BENCHMARK(bg_worst)->Unit(benchmark::kMillisecond);
BENCHMARK(logo_animate)->Unit(benchmark::kMillisecond);
BENCHMARK(logo_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
