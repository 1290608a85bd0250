#include "scenes.h"

#include <algorithm>

namespace {

constexpr float PI = 3.14159265f;

Rgb over(Rgb base, Rgb top, float alpha) { return mix(base, top, clamp01(alpha)); }

// ---------------------------------------------------------------- tide

constexpr float TIDE_HORIZON = 114;
constexpr float SUN_X = 178, SUN_Y = 103, SUN_R = 13;

Rgb tide_sky(float u, float v)
{
    static const Stop stops[] = {
        {0, 0x1c1f4a}, {38, 0x3d3470}, {70, 0x8a4a7c}, {92, 0xd06a62}, {106, 0xf0974f}, {114, 0xf8c070},
    };
    Rgb c = gradient(stops, v);
    float d = dist(u, v, SUN_X, SUN_Y);
    c = over(c, hex(0xffb45a), std::exp(-d / 20) * 0.75f + std::exp(-d / 70) * 0.25f);

    // Long low clouds, dark violet above and lit rose-gold beneath.
    float band = smoothstep(14, 34, v) * (1 - smoothstep(88, 104, v));
    float n = fbm(u * 0.012f, v * 0.085f, 11, 5);
    float cloud = smoothstep(0.52f, 0.68f, n) * band;
    float lit = clamp01((v - 40) / 55) * 0.6f + clamp01(1 - d / 110) * 0.4f;
    Rgb cloud_col = mix(hex(0x2f2650), hex(0xf2876a), lit);
    float rim = smoothstep(0.52f, 0.68f, fbm(u * 0.012f, (v - 2.5f) * 0.085f, 11, 5)) * band;
    c = over(c, cloud_col, cloud * 0.9f);
    c = over(c, hex(0xffb070), clamp01(cloud - rim) * lit * 0.8f);

    // Sun sitting on the horizon.
    if (d < SUN_R) c = mix(hex(0xfff4c8), hex(0xffd070), clamp01(d / SUN_R) * clamp01(d / SUN_R));

    // Headland on the right, a low island on the far left.
    float ridge = TIDE_HORIZON - std::min(22.0f, std::max(0.0f, u - 196) * 0.42f) -
                  4 * fbm(u * 0.08f, 3, 21, 3) * clamp01((u - 196) / 12);
    float island = TIDE_HORIZON - 5 * std::max(0.0f, 1 - std::abs(u - 46) / 34) - 1.5f * fbm(u * 0.2f, 7, 5, 2);
    if (v > ridge && u > 190) c = over(hex(0x2b2238), hex(0x4a3553), 1 - clamp01((u - 196) / 60));
    else if (v > island) c = over(c, hex(0x5a3e5e), 0.9f);
    return c;
}

Rgb tide_sea(float u, float v)
{
    float depth = clamp01((v - TIDE_HORIZON) / (192 - TIDE_HORIZON));
    Rgb c = mix(hex(0x8a6c7c), hex(0x5a5064), smoothstep(0, 0.25f, depth));
    c = mix(c, hex(0x23232e), smoothstep(0.15f, 1, depth));

    // Calm, darker water at the lower left, where the track list is drawn over the picture.
    float calm = (1 - smoothstep(100, 125, u)) * smoothstep(133, 139, v) * (1 - smoothstep(160, 168, v));
    // Ripples: horizontal streaks of reflected sky and shadow, growing toward the viewer.
    float z = 0.08f + (v - TIDE_HORIZON) / 60;
    float hi = fbm(u * 0.035f / z, v * 0.55f / z, 31, 3);
    c = over(c, hex(0xb08e9e), smoothstep(0.56f, 0.72f, hi) * 0.55f * (1 - depth * 0.5f) * (1 - calm * 0.8f));
    float lo = fbm(u * 0.03f / z + 40, v * 0.5f / z, 33, 3);
    c = over(c, hex(0x18181f), smoothstep(0.55f, 0.7f, lo) * 0.45f * (0.4f + depth));

    // The sun's path broken into glints.
    float half = 5 + (v - TIDE_HORIZON) * 0.55f;
    float dx = std::abs(u - SUN_X);
    float glints = smoothstep(0.42f, 0.62f, fbm(u * 0.09f, v * 0.6f, 41, 3));
    float path = (1 - smoothstep(half * 0.35f, half, dx)) * glints;
    c = over(c, mix(hex(0xffd58a), hex(0xf08a4a), depth), path * (1 - depth * 0.35f));

    // Broken foam crests, spaced and thickened by perspective.
    for (int k = 0; k < 6; ++k) {
        float kk = float(k);
        float base = 140 + 2.2f * kk * kk + 4 * kk;
        float amp = 0.6f + 0.5f * kk;
        float y = base + amp * std::sin(u * (0.09f - 0.011f * kk) + kk * 1.9f);
        float thick = 0.7f + 0.45f * kk;
        float broken = smoothstep(0.48f, 0.6f, fbm(u * (0.05f - 0.005f * kk), kk * 9, 51, 3));
        float foam = (1 - smoothstep(thick * 0.5f, thick, std::abs(v - y))) * broken;
        c = over(c, hex(0xd4c8d0), foam * (0.55f + 0.06f * kk) * (1 - calm));
        if (v > y + thick * 0.6f && v < y + thick * 2.5f) c = over(c, hex(0x141419), 0.3f * broken);
    }
    c = over(c, hex(0x1e1d27), calm * 0.3f);
    return c;
}

// The pier runs out from the left foreground; returns the blend weight of its dark silhouette.
float tide_pier(float u, float v, float* glow)
{
    const float x0 = -20, x1 = 122;
    const float top0 = 130, top1 = 119;
    auto at = [&](float x) { return clamp01((x - x0) / (x1 - x0)); };
    auto top = [&](float x) { return top0 + (top1 - top0) * at(x); };
    auto scale = [&](float x) { return 0.75f + (0.25f - 0.75f) * at(x); };

    float s = scale(u);
    float w = 0;
    if (u >= x0 && u <= x1) {
        float t = top(u);
        if (v >= t && v <= t + 7 * s) w = 1;                              // deck
        if (v >= t - 9 * s && v <= t - 7.8f * s) w = 1;                  // handrail
    }
    // Posts: below the deck into the water, and railing uprights above it.
    for (int i = 0; i < 18; ++i) {
        float a = 1 - std::pow(1 - float(i) / 17.0f, 1.6f);
        float x = x0 + 8 + (x1 - x0 - 10) * a;
        float ps = scale(x);
        float half = 1.6f * ps + 0.35f;
        if (std::abs(u - x) > half) continue;
        float t = top(x);
        if (v >= t && v <= t + 14 * ps) w = 1;
        if (v >= t - 9 * ps && v <= t && std::abs(u - x) < half * 0.6f) w = 1;
        // Wavering reflection of the post.
        float wob = 0.8f * std::sin(v * 1.3f + float(i));
        if (v > t + 14 * ps && v < t + 19 * ps && std::abs(u - x - wob) < half * 0.8f) w = std::max(w, 0.35f);
    }
    // Lantern post at the far end with its warm light.
    float lx = x1 - 2, ly = top1 - 9;
    if (std::abs(u - lx) < 0.7f && v > ly && v < top1) w = 1;
    float d = dist(u, v, lx, ly - 1.5f);
    *glow = std::exp(-d / 7.0f) * 0.8f + (d < 1.8f ? 0.2f : 0.0f);
    return w;
}

// ---------------------------------------------------------------- ironworks

constexpr float IRON_GROUND = 140;
constexpr float BLOOM_X = 80, BLOOM_Y = 46;

float iron_skyline(float u, float v)
{
    // Returns 1 inside a building/machine silhouette.
    // Saw-tooth factory hall.
    if (u < 64 && v > 120 - std::fmod(u + 112, 14.0f) * 0.75f) return 1;
    // Chimneys, slightly tapered.
    struct Stack { float x, w, top; };
    static const Stack stacks[] = {{8, 5.5f, 40}, {152, 4.0f, 70}, {188, 6.5f, 32}};
    for (const Stack& s : stacks) {
        float taper = (v - s.top) / (IRON_GROUND - s.top);
        float half = s.w * (0.75f + 0.25f * taper) * 0.5f;
        if (v >= s.top && std::abs(u - s.x) <= half) return 1;
    }
    // Storage tanks with domed tops.
    for (float cx : {88.0f, 110.0f}) {
        float r = 10;
        if (std::abs(u - cx) < r && v > 116) return 1;
        if (dist(u, v, cx, 116) < r && v > 110) return 1;
    }
    // Pipe bridge.
    if (u > 62 && u < 150 && v > 100 && v < 103) return 1;
    for (float x : {68.0f, 124.0f, 146.0f})
        if (std::abs(u - x) < 1.2f && v > 100) return 1;
    // Long low mill with a pitched roof.
    if (u > 120 && u < 176 && v > 126 - std::max(0.0f, 10 - std::abs(u - 148) * 0.36f)) return 1;
    // Gantry crane: braced legs, a lattice boom, a trolley with its hook, a counterweight.
    if ((std::abs(u - 222) < 1.8f || std::abs(u - 246) < 1.8f) && v > 56) return 1;
    if (seg_dist(u, v, 222, 74, 246, 96) < 0.7f || seg_dist(u, v, 246, 74, 222, 96) < 0.7f) return 1;
    if (u > 164 && u < 266 && ((v > 52 && v < 55.5f) || (v > 62 && v < 64.5f))) return 1;
    if (u > 164 && u < 266 && v > 52 && v < 64.5f) {
        float cell = std::fmod(u - 164, 10.0f);
        float rise = (v - 52) * 10.0f / 12.5f;
        if (std::abs(cell - rise) < 0.9f || std::abs(10 - cell - rise) < 0.9f) return 1;
    }
    if (u > 252 && u < 266 && v > 55 && v < 64) return 1;
    if (u > 236 && u < 252 && v > 64 && v < 73) return 1;
    if (u > 172 && u < 182 && v > 64 && v < 68) return 1;
    if (std::abs(u - 177) < 0.45f && v > 68 && v < 98) return 1;
    if (u > 174 && u < 180 && v > 97 && v < 102) return 1;
    // Low sheds to the right.
    if (u > 230 && v > 118) return 1;
    if (u > 196 && u < 232 && v > 128) return 1;
    return 0;
}

// ---------------------------------------------------------------- antenna

constexpr float MAST_X = 160, MAST_TOP = 24, MAST_BASE = 112;

float antenna_hill(float u) { return 168 - 58 * std::exp(-std::pow((u - MAST_X) / 70, 2.0f)) - 3 * fbm(u * 0.05f, 1, 61, 3); }

float antenna_back_hills(float u) { return 126 - 16 * fbm(u * 0.018f, 4, 71, 3) - 6 * std::sin(u * 0.021f + 1); }

// 1 on the lattice mast, its guys, dish and top rod.
float antenna_mast(float u, float v)
{
    float t = (v - MAST_TOP) / (MAST_BASE - MAST_TOP);
    if (v >= MAST_TOP && v <= MAST_BASE + 2) {
        float half = 2.0f + 8.0f * t;
        float left = MAST_X - half, right = MAST_X + half;
        if (std::abs(u - left) < 0.9f || std::abs(u - right) < 0.9f) return 1;
        // Cross bracing between the legs, one X per section.
        float sec = 9.0f;
        float k = std::floor((v - MAST_TOP) / sec);
        float y0 = MAST_TOP + k * sec, y1 = y0 + sec;
        float h0 = 2.0f + 8.0f * (y0 - MAST_TOP) / (MAST_BASE - MAST_TOP);
        float h1 = 2.0f + 8.0f * (y1 - MAST_TOP) / (MAST_BASE - MAST_TOP);
        if (seg_dist(u, v, MAST_X - h0, y0, MAST_X + h1, y1) < 0.5f) return 1;
        if (seg_dist(u, v, MAST_X + h0, y0, MAST_X - h1, y1) < 0.5f) return 1;
        if (std::abs(v - y0) < 0.45f && u > left && u < right) return 1;
    }
    if (std::abs(u - MAST_X) < 0.6f && v > 8 && v < MAST_TOP) return 1;
    // Platform and dish part-way up.
    if (v > 54 && v < 56.5f && std::abs(u - MAST_X) < 9) return 1;
    float dx = (u - (MAST_X + 10)) / 3.0f, dy = (v - 48) / 6.0f;
    if (dx * dx + dy * dy < 1 && u > MAST_X + 9) return 1;
    // Guy wires.
    if (seg_dist(u, v, MAST_X, 40, 96, 136) < 0.35f) return 0.7f;
    if (seg_dist(u, v, MAST_X, 40, 232, 134) < 0.35f) return 0.7f;
    return 0;
}

}  // namespace

