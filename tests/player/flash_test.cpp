// The player's frames against the flash thresholds: the analyser proven on synthetic clips, then
// the real frame (background, logo, bars, track list) drawn 60 times a simulated second for 24 s,
// through the starter and a track change to the next background group, normal and calm, at 1x and
// at 2x (the frame shown doubled, as a 2x window shows it).
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/starter_synth.h"
#include "player/buttons.h"
#include "player/actions.h"
#include "player/frame_draw.h"
#include "support/canvas.h"
#include "support/flash_analysis.h"
#include "support/sanitizer.h"
#include "visuals/visuals.h"

namespace {

constexpr int FPS = 60;

// A clip of w x h frames: `fill` colours inside `box` alternate every `half_period` frames between a and b.
struct Clip {
    const char* name;
    int w, h;
    SDL_Rect box;
    uint32_t a, b, rest;
    int half_period;
    int frames;
    bool fails;
};

FlashWorst analyse_clip(const Clip& c) {
    FlashAnalyser analyser(c.w, c.h, FPS);
    std::vector<uint32_t> frame(size_t(c.w) * c.h);
    for (int f = 0; f < c.frames; ++f) {
        const uint32_t colour = (f / c.half_period) % 2 == 0 ? c.a : c.b;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool in = x >= c.box.x && x < c.box.x + c.box.w && y >= c.box.y && y < c.box.y + c.box.h;
                frame[size_t(y) * c.w + x] = in ? colour : c.rest;
            }
        analyser.add(frame.data(), c.w);
    }
    return analyser.worst();
}

TEST(FlashAnalyser, SyntheticClips) {
    const uint32_t BLACK = 0xFF000000u, WHITE = 0xFFFFFFFFu;
    // A field window at 640x480 is 213x160 (34080 px): a quarter is 8520 px.
    const Clip clips[] = {
        {"black/white swap at 5 Hz", 640, 480, {0, 0, 640, 480}, BLACK, WHITE, BLACK, 6, 120, true},
        {"black/white swap at 2 Hz", 640, 480, {0, 0, 640, 480}, BLACK, WHITE, BLACK, 15, 120, false},
        {"5 Hz over 90x90, under a quarter field", 640, 480, {100, 100, 90, 90}, BLACK, WHITE, BLACK, 6, 120, false},
        {"5 Hz over 100x100, over a quarter field", 640, 480, {100, 100, 100, 100}, BLACK, WHITE, BLACK, 6, 120, true},
        {"5 Hz, a change of 0.05 only", 640, 480, {0, 0, 640, 480}, 0xFF3C3C3Cu, 0xFF4A4A4Au, BLACK, 6, 120, false},
        {"5 Hz, both states light (above 0.8)", 640, 480, {0, 0, 640, 480}, 0xFFE8E8E8u, WHITE, BLACK, 6, 120, false},
        {"5 Hz saturated red against dark red", 640, 480, {0, 0, 640, 480}, 0xFF500000u, 0xFF900000u, BLACK, 6, 120, true},
        {"black/white swap at 5 Hz, 2x", 1280, 960, {0, 0, 1280, 960}, BLACK, WHITE, BLACK, 6, 120, true},
    };
    for (const Clip& c : clips) {
        const FlashWorst w = analyse_clip(c);
        std::printf("%-45s %s\n", c.name, w.describe().c_str());
        EXPECT_EQ(c.fails, w.fails()) << c.name << ": " << w.describe();
    }
}

std::atomic<uint32_t> g_now{1000};
uint32_t fake_ticks() { return g_now.load(); }

// The engine's picture of the sound: a Hann-windowed 2048-point spectrum of the mono mix over the
// latest 2048 frames, a full-scale sine on a bin reading 0.5; only the bins the bars show.
struct StarterSpectrum {
    std::vector<float> mono;
    std::vector<float> cosine, sine, window;

    StarterSpectrum() {
        uint8_t* wav = nullptr;
        if (synth_starter_wav(&wav) != STARTER_WAV_BYTES) return;
        const auto* pcm = reinterpret_cast<const int16_t*>(wav + 44);
        mono.resize(SYNTH_FRAMES);
        for (int i = 0; i < SYNTH_FRAMES; ++i) mono[size_t(i)] = (pcm[2 * i] + pcm[2 * i + 1]) / 65536.0f;
        std::free(wav);
        cosine.resize(2048);
        sine.resize(2048);
        window.resize(2048);
        for (int n = 0; n < 2048; ++n) {
            cosine[size_t(n)] = float(std::cos(6.283185307179586 * n / 2048));
            sine[size_t(n)] = float(std::sin(6.283185307179586 * n / 2048));
            window[size_t(n)] = float(0.5 - 0.5 * std::cos(6.283185307179586 * n / 2048));
        }
    }
    // Bar levels (bins 1..count, times the bars' gain, clipped) at sample `end`.
    void levels(int end, float* out, int count) const {
        float x[2048];
        for (int n = 0; n < 2048; ++n) {
            const int i = end - 2048 + n;
            x[n] = i >= 0 && i < int(mono.size()) ? mono[size_t(i)] * window[size_t(n)] : 0.0f;
        }
        for (int k = 1; k <= count; ++k) {
            float re = 0.0f, im = 0.0f;
            for (int n = 0; n < 2048; ++n) {
                const size_t j = size_t(k * n) & 2047;
                re += x[n] * cosine[j];
                im -= x[n] * sine[j];
            }
            const float v = 20.0f * std::sqrt(re * re + im * im) / 1024.0f;
            out[k - 1] = v > 1.0f ? 1.0f : v;
        }
    }
    // Where the loudest second starts, in seconds.
    double loudest_second() const {
        double best = -1.0, at = 0.0;
        for (size_t s = 0; s + 44100 <= mono.size(); s += 4410) {
            double e = 0.0;
            for (size_t i = s; i < s + 44100; ++i) e += double(mono[i]) * mono[i];
            if (e > best) {
                best = e;
                at = double(s) / 44100;
            }
        }
        return at;
    }
};

