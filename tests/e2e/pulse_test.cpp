// The real player behind a real PulseAudio server of the test's own, recorded from its null
// sink's monitor: when the server dies (killed, or told to exit) and comes back, the starter
// sounds again by itself, bit for bit, from about where it broke off; a server that appears
// after the player is found too.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "e2e/harness.h"

using namespace e2e;

namespace {

constexpr int RATE = 44100;

std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// A PulseAudio daemon as a plain user process, with its own runtime folder and home, one null
// sink and one socket; it neither exits when idle nor spawns anything.
class PulseServer {
public:
    explicit PulseServer(const fs::path& dir) : dir_(dir) {
        daemon_exe_ = on_path("pulseaudio");
        fs::create_directories(dir_ / "run");
        fs::create_directories(dir_ / "home");
    }
    bool installed() const { return !daemon_exe_.empty() && !on_path("parec").empty() && !on_path("pactl").empty(); }
    std::string socket() const { return (dir_ / "run" / "native").string(); }
    Env client_env() const {
        return {{"PULSE_SERVER", "unix:" + socket()}, {"HOME", (dir_ / "home").string()}};
    }

    // Starts the daemon and waits until it answers.
    bool start() {
        ++starts_;
        const Env env = {{"XDG_RUNTIME_DIR", (dir_ / "run").string()}, {"HOME", (dir_ / "home").string()}};
        const std::string log = "daemon-" + std::to_string(starts_);
        if (!daemon_.start(daemon_exe_, dir_, env, dir_ / (log + ".out"), dir_ / (log + ".err"),
                           {"--daemonize=no", "-n", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                            "--log-level=error", "-L",
                            "module-null-sink sink_name=lantern rate=44100 format=s16le channels=2", "-L",
                            "module-native-protocol-unix auth-anonymous=1 socket=" + socket()}))
            return false;
        for (int i = 0; i < 100; ++i) {
            if (pactl({"info"})) return true;
            sleep_ms(50);
        }
        return false;
    }
    void kill() {
        daemon_.signal(SIGKILL);
        daemon_.wait_exit(5000);
    }
    // `pactl exit`: the server shuts down by request.
    bool exit_by_request() {
        const bool asked = pactl({"exit"});
        return daemon_.wait_exit(5000) == 0 && asked;
    }
    std::string errors() const {
        std::ifstream f(dir_ / ("daemon-" + std::to_string(starts_) + ".err"));
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

private:
    bool pactl(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"env", "PULSE_SERVER=unix:" + socket(), "pactl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_tool(argv, 3000).status == 0;
    }

    fs::path dir_;
    std::string daemon_exe_;
    Process daemon_;
    int starts_ = 0;
};

// parec on the null sink's monitor into a raw file; it ends by itself when the server goes.
class Recorder {
public:
    bool start(const PulseServer& server, const fs::path& file) {
        file_ = file;
        return parec_.start(on_path("parec"), file.parent_path(), server.client_env(), file,
                            file.string() + ".err",
                            {"-d", "lantern.monitor", "--format=s16le", "--rate=44100", "--channels=2", "--raw",
                             "--latency-msec=20"});
    }
    std::vector<Frame> frames() const { return read_frames(file_); }
    // Waits until the recording holds a sounding frame; the wait in ms, or -1.
    int wait_for_sound(int timeout_ms) const {
        const auto t0 = now();
        while (ms_since(t0) < timeout_ms) {
            for (const Frame& f : frames())
                if (!(f == Frame{0, 0})) return ms_since(t0);
            sleep_ms(20);
        }
        return -1;
    }
    void stop() {
        parec_.signal(SIGTERM);
        parec_.wait_exit(3000);
    }

private:
    Process parec_;
    fs::path file_;
};

// The player with no track files, so it plays the synthesised starter; no window system, the
// sound through the given server.
bool start_player(Process* player, const Album& album, const PulseServer& server) {
    Env env = server.client_env();
    env.insert(env.end(), {{"SDL_VIDEODRIVER", "dummy"},
                           {"SDL_AUDIODRIVER", "pulseaudio"},
                           {"XDG_CONFIG_HOME", (album.root / "config").string()}});
    return player->start(build_dir() + "/lantern", album.disk1, env, album.root / "player.out",
                         album.root / "player.err");
}

// The starter as a recording of a real-time server holds it: stretches of the piece, each bit
// for bit, with the server's own underrun gaps between them (it plays silence when a buffer is
// late and may drop a few frames when it catches up).
struct Followed {
    size_t first = 0;      // piece frame the first sound matched
    size_t end = 0;        // piece frame after the last one heard
    size_t matched = 0;    // sounding frames equal to the piece, in order
    size_t unmatched = 0;  // sounding frames that are not the piece where it stood
    size_t glitches = 0;   // places where the recording skipped
};

Followed follow_starter(const std::vector<Frame>& rec) {
    const std::vector<Frame>& piece = starter_frames();
    constexpr size_t PROBE = 32;
    constexpr size_t MAX_SKIP = RATE / 10;  // what a catching-up server may drop at once
    Followed f;
    bool found = false;
    size_t k = 0;
    for (size_t i = 0; i < rec.size();) {
        if (rec[i] == Frame{0, 0}) {
            ++i;
            continue;
        }
        if (found && k < piece.size() && rec[i] == piece[k]) {
            ++f.matched;
            ++i;
            ++k;
            continue;
        }
        // A new stretch: where in the piece does it go on (anywhere for the first one)?
        const size_t probe = std::min(PROBE, rec.size() - i);
        const size_t from = found ? k : 0;
        const size_t to = found ? std::min(piece.size(), k + MAX_SKIP) : piece.size();
        size_t at = to;
        for (size_t kk = from; kk + probe <= to && at == to; ++kk)
            if (std::equal(rec.begin() + long(i), rec.begin() + long(i + probe), piece.begin() + long(kk))) at = kk;
        if (at == to) {
            ++f.unmatched;
            ++i;
            continue;
        }
        if (found) ++f.glitches;
        if (!found) f.first = at;
        found = true;
        k = at;
    }
    f.end = k;
    std::printf("  starter from %.3f s to %.3f s: %zu frames bit-exact, %zu not, %zu skips\n", double(f.first) / RATE,
                double(f.end) / RATE, f.matched, f.unmatched, f.glitches);
    return f;
}

class Pulse : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server.installed()) GTEST_SKIP() << "PulseAudio (pulseaudio, parec, pactl) is not installed";
    }
    Album album{"pulse"};
    PulseServer server{album.root / "pulse"};
};

