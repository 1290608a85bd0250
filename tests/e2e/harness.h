// The end-to-end harness: a private Xvfb, the real player binary as a child process, xdotool
// input, window screenshots and the sound the disk driver captured.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;

// Where the build put the player and its engine.
std::string build_dir();

struct ToolResult {
    int status = -1;  // exit status; -1 when it did not end in time (it is killed then)
    std::string out;  // standard output
};

// Runs a program with its standard output collected; a hard time limit ends it.
ToolResult run_tool(const std::vector<std::string>& argv, int timeout_ms = 5000);

// Xvfb on a display number it picks itself (-displayfd); DISPLAY points at it while it lives.
class XServer {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // `screen` is Xvfb's WxHxDEPTH of screen 0.
    bool start(const std::string& screen = "1024x768x24");
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

using Env = std::vector<std::pair<std::string, std::string>>;

// A child process started in a given directory; killed with the object unless it has ended.
class Process {
public:
    Process() = default;
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Standard output and error go to the two files; args follow argv[0].
    bool start(const std::string& exe, const fs::path& cwd, const Env& env, const fs::path& out_file,
               const fs::path& err_file, const std::vector<std::string>& args = {});
    // Exit status, 128 + signal when killed by one, -1 when it did not end in time (then killed).
    int wait_exit(int timeout_ms);
    bool running();
    void signal(int sig);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A temporary album: the player runs in disk1/ and finds its tracks in ../tracks/.
class Album {
public:
    explicit Album(const std::string& tag);
    ~Album();
    Album(const Album&) = delete;
    Album& operator=(const Album&) = delete;

    fs::path root, disk1, tracks;

    // Writes through a temporary name and renames, so the player never sees half a file.
    void put_track(const std::string& name, const std::vector<uint8_t>& bytes) const;
};

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::string to_string(Rgb c);

struct Screenshot {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    bool ok() const { return w > 0 && h > 0 && rgb.size() == static_cast<size_t>(w) * h * 3; }
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * w + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// A w×h screenshot of an X window ("root" for the whole screen); empty when its size differs.
Screenshot capture_window(const std::string& id, int w, int h);

// A window manager (openbox) on the current display: without one, fullscreen changes what SDL
// reports but not the X window's geometry.
class WindowManager {
public:
    bool start(const fs::path& scratch);

private:
    Process process_;
};

// The player's window, found by its title, driven with xdotool.
class Window {
public:
    bool find(int timeout_ms);
    const std::string& id() const { return id_; }

    // The window's inner size and position on the screen; false when xdotool cannot tell.
    bool geometry(int* x, int* y, int* w, int* h) const;

    Screenshot shot() const;  // 640×480
    Screenshot shot(int w, int h) const;
    bool save_png(const fs::path& file) const;
    // Polls w×h screenshots until `pred` holds; the last one is left in *last.
    bool wait_for(const std::function<bool(const Screenshot&)>& pred, int timeout_ms, Screenshot* last = nullptr,
                  int w = 640, int h = 480) const;

    void focus() const;
    void key(const std::string& name) const;
    void move(int x, int y) const;
    // A left click held long enough for the player's once-per-frame mouse polling to see it.
    void click(int x, int y, int hold_ms = 120) const;
    void button_down(int button = 1) const;
    void button_up(int button = 1) const;
    // Wheel notches: 4 away from the user, 5 towards.
    void wheel(int button, int notches = 1) const;

private:
    std::string id_;
};

// The player with its own album and its window, under a private X server.
struct PlayerRun {
    Process process;
    Window window;
    fs::path out_file, err_file, capture_file;

    // Starts build_dir()/lantern in album.disk1 (or cwd when given) with the arguments; with
    // capture set, sound goes to capture_file. Its per-user config lives in album.root/config.
    bool start(const Album& album, bool capture, const std::vector<std::string>& args = {}, const fs::path& cwd = {});
    std::string output() const;
    std::string errors() const;
    // errors() without the notice SDL's disk driver prints; anything left is the player's.
    std::string own_errors() const;
};

// Frames of a disk-driver capture: signed 16-bit stereo, left then right.
struct Frame {
    int16_t l, r;
    bool operator==(const Frame&) const = default;
};
std::vector<Frame> read_frames(const fs::path& file, size_t from_byte = 0);
uintmax_t file_size_or_zero(const fs::path& file);

// The starter piece's frames, from the player's own synthesiser.
const std::vector<Frame>& starter_frames();

struct StarterMatch {
    size_t capture_at = 0;  // capture frame where the match starts
    size_t piece_at = 0;    // piece frame it matches
    size_t frames = 0;      // consecutive equal frames from there
};
// Finds the first sounding frame of the capture inside the piece and counts how far the two agree.
StarterMatch match_starter(const std::vector<Frame>& capture);

std::chrono::steady_clock::time_point now();
int ms_since(std::chrono::steady_clock::time_point t);
void sleep_ms(int ms);

}  // namespace e2e
