// Runs the real player binary as a child process: chosen working directory and environment,
// stdout and stderr collected, a quit request as a user sends one, and a bounded wait.
// POSIX: the quit request is SIGINT. Windows: a GUI program gets no SIGINT, so the player runs with
// a real window and the request is the close message that taskkill (without /F) sends.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/os.h"

// How long a quit may take from the signal to the exit: a second; a sanitized build runs several
// times slower (threads joined, the engine freed), so it gets three.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr std::chrono::milliseconds QUIT_WITHIN{3000};
#else
inline constexpr std::chrono::milliseconds QUIT_WITHIN{1000};
#endif

inline std::string lantern_build_dir() {
    const char* dir = std::getenv("LANTERN_BUILD_DIR");
    return dir != nullptr ? dir : "..";
}

#if defined(_WIN32)
constexpr const char* PLAYER_FILE = "lantern.exe";
constexpr const char* ENGINE_FILE = "bass.dll";
#else
constexpr const char* PLAYER_FILE = "lantern";
constexpr const char* ENGINE_FILE = "liblantern-audio.so";
#endif

inline std::string player_exe() { return lantern_build_dir() + "/" + PLAYER_FILE; }

// File name of a shared library target of this build, such as the suites' stand-in engines.
inline std::string shared_library_file(const std::string& name) {
#if defined(_WIN32)
    return "lib" + name + ".dll";
#else
    return "lib" + name + ".so";
#endif
}

// The player's executable in a folder of its own, with what it needs to start there (on Windows
// the libraries it links, which the system looks for beside it); the engine is the caller's choice.
inline std::filesystem::path copy_player(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    fs::create_directories(dir);
    fs::copy_file(player_exe(), dir / PLAYER_FILE, fs::copy_options::overwrite_existing);
#if defined(_WIN32)
    for (const auto& entry : fs::directory_iterator(lantern_build_dir())) {
        const fs::path& p = entry.path();
        if (p.extension() == ".dll" && p.filename() != ENGINE_FILE)
            fs::copy_file(p, dir / p.filename(), fs::copy_options::overwrite_existing);
    }
#endif
    return dir / PLAYER_FILE;
}

#if defined(_WIN32)
struct PlayerProcess {
    PROCESS_INFORMATION info{};
    HANDLE out_pipe = nullptr;
    HANDLE err_pipe = nullptr;
    std::string out, err;

