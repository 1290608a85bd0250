// What reaches the speaker, captured by SDL's disk driver from the real binary: the starter piece
// bit for bit, then a module that arrived on "disk 2" while the player ran, after the starter's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "audio/mod_fixture.h"
#include "audio/starter_synth.h"
#include "e2e/harness.h"
#include "e2e/reference.h"

using namespace e2e;

namespace {

bool rows_are(const Screenshot& s, int white, int black_row, std::initializer_list<int> missing) {
    if (mismatches(s, text_pixels(row_text(white, false), 10, row_y(white)), WHITE) != 0) return false;
    if (black_row >= 0 && mismatches(s, text_pixels(row_text(black_row, false), 10, row_y(black_row)), BLACK) != 0)
        return false;
    for (int r : missing)
        if (mismatches(s, text_pixels(row_text(r, true), 10, row_y(r)), GREY) != 0) return false;
    return true;
}

class Sound : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xserver.start()) << "Xvfb did not start"; }
    XServer xserver;
};

}  // namespace

TEST_F(Sound, StarterBitExactThenDiskTwoTrackAfterItsEnd) {
    ASSERT_EQ(static_cast<size_t>(SYNTH_FRAMES), starter_frames().size());
    Album album("sound");
    PlayerRun p;
    ASSERT_TRUE(p.start(album, true)) << p.errors();
    const Window& w = p.window;

    // Disk 1 only: the starter plays, the first poll marks the other four missing.
    ASSERT_TRUE(w.wait_for([](const Screenshot& s) { return rows_are(s, 0, -1, {1, 2, 3, 4}); }, 20000))
        << p.errors();
    const auto started = now();

    // "Disk 2" arrives with Static Bloom: found at a later poll, loaded, listed as ready.
    album.put_track("staticBloom.mo3", make_mod());
    const auto placed = now();
    ASSERT_TRUE(w.wait_for([](const Screenshot& s) { return rows_are(s, 0, 1, {2, 3, 4}); }, 9000));
    const int found_ms = ms_since(placed);
    std::printf("disk 2 track ready on screen %d ms after it was placed\n", found_ms);
    EXPECT_LE(found_ms, 7000) << "poll interval 5 s, plus loading and screenshot latency";

    // Late in the starter, when the picture is well built up: the screenshot for the notes.
    if (ms_since(started) < 9500) sleep_ms(9500 - ms_since(started));
    EXPECT_TRUE(w.save_png(build_dir() + "/tests/e2e-screenshot.png"));

    // The starter ends after 12 s and the player moves on to the new track by itself.
    Screenshot s;
    ASSERT_TRUE(w.wait_for([](const Screenshot& shot) { return rows_are(shot, 1, 0, {2, 3, 4}); }, 12000, &s))
        << "the next track did not start after the starter";
    sleep_ms(800);
    w.focus();
    w.key("Escape");
    ASSERT_EQ(0, p.process.wait_exit(5000)) << p.errors();

    const std::vector<Frame> capture = read_frames(p.capture_file);
    const StarterMatch m = match_starter(capture);
    std::printf("capture: %zu frames; starter from piece frame %zu at capture frame %zu, %zu frames equal\n",
                capture.size(), m.piece_at, m.capture_at, m.frames);
    ASSERT_GT(m.frames, 0u) << "the first sound in the capture is not the starter piece";
    EXPECT_EQ(0u, m.piece_at) << "the capture began in the middle of the piece";
    ASSERT_EQ(starter_frames().size() - m.piece_at, m.frames) << "the piece differs from the synthesiser's after "
                                                              << m.frames << " frames";

    // After the piece: the module's sound, not the starter again.
    const size_t end = m.capture_at + m.frames;
    size_t first = end;
    while (first < capture.size() && first < end + 44100 && capture[first] == Frame{0, 0}) ++first;
    ASSERT_LT(first, std::min(capture.size(), end + 44100)) << "silence for a second after the starter ended";
    const std::vector<Frame>& piece = starter_frames();
    const bool starter_again =
        first + 32 <= capture.size() && std::equal(piece.begin(), piece.begin() + 32, capture.begin() + first);
    EXPECT_FALSE(starter_again) << "the starter restarted instead of the disk-2 track";
    size_t sounding = 0;
    for (size_t i = first; i < capture.size() && i < first + 44100; ++i) sounding += !(capture[i] == Frame{0, 0});
    EXPECT_GT(sounding, 2000u) << "the module's note is too short to be the fixture's square wave";
}
