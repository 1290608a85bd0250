// The desktop's media controls against the real player in a real window, on the session bus
// dbus-run-session provides: busctl as the client, the disk driver as the ear, xdotool's media key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "audio/mod_fixture.h"
#include "e2e/harness.h"
#include "e2e/reference.h"

using namespace e2e;

namespace {

const std::string NAME = "org.mpris.MediaPlayer2.lantern";
const std::string PATH = "/org/mpris/MediaPlayer2";
const std::string PLAYER = "org.mpris.MediaPlayer2.Player";

// busctl prints the type before the value, as in s "Playing", and the needles below are written
// that way. The exit status is dropped, so a player not yet on the bus just looks like a value
// that does not match.
std::string get(const std::string& property) {
    return run_tool({"busctl", "--user", "get-property", NAME, PATH, PLAYER, property}).out;
}

int call(const std::string& interface, const std::string& method) {
    return run_tool({"busctl", "--user", "call", NAME, PATH, interface, method}).status;
}

// The last reply stays in *last, on success for further checks and on timeout for the failure
// message. The time is checked between busctl runs, so a slow run can overshoot the limit.
bool wait_property(const std::string& property, const std::string& needle, int timeout_ms, std::string* last) {
    const auto start = now();
    while (ms_since(start) < timeout_ms) {
        *last = get(property);
        if (last->find(needle) != std::string::npos) return true;
        sleep_ms(50);
    }
    return false;
}

// Frames captured from `from_byte` on, over about `ms` of playing time, that are not silent.
size_t sounding_frames_over(const PlayerRun& p, int ms) {
    // The size is taken before the sleep, so sound captured earlier is not counted.
    const uintmax_t from = file_size_or_zero(p.capture_file);
    sleep_ms(ms);
    size_t n = 0;
    for (const Frame& f : read_frames(p.capture_file, static_cast<size_t>(from))) n += !(f == Frame{0, 0});
    return n;
}

}  // namespace

TEST(Mpris, TheDesktopSeesAndDrivesThePlayer) {
    ASSERT_NE(nullptr, std::getenv("DBUS_SESSION_BUS_ADDRESS")) << "run under dbus-run-session";
    XServer xserver;
    ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
    Album album("mpris");
    album.put_track("staticBloom.mo3", make_mod());
    PlayerRun p;
    ASSERT_TRUE(p.start(album, true)) << p.errors();

    std::string last;
    ASSERT_TRUE(wait_property("PlaybackStatus", "s \"Playing\"", 20000, &last)) << last << p.errors();
    EXPECT_NE(std::string::npos, get("Metadata").find("\"xesam:title\" s \"Tide Hours\""));
    // Half a second is about 22000 frames at 44.1 kHz, so 1000 leaves ample room for quiet frames
    // and late writes.
    EXPECT_GT(sounding_frames_over(p, 500), 1000u) << "the starter is not heard";

    ASSERT_EQ(0, call(PLAYER, "PlayPause"));
    ASSERT_TRUE(wait_property("PlaybackStatus", "s \"Paused\"", 3000, &last)) << last;
    // The bus and the window must agree: the first row has to show the pause mark too.
    EXPECT_TRUE(p.window.wait_for([](const Screenshot& s) { return mark_is_pause(s, 0); }, 3000));
    sleep_ms(300);  // what the device had buffered before the pause
    EXPECT_EQ(0u, sounding_frames_over(p, 1000)) << "the sound went on while paused";

    // The media key goes in through the window instead of the bus, so resuming takes another route
    // than pausing did.
    p.window.focus();
    p.window.key("XF86AudioPlay");
    ASSERT_TRUE(wait_property("PlaybackStatus", "s \"Playing\"", 3000, &last)) << last;
    EXPECT_GT(sounding_frames_over(p, 500), 1000u) << "the starter did not resume";

    // Next is called only once the player says it can go on, since the second track may still be
    // loading while the starter plays.
    ASSERT_TRUE(wait_property("CanGoNext", "b true", 10000, &last)) << "Static Bloom never became ready: " << last;
    ASSERT_EQ(0, call(PLAYER, "Next"));
    ASSERT_TRUE(wait_property("Metadata", "\"xesam:title\" s \"Static Bloom\"", 3000, &last)) << last;
    // Title and id are read from the same reply, the one that ended the wait. Track ids count from
    // 0, so the second row is 1.
    EXPECT_NE(std::string::npos, last.find("\"mpris:trackid\" o \"/lantern/track/1\"")) << last;

    // Quit belongs to the root interface, not to the Player one the other calls use.
    ASSERT_EQ(0, call("org.mpris.MediaPlayer2", "Quit"));
    EXPECT_EQ(0, p.process.wait_exit(5000)) << p.errors();
    EXPECT_EQ("", p.own_errors());
}
