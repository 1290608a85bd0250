// A program in a real X window as a listener runs it: its own Xvfb at 1920x1080 with openbox,
// the renderer the player picks itself, every SDL_RenderPresent timestamped from outside by the
// present-probe preload library, CPU from /proc and the peak RSS.
#pragma once

#include <string>

struct WindowRun {
    bool ok = false;
    std::string error;
    std::string renderer;         // the player's own renderer line (LANTERN_SHOW_RENDERER=1)
    size_t intervals = 0;         // present-to-present intervals measured
    double mean_ms = 0.0;         // mean present interval
    double p50_ms = 0.0, p95_ms = 0.0, max_ms = 0.0;
    double within_2ms_pct = 0.0;  // share of intervals within 2 ms of the 60 Hz period
    double cpu_cores = 0.0;       // user + system time over wall time
    long peak_rss_kib = 0;        // VmHWM at the end
    double seconds = 0.0;
};

// What runs in the window: the player, or the bare paced program (bare_window.cpp) measured beside it.
struct WindowProgram {
    std::string exe;
    std::string ready_line;  // printed on standard output once it draws
};

// Runs `program` with `probe_so` preloaded for `seconds` after a 2 s settling time; in fullscreen
// with `fullscreen` (its --fullscreen), else in its 640x480 window.
WindowRun run_window(const WindowProgram& program, const std::string& probe_so, bool fullscreen, double seconds);
