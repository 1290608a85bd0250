/*
 * Draws a logo as SVG text: a wordmark, a smaller line beneath it and a lantern above. Letters are
 * polygons in Glyph tables, which glyph_path scales and places; lantern_path builds its shapes
 * directly. Both pass them through add_polygon or add_circle into a PathText, which writes compact
 * path data in whole units. Holes depend on direction: under SVG's default nonzero fill, a shape
 * wound against the one around it is cut out. logo_svg centres the rows and wraps the paths in
 * groups that set scale and direction of y.
 */
#include "logo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct P {
    double x, y;
};

using Poly = std::vector<P>;

double signed_area(const Poly& p)
{
    // Shoelace sum: positive for counter-clockwise with y up. The unit square (0,0), (1,0), (1,1),
    // (0,1) gives +1.
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const P& u = p[i];
        const P& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a / 2;
}

// Relative path text in the manner of a tracer's output: integer steps, one subpath per call.
class PathText {
public:
    // Starts a subpath at an absolute position and sets at_, from which the following relative
    // steps are measured.
    void move(P p)
    {
        emit('M', {p});
        at_ = rounded(p);
    }
    void line(P p) { step('l', {p}); }
    void curve(P c1, P c2, P p) { step('c', {c1, c2, p}); }
    void close()
    {
        // Clearing cmd_ forces the next command to write its letter. at_ is not taken back to the
        // subpath's start, so a move should come next.
        text_ += 'z';
        cmd_ = 0;
    }
    const std::string& str() const { return text_; }

private:
    static P rounded(P p) { return {std::round(p.x), std::round(p.y)}; }

    void emit(char cmd, std::initializer_list<P> pts)
    {
        if (!text_.empty() && cmd == 'M') text_ += ' ';
        text_ += cmd;
        bool first = true;
        for (P p : pts) {
            P r = rounded(p);
            char buf[48];
            std::snprintf(buf, sizeof buf, first ? "%d %d" : " %d %d", int(r.x), int(r.y));
            text_ += buf;
            first = false;
        }
        cmd_ = cmd;
    }

    // Relative to the current point; the command letter is repeated only when it changes.
    void step(char cmd, std::initializer_list<P> pts)
    {
        // Absolute positions are rounded, not the steps, so errors do not add up: three steps of
        // 0.4 end at 1.2 and are written as 1 in total, where rounding each step would give 0.
        P end = rounded(*(pts.end() - 1));
        // A line that rounds to no movement is left out, with at_ and cmd_ unchanged.
        if (cmd == 'l' && end.x == at_.x && end.y == at_.y) return;
        // A space stands in for a repeated letter, and also separates the new numbers from the
        // last ones.
        text_ += cmd == cmd_ ? ' ' : cmd;
        bool first = true;
        for (P p : pts) {
            // All points of a curve are relative to its start, so at_ may change only after the
            // loop. From (10,10), a curve by (14,10) and (20,16) to (20,20) becomes "c4 0 10 6 10
            // 10".
            P r = rounded(p);
            char buf[48];
            std::snprintf(buf, sizeof buf, first ? "%d %d" : " %d %d", int(r.x - at_.x), int(r.y - at_.y));
            text_ += buf;
            first = false;
        }
        at_ = end;
        cmd_ = cmd;
    }

    std::string text_;
    P at_{0, 0};
    char cmd_ = 0;
};

