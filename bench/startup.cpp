/*
 * Measures the player from outside, as a spawned process with its sound going to /dev/null.
 * time_first_frame watches the album directory for the saved image of the second frame while also
 * reading the player's output, and measure_player_load samples process figures around a sleep.
 * Both wait for the same status line, end the player with an interrupt, and leave ok false with an
 * error text when a step fails.
 */
#include "startup.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "proc_stats.h"
#include "support/player_process.h"

namespace {

using Clock = std::chrono::steady_clock;

// Must match the player's own output as a substring; if that text changes, neither measurement can
// succeed.
const char* const STATUS_LINE = "Playing musicdisk. Press ESC to quit";
const std::vector<std::pair<std::string, std::string>> HEADLESS_SOUND = {{"SDL_AUDIODRIVER", "disk"},
                                                                        {"SDL_DISKAUDIOFILE", "/dev/null"}};

double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

bool ends_with(const std::string& s, const std::string& tail) {
    // The size test comes first because the subtraction would wrap for a string shorter than the
    // tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// utime + stime of the process in seconds, or -1.

}  // namespace

StartupRun time_first_frame(const std::string& player_exe) {
    StartupRun run;
    AlbumDir album("bench-start");
    // The watch has to exist before the player is spawned, or an early file could be missed.
    // Non-blocking mode lets the read loop below end once the queue is empty, and close-on-exec
    // keeps the descriptor out of the player.
    const int watch_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_fd < 0 || inotify_add_watch(watch_fd, album.disk().c_str(), IN_CREATE) < 0) {
        run.error = "inotify unavailable";
        if (watch_fd >= 0) close(watch_fd);
        return run;
    }
    auto env = HEADLESS_SOUND;
    env.push_back({"SDL_VIDEO_DUMMY_SAVE_FRAMES", "1"});

    PlayerProcess player;
    const Clock::time_point t0 = Clock::now();
    if (!player.start(player_exe, album.disk(), env)) {
        run.error = "could not start the player";
        close(watch_fd);
        return run;
    }
    bool framed = false, status = false;
    while (!framed && ms_since(t0) < 10000.0) {
        pollfd fds[2] = {{watch_fd, POLLIN, 0}, {player.out_fd, POLLIN, 0}};
        // Wakes on output or a new file, and after 5 ms at the latest so the 10 s limit is checked
        // again.
        poll(fds, 2, 5);
        if (!status) {
            player.drain();
            if (player.out.find(STATUS_LINE) != std::string::npos) {
                run.status_line_ms = ms_since(t0);
                status = true;
            }
        }
        alignas(inotify_event) char buf[4096];
        ssize_t n = 0;
        while ((n = read(watch_fd, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(p);
                // A suffix match, so the window id in the name does not matter:
                // "SDL_window1-00000002.bmp" fits.
                if (ev->len > 0 && ends_with(ev->name, "-00000002.bmp")) {
                    run.first_frame_ms = ms_since(t0);
                    framed = true;
                }
                // Events vary in size: the name's length, padding included, follows the fixed
                // header.
                p += sizeof(inotify_event) + ev->len;
            }
        }
    }
    close(watch_fd);
    // Done before the results are judged, so the player is also stopped when no frame came.
    const int exit_status = player.interrupt(std::chrono::seconds(10)).first;
    if (!framed || !status) {
        run.error = "no first frame seen; stderr: " + player.err;
        return run;
    }
    if (exit_status != 0) {
        run.error = "player exited with status " + std::to_string(exit_status);
        return run;
    }
    run.ok = true;
    return run;
}

PlayerLoad measure_player_load(const std::string& player_exe, double seconds) {
    PlayerLoad load;
    AlbumDir album("bench-load");
    PlayerProcess player;
    if (!player.start(player_exe, album.disk(), HEADLESS_SOUND) ||
        !player.wait_for_output(STATUS_LINE, std::chrono::seconds(10))) {
        load.error = "player did not start";
        return load;
    }
    const Clock::time_point t0 = Clock::now();
    // Sampled after the status line, so startup CPU time is left out. The peak RSS is a high-water
    // mark for the whole process life and does include startup.
    const double cpu0 = cpu_seconds(player.pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu1 = cpu_seconds(player.pid);
    // The measured time, not the requested one, since a sleep may overrun.
    load.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    load.peak_rss_kib = vm_hwm_kib(player.pid);
    // The /proc figures must be read before this, while the process still exists.
    const int exit_status = player.interrupt(std::chrono::seconds(10)).first;
    if (cpu0 < 0.0 || cpu1 < 0.0 || load.peak_rss_kib < 0 || exit_status != 0) {
        load.error = "could not read the player's figures (exit status " + std::to_string(exit_status) + ")";
        return load;
    }
    // 0.6 s of CPU over 10 s gives 6; several busy threads can exceed 100.
    load.cpu_percent = 100.0 * (cpu1 - cpu0) / load.seconds;
    load.ok = true;
    return load;
}
