// Desktop media controls on a private session bus (the suite runs under dbus-run-session):
// busctl and gdbus as the clients, the module polled as the frame polls it.
#include "os/mpris.h"
#include "album/settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// Drives the media control module from outside: client processes read properties, call methods and
// watch signals while the test thread polls the bus. Data goes two ways: mpris_publish() hands a
// snapshot to the module, from which clients are answered, and mpris_poll() hands back the
// commands that clients caused. Client runs one such process without blocking, and
// serve_until_done() alternates between polling and checking it, since a client waiting for a
// reply would hang if the test simply waited for it. The last tests take the bus away, before
// opening and while connected.
bool operator==(const MprisCommand& a, const MprisCommand& b) { return a.kind == b.kind && a.value == b.value; }
// Lets a failed comparison show kind and value instead of raw bytes. Like the operator above it
// stands outside the unnamed namespace, where argument-dependent lookup from gtest and std::vector
// finds it.
void PrintTo(const MprisCommand& c, std::ostream* os) { *os << "{" << c.kind << ", " << c.value << "}"; }

namespace {

// A client process whose stdout is collected while the caller keeps the bus served.
struct Client {
    // -1 means there is no child to signal or wait for: none was started, or it has been reaped.
    pid_t pid = -1;
    // The read end of the child's stdout, owned here and closed by the destructor; -1 if no pipe
    // was made.
    int fd = -1;
    std::string out;

