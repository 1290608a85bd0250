// For a player built for another system (the Windows build, run under Wine):
//   e2e_capture_check module <file>     writes the "disk 2" fixture module
//   e2e_capture_check <capture.raw>     judges the disk-driver capture: the starter piece bit for
//                                       bit from its first frame, then the module, not the starter
// Prints what it saw; exit 0 when it holds.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "audio/mod_fixture.h"
#include "e2e/harness.h"

using namespace e2e;

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "module") == 0) {
        const std::vector<uint8_t> mod = make_mod();
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(mod.data()), static_cast<std::streamsize>(mod.size()));
        return out ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s module <file> | %s <capture.raw>\n", argv[0], argv[0]);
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
