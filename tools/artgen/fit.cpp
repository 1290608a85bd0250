/*
 * Approximates a picture by laying half-transparent quads over a flat backdrop, each chosen for
 * the largest drop in squared error among those tried. fit_quads drives the loop: search proposes
 * shapes and scores them with evaluate, then the winner is rounded, scored again for its final
 * fill and painted by apply. Scores are taken against the canvas as painted so far, so the quads
 * must be drawn in the order they were placed. One seeded generator feeds every random choice, so
 * a change in how often it is called changes all later shapes.
 */
#include "fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// What NanoSVG makes of fill-opacity 0.50196: the alpha byte 127.
constexpr float ALPHA = 127.0f / 255.0f;
// Corners may lie up to 16 units outside the 256 by 192 area where random_quad picks its centres,
// so a quad's inside can reach over the picture's border.
constexpr float MIN_U = -16, MAX_U = 272, MIN_V = -16, MAX_V = 208;
constexpr float PI = 3.14159265f;

// A splitmix64 generator: the state moves by a fixed odd step and the output is a mix of it, so
// any seed works, zero included.
struct Rng {
    uint64_t s;
    uint64_t next()
    {
        uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Takes the top 24 bits, which a float holds exactly, so the result can be 0 but stays below
    // 1.
    float uni() { return float(next() >> 40) / float(1 << 24); }
    float range(float a, float b) { return a + (b - a) * uni(); }
    float gauss()
    {
        // Box-Muller transform. The floor on u1 keeps log away from zero and so limits the result
        // to about 5.7 either way.
        float u1 = std::max(uni(), 1e-7f), u2 = uni();
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * PI * u2);
    }
};

// One run of pixels in raster row y, with both ends included: x0 equal to x1 is one pixel.
struct Span {
    int y, x0, x1;
};

// Look at ok before delta: a quad that covers no pixel leaves delta at 0, which is no real score.
struct Eval {
    double delta = 0;  // change of the squared error; negative is better
    float c[3] = {0, 0, 0};
    bool ok = false;
};

// Keeps a reference to the target, which must outlive the fitter and hold width x height x 3
// floats, since pixels are indexed without checks. spans_ is scratch space that each rasterise
// call overwrites.
class Fitter {
public:
    Fitter(const std::vector<float>& target, const FitOptions& opt)
        : t_(target), opt_(opt), cur_(target.size(), float(opt.backdrop))
    {
        spans_.reserve(size_t(opt.height));
    }

    std::vector<float>& canvas() { return cur_; }

    bool convex(const Quad& q) const
    {
        // All four turns must have the same sign. A zero turn means corners in line or on top of
        // each other and is refused too.
        float sign = 0, area = 0;
        for (int i = 0; i < 4; ++i) {
            int j = (i + 1) & 3, k = (i + 2) & 3;
            float cr = (q.x[j] - q.x[i]) * (q.y[k] - q.y[j]) - (q.y[j] - q.y[i]) * (q.x[k] - q.x[j]);
            if (cr == 0) return false;
            if (sign == 0) sign = cr;
            else if ((cr > 0) != (sign > 0)) return false;
            area += q.x[i] * q.y[j] - q.x[j] * q.y[i];
        }
        // The loop summed twice the signed area. Divided by the longer diagonal it gives a rough
        // thickness: 100 by 0.5 units gives about 0.5 and fails, 100 by 2 gives about 2 and
        // passes.
        area = std::abs(area) * 0.5f;
        float d1 = std::hypot(q.x[2] - q.x[0], q.y[2] - q.y[0]);
        float d2 = std::hypot(q.x[3] - q.x[1], q.y[3] - q.y[1]);
        // Slivers thinner than a unit render as faint hairlines, unlike what the fit sees.
        return area / std::max(d1, d2) >= 0.8f;
    }