    explicit Client(const std::vector<std::string>& args) {
        int p[2];
        // With both handles left at -1, done() keeps answering -1, so a caller's loop runs to its
        // deadline and reports the client as unfinished.
        if (pipe(p) != 0) return;
        pid = fork();
        if (pid == 0) {
            // Only stdout is redirected; the client's error messages still go to the test's own
            // stderr.
            dup2(p[1], STDOUT_FILENO);
            close(p[0]);
            close(p[1]);
            // execvp() wants a null-terminated array of mutable pointers. They point into args,
            // which outlives the call, and exec does not write through them.
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            // Reached only if exec failed. _exit() skips the exit handlers and stdio buffers
            // copied from the test process, and 127 is the shell's status for a command that was
            // not found.
            _exit(127);
        }
        close(p[1]);
        fd = p[0];
        // A blocking read would stop the thread that has to serve the bus while the client waits
        // for its answer: neither would move again.
        fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    // Takes what is in the pipe now. The loop ends on 0, when the writer has closed, and on -1,
    // which is also how an empty non-blocking pipe answers.
    void drain() {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    }
    // Exit status once it ended, -1 while it runs.
    int done() {
        int status = 0;
        // WNOHANG makes this a check, not a wait. The status is given once: after the child is
        // reaped, later calls return -1 again, so the caller must keep the first result.
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            // Read again after the end, because the client may have written its last output since
            // the previous drain.
            drain();
            // An exit with 3 gives 3; death by SIGTERM, signal 15, gives 128 + 15 = 143, so a
            // killed client cannot pass for a successful one.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        drain();
        return -1;
    }
    ~Client() {
        // Ends clients that do not stop by themselves, such as the signal monitor, and those cut
        // off by a deadline. The wait keeps them from staying behind as zombies.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (fd >= 0) close(fd);
    }
};

// Keeps the bus served (as frames would) until the client ends; commands land in *commands.
struct Served {
    // The client's exit status, or -1 if it was still running when the ten seconds were over.
    int status;
    std::string out;
};
Served serve_until_done(MprisBus* bus, const std::vector<std::string>& args, std::vector<MprisCommand>* commands) {
    Client client(args);
    const auto end = std::chrono::steady_clock::now() + 10s;
    int status = -1;
    while (status < 0 && std::chrono::steady_clock::now() < end) {
        MprisCommand got[MPRIS_QUEUE_SIZE];
        const int n = mpris_poll(bus, got, MPRIS_QUEUE_SIZE);
        // Commands are appended, so they keep their order across polls. Callers that only read
        // properties pass null and the commands are dropped.
        if (commands != nullptr) commands->insert(commands->end(), got, got + n);
        // Checked after the poll, so whatever the last turn handed over is already stored when the
        // loop stops.
        status = client.done();
        std::this_thread::sleep_for(2ms);
    }
    return {status, client.out};
}

// busctl takes service, object path, interface and property in this order, and prints the type
// signature before the value, as in "b true" and a newline. The expected strings below are written
// in that form.
std::vector<std::string> get_property(const char* interface, const char* name) {
    return {"busctl", "--user", "get-property", "org.mpris.MediaPlayer2.lantern", "/org/mpris/MediaPlayer2", interface, name};
}

// The common starting state: track 1, 183.5 s long, 4.25 s in, with times in microseconds. Tests
// change single fields of their own copy, so a difference seen by the client can be put down to
// that field.
MprisSnapshot playing_static_bloom() {
    MprisSnapshot s{};
    s.status = MPRIS_PLAYING;
    s.track = 1;
    std::snprintf(s.title, sizeof s.title, "%s", "Static Bloom");
    s.length_us = 183500000;
    s.position_us = 4250000;
    s.can_go_next = 1;
    s.can_go_previous = 1;
    s.loop_status = REPEAT_TRACK;
    s.volume = 0.8;
    s.can_seek = 1;
    // Starts above zero, so a zeroed counter is not mistaken for this state; the signal test
    // raises it to announce a seek.
    s.seek_serial = 3;
    return s;
}

std::vector<std::string> busctl(std::vector<std::string> args) {
    // "--" so that a negative number is an argument, not an option.
    args.insert(args.begin(), {"busctl", "--user", "--"});
    return args;
}

// Tells only whether an address is set, not whether a bus answers there; the check that
// mpris_open() gives a bus covers that.
bool session_bus_given() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

}  // namespace

TEST(Mpris, ServesTheRootAndPlayerPropertiesFromTheSnapshot) {
    ASSERT_TRUE(session_bus_given()) << "run under dbus-run-session";
    MprisBus* bus = mpris_open();
    ASSERT_NE(nullptr, bus);
    EXPECT_STREQ("org.mpris.MediaPlayer2.lantern", mpris_bus_name(bus));
    mpris_publish(bus, playing_static_bloom());

    struct Case {
        const char* interface;
        const char* name;
        const char* expected;
    };
    const char* root = "org.mpris.MediaPlayer2";
    const char* player = "org.mpris.MediaPlayer2.Player";
    // Covers both interfaces on the same object. The metadata line shows the mapping from the
    // snapshot: track 1 becomes the object path /lantern/track/1, and length_us appears unchanged
    // as a 64-bit "x".
    const Case cases[] = {
        {root, "Identity", "s \"LANTERN.KLX\"\n"},
        {root, "DesktopEntry", "s \"lantern\"\n"},
        {root, "CanQuit", "b true\n"},
        {root, "CanRaise", "b false\n"},
        {root, "HasTrackList", "b false\n"},
        {player, "PlaybackStatus", "s \"Playing\"\n"},
        {player, "Metadata",
         "a{sv} 5 \"mpris:trackid\" o \"/lantern/track/1\" \"mpris:length\" x 183500000 \"xesam:title\" s \"Static "
         "Bloom\" \"xesam:artist\" as 1 \"TAPE.HUM\" \"xesam:album\" s \"LANTERN.KLX\"\n"},
        {player, "Position", "x 4250000\n"},
        {player, "CanPlay", "b true\n"},
        {player, "CanPause", "b true\n"},
        {player, "CanGoNext", "b true\n"},
        {player, "CanGoPrevious", "b true\n"},
        {player, "CanControl", "b true\n"},
        {player, "CanSeek", "b true\n"},
        {player, "LoopStatus", "s \"Track\"\n"},
        {player, "Volume", "d 0.8\n"},
        {player, "Rate", "d 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Served r = serve_until_done(bus, get_property(c.interface, c.name), nullptr);
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(c.expected, r.out);
    }

    // Zeroed apart from three fields, so there is no title, length, volume or ability to seek.
    // Track -1 stands for no track: the metadata shrinks from five entries to the NoTrack id
    // alone, and CanPlay turns false.
    MprisSnapshot idle{};
    idle.status = MPRIS_PAUSED;
    idle.track = -1;
    idle.loop_status = REPEAT_OFF;
    mpris_publish(bus, idle);
    EXPECT_EQ("b false\n", serve_until_done(bus, get_property(player, "CanSeek"), nullptr).out);
    EXPECT_EQ("s \"None\"\n", serve_until_done(bus, get_property(player, "LoopStatus"), nullptr).out);
    EXPECT_EQ("d 0\n", serve_until_done(bus, get_property(player, "Volume"), nullptr).out);
    EXPECT_EQ("s \"Paused\"\n", serve_until_done(bus, get_property(player, "PlaybackStatus"), nullptr).out);
    EXPECT_EQ("a{sv} 1 \"mpris:trackid\" o \"/org/mpris/MediaPlayer2/TrackList/NoTrack\"\n",
              serve_until_done(bus, get_property(player, "Metadata"), nullptr).out);
    EXPECT_EQ("b false\n", serve_until_done(bus, get_property(player, "CanPlay"), nullptr).out);
    mpris_close(bus);
}

TEST(Mpris, MethodCallsArriveAsCommandsInOrder) {
    ASSERT_TRUE(session_bus_given()) << "run under dbus-run-session";
    MprisBus* bus = mpris_open();
    ASSERT_NE(nullptr, bus);
    mpris_publish(bus, playing_static_bloom());

    struct Case {
        const char* interface;
        const char* method;
        MprisCommandKind command;  // MPRIS_NONE: answered, nothing queued
    };
    const Case cases[] = {
        {"org.mpris.MediaPlayer2.Player", "PlayPause", MPRIS_PLAY_PAUSE},
        {"org.mpris.MediaPlayer2.Player", "Play", MPRIS_PLAY},
        {"org.mpris.MediaPlayer2.Player", "Pause", MPRIS_PAUSE},
        {"org.mpris.MediaPlayer2.Player", "Stop", MPRIS_STOP},
        {"org.mpris.MediaPlayer2.Player", "Next", MPRIS_NEXT},
        {"org.mpris.MediaPlayer2.Player", "Previous", MPRIS_PREVIOUS},
        {"org.mpris.MediaPlayer2", "Quit", MPRIS_QUIT},
        {"org.mpris.MediaPlayer2", "Raise", MPRIS_NONE},
    };
    // The list is new for each call, so a command left over from one method would show up as an
    // extra entry in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        std::vector<MprisCommand> commands;
        const Served r = serve_until_done(bus,
                                          {"busctl", "--user", "call", "org.mpris.MediaPlayer2.lantern",
                                           "/org/mpris/MediaPlayer2", c.interface, c.method},
                                          &commands);
        EXPECT_EQ(0, r.status);
        // Raise still succeeds although CanRaise reads false; it just leaves nothing for the
        // player to do.
        if (c.command == MPRIS_NONE) {
            EXPECT_TRUE(commands.empty());
        } else {
            // These methods take no arguments, so the value beside the kind stays 0.
            EXPECT_EQ((std::vector<MprisCommand>{MprisCommand{c.command, 0}}), commands);
        }
    }

    // gdbus as a second client; several calls queue up between two polls and come out in order.
    std::vector<MprisCommand> commands;
    Client next({"gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.lantern", "--object-path",
                 "/org/mpris/MediaPlayer2", "--method", "org.mpris.MediaPlayer2.Player.Next"});
    const auto end = std::chrono::steady_clock::now() + 10s;
    int status = -1;
    while (status < 0 && std::chrono::steady_clock::now() < end) {
        // The loop is written out here to poll with a buffer of two in place of the full queue
        // size.
        MprisCommand got[2];
        const int n = mpris_poll(bus, got, 2);
        commands.insert(commands.end(), got, got + n);
        status = next.done();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(0, status);
    EXPECT_EQ((std::vector<MprisCommand>{MprisCommand{MPRIS_NEXT, 0}}), commands);

    // busctl turns an error reply into a nonzero exit status, which tells a refused call from one
    // that is answered and ignored, like Raise above.
    const Served seek = serve_until_done(bus,
                                         {"busctl", "--user", "call", "org.mpris.MediaPlayer2.lantern",
                                          "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", "OpenUri", "s",
                                          "file:///elsewhere.mo3"},
                                         nullptr);
    EXPECT_NE(0, seek.status);  // refused with an error, not silently accepted
    mpris_close(bus);
}

// Seeking and the writable properties arrive as commands with their values; what the interface
// says to ignore queues nothing, and a LoopStatus it does not name is refused.
TEST(Mpris, SeeksAndPropertyWritesArriveAsCommandsWithTheirValues) {
    ASSERT_TRUE(session_bus_given()) << "run under dbus-run-session";
    MprisBus* bus = mpris_open();
    ASSERT_NE(nullptr, bus);
    MprisSnapshot s = playing_static_bloom();  // track 1, 183.5 s long, can seek
    mpris_publish(bus, s);

    const std::string name = "org.mpris.MediaPlayer2.lantern";
    const std::string path = "/org/mpris/MediaPlayer2";
    const std::string player = "org.mpris.MediaPlayer2.Player";
    // Puts the target in front, so {"Seek", "x", "5000000"} becomes a full busctl call. The word
    // after the method is its D-Bus signature: "x" is a 64-bit integer, "ox" an object path
    // followed by one.
    auto call = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"call", name, path, player});
        return busctl(args);
    };
    auto set = [&](const char* property, const char* type, const char* value) {
        return busctl({"set-property", name, path, player, property, type, value});
    };
    struct Case {
        const char* label;
        std::vector<std::string> args;
        int can_seek;  // the snapshot's, while the call is served
        bool refused;  // an error reply
        std::vector<MprisCommand> commands;
    };
    // Ignored requests succeed with an empty command list; refused ones fail. Positions are
    // accepted up to and including the length: 183500000 passes, 183500001 is ignored. Volume
    // arrives as a whole percentage: 0.336 gives 33.6 and so 34, and 1.7 is clamped to 100. Loop
    // words are matched by exact case.
    const Case cases[] = {
        {"Seek forward", call({"Seek", "x", "5000000"}), 1, false, {{MPRIS_SEEK, 5000000}}},
        {"Seek back", call({"Seek", "x", "-3000000"}), 1, false, {{MPRIS_SEEK, -3000000}}},
        {"Seek while nothing can seek", call({"Seek", "x", "5000000"}), 0, false, {}},
        {"SetPosition", call({"SetPosition", "ox", "/lantern/track/1", "30000000"}), 1, false,
         {{MPRIS_SET_POSITION, 30000000}}},
        {"SetPosition to the very end", call({"SetPosition", "ox", "/lantern/track/1", "183500000"}), 1, false,
         {{MPRIS_SET_POSITION, 183500000}}},
        {"SetPosition of another track", call({"SetPosition", "ox", "/lantern/track/2", "30000000"}), 1, false, {}},
        {"SetPosition of no track",
         call({"SetPosition", "ox", "/org/mpris/MediaPlayer2/TrackList/NoTrack", "0"}), 1, false, {}},
        {"SetPosition before the start", call({"SetPosition", "ox", "/lantern/track/1", "-1"}), 1, false, {}},
        {"SetPosition past the end", call({"SetPosition", "ox", "/lantern/track/1", "183500001"}), 1, false, {}},
        {"SetPosition while nothing can seek", call({"SetPosition", "ox", "/lantern/track/1", "0"}), 0, false, {}},
        {"Volume half", set("Volume", "d", "0.5"), 1, false, {{MPRIS_SET_VOLUME, 50}}},
        {"Volume rounds", set("Volume", "d", "0.336"), 1, false, {{MPRIS_SET_VOLUME, 34}}},
        {"Volume above 1 clamps", set("Volume", "d", "1.7"), 1, false, {{MPRIS_SET_VOLUME, 100}}},
        {"Volume below 0 clamps", set("Volume", "d", "-0.2"), 1, false, {{MPRIS_SET_VOLUME, 0}}},
        {"LoopStatus Track", set("LoopStatus", "s", "Track"), 1, false, {{MPRIS_SET_LOOP, REPEAT_TRACK}}},
        {"LoopStatus None", set("LoopStatus", "s", "None"), 0, false, {{MPRIS_SET_LOOP, REPEAT_OFF}}},
        {"LoopStatus Playlist", set("LoopStatus", "s", "Playlist"), 1, false, {{MPRIS_SET_LOOP, REPEAT_ALBUM}}},
        {"LoopStatus of another word", set("LoopStatus", "s", "Shuffle"), 1, true, {}},
        {"LoopStatus in lower case", set("LoopStatus", "s", "track"), 1, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Published again before each call, so a case with seeking switched off does not affect
        // the one after it.
        s.can_seek = c.can_seek;
        mpris_publish(bus, s);
        std::vector<MprisCommand> commands;
        const Served r = serve_until_done(bus, c.args, &commands);
        // Compares two truth values: any nonzero status counts as a refusal, and the number is
        // printed only on failure.
        EXPECT_EQ(c.refused, r.status != 0) << r.status;
        EXPECT_EQ(c.commands, commands);
    }
    mpris_close(bus);
}

