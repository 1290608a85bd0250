/*
 * Turns the album a listener names into an absolute folder of track files, and keeps one album
 * path in a per-user file between runs. The remembered line is only text: recalling it does not
 * check that the folder still exists, which resolve_album does. Failures come back as 0 or an
 * empty string, and only resolve_album adds a message.
 */
#include "album/album.h"

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <system_error>

#include "shared/replace_file.h"
#include "shared/utf8_path.h"

namespace fs = std::filesystem;

const char* const DEFAULT_TRACKS_FOLDER = "../tracks";

constexpr size_t MEMORY_LINE_MAX = 4096;

namespace {

// 1 when the folder's entries can be listed.
int folder_readable(const fs::path& folder) {
    std::error_code ec;
    // With ec the constructor reports a failed open instead of throwing; an empty folder still
    // counts as readable.
    fs::directory_iterator it(folder, ec);
    return ec ? 0 : 1;
}

}  // namespace

int resolve_album(const std::string& album, std::string* folder, std::string* error) {
    error->clear();
    folder->clear();
    if (album.empty()) {
        *error = "lantern: no album folder given";
        return 0;
    }
    std::error_code ec;
    fs::path path = fs::absolute(utf8_path(album), ec);
    if (ec) {
        *error = "lantern: album folder '" + album + "' cannot be used: " + ec.message();
        return 0;
    }
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status)) {
        *error = "lantern: album folder '" + album + "' does not exist";
        return 0;
    }
    if (!fs::is_directory(status)) path = path.parent_path();  // a track file stands for its folder
    path = path.lexically_normal();
    // Normalizing keeps a trailing slash, so "/music/ALBUM/" has an empty file name and its parent
    // is "/music/ALBUM". A bare root has no relative part and stays as it is.
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();  // "ALBUM/" names ALBUM

    const fs::path tracks = path / "tracks";
    // A missing tracks folder is no error here; the album folder itself is then used.
    if (fs::is_directory(tracks, ec)) path = tracks;
    if (!folder_readable(path)) {
        *error = "lantern: album folder '" + path_utf8(path) + "' cannot be read";
        return 0;
    }
    *folder = path_utf8(path);
    return 1;
}

std::string user_file_path(const char* name) {
#if defined(_WIN32)
    const char* appdata = std::getenv("APPDATA");
    if (appdata == nullptr || appdata[0] == '\0') return {};
    return path_utf8(fs::path(appdata) / "lantern" / name);
#else
    // Relative XDG paths are to be ignored: they would move with the working directory.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') return path_utf8(fs::path(xdg) / "lantern" / name);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return path_utf8(fs::path(home) / ".config" / "lantern" / name);
#endif
}

std::string album_memory_file() { return user_file_path("album"); }

int remember_album(const std::string& album) {
    if (album.empty() || album.find_first_of("\r\n") != std::string::npos) return 0;
    const std::string file = album_memory_file();
    if (file.empty()) return 0;
    std::error_code ec;
    // Made absolute so that the line means the same folder when a later run starts in another
    // working directory.
    const fs::path absolute = fs::absolute(utf8_path(album), ec);
    if (ec) return 0;
    return replace_file(file, path_utf8(absolute.lexically_normal()) + "\n") ? 1 : 0;
}

std::string recall_album() {
    const std::string file = album_memory_file();
    if (file.empty()) return {};
    std::ifstream in(utf8_path(file), std::ios::binary);
    if (!in) return {};
    // One path's worth is read; a longer first line is no album of ours.
    char buffer[MEMORY_LINE_MAX + 1];
    in.read(buffer, sizeof buffer);
    const std::string text(buffer, static_cast<size_t>(in.gcount()));
    const size_t end = text.find('\n');
    // The buffer's one extra byte tells a full line from an overlong one: 4096 bytes without a
    // newline are accepted, 4097 are not.
    if (end == std::string::npos && text.size() > MEMORY_LINE_MAX) return {};
    std::string line = text.substr(0, end);
    // Drops the carriage return left when the line ends in CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Only the file name of table_path survives: "../tracks/a.wav" with folder "/music/ALBUM" gives
// "/music/ALBUM/a.wav".
std::string album_track_path(const std::string& folder, const char* table_path) {
    return path_utf8(utf8_path(folder) / utf8_path(table_path).filename());
}
