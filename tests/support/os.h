// The few operating-system services the suites use, with a POSIX side and a Windows side.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#include <process.h>
#else
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

// Sets an environment variable for this process and the children it starts afterwards.
inline void set_env(const char* name, const std::string& value, bool overwrite = true) {
    if (!overwrite && std::getenv(name) != nullptr) return;
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void unset_env(const char* name) {
#if defined(_WIN32)
    _putenv_s(name, "");  // an empty value removes the variable
#else
    unsetenv(name);
#endif
}

// A path as UTF-8, the encoding the player takes and prints paths in; string() is the ANSI code
// page on Windows.
inline std::string utf8(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// A UTF-8 string as a path.
inline std::filesystem::path from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline int process_id() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

// A new empty directory in the system's temporary folder, named <prefix>-<pid>-<random>.
inline std::filesystem::path make_temp_dir(const std::string& prefix) {
    std::random_device entropy;
    for (;;) {
        const auto path = std::filesystem::temp_directory_path() /
                          (prefix + "-" + std::to_string(process_id()) + "-" + std::to_string(entropy()));
        if (std::filesystem::create_directory(path)) return path;
    }
}

// Whether the shared library at `path` is loaded into this process, without loading it.
inline bool module_is_loaded(const std::filesystem::path& path) {
#if defined(_WIN32)
    return GetModuleHandleW(path.wstring().c_str()) != nullptr;
#else
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    dlclose(h);
    return true;
#endif
}

// CPU time this process has used, user and system, in seconds.
inline double process_cpu_seconds() {
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
    const auto ticks = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) / 1e7;
#else
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
#endif
}
