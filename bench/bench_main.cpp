// lantern-bench: the real frame over a scripted session, the reveal against a full NanoSVG
// re-render, the starter synthesis and the player's start-up, in one run. Prints a table and,
// as its last line, one JSON object with the headline figures. `--window` instead runs the
// player in a real X window (window_run.h) and reports what a listener gets.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "audio/starter_synth.h"
#include "session.h"
#include "startup.h"
#include "window_run.h"
#include "support/crc32.h"

namespace {

// CRC of the image after its header, compared in main after each synthesis run. It must change
// whenever the synthesised samples do, and the printed table spells out the same figure.
constexpr uint32_t STARTER_SAMPLES_CRC = 0xD8517CBCu;
constexpr int WAV_HEADER_BYTES = 44;
// Used when the caller gives no filter. The anchors keep bg_full_down and bg_top_down out, and
// [01] takes both arguments of logo_frame. Each name here is looked up again in main, so a
// benchmark dropped from this list turns its row into NaN.
const char* const DEFAULT_FILTER = "--benchmark_filter=^(nanosvg_798|bg_full|bg_top|bg_worst|logo_frame/[01])$";

// By default everything but the window runs is on. Each --no flag turns one part off; its figures
// then reach the JSON as null.
struct Options {
    bool session = true, startup = true, load = true, gbench = true;
    bool window = false;  // the real-window runs instead of everything else
    double window_seconds = 12.0;
    int synth_runs = 5;
    int startup_runs = 5;
    double load_seconds = 10.0;
    std::string output = "640x480";  // window size of the frame session, WxH
};

// Keeps the console output of Google Benchmark and remembers each run by name.
class CaptureReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, Run> runs;
    // Called by the library as results come in. The base call still prints the usual table; the
    // copy lets main fetch figures by name afterwards. A later run of the same name replaces the
    // earlier one.
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& r : reports) runs[r.benchmark_name()] = r;
    }
};

// Nearest-rank percentile of an unsorted sample; NaN when empty.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return std::nan("");
    std::sort(v.begin(), v.end());
    // Five values at p 50 give ceil(2.5) = 3, the third smallest; 1200 values at p 99 give rank
    // 1188. The clamp lifts rank 0, which p 0 would give, to 1, so rank - 1 stays a valid index.
    size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    rank = std::clamp<size_t>(rank, 1, v.size());
    return v[rank - 1];
}

// With an even count this is the lower of the two middle values, not their mean: four values give
// rank 2.
double median(const std::vector<double>& v) { return percentile(v, 50.0); }

// The error_code overload does not throw: on failure the result is an empty string, and the
// sibling paths built from it in main become bare relative names.
std::string self_exe() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

// Milliseconds per re-render from the reveal benchmarks' CPU-time counter.
double per_render_ms(const CaptureReporter& rep, const std::string& name) {
    // NaN means the benchmark did not run or set no such counter, as when a filter leaves it out
    // or it was skipped. The counter is an inverted rate, so it holds seconds per re-render:
    // 0.0015 becomes 1.5 ms.
    const auto it = rep.runs.find(name);
    if (it == rep.runs.end()) return std::nan("");
    const auto c = it->second.counters.find("per_render");
    return c == it->second.counters.end() ? std::nan("") : c->second.value * 1000.0;
}

// CPU time of one iteration, converted from the unit the benchmark was registered with. For a run
// in microseconds, 2500 * 1e3 / 1e6 gives 2.5 ms.
double cpu_ms(const CaptureReporter& rep, const std::string& name) {
    const auto it = rep.runs.find(name);
    if (it == rep.runs.end()) return std::nan("");
    return it->second.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
           benchmark::GetTimeUnitMultiplier(it->second.time_unit);
}

// As cpu_ms, but in real time, which also counts any wait for another thread.
double wall_ms(const CaptureReporter& rep, const std::string& name) {
    const auto it = rep.runs.find(name);
    if (it == rep.runs.end()) return std::nan("");
    return it->second.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
           benchmark::GetTimeUnitMultiplier(it->second.time_unit);
}

