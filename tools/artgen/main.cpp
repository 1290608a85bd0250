// artgen: regenerates the player's background and logo SVG documents, deterministically.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "fit.h"
#include "logo.h"
#include "scenes.h"
#include "svg_out.h"

namespace {

struct Background {
    const char* file;
    // Matched exactly by --only and used as the stem of the preview file names.
    const char* name;
    SceneFn scene;
    // One grey level for all three channels. It goes both to the fitter and to the SVG backdrop
    // rectangle, so one value keeps the two in step.
    unsigned backdrop;
    int colour_budget;
    bool opacity_each;
    // Fixed for each picture, so a repeated run hands the fitter the same seed.
    uint64_t seed;
};

const Background BACKGROUNDS[] = {
    {"background.svg", "ironworks", scene_ironworks, 0x89, 0, false, 0x1ea7c0de01ULL},
    {"background2.svg", "antenna", scene_antenna, 0x81, 0, false, 0x1ea7c0de02ULL},
    {"background3.svg", "tide", scene_tide, 0x8d, 130, true, 0x1ea7c0de03ULL},
};

void usage()
{
    std::fputs("usage: artgen ASSETS_DIR [--preview DIR] [--only NAME] [--quick]\n"
               "  NAME: ironworks, antenna, tide or logo\n",
               stderr);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        usage();
        return 2;
    }
    std::string assets = argv[1], preview, only;
    bool quick = false;
    for (int i = 2; i < argc; ++i) {
        // The i + 1 < argc test makes a trailing --preview with no value fall through to the usage
        // message instead of reading past the arguments.
        if (!std::strcmp(argv[i], "--preview") && i + 1 < argc) preview = argv[++i];
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc) only = argv[++i];
        else if (!std::strcmp(argv[i], "--quick")) quick = true;
        else {
            usage();
            return 2;
        }
    }

    for (const Background& bg : BACKGROUNDS) {
        if (!only.empty() && only != bg.name) continue;
        auto start = std::chrono::steady_clock::now();
        FitOptions opt;
        opt.backdrop = uint8_t(bg.backdrop);
        opt.colour_budget = bg.colour_budget;
        opt.seed = bg.seed;
        // Must come before the width and height below, which are derived from opt.res: at 1 the
        // target is 256 x 192 pixels.
        if (quick) opt.random_tries = 40, opt.climbs = 1, opt.max_age = 60, opt.res = 1;
        opt.width = int(256 * opt.res);
        opt.height = int(192 * opt.res);
        // 4 x 4 samples are averaged for each pixel, so scene edges reach the fitter already
        // softened.
        std::vector<float> target = render_scene(bg.scene, opt.width, opt.height, opt.res, 4);
        std::vector<float> fitted;
        std::vector<Quad> quads = fit_quads(target, opt, &fitted);
        std::string svg = background_svg(quads, bg.backdrop, bg.opacity_each);
        std::string path = assets + "/" + bg.file;
        if (!write_file(path, svg)) {
            std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
            return 1;
        }
        int coloured = 0;
        // A quad counts once if its channels differ: (90, 90, 90) adds 0 and (90, 80, 80) adds 1.
        for (const Quad& q : quads) coloured += (q.r != q.g || q.g != q.b);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%s: %zu polygons (%d coloured), %zu bytes, %.1f s\n", bg.file, quads.size(), coloured,
                    svg.size(), secs);
        if (!preview.empty()) {
            write_ppm(preview + "/" + bg.name + "-target.ppm", target, opt.width, opt.height);
            write_ppm(preview + "/" + bg.name + "-fit.ppm", fitted, opt.width, opt.height);
        }
    }
    // The logo has no table row, so it is handled apart: it is made when --only is absent or names
    // logo.
    if (only.empty() || only == "logo") {
        std::string svg = logo_svg();
        std::string path = assets + "/logo.svg";
        if (!write_file(path, svg)) {
            std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("logo.svg: %zu bytes\n", svg.size());
    }
    return 0;
}