// Adds a polygon with its corners softened into short curves, wound clockwise or not.
void add_polygon(PathText& path, Poly poly, double radius, bool clockwise)
{
    // Points may be listed in either direction, as they are reversed here when needed. Clockwise
    // is judged with y up; in y-down drawings it looks the other way round, but only the contrast
    // between solid and hole matters.
    if ((signed_area(poly) < 0) != clockwise) poly = Poly(poly.rbegin(), poly.rend());
    size_t n = poly.size();
    std::vector<P> in(n), out(n);
    for (size_t i = 0; i < n; ++i) {
        P prev = poly[(i + n - 1) % n], cur = poly[i], next = poly[(i + 1) % n];
        double l0 = std::hypot(cur.x - prev.x, cur.y - prev.y), l1 = std::hypot(next.x - cur.x, next.y - cur.y);
        // Each corner takes at most 0.4 of an edge, so two neighbours leave a fifth of it
        // straight: radius 12 on an edge of 20 is cut to 8. Neighbouring points must differ, since
        // an edge of length zero divides by zero below.
        double r = std::min({radius, l0 * 0.4, l1 * 0.4});
        in[i] = {cur.x + (prev.x - cur.x) * r / l0, cur.y + (prev.y - cur.y) * r / l0};
        out[i] = {cur.x + (next.x - cur.x) * r / l1, cur.y + (next.y - cur.y) * r / l1};
    }
    // Begins just after corner 0, so the loop handles corners 1 to n - 1 and then corner 0, which
    // ends at the starting point.
    path.move(out[0]);
    for (size_t k = 1; k <= n; ++k) {
        size_t i = k % n;
        path.line(in[i]);
        P c = poly[i];
        // Control points 0.55 of the way to the corner make a right angle come out close to a
        // circular arc.
        path.curve({in[i].x + (c.x - in[i].x) * 0.55, in[i].y + (c.y - in[i].y) * 0.55},
                   {out[i].x + (c.x - out[i].x) * 0.55, out[i].y + (c.y - out[i].y) * 0.55}, out[i]);
    }
    path.close();
}

void add_circle(PathText& path, P c, double r, bool clockwise)
{
    // The usual factor for drawing a quarter circle as one cubic curve.
    const double k = 0.5523 * r;
    // Flips the vertical direction of travel, so clockwise means the same here as in add_polygon.
    double s = clockwise ? -1 : 1;
    path.move({c.x + r, c.y});
    path.curve({c.x + r, c.y + s * k}, {c.x + k, c.y + s * r}, {c.x, c.y + s * r});
    path.curve({c.x - k, c.y + s * r}, {c.x - r, c.y + s * k}, {c.x - r, c.y});
    path.curve({c.x - r, c.y - s * k}, {c.x - k, c.y - s * r}, {c.x, c.y - s * r});
    path.curve({c.x + k, c.y - s * r}, {c.x + r, c.y - s * k}, {c.x + r, c.y});
    path.close();
}

// A glyph: an outline and its counters, in tenths of a point, y up, origin at its baseline left.
struct Glyph {
    // How far the next letter moves along, in the same units as the points and without the gap
    // between letters.
    double width;
    std::vector<Poly> outlines;
    std::vector<Poly> counters;
};

// The letters all stand from 0 to 560, so a row needs only one baseline and one scale.
const Glyph GLYPH_L{300, {{{0, 0}, {300, 0}, {300, 84}, {84, 84}, {84, 560}, {0, 560}}}, {}};
// The outline climbs between the legs to 120 and the counter starts at 200, which leaves a
// crossbar 80 thick.
const Glyph GLYPH_A{420,
                    {{{0, 0}, {100, 0}, {134, 120}, {286, 120}, {320, 0}, {420, 0}, {262, 560}, {158, 560}}},
                    {{{157, 200}, {263, 200}, {210, 385}}}};
const Glyph GLYPH_N{400,
                    {{{0, 0}, {84, 0}, {84, 380}, {316, 0}, {400, 0}, {400, 560}, {316, 560}, {316, 180}, {84, 560}, {0, 560}}},
                    {}};
const Glyph GLYPH_T{380, {{{148, 0}, {232, 0}, {232, 476}, {380, 476}, {380, 560}, {0, 560}, {0, 476}, {148, 476}}}, {}};
const Glyph GLYPH_E{310,
                    {{{0, 0}, {310, 0}, {310, 84}, {84, 84}, {84, 240}, {270, 240}, {270, 320}, {84, 320}, {84, 476}, {310, 476}, {310, 560}, {0, 560}}},
                    {}};
