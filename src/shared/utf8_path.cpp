/*
 * Converts between UTF-8 strings and filesystem paths through char8_t text, and opens files by
 * UTF-8 name, going through a wide path on Windows.
 */
#include "shared/utf8_path.h"

#if defined(_WIN32)
#include <cwchar>
#endif

std::filesystem::path utf8_path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_utf8(const std::filesystem::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

std::FILE* open_utf8(const std::string& path, const char* mode) {
#if defined(_WIN32)
    std::wstring wide_mode;
    // Widening one char at a time is enough because fopen modes are plain ASCII.
    for (const char* m = mode; *m != '\0'; ++m) wide_mode += static_cast<wchar_t>(*m);
    return _wfopen(utf8_path(path).c_str(), wide_mode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}