    // env: extra NAME=value pairs; SDL's audio driver defaults to dummy unless given. args follow
    // the program's name (quoted; none of the suites' arguments holds a quote). Both in UTF-8.
    bool start(const std::filesystem::path& exe, const std::filesystem::path& cwd,
               const std::vector<std::pair<std::string, std::string>>& env = {},
               const std::vector<std::string>& args = {}) {
        // The remembered album is the test's own, never the machine user's.
        std::vector<std::pair<std::string, std::string>> wanted = {
            {"SDL_VIDEODRIVER", "windows"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"APPDATA", utf8(cwd.parent_path() / "config")}};
        wanted.insert(wanted.end(), env.begin(), env.end());
        std::wstring block = environment_with(wanted);

        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE out_write = nullptr, err_write = nullptr;
        if (!CreatePipe(&out_pipe, &out_write, &inherit, 0) || !CreatePipe(&err_pipe, &err_write, &inherit, 0))
            return false;
        SetHandleInformation(out_pipe, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(err_pipe, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = out_write;
        si.hStdError = err_write;
        std::wstring command = L"\"" + exe.wstring() + L"\"";
        for (const std::string& a : args) command += L" \"" + from_utf8(a).wstring() + L"\"";
        const BOOL ok = CreateProcessW(exe.wstring().c_str(), command.data(), nullptr, nullptr, TRUE,
                                       CREATE_UNICODE_ENVIRONMENT, block.data(), cwd.wstring().c_str(), &si, &info);
        CloseHandle(out_write);
        CloseHandle(err_write);
        return ok != 0;
    }

    // The C run time writes text-mode line ends; the suites compare lines as the player wrote them.
    void drain() {
        read_available(out_pipe, out_raw);
        read_available(err_pipe, err_raw);
        out = without_cr(out_raw);
        err = without_cr(err_raw);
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

    // Exit status, -1 when it did not end in time (then terminated).
    int wait_exit(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int result = -1;
        while (std::chrono::steady_clock::now() < end) {
            drain();
            if (WaitForSingleObject(info.hProcess, 5) == WAIT_OBJECT_0) {
                DWORD code = 0;
                GetExitCodeProcess(info.hProcess, &code);
                result = static_cast<int>(code);
                break;
            }
        }
        if (result == -1) {
            TerminateProcess(info.hProcess, 1);
            WaitForSingleObject(info.hProcess, INFINITE);
        }
        drain();
        close_handles();
        return result;
    }

    // A close message to the player's windows, then how long the exit took and its status.
    std::pair<int, std::chrono::milliseconds> interrupt(std::chrono::milliseconds limit) {
        const auto sent = std::chrono::steady_clock::now();
        EnumWindows(
            [](HWND window, LPARAM pid) -> BOOL {
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == static_cast<DWORD>(pid)) PostMessageW(window, WM_CLOSE, 0, 0);
                return TRUE;
            },
            static_cast<LPARAM>(info.dwProcessId));
        const int status = wait_exit(limit);
        return {status, std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)};
    }

    ~PlayerProcess() {
        if (info.hProcess != nullptr) {
            TerminateProcess(info.hProcess, 1);
            WaitForSingleObject(info.hProcess, INFINITE);
            close_handles();
        }
    }

private:
    std::string out_raw, err_raw;

    static std::string without_cr(const std::string& text) {
        std::string kept;
        for (size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) kept += text[i];
        return kept;
    }

    static void read_available(HANDLE pipe, std::string& into) {
        DWORD ready = 0;
        while (pipe != nullptr && PeekNamedPipe(pipe, nullptr, 0, nullptr, &ready, nullptr) && ready > 0) {
            char buf[4096];
            DWORD n = 0;
            if (!ReadFile(pipe, buf, ready < sizeof buf ? ready : sizeof buf, &n, nullptr) || n == 0) return;
            into.append(buf, n);
        }
    }

    // This process's environment with `wanted` set over it, as CreateProcessW takes it.
    static std::wstring environment_with(const std::vector<std::pair<std::string, std::string>>& wanted) {
        const auto widen = [](const std::string& s) { return from_utf8(s).wstring(); };
        std::wstring block;
        wchar_t* current = GetEnvironmentStringsW();
        for (const wchar_t* p = current; *p != L'\0'; p += wcslen(p) + 1) {
            const std::wstring entry(p);
            bool replaced = false;
            for (const auto& [name, value] : wanted) {
                const std::wstring prefix = widen(name) + L"=";
                if (_wcsnicmp(entry.c_str(), prefix.c_str(), prefix.size()) == 0) replaced = true;
            }
            if (!replaced) block += entry + L'\0';
        }
        FreeEnvironmentStringsW(current);
        std::vector<std::pair<std::string, std::string>> last;  // the later of two settings wins
        for (const auto& pair : wanted) {
            for (auto it = last.begin(); it != last.end();)
                it = _stricmp(it->first.c_str(), pair.first.c_str()) == 0 ? last.erase(it) : it + 1;
            last.push_back(pair);
        }
        for (const auto& [name, value] : last) block += widen(name) + L"=" + widen(value) + L'\0';
        block += L'\0';
        return block;
    }

    void close_handles() {
        for (HANDLE* h : {&out_pipe, &err_pipe, &info.hProcess, &info.hThread}) {
            if (*h != nullptr) CloseHandle(*h);
            *h = nullptr;
        }
    }
};
#else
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
#endif

// A temporary album: <root>/disk1 is the working directory, <root>/tracks holds the track files.
struct AlbumDir {
    std::filesystem::path root;
    explicit AlbumDir(const std::string& tag) {
        root = std::filesystem::temp_directory_path() / ("lantern-" + tag + "-" + std::to_string(process_id()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "disk1");
        std::filesystem::create_directories(root / "tracks");
    }
    ~AlbumDir() { std::filesystem::remove_all(root); }
    std::filesystem::path disk() const { return root / "disk1"; }
    std::filesystem::path tracks() const { return root / "tracks"; }
};
