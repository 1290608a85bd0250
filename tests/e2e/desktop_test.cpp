// The desktop in the real window: an album folder given on the command line (and remembered for
// the next start), and the notice a click on a grey row raises.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "audio/mod_fixture.h"
#include "e2e/harness.h"
#include "e2e/reference.h"
#include "player/notice_panel.h"

using namespace e2e;

namespace {

// Each test gets its own X server, started before the test body runs. The player inside a test is
// declared later than xserver, so it is stopped before the server goes away.
class Desktop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xserver.start()) << "Xvfb did not start"; }
    XServer xserver;
};

std::string read_text(const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// A row counts as drawn only if not one of its text's pixels differs from the colour. A half-drawn
// row or one in another state therefore fails.
bool row_is(const Screenshot& s, int row, bool missing, Rgb colour) {
    return mismatches(s, text_pixels(row_text(row, missing), 10, row_y(row)), colour) == 0;
}

// Runs until Static Bloom has taken over from the starter, then quits; checks what was heard:
// the whole starter piece, then the module, not the starter again.
void expect_starter_then_static_bloom(PlayerRun& p) {
    Screenshot s;
    // Row 1 in black means loaded but not yet playing; the next wait is for white, the current
    // track. Splitting the waits tells a load failure from a start failure.
    ASSERT_TRUE(p.window.wait_for([](const Screenshot& shot) { return row_is(shot, 1, false, BLACK); }, 20000, &s))
        << "Static Bloom was not loaded from the album folder; stderr: " << p.errors();
    ASSERT_TRUE(p.window.wait_for([](const Screenshot& shot) { return row_is(shot, 1, false, WHITE); }, 20000, &s))
        << "Static Bloom did not start after the starter";
    // Lets the module play on for a while, because the check at the end needs more than 2000
    // sounding frames from it.
    sleep_ms(800);
    p.window.focus();
    p.window.key("Escape");
    // The capture is read only after the player has exited, so it is no longer being written.
    ASSERT_EQ(0, p.process.wait_exit(5000)) << p.errors();

    const std::vector<Frame> capture = read_frames(p.capture_file);
    const StarterMatch m = match_starter(capture);
    ASSERT_GT(m.frames, 0u) << "the first sound in the capture is not the starter piece";
    // A match as long as the whole piece can only have begun at the piece's frame 0, so this one
    // comparison covers both its start and its end.
    EXPECT_EQ(starter_frames().size(), m.frames) << "the starter was not heard whole";
    const size_t end = m.capture_at + m.frames;
    size_t first = end;
    while (first < capture.size() && first < end + 44100 && capture[first] == Frame{0, 0}) ++first;
    // The limit is whichever comes first: the end of the capture or 44100 silent frames. Reaching
    // either means nothing followed the starter.
    ASSERT_LT(first, std::min(capture.size(), end + 44100)) << "silence for a second after the starter ended";
    const std::vector<Frame>& piece = starter_frames();
    // The length test comes first so that std::equal does not read past the end of a short
    // capture.
    EXPECT_FALSE(first + 32 <= capture.size() && std::equal(piece.begin(), piece.begin() + 32, capture.begin() + first))
        << "the starter restarted instead of the album's track";
    size_t sounding = 0;
    for (size_t i = first; i < capture.size() && i < first + 44100; ++i) sounding += !(capture[i] == Frame{0, 0});
    EXPECT_GT(sounding, 2000u);
}

}  // namespace

TEST_F(Desktop, AnAlbumGivenOnTheCommandLinePlaysAndIsRememberedForTheNextStart) {
    Album album("desktop-album");
    album.put_track("staticBloom.mo3", make_mod());
    // Somewhere with no ../tracks/ beside it: only the album folder can provide the track.
    const fs::path empty = album.root / "empty" / "cwd";
    fs::create_directories(empty);
    const fs::path remembered = album.root / "config" / "lantern" / "album";

    {
        PlayerRun p;
        ASSERT_TRUE(p.start(album, true, {album.root.string()}, empty)) << p.errors();
        expect_starter_then_static_bloom(p);
        EXPECT_EQ("", p.own_errors());
        EXPECT_EQ("Playing musicdisk. Press ESC to quit\n", p.output());
    }
    // The argument was the album's root, but what is remembered is the tracks folder inside it,
    // followed by a newline.
    EXPECT_EQ(album.tracks.string() + "\n", read_text(remembered));

    {
        PlayerRun p;
        // No argument this time and the same empty working directory, so only the remembered path
        // can lead to the track.
        ASSERT_TRUE(p.start(album, true, {}, empty)) << p.errors();
        expect_starter_then_static_bloom(p);
        EXPECT_EQ("", p.own_errors());
    }
}

TEST_F(Desktop, AClickOnAGreyRowShowsTheNoticeUntilItsCloseBox) {
    Album album("desktop-notice");
    PlayerRun p;
    ASSERT_TRUE(p.start(album, false)) << p.errors();
    const Window& w = p.window;
    ASSERT_TRUE(w.wait_for([](const Screenshot& s) { return row_is(s, 2, true, GREY); }, 20000)) << p.errors();

    Rect panel{}, close_box{};
    // 640 by 480 is also the size that shot() captures, so these layout coordinates can be used
    // directly as screenshot coordinates.
    notice_layout(640, 480, &panel, &close_box);
    const std::vector<Point> title = text_pixels("NOTICE", panel.x + 8, panel.y + 4);
    const std::vector<Point> close = text_pixels("[x]", close_box.x, close_box.y);
    // Centres the text at 6 pixels a character: 40 characters in a panel 300 wide would start (300
    // - 240) / 2 = 30 pixels from its left edge.
    const int message_x = panel.x + (panel.w - static_cast<int>(std::string(NOTICE_MESSAGE).size()) * 6) / 2;
    const std::vector<Point> message = text_pixels(NOTICE_MESSAGE, message_x, panel.y + 40);
    auto shown = [&](const Screenshot& s) {
        return mismatches(s, title, WHITE) == 0 && mismatches(s, close, WHITE) == 0 &&
               mismatches(s, message, README_TEXT) == 0 && s.at(panel.x, panel.y + 30) == WHITE;
    };
    auto gone = [&](const Screenshot& s) {
        // Every message pixel must have lost its colour, not just some, and the grey row must be
        // intact again.
        return mismatches(s, message, README_TEXT) == static_cast<int>(message.size()) && row_is(s, 2, true, GREY);
    };

    w.click(30, row_y(2) + 3);
    Screenshot s;
    ASSERT_TRUE(w.wait_for(shown, 5000, &s)) << "no notice after the click on the grey row";
    std::string why;
    sleep_ms(1500);  // many frames: it stays
    s = w.shot();
    EXPECT_TRUE(shown(s));
    // Repeats one part of shown() to get a description of the mismatch into the failure message.
    EXPECT_EQ(0, mismatches(s, message, README_TEXT, &why)) << why;

    w.click(close_box.x + 8, close_box.y + 3);
    EXPECT_TRUE(w.wait_for(gone, 5000)) << "the notice stayed after its [x] was clicked";
    w.focus();
    w.key("Escape");
    EXPECT_EQ(0, p.process.wait_exit(5000)) << p.errors();
}