// Points along an elliptical arc, from angle a0 to a1 in degrees (counter-clockwise, y up).
Poly arc(double cx, double cy, double rx, double ry, double a0, double a1, int steps)
{
    Poly p;
    for (int i = 0; i <= steps; ++i) {
        // Both ends are included, so steps + 1 points come out: -66 to 90 degrees in 8 steps gives
        // 9 points, 19.5 degrees apart.
        double a = (a0 + (a1 - a0) * i / steps) * 3.14159265358979 / 180;
        p.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return p;
}

Poly concat(std::initializer_list<Poly> parts)
{
    // Points are joined as they are. Parts that meet in the same point would create the
    // zero-length edge that add_polygon cannot take.
    Poly out;
    for (const Poly& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The outer arc ends at (216,560) and the inner one runs from (216,300) to (216,476), so straight
// edges join them to the stem and the top stroke is 84 thick.
const Glyph GLYPH_R{385,
                    {concat({{{0, 0}, {84, 0}, {84, 220}, {175, 220}, {285, 0}, {385, 0}, {276, 236}},
                             arc(216, 390, 154, 170, -66, 90, 8),
                             {{0, 560}}})},
                    {concat({{{84, 300}}, arc(216, 388, 72, 88, -90, 90, 6), {{84, 476}}})}};
const Glyph GLYPH_K{390,
                    {{{0, 0}, {84, 0}, {84, 200}, {140, 258}, {290, 0}, {390, 0}, {200, 320}, {380, 560}, {280, 560}, {84, 300}, {84, 560}, {0, 560}}},
                    {}};
const Glyph GLYPH_X{400,
                    {{{0, 0}, {100, 0}, {200, 190}, {300, 0}, {400, 0}, {255, 280}, {400, 560}, {300, 560}, {200, 370}, {100, 560}, {0, 560}, {145, 280}}},
                    {}};

std::string glyph_path(const Glyph& g, double x0, double y0, double scale, double radius)
{
    // The radius is applied after scaling, so it is in output units and does not shrink with the
    // letter. Counters go the opposite way to outlines, which keeps them open.
    PathText path;
    auto place = [&](const Poly& p) {
        Poly q;
        for (P v : p) q.push_back({x0 + v.x * scale, y0 + v.y * scale});
        return q;
    };
    for (const Poly& p : g.outlines) add_polygon(path, place(p), radius, true);
    for (const Poly& p : g.counters) add_polygon(path, place(p), radius * 0.6, false);
    return path.str();
}

// The lantern mark, in tenths of a point with y down from its top left corner.
std::string lantern_path()
{
    PathText path;
    add_circle(path, {240, 70}, 70, true);
    add_circle(path, {240, 70}, 40, false);
    add_polygon(path, {{215, 125}, {265, 125}, {265, 160}, {215, 160}}, 8, true);                   // hook
    // Neighbouring parts overlap a little, as the roof ends at 240 and the brim starts at 236.
    // They share a direction, so the overlap stays filled and no seam shows.
    add_polygon(path, {{180, 150}, {300, 150}, {380, 240}, {100, 240}}, 14, true);                  // roof
    add_polygon(path, {{60, 236}, {420, 236}, {420, 292}, {60, 292}}, 16, true);                    // brim
    add_polygon(path, {{90, 288}, {390, 288}, {390, 684}, {90, 684}}, 10, true);                    // body
    // Cuts a hole into the body; the next, smaller shape fills it again except for a border 16
    // wide.
    add_polygon(path, {{130, 326}, {350, 326}, {350, 646}, {130, 646}}, 26, false);                 // glass line
    add_polygon(path, {{146, 342}, {334, 342}, {334, 630}, {146, 630}}, 20, true);                  // glass
    // The flame, cut out so that the picture behind shows through it.
    path.move({240, 372});
    // Nothing corrects the direction here: these points run against the glass around them, and in
    // reverse order the flame would be filled instead of cut out.
    path.curve({262, 420}, {300, 470}, {300, 530});
    path.curve({300, 575}, {272, 604}, {240, 604});
    path.curve({208, 604}, {180, 575}, {180, 530});
    path.curve({180, 485}, {214, 450}, {222, 418});
    path.curve({236, 440}, {240, 460}, {236, 490});
    path.curve({256, 460}, {250, 410}, {240, 372});
    path.close();
    // Short rays of light either side of the glass.
    for (double deg : {-32.0, 0.0, 32.0, 148.0, 180.0, 212.0}) {
        // In the helper below, r runs along the ray and w across it. The level ray starts at x =
        // 240 + 196 = 436, clear of the body's edge at 390, and narrows from 34 to 24.
        double a = deg * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
        P o{240, 486};
        auto at = [&](double r, double w) { return P{o.x + c * r - s * w, o.y + s * r + c * w}; };
        add_polygon(path, {at(196, -17), at(276, -12), at(276, 12), at(196, 17)}, 9, true);
    }
    add_polygon(path, {{90, 680}, {390, 680}, {430, 760}, {50, 760}}, 14, true);                    // base
    add_polygon(path, {{120, 756}, {360, 756}, {360, 800}, {120, 800}}, 10, true);                  // foot
    return path.str();
}

}  // namespace

std::string logo_svg()
{
    // The outer group turns units into tenths of a point with y up, so the page is 3200 by 2000
    // units and the baseline at 480 lands 200 - 48 = 152 points from the top.
    std::string s =
        "<?xml version=\"1.0\" standalone=\"no\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 20010904//EN\"\n"
        " \"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\">\n"
        "<svg version=\"1.0\" xmlns=\"http://www.w3.org/2000/svg\"\n"
        " width=\"320.000000pt\" height=\"200.000000pt\" viewBox=\"0 0 320.000000 200.000000\"\n"
        " preserveAspectRatio=\"xMidYMid meet\">\n"
        "<metadata>\n"
        "LANTERN.KLX wordmark and lantern, outlines drawn by artgen\n"
        "</metadata>\n"
        "<g transform=\"translate(0.000000,200.000000) scale(0.100000,-0.100000)\"\n"
        "fill=\"#000000\" stroke=\"none\">\n";

    // Wordmark: LANTERN across the middle, KLX spaced out beneath it.
    const Glyph* word[] = {&GLYPH_L, &GLYPH_A, &GLYPH_N, &GLYPH_T, &GLYPH_E, &GLYPH_R, &GLYPH_N};
    const double gap = 50, baseline = 480;
    // Starting at minus one gap cancels the one added after the last letter. The letters sum to
    // 2595, six gaps make 2895, and x starts at 152.5.
    double width = -gap;
    for (const Glyph* g : word) width += g->width + gap;
    double x = (3200 - width) / 2;
    for (const Glyph* g : word) {
        s += "<path d=\"" + glyph_path(*g, x, baseline, 1.0, 12) + "\"/>\n";
        x += g->width + gap;
    }
    const Glyph* sub[] = {&GLYPH_K, &GLYPH_L, &GLYPH_X};
    // At half size the letters reach from 130 to 410, which leaves 70 units below the wordmark's
    // baseline.
    const double sub_scale = 0.5, sub_gap = 130, sub_baseline = 130;
    double sub_width = -sub_gap;
    for (const Glyph* g : sub) sub_width += g->width * sub_scale + sub_gap;
    x = (3200 - sub_width) / 2;
    for (const Glyph* g : sub) {
        s += "<path d=\"" + glyph_path(*g, x, sub_baseline, sub_scale, 8) + "\"/>\n";
        // Only the letter's width is scaled; sub_gap is already in output units, as in the sum
        // above.
        x += g->width * sub_scale + sub_gap;
    }

    // The lantern hangs above the word; its drawing is y-down, hence the flipping matrix.
    s += "<g transform=\"matrix(1.000000,0.000000,0.000000,-1.000000,1360.000000,1940.000000)\">\n";
    // The matrix maps y to 1940 - y and shifts x by 1360, which puts the lantern's middle line,
    // 240, at 1600, the centre of the page. Its foot at 800 lands at 1140, above the wordmark's
    // top at 1040.
    s += "<path d=\"" + lantern_path() + "\"/>\n";
    s += "</g>\n</g>\n</svg>\n";
    return s;
}