Rgb scene_tide(float u, float v)
{
    Rgb c = v < TIDE_HORIZON ? tide_sky(u, v) : tide_sea(u, v);
    float glow = 0;
    float pier = tide_pier(u, v, &glow);
    c = over(c, hex(0x14121a), pier);
    c = over(c, hex(0xffd690), glow * 0.95f);
    return c;
}

Rgb scene_ironworks(float u, float v)
{
    Rgb c;
    float d = dist(u, v, BLOOM_X, BLOOM_Y);
    if (v < IRON_GROUND) {
        float g = 34 + 140 * std::pow(clamp01(v / IRON_GROUND), 1.3f);
        c = grey(g);
        // The bloom: a hot core, a wide halo and four soft rays.
        float ang = std::atan2(v - BLOOM_Y, u - BLOOM_X);
        float rays = std::pow(std::abs(std::cos(2 * ang)), 30.0f) * std::exp(-d / 55) +
                     std::pow(std::abs(std::sin(2 * ang)), 60.0f) * std::exp(-d / 30) * 0.6f;
        c = over(c, grey(250), std::exp(-d / 16) * 0.85f + std::exp(-d / 60) * 0.3f + rays * 0.7f);
        if (d < 8) c = grey(252);
        // Static: broken horizontal streaks across the sky.
        int row = int(std::floor(v / 2.0f));
        if (hash2(row, 0, 81) < 0.22f && std::fmod(v, 2.0f) < 1.0f) {
            float seg = smoothstep(0.5f, 0.6f, fbm(u * 0.04f, float(row) * 3.1f, 83, 3));
            c = over(c, grey(210), seg * 0.35f);
        }
        // Smoke plumes drifting right from the two tall stacks.
        struct Plume { float x, y, len; };
        static const Plume plumes[] = {{8, 40, 120}, {188, 32, 70}};
        for (const Plume& p : plumes) {
            float s = clamp01((u - p.x + 2) / p.len);
            if (u < p.x - 4 || s >= 1) continue;
            float cy = p.y - 4 - 14 * std::sqrt(s) + 3 * std::sin(s * 7);
            float r = 2.5f + 12 * s;
            float n = fbm(u * 0.08f, v * 0.08f, 91, 4);
            float a = (1 - smoothstep(r * 0.5f, r, std::abs(v - cy))) * (1 - s) * smoothstep(0.3f, 0.55f, n);
            c = over(c, grey(175), a * 0.8f);
        }
        // Haze glowing over the works.
        c = over(c, grey(170), smoothstep(100, IRON_GROUND, v) * 0.35f);
        if (iron_skyline(u, v) > 0) {
            c = grey(16 + 10 * clamp01((v - 40) / 100));
            // Rows of lit windows in the halls.
            bool building = (u < 64 && v > 124) || (u > 122 && u < 174 && v > 128) || (u > 230 && v > 122);
            int wx = int(std::floor(u / 9)), wy = int(std::floor(v / 6));
            if (building && std::fmod(u, 9.0f) > 2 && std::fmod(u, 9.0f) < 7.5f && std::fmod(v, 6.0f) > 2.5f &&
                std::fmod(v, 6.0f) < 4.5f && hash2(wx, wy, 97) < 0.45f)
                c = grey(205);
        }
    } else {
        // The canal gives back the haze; the bloom's reflection is a narrow broken column.
        float depth = clamp01((v - IRON_GROUND) / (192 - IRON_GROUND));
        c = grey(100 - 50 * depth);
        float ripple = smoothstep(0.45f, 0.65f, fbm(u * 0.05f, v * 0.5f, 101, 3));
        float col = 1 - smoothstep(3, 8 + depth * 6, std::abs(u - BLOOM_X));
        c = over(c, grey(210), col * ripple * (0.8f - depth * 0.4f));
        float lines = std::pow(std::abs(std::sin((v - IRON_GROUND) * 0.9f + fbm(u * 0.03f, v * 0.1f, 103, 2) * 4)), 10.0f);
        c = over(c, grey(128 - 50 * depth), lines * 0.3f);
        if (v < IRON_GROUND + 1.2f) c = grey(140);
        // Quay edge in front.
        if (v > 180 - 0.04f * u) c = grey(10);
    }
    return c;
}

