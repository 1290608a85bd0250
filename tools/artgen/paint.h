// Small toolkit for painting procedural scenes as colour functions of a point.
#pragma once

#include <cmath>
#include <cstdint>

struct Rgb {
    float r, g, b;
};

inline Rgb hex(uint32_t c)
{
    return {float((c >> 16) & 0xff), float((c >> 8) & 0xff), float(c & 0xff)};
}

inline Rgb grey(float v) { return {v, v, v}; }

inline float clamp01(float x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

inline float smoothstep(float e0, float e1, float x)
{
    // The edges must differ, or this divides by zero. For edges 14 and 34, x = 19 gives t = 0.25
    // and a result of about 0.156.
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

inline Rgb mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

inline Rgb add(Rgb a, Rgb b, float k)
{
    return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k};
}

// Piecewise-linear gradient over sorted stops.
struct Stop {
    float at;
    uint32_t colour;
};

template <int N>
Rgb gradient(const Stop (&stops)[N], float x)
{
    if (x <= stops[0].at) return hex(stops[0].colour);
    for (int i = 1; i < N; ++i) {
        if (x <= stops[i].at) {
            float t = (x - stops[i - 1].at) / (stops[i].at - stops[i - 1].at);
            // The weight is eased rather than straight, so the colour flattens out at each stop: a
            // quarter of the way along gives about 0.156.
            return mix(hex(stops[i - 1].colour), hex(stops[i].colour), smoothstep(0, 1, t));
        }
    }
    return hex(stops[N - 1].colour);
}

inline uint32_t hash_u32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

inline float hash2(int x, int y, uint32_t seed)
{
    uint32_t h = hash_u32(uint32_t(x) * 0x9e3779b1U ^ hash_u32(uint32_t(y) + seed * 0x85ebca6bU));
    // 24 bits fit a float exactly, which keeps the result from 0 up to but not including 1.
    return float(h & 0xffffff) / float(0x1000000);
}

inline float value_noise(float x, float y, uint32_t seed)
{
    // floor, not a plain cast, keeps the fraction in range left of zero: -0.3 lies in cell -1 with
    // fraction 0.7.
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - float(ix), fy = y - float(iy);
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = hash2(ix, iy, seed), b = hash2(ix + 1, iy, seed);
    float c = hash2(ix, iy + 1, seed), d = hash2(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

inline float fbm(float x, float y, uint32_t seed, int octaves = 4)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += value_noise(x, y, seed + uint32_t(i) * 101) * amp;
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    // Dividing by the summed weights (0.9375 for four octaves) keeps the result between 0 and 1;
    // octaves must be at least 1.
    return sum / norm;
}

inline float dist(float x0, float y0, float x1, float y1)
{
    return std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
}

// Distance from a point to the segment a-b.
inline float seg_dist(float px, float py, float ax, float ay, float bx, float by)
{
    float dx = bx - ax, dy = by - ay;
    float len2 = dx * dx + dy * dy;
    // Clamping stops the nearest point at the ends; a segment of zero length uses point a instead
    // of dividing by zero.
    float t = len2 > 0 ? clamp01(((px - ax) * dx + (py - ay) * dy) / len2) : 0;
    return dist(px, py, ax + dx * t, ay + dy * t);
}

// Even-odd point-in-polygon over n (x, y) pairs.
inline bool inside(const float* xy, int n, float px, float py)
{
    bool in = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
        // The first test passes only when the edge's ends lie on different sides of py, so yj - yi
        // is not zero in the division.
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
}

inline bool in_rect(float px, float py, float x0, float y0, float x1, float y1)
{
    // Low edges count and high edges do not, so rectangles side by side share no point.
    return px >= x0 && px < x1 && py >= y0 && py < y1;
}