// What a client writes reads back once the player took it and published it.
TEST(Mpris, LoopStatusAndVolumeReadBackAfterThePlayerTookThem) {
    ASSERT_TRUE(session_bus_given()) << "run under dbus-run-session";
    MprisBus* bus = mpris_open();
    ASSERT_NE(nullptr, bus);
    MprisSnapshot s = playing_static_bloom();
    mpris_publish(bus, s);
    const std::string name = "org.mpris.MediaPlayer2.lantern";
    const std::string path = "/org/mpris/MediaPlayer2";
    const std::string player = "org.mpris.MediaPlayer2.Player";

    struct Case {
        const char* property;
        const char* type;
        const char* value;
        const char* read_back;
    };
    const Case cases[] = {
        {"LoopStatus", "s", "None", "s \"None\"\n"},
        {"LoopStatus", "s", "Playlist", "s \"Playlist\"\n"},
        {"LoopStatus", "s", "Track", "s \"Track\"\n"},
        {"Volume", "d", "0.5", "d 0.5\n"},
        {"Volume", "d", "1.7", "d 1\n"},
        {"Volume", "d", "0", "d 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " " + c.value);
        std::vector<MprisCommand> commands;
        ASSERT_EQ(0, serve_until_done(bus, busctl({"set-property", name, path, player, c.property, c.type, c.value}),
                                      &commands)
                         .status);
        // Must stop the test, since commands[0] is read next and an empty list has no such
        // element.
        ASSERT_EQ(1u, commands.size());
        // As the player would: take the command, then publish its new state.
        if (commands[0].kind == MPRIS_SET_LOOP) s.loop_status = static_cast<int32_t>(commands[0].value);
        // Back from percent to the fraction clients see: 50 becomes 0.5. A written 1.7 arrives as
        // 100 and therefore reads back as 1, not as what was sent.
        if (commands[0].kind == MPRIS_SET_VOLUME) s.volume = static_cast<double>(commands[0].value) / 100.0;
        // The snapshot carries over between cases, so each publish changes just the property that
        // was written.
        mpris_publish(bus, s);
        EXPECT_EQ(c.read_back, serve_until_done(bus, get_property(player.c_str(), c.property), nullptr).out);
    }
    mpris_close(bus);
}

TEST(Mpris, SignalsChangesOfStatusAndTrackButNotOfPosition) {
    ASSERT_TRUE(session_bus_given()) << "run under dbus-run-session";
    MprisBus* bus = mpris_open();
    ASSERT_NE(nullptr, bus);
    MprisSnapshot s = playing_static_bloom();
    mpris_publish(bus, s);

    // Runs through the whole test and is ended by its destructor, also when an assertion returns
    // early.
    Client monitor({"gdbus", "monitor", "--session", "--dest", "org.mpris.MediaPlayer2.lantern"});
    // Serves the bus and collects the monitor's output until the text turns up or ten seconds
    // pass. It searches everything printed so far, so a needle must be text that no earlier step
    // has produced.
    auto wait_for = [&](const std::string& needle) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            MprisCommand ignored[4];
            mpris_poll(bus, ignored, 4);
            monitor.done();
            if (monitor.out.find(needle) != std::string::npos) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    };
    // gdbus reports its own name before watching: its match rule is in place from then on.
    ASSERT_TRUE(wait_for("Monitoring signals")) << monitor.out;
    std::this_thread::sleep_for(200ms);

    s.position_us += 1000000;  // position alone: no signal
    mpris_publish(bus, s);
    s.status = MPRIS_PAUSED;
    mpris_publish(bus, s);
    ASSERT_TRUE(wait_for("'Paused'")) << monitor.out;
    // Signals from one sender arrive in order, so one caused by the position change would already
    // be printed ahead of 'Paused' and make this count 2.
    EXPECT_EQ(1u, [&] {
        size_t n = 0;
        for (size_t at = monitor.out.find("PropertiesChanged"); at != std::string::npos;
             at = monitor.out.find("PropertiesChanged", at + 1))
            ++n;
        return n;
    }()) << monitor.out;
    // The signal names what changed and leaves out the rest: a pause does not send the track's
    // metadata again.
    EXPECT_EQ(std::string::npos, monitor.out.find("'Metadata'")) << monitor.out;

    s.track = 2;
    std::snprintf(s.title, sizeof s.title, "%s", "Iron Lullaby");
    mpris_publish(bus, s);
    ASSERT_TRUE(wait_for("Iron Lullaby")) << monitor.out;
    EXPECT_NE(std::string::npos, monitor.out.find("/lantern/track/2")) << monitor.out;

    // Loop status, volume and seeking are changed one at a time, and each is waited for before the
    // next, so every one must cause a signal by itself.
    s.loop_status = REPEAT_OFF;
    mpris_publish(bus, s);
    ASSERT_TRUE(wait_for("'LoopStatus': <'None'>")) << monitor.out;
    s.volume = 0.25;
    mpris_publish(bus, s);
    ASSERT_TRUE(wait_for("'Volume': <0.25>")) << monitor.out;
    s.can_seek = 0;
    mpris_publish(bus, s);
    ASSERT_TRUE(wait_for("'CanSeek': <false>")) << monitor.out;
    // The position has moved by a second since the start, but seek_serial is still 3, and it is
    // the serial that announces a jump.
    EXPECT_EQ(std::string::npos, monitor.out.find("Seeked")) << "a position moving on is no seek\n" << monitor.out;

    // A seek (or a track starting over) is told with the new position, and only once.
    s.can_seek = 1;
    s.position_us = 30000000;
    // The serial goes from 3 to 4 and is then published twice. The second publish brings nothing
    // new and must stay silent.
    ++s.seek_serial;
    mpris_publish(bus, s);
    mpris_publish(bus, s);
    ASSERT_TRUE(wait_for("Seeked (int64 30000000,)")) << monitor.out;
    s.position_us = 0;
    // A jump to 0 needs its own serial step, now 5, to be announced.
    ++s.seek_serial;
    mpris_publish(bus, s);
    ASSERT_TRUE(wait_for("Seeked (int64 0,)")) << monitor.out;
    // Counted after the later signal has arrived, so a duplicate from the second publish would be
    // in the output by now.
    EXPECT_EQ(1u, [&] {
        size_t n = 0;
        for (size_t at = monitor.out.find("Seeked (int64 30000000,)"); at != std::string::npos;
             at = monitor.out.find("Seeked (int64 30000000,)", at + 1))
            ++n;
        return n;
    }()) << monitor.out;
    mpris_close(bus);
}