struct SessionWorst {
    FlashWorst at_1x, at_2x;
};

// 24 s of the real frame: the starter from its start (with its loudest passage), at 12 s the next
// track of the other background group, its bars again from the starter's sound.
// Under the sanitizers 8 s (the loudest passage and the change); LANTERN_FLASH_SECONDS sets it.
// The change comes half way.
SessionWorst run_session(const StarterSpectrum& sound, bool calm) {
    const char* asked = std::getenv("LANTERN_FLASH_SECONDS");
    const int whole = UNDER_SANITIZER ? 8 : 24;
    const int seconds = asked != nullptr && std::atoi(asked) >= 2 ? std::min(std::atoi(asked), 24) : whole;
    const int change_at_s = seconds / 2;
    auto owner = std::make_unique<PlayerShell>();
    PlayerShell& shell = *owner;
    player_shell_init(&shell);
    EXPECT_EQ(0, SDL_Init(SDL_INIT_VIDEO));
    Canvas canvas(640, 480);
    shell.renderer = canvas.renderer;
    shell.layout = compute_button_layout(&shell.player.config);
    shell.player.catalogue.lock = SDL_CreateMutex();
    shell.visuals.seams.ticks = fake_ticks;
    // Frames keep what they draw, no helpers: the same pixels, in step with the simulated clock.
    shell.visuals.options.logo_draw_ahead = 2;
    shell.visuals.options.reveal_draw_ahead = 0;
    shell.visuals.calm = calm ? 1 : 0;
    g_now = 1000;
    visuals_load(&shell.visuals);
    EXPECT_EQ(1, shell.visuals.backgrounds_ready);
    EXPECT_NE(nullptr, shell.visuals.logo_image);

    FlashAnalyser one(640, 480, FPS), two(1280, 960, FPS);
    std::vector<uint32_t> doubled(size_t(1280) * 960);
    const int bars = shell.player.config.bar_count;
    for (int f = 0; f < seconds * FPS; ++f) {
        g_now = 1000 + uint32_t(std::lround(f * 1000.0 / FPS));
        if (f == change_at_s * FPS) shell.player.current_track = 1;
        const int played = int(std::lround(double(f % (change_at_s * FPS)) / FPS * 44100));  // the starter again after the change
        sound.levels(played, shell.player.bar_levels, bars);
        draw_frame(&shell, 640, 480);
        const auto* frame = static_cast<const uint32_t*>(canvas.surface->pixels);
        const int stride = canvas.surface->pitch / 4;
        one.add(frame, stride);
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 1280; ++x) doubled[size_t(y) * 1280 + x] = frame[size_t(y / 2) * stride + x / 2];
        two.add(doubled.data(), 1280);
    }
    visuals_unload(&shell.visuals);
    SDL_DestroyMutex(shell.player.catalogue.lock);
    SDL_Quit();
    return SessionWorst{one.worst(), two.worst()};
}

TEST(FlashFrames, PlayerBelowThresholds) {
    const auto t0 = std::chrono::steady_clock::now();
    const StarterSpectrum sound;
    ASSERT_EQ(size_t(SYNTH_FRAMES), sound.mono.size());
    std::printf("starter's loudest second starts at %.1f s (inside the first 12 s of the session)\n", sound.loudest_second());
    for (const bool calm : {false, true}) {
        const SessionWorst w = run_session(sound, calm);
        const char* mode = calm ? "calm" : "normal";
        std::printf("%s 1x: %s\n%s 2x: %s\n", mode, w.at_1x.describe().c_str(), mode, w.at_2x.describe().c_str());
        EXPECT_FALSE(w.at_1x.fails()) << mode << " 1x: " << w.at_1x.describe();
        EXPECT_FALSE(w.at_2x.fails()) << mode << " 2x: " << w.at_2x.describe();
        // The picture moves: something changes enough to count, or the analysis saw nothing at all.
        if (!calm) {
            EXPECT_GT(w.at_1x.flashes, 0.0);
        }
    }
    std::printf("took %.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

}  // namespace