    void rasterise(const Quad& q)
    {
        // Pixel j stands for the point j / res. At res 2, a quad from y 10.3 to 12.2 covers rows
        // ceil(20.6) = 21 to floor(24.4) = 24. Clipping to the raster here is what lets evaluate
        // and apply index pixels directly.
        spans_.clear();
        float res = opt_.res;
        float miny = std::min({q.y[0], q.y[1], q.y[2], q.y[3]});
        float maxy = std::max({q.y[0], q.y[1], q.y[2], q.y[3]});
        int j0 = std::max(0, int(std::ceil(miny * res)));
        int j1 = std::min(opt_.height - 1, int(std::floor(maxy * res)));
        for (int j = j0; j <= j1; ++j) {
            float yy = float(j) / res;
            float lo = 1e9f, hi = -1e9f;
            for (int e = 0; e < 4; ++e) {
                int f = (e + 1) & 3;
                float ya = q.y[e], yb = q.y[f];
                if ((yy < std::min(ya, yb)) || (yy > std::max(ya, yb))) continue;
                float x;
                if (ya == yb) {
                    // A level edge would divide by zero below, so both its ends count as
                    // crossings.
                    lo = std::min({lo, q.x[e], q.x[f]});
                    hi = std::max({hi, q.x[e], q.x[f]});
                    continue;
                }
                x = q.x[e] + (q.x[f] - q.x[e]) * (yy - ya) / (yb - ya);
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            if (lo > hi) continue;
            int x0 = std::max(0, int(std::ceil(lo * res)));
            int x1 = std::min(opt_.width - 1, int(std::floor(hi * res)));
            // A narrow row can fall between two pixels: 20.2 to 20.8 gives x0 = 21 and x1 = 20,
            // and no span.
            if (x0 <= x1) spans_.push_back({j, x0, x1});
        }
    }

    // Best fill for the quad (grey or colour) and the error change it would bring.
    Eval evaluate(const Quad& q, bool colour)
    {
        // A painted pixel becomes k * old + ALPHA * fill, so the least-squares fill is the mean of
        // (target - k * old) / ALPHA. With target 100 over 137 that is (100 - 68.77) / 0.498 =
        // 62.7, rounded to 63.
        Eval ev;
        rasterise(q);
        double sum[3] = {0, 0, 0};
        long n = 0;
        const float k = 1 - ALPHA;
        for (const Span& s : spans_) {
            size_t base = (size_t(s.y) * size_t(opt_.width) + size_t(s.x0)) * 3;
            const float* t = &t_[base];
            const float* o = &cur_[base];
            for (int x = s.x0; x <= s.x1; ++x, t += 3, o += 3) {
                sum[0] += t[0] - k * o[0];
                sum[1] += t[1] - k * o[1];
                sum[2] += t[2] - k * o[2];
            }
            n += s.x1 - s.x0 + 1;
        }
        if (n == 0) return ev;
        if (colour) {
            for (int c = 0; c < 3; ++c) ev.c[c] = std::round(std::clamp(float(sum[c] / (double(n) * ALPHA)), 0.0f, 255.0f));
        } else {
            // One grey has to serve all three channels, hence the mean over 3n values.
            float g = std::round(std::clamp(float((sum[0] + sum[1] + sum[2]) / (3.0 * double(n) * ALPHA)), 0.0f, 255.0f));
            ev.c[0] = ev.c[1] = ev.c[2] = g;
        }
        // The error needs a second pass, as it depends on the fill after clamping and rounding.
        // Target 200 over black would need a fill near 402, gets 255 and reaches only 127.
        float ac[3] = {ALPHA * ev.c[0], ALPHA * ev.c[1], ALPHA * ev.c[2]};
        double d = 0;
        for (const Span& s : spans_) {
            size_t base = (size_t(s.y) * size_t(opt_.width) + size_t(s.x0)) * 3;
            const float* t = &t_[base];
            const float* o = &cur_[base];
            for (int x = s.x0; x <= s.x1; ++x, t += 3, o += 3) {
                for (int c = 0; c < 3; ++c) {
                    float before = t[c] - o[c];
                    float after = t[c] - (k * o[c] + ac[c]);
                    d += double(after * after - before * before);
                }
            }
        }
        ev.delta = d;
        ev.ok = true;
        return ev;
    }

    void apply(const Quad& q)
    {
        // Uses the fill stored in q, so r, g and b must be set first. The blend must stay the same
        // as in evaluate, or the scores no longer describe the canvas.
        rasterise(q);
        const float k = 1 - ALPHA;
        float ac[3] = {ALPHA * q.r, ALPHA * q.g, ALPHA * q.b};
        for (const Span& s : spans_) {
            float* o = &cur_[(size_t(s.y) * size_t(opt_.width) + size_t(s.x0)) * 3];
            for (int x = s.x0; x <= s.x1; ++x, o += 3)
                for (int c = 0; c < 3; ++c) o[c] = k * o[c] + ac[c];
        }
    }

    Quad random_quad(Rng& rng) const
    {
        for (;;) {
            Quad q{};
            float cx = rng.range(0, 256), cy = rng.range(0, 192);
            // Even on a log scale, so about half of the sizes fall below 15 units and small quads
            // are as well tried as large ones.
            float size = std::exp(rng.range(std::log(2.0f), std::log(110.0f)));
            float rot = rng.range(0, 2 * PI), aspect = std::exp(rng.gauss() * 0.8f);
            float sa = std::sqrt(aspect);
            for (int i = 0; i < 4; ++i) {
                // The jitter is well under 45 degrees, so the corners keep their order around the
                // centre.
                float phi = float(i) * PI / 2 + PI / 4 + rng.range(-0.35f, 0.35f);
                float r = size * rng.range(0.6f, 1.0f);
                float lx = r * std::cos(phi) * sa, ly = r * std::sin(phi) / sa;
                q.x[i] = std::clamp(cx + lx * std::cos(rot) - ly * std::sin(rot), MIN_U, MAX_U);
                q.y[i] = std::clamp(cy + lx * std::sin(rot) + ly * std::cos(rot), MIN_V, MAX_V);
            }
            // Clamping can push corners together at the border; such shapes are thrown away and
            // drawn again.
            if (convex(q)) return q;
        }
    }

    Quad mutate(const Quad& q, Rng& rng) const
    {
        Quad m = q;
        float ext = std::max(std::max({q.x[0], q.x[1], q.x[2], q.x[3]}) - std::min({q.x[0], q.x[1], q.x[2], q.x[3]}),
                             std::max({q.y[0], q.y[1], q.y[2], q.y[3]}) - std::min({q.y[0], q.y[1], q.y[2], q.y[3]}));
        // Steps grow with the quad: an extent of 50 gives 6 units, or 1.5 in the 30% of cases
        // meant for fine moves.
        float sigma = std::max(0.4f, ext * 0.12f) * (rng.uni() < 0.3f ? 0.25f : 1.0f);
        float cx = (q.x[0] + q.x[1] + q.x[2] + q.x[3]) / 4, cy = (q.y[0] + q.y[1] + q.y[2] + q.y[3]) / 4;
        float pick = rng.uni();
        // Moves one corner (45%), shifts the whole (20%), scales it about its centre (20%) or
        // turns it (15%). The result may be no longer convex, so the caller has to test it.
        if (pick < 0.45f) {
            int i = int(rng.next() & 3);
            m.x[i] += rng.gauss() * sigma;
            m.y[i] += rng.gauss() * sigma;
        } else if (pick < 0.65f) {
            float dx = rng.gauss() * sigma, dy = rng.gauss() * sigma;
            for (int i = 0; i < 4; ++i) m.x[i] += dx, m.y[i] += dy;
        } else if (pick < 0.85f) {
            float sx = std::exp(rng.gauss() * 0.12f), sy = rng.uni() < 0.5f ? sx : std::exp(rng.gauss() * 0.12f);
            for (int i = 0; i < 4; ++i) m.x[i] = cx + (m.x[i] - cx) * sx, m.y[i] = cy + (m.y[i] - cy) * sy;
        } else {
            float a = rng.gauss() * 0.12f, ca = std::cos(a), sn = std::sin(a);
            for (int i = 0; i < 4; ++i) {
                float dx = q.x[i] - cx, dy = q.y[i] - cy;
                m.x[i] = cx + dx * ca - dy * sn;
                m.y[i] = cy + dx * sn + dy * ca;
            }
        }
        for (int i = 0; i < 4; ++i) {
            m.x[i] = std::clamp(m.x[i], MIN_U, MAX_U);
            m.y[i] = std::clamp(m.y[i], MIN_V, MAX_V);
        }
        return m;
    }

    // One shape: several climbs from the best of many random quads; returns the best found.
    Quad search(Rng& rng, bool colour, double* delta)
    {
        Quad best{};
        double best_d = std::numeric_limits<double>::max();
        for (int c = 0; c < opt_.climbs; ++c) {
            Quad q{};
            double d = std::numeric_limits<double>::max();
            for (int i = 0; i < opt_.random_tries; ++i) {
                Quad r = random_quad(rng);
                Eval e = evaluate(r, colour);
                if (e.ok && e.delta < d) q = r, d = e.delta;
            }
            // Only a strict gain is kept, and it resets age, so a climb ends after max_age
            // failures in a row. Shapes that are not convex count as failures.
            for (int age = 0; age < opt_.max_age;) {
                Quad m = mutate(q, rng);
                if (!convex(m)) {
                    ++age;
                    continue;
                }
                Eval e = evaluate(m, colour);
                if (e.ok && e.delta < d) q = m, d = e.delta, age = 0;
                else ++age;
            }
            if (d < best_d) best = q, best_d = d;
        }
        *delta = best_d;
        return best;
    }

private:
    const std::vector<float>& t_;
    FitOptions opt_;
    std::vector<float> cur_;
    std::vector<Span> spans_;
};

float tenth(float x) { return std::round(x * 10) / 10; }

}  // namespace

