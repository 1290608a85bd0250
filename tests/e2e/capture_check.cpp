// For a player built for another system (the Windows build, run under Wine):
//   e2e_capture_check module <file>     writes the "disk 2" fixture module
//   e2e_capture_check <capture.raw>     judges the disk-driver capture: the starter piece bit for
//                                       bit from its first frame, then the module, not the starter
//   e2e_capture_check export <folder>   judges `lantern --export <folder>` of that album: the
//                                       starter's FLAC decodes to the piece bit for bit, the module's
//                                       lasts as long as the module, both tagged
// Prints what it saw; exit 0 when it holds.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "audio/mod_fixture.h"
#include "e2e/harness.h"
#include "export/export_files.h"

using namespace e2e;

namespace {

int judge_export(const fs::path& folder) {
    const FlacContents starter = flac_contents(folder / "01 - Tide Hours.flac");
    const FlacContents module = flac_contents(folder / "02 - Static Bloom.flac");
    const std::vector<Frame>& piece = starter_frames();
    bool same = starter.samples.size() == piece.size() * 2;
    for (size_t i = 0; same && i < piece.size(); ++i)
        same = starter.samples[2 * i] == piece[i].l && starter.samples[2 * i + 1] == piece[i].r;
    const double module_seconds = double(module.samples.size() / 2) / 44100.0;
    const std::string title = flac_tags(folder / "02 - Static Bloom.flac")["TITLE"];
    std::printf("export: starter %zu frames, %s; module %.2f s (expected %.2f), titled '%s'\n",
                starter.samples.size() / 2, same ? "the piece bit for bit" : "NOT the piece", module_seconds,
                64 * 6 / 50.0, title.c_str());
    const bool ok = starter.ok && module.ok && same && std::abs(module_seconds - 64 * 6 / 50.0) < 0.1 &&
                    title == "Static Bloom";
    std::printf("%s\n", ok ? "ok" : "FAIL: the export is not what the player plays");
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "module") == 0) {
        const std::vector<uint8_t> mod = make_mod();
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(mod.data()), static_cast<std::streamsize>(mod.size()));
        return out ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "export") == 0) return judge_export(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s module <file> | %s <capture.raw> | %s export <folder>\n", argv[0], argv[0],
                     argv[0]);
        return 2;
    }
    const std::vector<Frame> capture = read_frames(argv[1]);
    const std::vector<Frame>& piece = starter_frames();
    const StarterMatch m = match_starter(capture);
    std::printf("capture: %zu frames; starter from piece frame %zu at capture frame %zu, %zu of %zu frames equal\n",
                capture.size(), m.piece_at, m.capture_at, m.frames, piece.size());
    if (m.piece_at != 0 || m.frames != piece.size()) {
        std::printf("FAIL: the capture does not hold the whole starter piece bit for bit\n");
        return 1;
    }
    const size_t end = m.capture_at + m.frames;
    size_t first = end;
    while (first < capture.size() && first < end + 44100 && capture[first] == Frame{0, 0}) ++first;
    size_t sounding = 0;
    for (size_t i = first; i < capture.size() && i < first + 44100; ++i) sounding += !(capture[i] == Frame{0, 0});
    const bool starter_again =
        first + 32 <= capture.size() && std::equal(piece.begin(), piece.begin() + 32, capture.begin() + first);
    std::printf("after the starter: first sound %zu frames later, %zu sounding frames in the next second%s\n",
                first - end, sounding, starter_again ? ", and it is the starter again" : "");
    if (sounding < 2000 || starter_again) {
        std::printf("FAIL: no module played after the starter\n");
        return 1;
    }
    std::printf("ok\n");
    return 0;
}
