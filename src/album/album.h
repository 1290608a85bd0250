// Album folders: where the track files are looked for, and the album remembered between runs.
// Paths are UTF-8 strings (what SDL's drop events and the remembered line carry).
#pragma once

#include <cstdint>
#include <string>

// The working-directory-relative folder the built-in track table points into.
extern const char* const DEFAULT_TRACKS_FOLDER;  // "../tracks"

// Resolves an album given by the listener: a folder, or a file meaning its folder. The track
// files are looked for in its tracks/ subfolder when that exists, else in the folder itself.
// Returns 1 with *folder set (absolute); 0 with *error set to one line (no newline) when the
// folder does not exist or cannot be read.
int resolve_album(const std::string& album, std::string* folder, std::string* error);

// A file of the player's own per-user folder: $XDG_CONFIG_HOME/lantern/<name> (an absolute
// XDG_CONFIG_HOME only), else $HOME/.config/lantern/<name>; %APPDATA%\lantern\<name> on Windows.
// Empty when there is no per-user location.
std::string user_file_path(const char* name);

// Where the remembered album lives: user_file_path("album").
std::string album_memory_file();

// Stores the album (made absolute) as one line. Returns 0 when it cannot be written; a line
// that could not be read back (holding a newline) is not written either.
int remember_album(const std::string& album);

// The remembered album's line, or empty when there is none.
std::string recall_album();

// The folder a track file is looked for in: `folder` with the file name of the table's path.
std::string album_track_path(const std::string& folder, const char* table_path);
