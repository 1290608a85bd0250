/*
 * Turns fitted quads and float images into text or bytes in memory, then writes them out in one
 * go. The background document is a backdrop rectangle under one scaled group of half-transparent
 * polygons, kept in the order given because later ones blend over earlier ones. Numbers and
 * colours pass through helpers that drop needless digits. PPM images use the same file writer, so
 * a failure comes back as false.
 */
#include "svg_out.h"

#include <cstdio>

namespace {

std::string number(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", double(v));
    std::string s = buf;
    if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
    // A small negative such as -0.04 prints as "-0.0" and is trimmed to "-0" above.
    if (s == "-0") s = "0";
    return s;
}

std::string colour(unsigned r, unsigned g, unsigned b)
{
    char buf[32];
    // The short form needs every channel to repeat its hex digit: 0x88 is 8 * 17 and gives #888,
    // while 0x89 needs #898989.
    if (r % 17 == 0 && g % 17 == 0 && b % 17 == 0) std::snprintf(buf, sizeof buf, "#%x%x%x", r / 17, g / 17, b / 17);
    else std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r, g, b);
    return buf;
}

}  // namespace

std::string background_svg(const std::vector<Quad>& quads, unsigned backdrop_grey, bool opacity_each)
{
    std::string s;
    s += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"1024\" height=\"768\" viewBox=\"0 0 1024 768\">\n";
    s += "<rect x=\"0\" y=\"0\" width=\"1024\" height=\"768\" fill=\"" +
         colour(backdrop_grey, backdrop_grey, backdrop_grey) + "\"/>\n";
    // The shift applies before the scale, so group point (0, 0) lands at pixel (2, 2).
    s += opacity_each ? "<g transform=\"scale(4) translate(0.5 0.5)\">\n"
                      : "<g transform=\"scale(4) translate(0.5 0.5)\" fill-opacity=\"0.50196\">\n";
    for (const Quad& q : quads) {
        s += "<polygon";
        // Black needs no fill: it is what an absent fill means.
        if (q.r || q.g || q.b) s += " fill=\"" + colour(q.r, q.g, q.b) + "\"";
        if (opacity_each) s += " fill-opacity=\"0.50196\"";
        s += " points=\"";
        for (int i = 0; i < 4; ++i) {
            if (i) s += ' ';
            s += number(q.x[i]) + ',' + number(q.y[i]);
        }
        s += "\"/>\n";
    }
    s += "</g>\n</svg>\n";
    return s;
}

bool write_file(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose runs first so that the file is closed even after a short write; it can also report a
    // failed flush.
    return std::fclose(f) == 0 && ok;
}

bool write_ppm(const std::string& path, const std::vector<float>& rgb, int w, int h)
{
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (float v : rgb) s += char(v < 0 ? 0 : (v > 255 ? 255 : int(v + 0.5f)));
    return write_file(path, s);
}