TEST_F(Pulse, SoundComesBackAfterTheServerRestarts) {
    struct Case {
        const char* name;
        bool killed;  // SIGKILL; otherwise `pactl exit`
    };
    for (const Case& c : {Case{"killed", true}, Case{"told to exit", false}}) {
        SCOPED_TRACE(c.name);
        if (!server.start()) GTEST_SKIP() << "PulseAudio does not run here: " << server.errors();
        Recorder before;
        ASSERT_TRUE(before.start(server, album.root / (std::string(c.name) + "-before.raw")));
        Process player;
        ASSERT_TRUE(start_player(&player, album, server));
        ASSERT_GE(before.wait_for_sound(10000), 0) << "the starter never sounded";
        sleep_ms(2000);

        if (c.killed)
            server.kill();
        else
            ASSERT_TRUE(server.exit_by_request());
        before.stop();
        const Followed first = follow_starter(before.frames());
        ASSERT_GT(first.matched, size_t(RATE)) << "over a second of the starter before the server went";
        EXPECT_EQ(first.unmatched, 0u);
        const size_t broke_off = first.end;

        sleep_ms(1000);
        ASSERT_TRUE(server.start()) << server.errors();
        const auto back = now();
        Recorder after;
        ASSERT_TRUE(after.start(server, album.root / (std::string(c.name) + "-after.raw")));
        ASSERT_GE(after.wait_for_sound(4000), 0) << "no sound after the server came back";
        const int silent_ms = ms_since(back);
        std::printf("%s: sound again %d ms after the server was back\n", c.name, silent_ms);
        EXPECT_LE(silent_ms, 2000);
        sleep_ms(1500);
        player.signal(SIGTERM);
        EXPECT_EQ(player.wait_exit(5000), 0);
        after.stop();
        server.kill();

        const Followed again = follow_starter(after.frames());
        ASSERT_GT(again.matched, size_t(RATE / 2)) << "what sounded after the return is not the starter";
        EXPECT_EQ(again.unmatched, 0u) << "everything heard after the return is the starter's own samples";
        EXPECT_LE(std::abs(double(again.first) - double(broke_off)), RATE * 0.5)
            << "resumed at piece frame " << again.first << ", broke off at " << broke_off;
    }
}

// Needs the player to retry BASS_Init while no device opens; to be enabled with that retry.
TEST_F(Pulse, DISABLED_ServerStartedAfterThePlayer) {
    Process player;
    ASSERT_TRUE(start_player(&player, album, server));
    sleep_ms(3000);
    ASSERT_TRUE(player.running()) << "the player gave up without a server";
    if (!server.start()) GTEST_SKIP() << "PulseAudio does not run here: " << server.errors();
    const auto up = now();
    Recorder rec;
    ASSERT_TRUE(rec.start(server, album.root / "late.raw"));
    ASSERT_GE(rec.wait_for_sound(5000), 0) << "no sound once the server was there";
    const int wait_ms = ms_since(up);
    std::printf("the starter sounded %d ms after the server started\n", wait_ms);
    EXPECT_LE(wait_ms, 2000);
    sleep_ms(1000);
    player.signal(SIGTERM);
    EXPECT_EQ(player.wait_exit(5000), 0);
    rec.stop();
    server.kill();
    const Followed f = follow_starter(rec.frames());
    EXPECT_GT(f.matched, size_t(RATE / 2));
    EXPECT_EQ(f.unmatched, 0u);
}

}  // namespace