// The first bus holds the plain name, so the second falls back to one with the process id. Both
// live in this process, which is why getpid() gives the expected suffix.
TEST(Mpris, ASecondPlayerTakesAnInstanceName) {
    ASSERT_TRUE(session_bus_given()) << "run under dbus-run-session";
    MprisBus* first = mpris_open();
    MprisBus* second = mpris_open();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("org.mpris.MediaPlayer2.lantern", mpris_bus_name(first));
    EXPECT_EQ("org.mpris.MediaPlayer2.lantern.instance" + std::to_string(getpid()), mpris_bus_name(second));
    mpris_close(second);
    mpris_close(first);
}

TEST(Mpris, NoSessionBusMeansNothingAndNoWords) {
    const char* saved_address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied at once, because a pointer from getenv() may no longer hold the old value after the
    // environment is changed. The pointer itself is kept only to tell unset from empty.
    const std::string address = saved_address != nullptr ? saved_address : "";
    const char* saved_runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string runtime = saved_runtime != nullptr ? saved_runtime : "";
    // An empty runtime folder closes the other way to a bus: a client without an address may look
    // for a socket there. The process id keeps parallel runs apart.
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / ("lantern-nobus-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", empty.c_str(), 1);

    // gtest redirects the file descriptors themselves, so words printed by a library underneath
    // would be caught too.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    MprisBus* bus = mpris_open();
    MprisCommand got[4];
    // The bus is expected to be null here, so this and the next two calls show that the player can
    // make its usual calls without checking for one.
    const int n = mpris_poll(bus, got, 4);
    mpris_publish(bus, playing_static_bloom());
    mpris_close(bus);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    // Put back before the results are checked, as later tests in this process need the session
    // bus. A variable that was unset is removed again, not set to an empty string.
    if (saved_address != nullptr) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (saved_runtime != nullptr) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    std::filesystem::remove_all(empty);

    EXPECT_EQ(nullptr, bus);
    EXPECT_EQ(0, n);
    EXPECT_EQ("", out);
    EXPECT_EQ("", err);
}