std::vector<Quad> fit_quads(const std::vector<float>& target, const FitOptions& opt, std::vector<float>* result)
{
    Fitter fit(target, opt);
    Rng rng{opt.seed};
    std::vector<Quad> out;
    int coloured = 0;
    for (int k = 0; k < opt.shapes; ++k) {
        double dg = 0, dc = 0;
        Quad q = fit.search(rng, false, &dg);
        bool colour = false;
        if (coloured < opt.colour_budget) {
            Quad qc = fit.search(rng, true, &dc);
            // Both deltas are normally negative: with a gain of 1.6 and a grey delta of -1000,
            // colour must get below -1600.
            if (dc < dg * opt.colour_gain) q = qc, colour = true;
        }
        // Rounded before the final evaluate, so that the fill and the canvas belong to the
        // coordinates the caller receives.
        for (int i = 0; i < 4; ++i) q.x[i] = tenth(q.x[i]), q.y[i] = tenth(q.y[i]);
        Eval e = fit.evaluate(q, colour);
        if (!e.ok) {
            // Rounding emptied it: keep a harmless speck so the count stays exact.
            e.c[0] = e.c[1] = e.c[2] = float(opt.backdrop);
        }
        q.r = uint8_t(e.c[0]);
        q.g = uint8_t(e.c[1]);
        q.b = uint8_t(e.c[2]);
        // Counts the fill itself, so a colour search that ends in a grey uses up no budget.
        if (q.r != q.g || q.g != q.b) ++coloured;
        // Must follow the fill assignment and come before the next search, which scores against
        // this canvas.
        fit.apply(q);
        out.push_back(q);
    }
    if (result) *result = fit.canvas();
    return out;
}
