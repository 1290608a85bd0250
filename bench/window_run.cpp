/*
 * Measures how evenly a program presents frames in an X window. run_window starts Xvfb, then
 * openbox, then the program with the probe preloaded, lets it settle, and brackets a sleep with
 * clock and CPU readings. After the program has ended, the probe's log is cut to that bracket and
 * turned into intervals, percentiles and a share near the 60 Hz period. The log's stamps and
 * monotonic_ns must therefore share one clock and unit.
 */
#include "window_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "proc_stats.h"
#include "support/display_number.h"
#include "support/player_process.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double NOMINAL_PERIOD_MS = 1000.0 / 60.0;  // Xvfb reports no refresh rate: the player uses 60 Hz
constexpr double SETTLE_SECONDS = 2.0;

// A child that is killed and reaped with the object.
struct Child {
    pid_t pid = -1;
    ~Child() {
        // The test matters: a failed fork leaves -1 here, and kill with -1 would signal every
        // process we may signal. Hand the object on by pointer, as a copy would signal the same
        // pid twice.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

pid_t spawn_quiet(const std::vector<std::string>& args, const std::string& display, int keep_fd) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        // A keep_fd of zero or more marks the X server itself, which gets no DISPLAY. The
        // descriptor needs no other care, since one made by pipe() stays open across exec.
        if (keep_fd < 0) setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when exec fails. _exit skips the exit handlers and buffered output that
        // fork copied from the parent.
        _exit(127);
    }
    return pid;
}

// Xvfb on a display number it picks (-displayfd); "" when it did not come up.
std::string start_xvfb(Child* server) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    server->pid = spawn_quiet({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24",
                               "-nolisten", "tcp", "-noreset"},
                              "", fds[1]);
    // With our write end closed, a server that dies early ends the pipe instead of leaving the
    // reader waiting.
    close(fds[1]);
    return read_display_number(fds[0]);
}


std::vector<long long> read_stamps(const std::string& file) {
    // A missing file yields an empty list, which run_window later reports as too few presents.
    std::ifstream in(file);
    std::vector<long long> stamps;
    long long t = 0;
    while (in >> t) stamps.push_back(t);
    return stamps;
}

long long monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Takes a sorted copy, so the caller's order is kept. With 10 values, 50 gives rank 5 and 95 gives
// ceil(9.5), rank 10. The list must not be empty; run_window makes sure of at least 10 intervals.
double nearest_rank(std::vector<double> v, double pct) {
    std::sort(v.begin(), v.end());
    size_t rank = static_cast<size_t>(std::ceil(pct / 100.0 * static_cast<double>(v.size())));
    rank = std::clamp<size_t>(rank, 1, v.size());
    return v[rank - 1];
}

}  // namespace

WindowRun run_window(const WindowProgram& program, const std::string& probe_so, bool fullscreen, double seconds) {
    WindowRun run;
    // Declared before the album and the player so that they are destroyed last, the window manager
    // ahead of the server it is connected to.
    Child server, wm;
    const std::string display = start_xvfb(&server);
    if (display.empty()) {
        run.error = "Xvfb did not start";
        return run;
    }
    // Fullscreen needs a window manager; the window gets one too, as on a desktop.
    wm.pid = spawn_quiet({"openbox"}, display, -1);
    // Nothing tells us when openbox is ready, so it gets a fixed head start.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    AlbumDir album(fullscreen ? "bench-window-full" : "bench-window");
    const std::string stamps_file = (album.root / "presents.txt").string();
    PlayerProcess player;
    const std::vector<std::pair<std::string, std::string>> env = {
        {"SDL_VIDEODRIVER", ""},  // unset for SDL: the driver a listener's desktop gets
        {"DISPLAY", display},
        {"SDL_AUDIODRIVER", "disk"},
        {"SDL_DISKAUDIOFILE", "/dev/null"},
        {"LD_PRELOAD", probe_so},
        {"LANTERN_PRESENT_LOG", stamps_file},
        {"LANTERN_SHOW_RENDERER", "1"}};
    std::vector<std::string> args;
    if (fullscreen) args.push_back("--fullscreen");
    if (!player.start(program.exe, album.disk(), env, args) ||
        !player.wait_for_output(program.ready_line, std::chrono::seconds(10))) {
        player.drain();
        run.error = program.exe + " did not start; stderr: " + player.err;
        return run;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(SETTLE_SECONDS));
    // The clock is read outside the two CPU samples, so the wall time covers the whole span in
    // which CPU was counted.
    const long long from_ns = monotonic_ns();
    const double cpu0 = cpu_seconds(player.pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu1 = cpu_seconds(player.pid);
    const long long to_ns = monotonic_ns();
    run.seconds = static_cast<double>(to_ns - from_ns) / 1e9;
    run.peak_rss_kib = vm_hwm_kib(player.pid);
    const int exit_status = player.interrupt(std::chrono::seconds(10)).first;
    // Looked up before the failure check, so the renderer is filled in for failed figures too.
    // Without a closing newline, substr simply runs to the end of the text.
    const size_t line_at = player.err.find("lantern: renderer ");
    if (line_at != std::string::npos) run.renderer = player.err.substr(line_at, player.err.find('\n', line_at) - line_at);
    if (cpu0 < 0.0 || cpu1 < 0.0 || run.peak_rss_kib < 0 || exit_status != 0) {
        run.error = "could not read the player's figures (exit status " + std::to_string(exit_status) + ")";
        return run;
    }
    std::vector<long long> stamps;
    // Drops presents from startup, settling and shutdown, which the log also holds.
    for (long long t : read_stamps(stamps_file))
        if (t >= from_ns && t <= to_ns) stamps.push_back(t);
    std::vector<double> intervals;
    // Each stamp after the first gives one interval, in milliseconds: stamps 16,700,000 ns apart
    // give 16.7.
    for (size_t i = 1; i < stamps.size(); ++i) intervals.push_back(static_cast<double>(stamps[i] - stamps[i - 1]) / 1e6);
    if (intervals.size() < 10) {
        run.error = "too few presents seen (" + std::to_string(stamps.size()) + "): is the probe preloaded?";
        return run;
    }
    double sum = 0.0;
    size_t near = 0;
    for (double v : intervals) {
        sum += v;
        // Counts intervals from about 14.67 to 18.67 ms; a missed refresh, at about 33.3 ms, falls
        // outside.
        if (std::fabs(v - NOMINAL_PERIOD_MS) <= 2.0) ++near;
    }
    run.intervals = intervals.size();
    run.mean_ms = sum / static_cast<double>(intervals.size());
    run.within_2ms_pct = 100.0 * static_cast<double>(near) / static_cast<double>(intervals.size());
    run.p50_ms = nearest_rank(intervals, 50);
    run.p95_ms = nearest_rank(intervals, 95);
    // Rank 100 is the last sorted value, the longest interval.
    run.max_ms = nearest_rank(intervals, 100);
    // In cores, not percent: 2.5 s of CPU over 10 s is 0.25.
    run.cpu_cores = (cpu1 - cpu0) / run.seconds;
    run.ok = true;
    return run;
}