TEST(Mpris, ABusThatGoesAwayLeavesThePlayerGoingOn) {
    // A bus of its own, so it can be taken away.
    Client daemon({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
    const auto end = std::chrono::steady_clock::now() + 10s;
    // The address counts as complete only when its newline has come; stopping at the first bytes
    // could leave it cut short. done() is called here for its draining.
    while (daemon.out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        daemon.done();
        std::this_thread::sleep_for(5ms);
    }
    const std::string address = daemon.out.substr(0, daemon.out.find('\n'));
    ASSERT_FALSE(address.empty());
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved_address = saved != nullptr ? saved : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    MprisBus* bus = mpris_open();
    // The variable points at the private bus just while mpris_open() connects. It is restored
    // before the assertion, which could otherwise leave the test with the wrong address in place.
    if (saved != nullptr) setenv("DBUS_SESSION_BUS_ADDRESS", saved_address.c_str(), 1);
    ASSERT_NE(nullptr, bus);
    EXPECT_EQ(1, mpris_connected(bus));

    // SIGKILL gives the daemon no chance to say goodbye, so the module has to notice the loss from
    // the broken connection.
    kill(daemon.pid, SIGKILL);
    waitpid(daemon.pid, nullptr, 0);
    // The child is already reaped here, so the destructor must not signal or wait for a process id
    // that may belong to another process by then.
    daemon.pid = -1;

    MprisSnapshot s = playing_static_bloom();
    int polls = 0;
    // The loss need not show on the first poll, so the loop goes on until it does. The limit of
    // 500 turns, at least a second of sleeping, keeps a module that never notices from hanging the
    // test.
    while (mpris_connected(bus) && polls < 500) {
        MprisCommand got[4];
        EXPECT_EQ(0, mpris_poll(bus, got, 4));
        // Alternates the status so that each publish has a change to announce, which makes the
        // module try to send on the dead connection.
        s.status = s.status == MPRIS_PLAYING ? MPRIS_PAUSED : MPRIS_PLAYING;
        mpris_publish(bus, s);
        ++polls;
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(0, mpris_connected(bus));
    // After the loss the name is an empty string, not null, so callers can still print or compare
    // it.
    EXPECT_STREQ("", mpris_bus_name(bus));
    MprisCommand got[4];
    // The player keeps calling the module after the loss, so polling must still give nothing, and
    // publishing and closing must still work on the same handle.
    EXPECT_EQ(0, mpris_poll(bus, got, 4));
    mpris_publish(bus, s);
    mpris_close(bus);
}
