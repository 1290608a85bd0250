// The listening settings: stereo separation, interpolation, repeat and volume, from the settings
// file beside the remembered album (`key = value` lines) and from the command line, which wins.
// The player remembers repeat and volume by rewriting their lines in that file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_api.h"
#include "shared/repeat_mode.h"

constexpr int STEREO_SEPARATION_MAX = 200;
constexpr int VOLUME_MAX = 100;

struct ListeningSettings {
    RenderSettings render;
    RepeatMode repeat = REPEAT_ALBUM;
    int volume = 100;  // percent, 0..100
    int calm = -1;     // 1 on, 0 off; -1: as the system asks for less motion or not
};

// Whole decimal numbers and exact lowercase words only. Each returns 1 with *value set, or 0
// (and *value untouched) for anything else.
int parse_stereo_separation(const char* text, int* value);  // 0..200
int parse_interpolation(const char* text, int* value);      // 1, 2, 4 or 8
int parse_volume(const char* text, int* value);             // 0..100
int parse_repeat(const char* text, RepeatMode* value);      // album, track or off
int parse_on_off(const char* text, int* value);             // on (1) or off (0)

// "album", "track" or "off"; "album" for a value outside the enum.
const char* repeat_name(RepeatMode mode);

// Reads a settings file's text into *settings: `stereo_separation = PCT`, `interpolation = N`,
// `repeat = album|track|off`, `volume = PCT` and `calm = on|off`; blank lines and lines starting with '#' are
// skipped. An unknown key or a bad value leaves the setting as it was and adds one line (no
// newline) to *errors naming `source` and the line number.
void parse_settings(const std::string& text, const std::string& source, ListeningSettings* settings,
                    std::vector<std::string>* errors);

// Where the settings file lives: user_file_path("settings"); empty when there is none.
std::string settings_file();

// The settings to play and export with: the file's (a missing file is no error), then the
// command line's (-1 = not given there; repeat is a RepeatMode). Each problem is printed to
// stderr on one line.
ListeningSettings listening_settings(int stereo_separation, int interpolation, int repeat, int volume);

// Rewrites the settings file with `key = value` in place of that key's line (appended when there
// is none; later lines of the same key dropped, they would win on reading), every other line kept
// byte for byte. Written beside and renamed over; the folder is created when missing. Returns 1
// when written, else 0 after one line on stderr (a file that exists but cannot be read is left
// alone rather than replaced by one line).
int save_setting(const char* key, const std::string& value);