// JSON has no NaN, so a figure that was not measured is written as null and its key stays in
// place.
std::string json_number(double v) {
    if (std::isnan(v)) return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// Takes out the bench's own flags and packs the rest to the front of argv, shrinking *argc, so
// that main can hand them to Google Benchmark. Packing in place works because kept never passes i.
// Text that is no number reads as 0 and is then raised to the option's minimum; synth_runs may be
// 0, which leaves its median NaN.
Options parse_options(int* argc, char** argv) {
    Options o;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const std::string a = argv[i];
        if (a == "--no-session") o.session = false;
        else if (a == "--no-startup") o.startup = false;
        else if (a == "--no-load") o.load = false;
        else if (a == "--no-gbench") o.gbench = false;
        else if (a == "--window") o.window = true;
        else if (a.rfind("--window-seconds=", 0) == 0) o.window_seconds = std::max(1.0, std::atof(a.c_str() + 17));
        else if (a.rfind("--synth-runs=", 0) == 0) o.synth_runs = std::max(0, std::atoi(a.c_str() + 13));
        else if (a.rfind("--startup-runs=", 0) == 0) o.startup_runs = std::max(1, std::atoi(a.c_str() + 15));
        else if (a.rfind("--load-seconds=", 0) == 0) o.load_seconds = std::max(1.0, std::atof(a.c_str() + 15));
        else if (a.rfind("--output=", 0) == 0) o.output = a.substr(9);
        else if (a == "--output" && i + 1 < *argc) o.output = argv[++i];
        else argv[kept++] = argv[i];
    }
    *argc = kept;
    return o;
}

// The player as a listener gets it: its own X server, the window and fullscreen, presents timed from
// outside, each beside the bare paced program measured the same way in the same run.
int run_window_mode(const std::string& player, const std::string& bare, const std::string& probe, double seconds) {
    struct Case {
        const char* name;
        WindowProgram program;
        bool fullscreen;
        const char* json;  // prefix of its JSON fields
    };
    const WindowProgram lantern{player, "Playing musicdisk. Press ESC to quit"};
    // This text is the line bare_window.cpp prints and flushes once its texture exists, so the two
    // must change together.
    const WindowProgram bare_program{bare, "bare window ready"};
    // Player and bare alternate, so a change in the machine's load falls on both.
    const Case cases[4] = {{"640x480 window", lantern, false, "window"},
                           {"  bare program", bare_program, false, "bare_window"},
                           {"fullscreen 1920x1080", lantern, true, "full"},
                           {"  bare program", bare_program, true, "bare_full"}};
    // runs[i] belongs to cases[i]; the table and the JSON below rely on the shared index.
    WindowRun runs[4];
    bool all_ok = true;
    for (int i = 0; i < 4; ++i) {
        std::fprintf(stderr, "real window: %s%s, %.0f s...\n", cases[i].name, cases[i].fullscreen ? " (fullscreen)" : "",
                     seconds);
        runs[i] = run_window(cases[i].program, probe, cases[i].fullscreen, seconds);
        // A failed case does not stop the others. It loses its table row, its JSON fields become
        // null and the exit status becomes 1.
        if (!runs[i].ok) {
            std::fprintf(stderr, "%s failed: %s\n", cases[i].name, runs[i].error.c_str());
            all_ok = false;
        }
    }
    std::printf("\nlantern-bench --window: under Xvfb 1920x1080 + openbox, presents timed by a preload probe; the bare\n"
                "program fills a 640x480 streaming texture, shows it scaled as the player does and sleeps to 60 Hz\n");
    if (!runs[0].renderer.empty()) std::printf("  %s\n", runs[0].renderer.c_str());
    std::printf("  %-22s %6s %8s %8s %8s %8s %9s %6s %9s\n", "", "frames", "mean ms", "p50 ms", "p95 ms", "max ms",
                "<=2ms off", "cores", "peak MiB");
    for (int i = 0; i < 4; ++i) {
        const WindowRun& r = runs[i];
        if (!r.ok) continue;
        std::printf("  %-22s %6zu %8.3f %8.3f %8.3f %8.3f %8.1f%% %6.3f %9.1f\n", cases[i].name, r.intervals, r.mean_ms,
                    r.p50_ms, r.p95_ms, r.max_ms, r.within_2ms_pct, r.cpu_cores,
                    static_cast<double>(r.peak_rss_kib) / 1024.0);
    }
    if (!all_ok) std::printf("SOME MEASUREMENTS FAILED: see standard error\n");
    auto field = [](const WindowRun& r, double v) { return json_number(r.ok ? v : std::nan("")); };
    std::string json = "{";
    for (int i = 0; i < 4; ++i) {
        const WindowRun& r = runs[i];
        // Opens the quote that the suffixes below close, so "window" yields the key
        // "window_mean_ms". Each case adds four fields.
        const std::string p = std::string("\"") + cases[i].json;
        json += (i > 0 ? ", " : "") + p + "_mean_ms\": " + field(r, r.mean_ms) + ", " + p +
                "_within_2ms_pct\": " + field(r, r.within_2ms_pct) + ", " + p + "_cores\": " + field(r, r.cpu_cores) +
                ", " + p + "_peak_mib\": " + field(r, static_cast<double>(r.peak_rss_kib) / 1024.0);
    }
    std::printf("%s}\n", json.c_str());
    return all_ok ? 0 : 1;
}

}  // namespace

