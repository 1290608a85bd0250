// Runs the real player binary as a child process: chosen working directory and environment,
// stdout and stderr collected, SIGINT and a bounded wait.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

inline std::string lantern_build_dir() {
    const char* dir = std::getenv("LANTERN_BUILD_DIR");
    return dir != nullptr ? dir : "..";
}

struct PlayerProcess {
    pid_t pid = -1;
    int out_fd = -1;
    int err_fd = -1;
    std::string out, err;

    // env: extra NAME=value pairs; SDL drivers default to dummy unless given. args follow argv[0].
    bool start(const std::filesystem::path& exe, const std::filesystem::path& cwd,
               const std::vector<std::pair<std::string, std::string>>& env = {},
               const std::vector<std::string>& args = {}) {
        int o[2], e[2];
        if (pipe(o) != 0 || pipe(e) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(o[1], STDOUT_FILENO);
            dup2(e[1], STDERR_FILENO);
            close(o[0]), close(o[1]), close(e[0]), close(e[1]);
            if (chdir(cwd.c_str()) != 0) _exit(97);
            // A parent that ignores SIGINT (a background job) would pass that on, and SDL then
            // leaves the signal alone; the player must see it as a user would send it.
            signal(SIGINT, SIG_DFL);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // The remembered album is the test's own, never the machine user's.
            setenv("XDG_CONFIG_HOME", (cwd.parent_path() / "config").c_str(), 1);
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(exe.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(98);
        }
        close(o[1]);
        close(e[1]);
        out_fd = o[0];
        err_fd = e[0];
        fcntl(out_fd, F_SETFL, O_NONBLOCK);
        fcntl(err_fd, F_SETFL, O_NONBLOCK);
        return pid > 0;
    }

    void drain() {
        char buf[4096];
        ssize_t n;
        while ((n = read(out_fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        while ((n = read(err_fd, buf, sizeof buf)) > 0) err.append(buf, static_cast<size_t>(n));
    }

    bool wait_for_output(const std::string& needle, std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            drain();
            if (out.find(needle) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Exit status, 128 + signal when killed by one, -1 when it did not end in time (then killed).
    int wait_exit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        int result = -1;
        while (std::chrono::steady_clock::now() < end) {
            drain();
            if (waitpid(pid, &status, WNOHANG) == pid) {
                result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (result == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        drain();
        close(out_fd);
        close(err_fd);
        pid = -1;
        return result;
    }

    // SIGINT, then how long the exit took and its status.
    std::pair<int, std::chrono::milliseconds> interrupt(std::chrono::milliseconds limit) {
        const auto sent = std::chrono::steady_clock::now();
        kill(pid, SIGINT);
        const int status = wait_exit(limit);
        return {status, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)};
    }

    ~PlayerProcess() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// A temporary album: <root>/disk1 is the working directory, <root>/tracks holds the track files.
struct AlbumDir {
    std::filesystem::path root;
    explicit AlbumDir(const std::string& tag) {
        root = std::filesystem::temp_directory_path() / ("lantern-" + tag + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "disk1");
        std::filesystem::create_directories(root / "tracks");
    }
    ~AlbumDir() { std::filesystem::remove_all(root); }
    std::filesystem::path disk() const { return root / "disk1"; }
    std::filesystem::path tracks() const { return root / "tracks"; }
};
