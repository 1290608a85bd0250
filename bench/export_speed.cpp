// lantern-export-bench: `lantern --export` (FLAC) against Debian's `openmpt123 --render` (16-bit
// WAV) on the same module, side by side in one run. The module is given, or a generated one
// (tests/audio/dense_mod_fixture.h). It is the album's only file, under the starter's name, so the export
// renders exactly that module and nothing is synthesised. Prints both times (the best of each,
// runs alternating) and their ratio; exit status 1 when the export takes over 1.25 times as long.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/dense_mod_fixture.h"
#include "support/os.h"

namespace fs = std::filesystem;

namespace {

constexpr double LIMIT = 1.25;

double run_seconds(const std::string& command) {
    const auto t0 = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (status != 0) {
        std::fprintf(stderr, "export-bench: failed (%d): %s\n", status, command.c_str());
        std::exit(1);
    }
    return s;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::string given;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--runs=", 0) == 0) {
            runs = std::max(1, std::atoi(a.c_str() + 7));
        } else {
            given = a;
        }
    }
    char* base = SDL_GetBasePath();
    const fs::path lantern = fs::path(base != nullptr ? base : "./") / "lantern";
    SDL_free(base);

    const fs::path root = make_temp_dir("lantern-export-bench");
    fs::create_directories(root / "album" / "tracks");
    fs::create_directories(root / "config");
    const fs::path module = root / "album" / "tracks" / "tide.mo3";
    if (given.empty()) {
        const std::vector<uint8_t> image = make_dense_mod();
        std::ofstream(module, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    } else {
        fs::copy_file(given, module);
    }
    const fs::path copy = root / "module.bin";  // openmpt123 writes its WAV beside its input
    fs::copy_file(module, copy);

    const std::string export_command = "XDG_CONFIG_HOME=" + quoted(root / "config") + " " + quoted(lantern) +
                                       " --export " + quoted(root / "out") + " " + quoted(root / "album") + " >/dev/null";
    const std::string openmpt_command =
        "openmpt123 --quiet --render --force --no-float --samplerate 44100 " + quoted(copy) + " >/dev/null";
    std::vector<double> exports, renders;
    for (int i = 0; i < runs; ++i) {
        exports.push_back(run_seconds(export_command));
        renders.push_back(run_seconds(openmpt_command));
    }
    const double e = *std::min_element(exports.begin(), exports.end());
    const double r = *std::min_element(renders.begin(), renders.end());
    const uintmax_t flac_bytes = fs::file_size(root / "out" / "01 - Tide Hours.flac");
    const uintmax_t wav_bytes = fs::file_size(fs::path(copy.string() + ".wav"));
    std::printf("module: %s, %.1f s of audio\n", given.empty() ? "generated 8-channel MOD" : given.c_str(),
                double(wav_bytes - 44) / (44100.0 * 4));
    std::printf("lantern --export (FLAC):   %.3f s  (best of %d; %ju bytes)\n", e, runs, flac_bytes);
    std::printf("openmpt123 --render (WAV): %.3f s  (best of %d; %ju bytes)\n", r, runs, wav_bytes);
    std::printf("ratio %.2f (limit %.2f): %s\n", e / r, LIMIT, e <= LIMIT * r ? "ok" : "TOO SLOW");
    std::error_code ec;
    fs::remove_all(root, ec);
    return e <= LIMIT * r ? 0 : 1;
}