Rgb scene_antenna(float u, float v)
{
    Rgb c = grey(36 + 136 * std::pow(clamp01(v / 140), 1.35f));
    // A few stars, kept clear of the moon and the rings.
    for (int k = 0; k < 18; ++k) {
        float sx = hash2(k, 1, 131) * 256, sy = hash2(k, 2, 131) * 90;
        if (dist(sx, sy, 66, 50) < 34 || dist(sx, sy, MAST_X, 14) < 80) continue;
        float r = 0.7f + hash2(k, 3, 131) * 0.7f;
        c = over(c, grey(235), 1 - smoothstep(r * 0.5f, r * 1.6f, dist(u, v, sx, sy)));
    }
    // Pale moon with a wide halo.
    float dm = dist(u, v, 66, 50);
    c = over(c, grey(200), std::exp(-dm / 30) * 0.6f);
    if (dm < 20) c = mix(grey(236), grey(214), clamp01(dm / 20) * clamp01(dm / 20));
    // Rings travelling out from the mast top.
    float dr = dist(u, v, MAST_X, 14);
    for (int k = 0; k < 5; ++k) {
        float r = 12 + float(k) * 15;
        float a = (1 - smoothstep(0.4f, 1.8f, std::abs(dr - r))) * (1 - float(k) * 0.17f);
        c = over(c, grey(225), a * 0.75f);
    }
    // Far hills, fog, near hill.
    float bh = antenna_back_hills(u);
    if (v > bh) c = over(c, grey(84), 0.9f);
    float fog = smoothstep(112, 136, v) * (1 - smoothstep(150, 180, v));
    c = over(c, grey(125), fog * (0.5f + 0.3f * fbm(u * 0.03f, v * 0.12f, 111, 4)));
    float hh = antenna_hill(u);
    if (v > hh) {
        c = grey(24 - 10 * clamp01((v - hh) / 40));
        // Fence of little posts along the ridge.
        if (std::fmod(u + 300, 11.0f) < 1.0f && v < hh + 5 && (u < 120 || u > 200)) c = grey(14);
    }
    // Low mist creeping over the foot of the hill.
    float low = smoothstep(158, 176, v) * (1 - smoothstep(184, 198, v));
    c = over(c, grey(150), low * 0.75f * smoothstep(0.38f, 0.62f, fbm(u * 0.012f, v * 0.16f, 121, 4)));
    float m = antenna_mast(u, v);
    c = over(c, grey(12), m);
    // Beacon at the tip.
    float db = dist(u, v, MAST_X, 8);
    c = over(c, grey(252), std::exp(-db / 3.0f));
    return c;
}

std::vector<float> render_scene(SceneFn fn, int w, int h, float res, int ss)
{
    std::vector<float> out(size_t(w) * size_t(h) * 3);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            Rgb acc{0, 0, 0};
            for (int sy = 0; sy < ss; ++sy) {
                for (int sx = 0; sx < ss; ++sx) {
                    float u = (float(i) + (float(sx) + 0.5f) / float(ss) - 0.5f) / res;
                    float v = (float(j) + (float(sy) + 0.5f) / float(ss) - 0.5f) / res;
                    acc = add(acc, fn(u, v), 1);
                }
            }
            float k = 1.0f / float(ss * ss);
            float* p = &out[(size_t(j) * size_t(w) + size_t(i)) * 3];
            p[0] = std::clamp(acc.r * k, 0.0f, 255.0f);
            p[1] = std::clamp(acc.g * k, 0.0f, 255.0f);
            p[2] = std::clamp(acc.b * k, 0.0f, 255.0f);
        }
    }
    return out;
}
