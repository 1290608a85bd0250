/*
 * Runs the player as a child process on a virtual X server, and gives tests the means to operate
 * it and to read back what it shows and plays. The window work is done by external programs:
 * run_tool runs xdotool, import or xprop under a time limit, and the window methods parse the
 * output. XServer has to start first, because it sets DISPLAY in this process and children started
 * later inherit it. PlayerRun then launches the player with its files in an album's temporary
 * folder and finds its window. Captured sound lands in a raw file, which read_frames loads and
 * match_starter compares with the synthesized starter piece.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "audio/starter_synth.h"
#include "support/disk_notice.h"
#include "support/display_number.h"

extern char** environ;

namespace e2e {

std::string build_dir() {
    const char* dir = std::getenv("LANTERN_BUILD_DIR");
    return dir != nullptr ? dir : "..";
}

// The steady clock does not jump when the system time is changed, so the timeouts built on it stay
// correct.
std::chrono::steady_clock::time_point now() { return std::chrono::steady_clock::now(); }

int ms_since(std::chrono::steady_clock::time_point t) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now() - t).count());
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace {

// argv/envp arrays built before fork: the child may only make async-signal-safe calls.
struct CArgs {
    // Owns the text that ptrs points into. Changing storage later, or copying a CArgs, would leave
    // pointers to the wrong strings.
    std::vector<std::string> storage;
    std::vector<char*> ptrs;
    explicit CArgs(std::vector<std::string> items) : storage(std::move(items)) {
        for (std::string& s : storage) ptrs.push_back(s.data());
        // The exec functions find the end of the array by this null pointer.
        ptrs.push_back(nullptr);
    }
    char** get() { return ptrs.data(); }
};

// Starts from this process's own environment and lets extra override it by name. An empty value in
// extra yields "NAME=", which is set but empty, not removed.
CArgs environment_with(const Env& extra) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // Splits at the first '=' only, so "A=b=c" becomes the name A with the value "b=c".
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : extra) vars[k] = v;
    std::vector<std::string> items;
    for (const auto& [k, v] : vars) items.push_back(k + "=" + v);
    return CArgs(std::move(items));
}

// Children die with the test process, whatever ends it.
void child_common() {
    // The setting survives exec, so it also covers the program that replaces the child.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // An ignored signal stays ignored across exec. Without this reset, a SIGINT sent by a test
    // might have no effect on the player.
    signal(SIGINT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
}

// Follows the shell convention for signals: a child killed by SIGKILL (9) gives 128 + 9 = 137.
int exit_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Polls every 5 ms rather than blocking, so that the timeout can be kept. The result -1 stands for
// a timeout as well as a waitpid error, and the callers answer it with kill_and_reap. The child is
// checked before the clock, so one that has already ended is collected even with a timeout of 0.
int wait_child(pid_t pid, int timeout_ms) {
    const auto start = now();
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return exit_code(status);
        if (r < 0) return -1;
        if (ms_since(start) >= timeout_ms) return -1;
        sleep_ms(5);
    }
}

// SIGKILL cannot be caught, so the blocking waitpid comes to an end, and it leaves no zombie
// behind.
void kill_and_reap(pid_t pid) {
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace

ToolResult run_tool(const std::vector<std::string>& argv, int timeout_ms) {
    ToolResult result;
    int fds[2];
    // Close-on-exec keeps the original descriptors out of the tool. The copy that dup2 puts on
    // stdout does not have the flag and stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) return result;
    CArgs args(argv);
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        child_common();
        dup2(fds[1], STDOUT_FILENO);
        if (devnull >= 0) dup2(devnull, STDERR_FILENO);
        execvp(args.get()[0], args.get());
        // Reached only if exec failed, so a tool that is not installed shows up as status 127.
        // _exit skips the exit handlers and stdio buffers inherited from the test process.
        _exit(127);
    }
    // The parent has to give up its write end, otherwise read would never report end of file after
    // the tool exits.
    close(fds[1]);
    if (devnull >= 0) close(devnull);
    if (pid < 0) {
        close(fds[0]);
        return result;
    }
    const auto start = now();
    char buf[65536];
    bool timed_out = false;
    for (;;) {
        const int left = timeout_ms - ms_since(start);
        if (left <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR) continue;
        // When poll runs out of time it returns 0 and lands here; the next pass then finds no time
        // left and sets timed_out.
        if (r <= 0) continue;
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) {
            result.out.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            // End of file: every copy of the write end is closed, which normally means the tool is
            // finishing.
            break;
        }
    }
    close(fds[0]);
    if (timed_out) {
        kill_and_reap(pid);
        result.status = -1;
        return result;
    }
    // Output can end just before the process does, so even a used-up time limit leaves 1 ms to
    // collect the status.
    const int left = std::max(1, timeout_ms - ms_since(start));
    result.status = wait_child(pid, left);
    if (result.status == -1) kill_and_reap(pid);
    return result;
}

// ---- XServer

XServer::~XServer() {
    if (pid_ > 0) {
        // SIGTERM lets the server remove its socket and lock file; SIGKILL follows only if it has
        // not ended after 3 seconds.
        kill(pid_, SIGTERM);
        if (wait_child(pid_, 3000) == -1) kill_and_reap(pid_);
        unsetenv("DISPLAY");
    }
}

bool XServer::start(const std::string& screen) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    // Only the read end is closed on exec. Xvfb must inherit the write end, because -displayfd
    // tells it to write its chosen display number there.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // With -noreset the server keeps its state when the last client disconnects, which happens
    // often here as each xdotool call is a short-lived client.
    CArgs args({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
                "-noreset"});
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        child_common();
        if (devnull >= 0) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        execvp(args.get()[0], args.get());
        _exit(127);
    }
    close(fds[1]);
    if (devnull >= 0) close(devnull);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    // Stored before the number is read, so the destructor stops the server even when start()
    // returns false.
    pid_ = pid;
    display_ = read_display_number(fds[0]);
    if (display_.empty()) return false;
    setenv("DISPLAY", display_.c_str(), 1);
    return true;
}

// ---- Process

Process::~Process() {
    // running() reaps a child that has already ended, so the kill is aimed only at one that is
    // still alive.
    if (pid_ > 0 && running()) kill_and_reap(pid_);
}

bool Process::start(const std::string& exe, const fs::path& cwd, const Env& env, const fs::path& out_file,
                    const fs::path& err_file, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    CArgs args(std::move(argv));
    CArgs envp = environment_with(env);
    const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0 || err < 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        child_common();
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // 126 marks a working directory that could not be entered, as distinct from 127 for a
        // program that could not be run.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(args.get()[0], args.get(), envp.get());
        _exit(127);
    }
    close(out);
    close(err);
    pid_ = pid;
    return pid > 0;
}

// Ends the child one way or the other: if it is still running at the timeout it is killed and -1
// is returned. Clearing pid_ afterwards makes later calls to signal() and the destructor do
// nothing.
int Process::wait_exit(int timeout_ms) {
    if (pid_ <= 0) return -1;
    const int status = wait_child(pid_, timeout_ms);
    if (status == -1) kill_and_reap(pid_);
    pid_ = -1;
    return status;
}

bool Process::running() { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

void Process::signal(int sig) {
    if (pid_ > 0) kill(pid_, sig);
}

// ---- Album

Album::Album(const std::string& tag) {
    // The tag and process id keep albums of different tests and of parallel test processes apart.
    // Leftovers under the same name are removed first.
    root = fs::temp_directory_path() / ("lantern-e2e-" + tag + "-" + std::to_string(getpid()));
    fs::remove_all(root);
    disk1 = root / "disk1";
    tracks = root / "tracks";
    fs::create_directories(disk1);
    fs::create_directories(tracks);
}

Album::~Album() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters in a destructor.
    fs::remove_all(root, ec);
}

void Album::put_track(const std::string& name, const std::vector<uint8_t>& bytes) const {
    // Written beside the tracks folder and then renamed into it. A rename within one file system
    // is atomic, so a player looking into tracks never finds a half-written file.
    const fs::path tmp = root / (name + ".part");
    {
        // The inner block closes the stream, which flushes it before the rename.
        std::ofstream f(tmp, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    fs::rename(tmp, tracks / name);
}

std::string to_string(Rgb c) {
    std::ostringstream s;
    s << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
    return s.str();
}

// ---- Window

bool Window::find(int timeout_ms) {
    const auto start = now();
    do {
        // The pattern is anchored and its dots are escaped, so only a window with exactly this
        // title matches.
        const ToolResult r = run_tool({"xdotool", "search", "--name", "^LANTERN\\.KLX - TAPE\\.HUM$"}, 3000);
        if (r.status == 0 && !r.out.empty()) {
            id_ = r.out.substr(0, r.out.find('\n'));
            return true;
        }
        sleep_ms(50);
    } while (ms_since(start) < timeout_ms);
    return false;
}

Screenshot capture_window(const std::string& id, int w, int h) {
    Screenshot s;
    const ToolResult r = run_tool({"import", "-window", id, "-depth", "8", "rgb:-"}, 10000);
    // The output is bare pixels, 3 bytes each with no header, so a 640 by 480 window must give
    // exactly 921600 bytes. Any other length means a failed capture or a window of another size,
    // and the screenshot stays empty.
    if (r.status != 0 || r.out.size() != static_cast<size_t>(w) * h * 3u) return s;
    s.w = w;
    s.h = h;
    s.rgb.assign(r.out.begin(), r.out.end());
    return s;
}

bool WindowManager::start(const fs::path& scratch) {
    if (!process_.start("/usr/bin/openbox", scratch, {}, scratch / "openbox.out", scratch / "openbox.err",
                        {"--sm-disable"}))
        return false;
    // Ready once it has claimed the screen as the EWMH window manager.
    const auto start = now();
    do {
        const ToolResult r = run_tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 3000);
        if (r.status == 0 && r.out.find("window id") != std::string::npos) return true;
        sleep_ms(50);
    } while (ms_since(start) < 10000);
    return false;
}

bool Window::geometry(int* x, int* y, int* w, int* h) const {
    const ToolResult r = run_tool({"xdotool", "getwindowgeometry", "--shell", id_});
    if (r.status != 0) return false;
    // Each value found sets its own bit, and 1 + 2 + 4 + 8 = 15 means all four were present. On a
    // false return some of the outputs may already have been written.
    int found = 0;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") *x = value, found |= 1;
        if (key == "Y") *y = value, found |= 2;
        if (key == "WIDTH") *w = value, found |= 4;
        if (key == "HEIGHT") *h = value, found |= 8;
    }
    return found == 15;
}

Screenshot Window::shot() const { return capture_window(id_, 640, 480); }

Screenshot Window::shot(int w, int h) const { return capture_window(id_, w, h); }

bool Window::save_png(const fs::path& file) const {
    return run_tool({"import", "-window", id_, "png:" + file.string()}, 10000).status == 0;
}

// Takes at least one screenshot, whatever the timeout. The predicate sees only successful
// captures, while last receives the newest one even on failure, so a caller can report what was on
// screen.
bool Window::wait_for(const std::function<bool(const Screenshot&)>& pred, int timeout_ms, Screenshot* last, int w,
                      int h) const {
    const auto start = now();
    do {
        Screenshot s = shot(w, h);
        const bool ok = s.ok() && pred(s);
        if (last != nullptr) *last = std::move(s);
        if (ok) return true;
        sleep_ms(40);
    } while (ms_since(start) < timeout_ms);
    return false;
}

void Window::focus() const { run_tool({"xdotool", "windowfocus", "--sync", id_}); }

// No window is named, so the key goes to whichever window has the focus; call focus() first.
void Window::key(const std::string& name) const { run_tool({"xdotool", "key", name}); }

void Window::move(int x, int y) const {
    // No --sync: it waits for a motion that never comes when the pointer is already there.
    run_tool({"xdotool", "mousemove", "--window", id_, std::to_string(x), std::to_string(y), "sleep", "0.03"});
}

void Window::click(int x, int y, int hold_ms) const {
    char hold[32];
    // xdotool's sleep takes seconds: a hold_ms of 50 becomes "0.050".
    std::snprintf(hold, sizeof hold, "%.3f", hold_ms / 1000.0);
    run_tool({"xdotool", "mousemove", "--window", id_, std::to_string(x), std::to_string(y), "sleep", "0.03",
              "mousedown", "1", "sleep", hold, "mouseup", "1"});
}

void Window::button_down(int button) const { run_tool({"xdotool", "mousedown", std::to_string(button)}); }

void Window::button_up(int button) const { run_tool({"xdotool", "mouseup", std::to_string(button)}); }

// X reports the wheel as button clicks, 4 for up and 5 for down, one click for each notch.
void Window::wheel(int button, int notches) const {
    run_tool({"xdotool", "click", "--repeat", std::to_string(notches), "--delay", "60", std::to_string(button)});
}

// ---- PlayerRun

bool PlayerRun::start(const Album& album, bool capture, const std::vector<std::string>& args, const fs::path& cwd) {
    out_file = album.root / "stdout.txt";
    err_file = album.root / "stderr.txt";
    capture_file = album.root / "capture.raw";
    // The remembered album is the test's own, never the machine user's.
    Env env = {{"SDL_VIDEODRIVER", "x11"},
               {"SDL_AUDIODRIVER", capture ? "disk" : "dummy"},
               {"XDG_CONFIG_HOME", (album.root / "config").string()}};
    // SDL's disk driver writes the raw samples to the file named here instead of playing them.
    if (capture) env.emplace_back("SDL_DISKAUDIOFILE", capture_file.string());
    if (!process.start(build_dir() + "/lantern", cwd.empty() ? album.disk1 : cwd, env, out_file, err_file, args))
        return false;
    // If no window appears in time the process is left running, so its output can still be read;
    // its destructor ends it.
    return window.find(20000);
}

static std::string slurp(const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string PlayerRun::output() const { return slurp(out_file); }
std::string PlayerRun::errors() const { return slurp(err_file); }

std::string PlayerRun::own_errors() const { return without_disk_driver_notice(errors()); }

// ---- Sound

uintmax_t file_size_or_zero(const fs::path& file) {
    std::error_code ec;
    const uintmax_t n = fs::file_size(file, ec);
    // A file that does not exist yet counts as empty.
    return ec ? 0 : n;
}

std::vector<Frame> read_frames(const fs::path& file, size_t from_byte) {
    std::ifstream f(file, std::ios::binary);
    std::vector<Frame> frames;
    if (!f) return frames;
    f.seekg(0, std::ios::end);
    const auto size = static_cast<size_t>(f.tellg());
    if (size <= from_byte) return frames;
    // A frame takes 4 bytes. A partly written last frame is dropped: 1002 bytes from offset 0 give
    // 250 frames.
    const size_t count = (size - from_byte) / 4;
    frames.resize(count);
    f.seekg(static_cast<std::streamoff>(from_byte));
    f.read(reinterpret_cast<char*>(frames.data()), static_cast<std::streamsize>(count * 4));
    // Trims the result to what was really read, in case the read came up short.
    frames.resize(static_cast<size_t>(f.gcount()) / 4);
    return frames;
}

const std::vector<Frame>& starter_frames() {
    // Synthesized once, on the first call. If that fails the list stays empty, and match_starter
    // then reports no match.
    static const std::vector<Frame> frames = [] {
        std::vector<Frame> out;
        uint8_t* image = nullptr;
        if (synth_starter_wav(&image) != STARTER_WAV_BYTES) return out;
        out.resize(SYNTH_FRAMES);
        // The samples follow the 44-byte WAV header.
        std::memcpy(out.data(), image + 44, static_cast<size_t>(SYNTH_FRAMES) * 4);
        std::free(image);
        return out;
    }();
    return frames;
}

// Skips leading silence, looks for the place in the piece where the captured sound begins, and
// measures how far the two agree. With 5 silent frames before a complete piece of 1000, the result
// is capture_at 5, piece_at 0 and frames 1000; if the sound began at the piece's frame 200,
// piece_at would be 200 and frames at most 800.
StarterMatch match_starter(const std::vector<Frame>& capture) {
    StarterMatch m;
    const std::vector<Frame>& piece = starter_frames();
    // This many frames in a row must agree, since a single equal frame could be chance.
    constexpr size_t PROBE = 32;
    size_t c = 0;
    while (c < capture.size() && capture[c] == Frame{0, 0}) ++c;
    if (piece.size() < PROBE || capture.size() < c + PROBE) return m;
    for (size_t k = 0; k + PROBE <= piece.size(); ++k) {
        // A cheap test of one frame, which spares most positions the full comparison.
        if (!(piece[k] == capture[c])) continue;
        if (!std::equal(piece.begin() + static_cast<std::ptrdiff_t>(k),
                        piece.begin() + static_cast<std::ptrdiff_t>(k + PROBE),
                        capture.begin() + static_cast<std::ptrdiff_t>(c)))
            continue;
        size_t n = PROBE;
        while (k + n < piece.size() && c + n < capture.size() && piece[k + n] == capture[c + n]) ++n;
        m.capture_at = c;
        m.piece_at = k;
        m.frames = n;
        return m;
    }
    // With no match, capture_at still tells where the first sound was.
    m.capture_at = c;
    return m;
}

}  // namespace e2e