// Runs the parts one after another, so that they do not compete for the processor, and prints the
// tables only once all have finished. A failed part clears all_ok and the rest go on.
int main(int argc, char** argv) {
    const char* mode = std::getenv("LANTERN_BENCH_MODE");
    // Comes before any option is read: with this variable set, the process is the session child
    // and does nothing else.
    if (mode != nullptr && std::strcmp(mode, "session") == 0) return session_child_main();

    // The last argument 0 keeps a driver the caller has already chosen. Processes started later
    // inherit these settings.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const Options opt = parse_options(&argc, argv);
    int output_w = 0, output_h = 0;
    // The numbers serve only as a check; the session gets the text itself. "640" fills one field
    // and is refused. Status 2 sets a usage error apart from a failed measurement.
    if (std::sscanf(opt.output.c_str(), "%dx%d", &output_w, &output_h) != 2 || output_w < 1 || output_h < 1) {
        std::fprintf(stderr, "--output wants WxH, such as 1920x1080\n");
        return 2;
    }
    const std::string exe = self_exe();
    // The player is looked for beside this executable, not on the PATH.
    const std::string player = (std::filesystem::path(exe).parent_path() / "lantern").string();
    if (opt.window) {
        const std::string probe = (std::filesystem::path(exe).parent_path() / "liblantern-present-probe.so").string();
        const std::string bare = (std::filesystem::path(exe).parent_path() / "lantern-bare-window").string();
        return run_window_mode(player, bare, probe, opt.window_seconds);
    }
    bool all_ok = true;

    SessionResult session;
    if (opt.session) {
        std::fprintf(stderr, "session: 20 s of the real frame...\n");
        session = run_session(exe, opt.output);
        if (!session.ok) {
            std::fprintf(stderr, "session failed: %s\n", session.error.c_str());
            all_ok = false;
        }
    }

    std::vector<double> synth_ms;
    bool synth_exact = true;
    for (int i = 0; i < opt.synth_runs; ++i) {
        uint8_t* image = nullptr;
        const auto t0 = std::chrono::steady_clock::now();
        const int32_t size = synth_starter_wav(&image);
        // The clock is read before the CRC is worked out, so checking does not count as synthesis
        // time.
        synth_ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        // The size is compared first: on a mismatch the CRC is not computed, so it reads only an
        // image of the full length.
        if (size != STARTER_WAV_BYTES ||
            crc32_of(image + WAV_HEADER_BYTES, static_cast<size_t>(STARTER_WAV_BYTES - WAV_HEADER_BYTES)) !=
                STARTER_SAMPLES_CRC)
            synth_exact = false;
        // The caller owns the image, and a new one is made on each run.
        std::free(image);
    }
    if (!synth_exact) all_ok = false;

    std::vector<double> first_frame, status_line;
    if (opt.startup) {
        std::fprintf(stderr, "start-up: %d spawns of %s...\n", opt.startup_runs, player.c_str());
        for (int i = 0; i < opt.startup_runs; ++i) {
            const StartupRun run = time_first_frame(player);
            if (!run.ok) {
                std::fprintf(stderr, "start-up run failed: %s\n", run.error.c_str());
                all_ok = false;
                // A failed spawn adds to neither list, so both keep the same length and the
                // medians cover successful runs only.
                continue;
            }
            first_frame.push_back(run.first_frame_ms);
            status_line.push_back(run.status_line_ms);
        }
    }

    PlayerLoad load;
    if (opt.load) {
        std::fprintf(stderr, "player load: %.0f s of playback...\n", opt.load_seconds);
        load = measure_player_load(player, opt.load_seconds);
        if (!load.ok) {
            std::fprintf(stderr, "player load failed: %s\n", load.error.c_str());
            all_ok = false;
        }
    }

    // Stays empty when the benchmarks are off; the lookups below then give NaN.
    CaptureReporter reporter;
    if (opt.gbench) {
        std::vector<char*> args(argv, argv + argc);
        bool filtered = false;
        // Compares the 18 characters of the flag's name, so a filter with any value stops the
        // default from being added.
        for (int i = 1; i < argc; ++i) filtered |= std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
        if (!filtered) args.push_back(const_cast<char*>(DEFAULT_FILTER));
        // Initialize takes the flags it knows out of args and lowers n to match.
        int n = static_cast<int>(args.size());
        benchmark::Initialize(&n, args.data());
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
    }

    // Pools the frames of all phases, so the whole-session percentiles weigh each frame equally
    // and are not averages of the phases' percentiles.
    std::vector<double> all_frames;
    for (const auto& v : session.frame_ms) all_frames.insert(all_frames.end(), v.begin(), v.end());
    const double bg_top = per_render_ms(reporter, "bg_top");
    const double bg_full = per_render_ms(reporter, "bg_full");

    std::printf("\nlantern-bench: 640x480 frame shown at %s, software renderer, headless\n", opt.output.c_str());
    if (opt.session) {
        std::printf("\nReal frame (player_frame, the pacing sleep excluded), 20 s session\n");
        std::printf("  %-34s %7s %8s %8s %8s\n", "stretch", "frames", "p50 ms", "p99 ms", "max ms");
        // Indexed by phase like session.frame_ms, so the order here must follow the phase numbers.
        const char* names[PHASE_COUNT] = {"starter playing (background 3)", "module playing (background 1)",
                                          "README viewer open, scrolling"};
        auto row = [](const char* name, const std::vector<double>& v) {
            std::printf("  %-34s %7zu %8.3f %8.3f %8.3f\n", name, v.size(), percentile(v, 50), percentile(v, 99),
                        percentile(v, 100));
        };
        for (int p = 0; p < PHASE_COUNT; ++p) row(names[p], session.frame_ms[p]);
        row("whole session", all_frames);
        for (const std::string& c : session.checks) std::printf("  check: %s\n", c.c_str());
    }
    if (opt.gbench) {
        std::printf("\nBackground re-render, 9-11 s into the sweep (CPU ms per re-render)\n");
        std::printf("  %-34s %8.3f\n", "full NanoSVG re-render (bg_full)", bg_full);
        // The share is the kept canvas's cost against the full one: 1.2 ms beside 4.8 ms prints
        // 25.0 %.
        std::printf("  %-34s %8.3f  (%.1f %% of full)\n", "reveal re-render (bg_top)", bg_top, 100.0 * bg_top / bg_full);
        // These two do one render per iteration, so the iteration time is the figure itself;
        // bg_top and bg_full do many and need the counter. bg_worst alternates its step down and
        // its step up, so it shows their mean.
        std::printf("  %-34s %8.3f\n", "NanoSVG alone, 798 shapes", cpu_ms(reporter, "nanosvg_798"));
        std::printf("  %-34s %8.3f\n", "dearest reveal step (bg_worst)", cpu_ms(reporter, "bg_worst"));
        std::printf("\nLogo step alone, texture and its copy (ms per frame)\n");
        // The suffix is the benchmark's argument: 0 draws each picture in its own frame, 1 lets
        // the helper draw ahead.
        std::printf("  %-34s %8.3f\n", "drawing its own picture", wall_ms(reporter, "logo_frame/0"));
        std::printf("  %-34s %8.3f\n", "picture drawn ahead, 18 ms apart", wall_ms(reporter, "logo_frame/1"));
    }
    std::printf("\nStarter synthesis: median %.1f ms over %zu runs, samples %s\n", median(synth_ms), synth_ms.size(),
                synth_exact ? "exact (CRC 0xD8517CBC)" : "WRONG");
    if (opt.startup)
        std::printf("Start-up, no track files: status line %.1f ms, first frame %.1f ms (median of %zu)\n",
                    median(status_line), median(first_frame), first_frame.size());
    if (opt.load && load.ok)
        std::printf("Player over %.1f s of playback: CPU %.1f %% of one core, peak RSS %.1f MiB\n", load.seconds,
                    load.cpu_percent, static_cast<double>(load.peak_rss_kib) / 1024.0);
    if (!all_ok) std::printf("SOME MEASUREMENTS FAILED: see standard error\n");

    // Printed after failures too, with the same seven keys, so a reader can take the last line of
    // the output without knowing which parts ran.
    std::printf("{\"frame_p50_ms\": %s, \"frame_p99_ms\": %s, \"frame_max_ms\": %s, \"bg_top_ms\": %s, "
                "\"bg_full_ms\": %s, \"synth_ms\": %s, \"first_frame_ms\": %s}\n",
                json_number(percentile(all_frames, 50)).c_str(), json_number(percentile(all_frames, 99)).c_str(),
                json_number(percentile(all_frames, 100)).c_str(), json_number(bg_top).c_str(),
                json_number(bg_full).c_str(), json_number(median(synth_ms)).c_str(),
                json_number(median(first_frame)).c_str());
    return all_ok ? 0 : 1;
}
