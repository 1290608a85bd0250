// SVG documents the visuals tests generate for themselves, and a fake clock and table for the seams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "visuals/assets.h"
#include "visuals/svg_library.h"
#include "visuals/seams.h"

// A background of the player's form: a 1024×768 grey backdrop, then `polygons` half-transparent
// quadrilaterals in a scale(4) translate(0.5 0.5) group, big ones first like a fitted picture.
inline std::string fixture_background(uint32_t seed, int polygons = 800, const char* backdrop = "#818181") {
    std::mt19937 rng(seed);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1024 768\">\n";
    svg += std::string("<rect x=\"0\" y=\"0\" width=\"1024\" height=\"768\" fill=\"") + backdrop + "\"/>\n";
    svg += "<g transform=\"scale(4) translate(0.5 0.5)\" fill-opacity=\"0.50196\">\n";
    for (int i = 0; i < polygons; ++i) {
        const float size = 120.0f * (1.0f - 0.9f * static_cast<float>(i) / static_cast<float>(polygons));
        const float cx = uniform(-10.0f, 266.0f), cy = uniform(-10.0f, 202.0f);
        char buf[256];
        std::string points;
        for (int k = 0; k < 4; ++k) {
            std::snprintf(buf, sizeof buf, "%s%.2f,%.2f", k ? " " : "", cx + uniform(-size, size) * 0.5f,
                          cy + uniform(-size, size) * 0.5f);
            points += buf;
        }
        const int grey = static_cast<int>(uniform(0.0f, 255.0f));
        if (i % 97 == 5)
            std::snprintf(buf, sizeof buf, "<polygon points=\"%s\"/>\n", points.c_str());  // no fill: black
        else if (i % 3 == 0)
            std::snprintf(buf, sizeof buf, "<polygon fill=\"#%x%x%x\" points=\"%s\"/>\n", grey >> 4, grey >> 4,
                          grey >> 4, points.c_str());
        else
            std::snprintf(buf, sizeof buf, "<polygon fill=\"#%02x%02x%02x\" points=\"%s\"/>\n", grey, grey,
                          (grey * 7) & 0xFF, points.c_str());
        svg += buf;
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

// A document that exercises what the backgrounds do not: no backdrop (transparent areas to
// defringe), strokes, gradients, hidden shapes and shapes without fill.
inline std::string fixture_mixed() {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" height=\"200\">\n"
           "<defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"1\">"
           "<stop offset=\"0\" stop-color=\"#ff0000\"/><stop offset=\"1\" stop-color=\"#0000ff\" stop-opacity=\"0.3\"/>"
           "</linearGradient>"
           "<radialGradient id=\"r\"><stop offset=\"0\" stop-color=\"#00ff00\"/><stop offset=\"1\" stop-color=\"#000\"/>"
           "</radialGradient></defs>\n"
           "<circle cx=\"80\" cy=\"80\" r=\"60\" fill=\"url(#g)\"/>\n"
           "<rect x=\"120\" y=\"30\" width=\"150\" height=\"100\" fill=\"url(#r)\" opacity=\"0.7\"/>\n"
           "<path d=\"M10 190 L150 120 L290 190 Z\" fill=\"none\" stroke=\"#203040\" stroke-width=\"6\"/>\n"
           "<ellipse cx=\"200\" cy=\"150\" rx=\"80\" ry=\"30\" fill=\"#ffcc00\" fill-opacity=\"0.4\" "
           "stroke=\"#000\" stroke-opacity=\"0.5\" stroke-width=\"3\"/>\n"
           "<rect x=\"0\" y=\"0\" width=\"40\" height=\"40\" fill=\"#f0f\" visibility=\"hidden\"/>\n"
           "<polyline points=\"20,20 60,40 100,20 140,40\" fill=\"none\" stroke=\"#0a0\" stroke-width=\"4\" "
           "stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n"
           "<rect x=\"250\" y=\"10\" width=\"40\" height=\"70\" fill=\"#fff\" fill-opacity=\"0.5\"/>\n"
           // One-pixel strips along the left and top edges: the defringe's edge rules.
           "<rect x=\"0\" y=\"100\" width=\"0.85\" height=\"60\" fill=\"#123456\"/>\n"
           "<rect x=\"150\" y=\"0\" width=\"60\" height=\"0.85\" fill=\"#654321\"/>\n"
           "</svg>\n";
}

// A logo of the player's form: 320×200 points, 11 filled paths, black unless told otherwise.
inline std::string fixture_logo(int paths = 11, const char* fill = "#000000") {
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320.000000pt\" height=\"200.000000pt\" "
        "viewBox=\"0 0 320.000000 200.000000\" preserveAspectRatio=\"xMidYMid meet\">\n"
        "<g transform=\"translate(0.000000,200.000000) scale(0.100000,-0.100000)\" fill=\"" +
        std::string(fill) + "\" stroke=\"none\">\n";
    for (int i = 0; i < paths; ++i) {
        char buf[200];
        const int x = 100 + (i % 5) * 600, y = 300 + (i / 5) * 600;
        std::snprintf(buf, sizeof buf, "<path d=\"M%d %d L%d %d L%d %d L%d %d Z\"/>\n", x, y, x + 500, y + 40, x + 460,
                      y + 520, x - 20, y + 480);
        svg += buf;
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

// Rows for the asset-table seam, pointing at texts the test keeps alive.
struct FixtureTable {
    std::string texts[EMBEDDED_ASSET_COUNT];
    EmbeddedAsset rows[EMBEDDED_ASSET_COUNT];

    FixtureTable() {
        texts[0] = fixture_background(2);
        texts[1] = fixture_background(3, 800, "#8d8d8d");
        texts[2] = fixture_background(1, 800, "#898989");
        texts[3] = fixture_logo();
        const char* names[EMBEDDED_ASSET_COUNT] = {"background2.svg", "background3.svg", "background.svg", "logo.svg"};
        for (int i = 0; i < EMBEDDED_ASSET_COUNT; ++i) refresh(i, names[i]);
    }
    void refresh(int i, const char* name) {
        rows[i] = EmbeddedAsset{name, reinterpret_cast<const unsigned char*>(texts[i].data()),
                                static_cast<uint32_t>(texts[i].size())};
    }
    void clear(int i) { rows[i].data = nullptr; }
};

// The tick source tests move by hand.
inline uint32_t fake_now = 1000;
inline uint32_t fake_ticks() { return fake_now; }

// The shapes of an image in list order.
inline std::vector<NSVGshape*> shape_list(const NSVGimage* image) {
    std::vector<NSVGshape*> out;
    for (NSVGshape* s = image->shapes; s != nullptr; s = s->next) out.push_back(s);
    return out;
}

// What one nsvgRasterize of the first q shapes gives: the reference every faster path must equal.
inline std::vector<unsigned char> full_render(NSVGimage* image, int q, int w, int h, float scale) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, 0);
    std::vector<NSVGshape*> shapes = shape_list(image);
    NSVGrasterizer* r = nsvgCreateRasterizer();
    if (q <= 0) {
        NSVGshape* head = image->shapes;
        image->shapes = nullptr;
        nsvgRasterize(r, image, 0, 0, scale, px.data(), w, h, w * 4);
        image->shapes = head;
    } else if (q < static_cast<int>(shapes.size())) {
        shapes[q - 1]->next = nullptr;
        nsvgRasterize(r, image, 0, 0, scale, px.data(), w, h, w * 4);
        shapes[q - 1]->next = shapes[q];
    } else {
        nsvgRasterize(r, image, 0, 0, scale, px.data(), w, h, w * 4);
    }
    nsvgDeleteRasterizer(r);
    return px;
}
