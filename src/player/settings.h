// The listening settings: stereo separation and interpolation, from the settings file beside the
// remembered album (`key = value` lines) and from the command line, which wins.
#pragma once

#include <string>
#include <vector>

#include "audio/audio_api.h"

constexpr int STEREO_SEPARATION_MAX = 200;

// Whole decimal numbers only. Each returns 1 with *value set, or 0 for anything else.
int parse_stereo_separation(const char* text, int* value);  // 0..200
int parse_interpolation(const char* text, int* value);      // 1, 2, 4 or 8

// Reads a settings file's text into *settings: `stereo_separation = PCT` and `interpolation = N`;
// blank lines and lines starting with '#' are skipped. An unknown key or a bad value leaves the
// setting as it was and adds one line (no newline) to *errors naming `source` and the line number.
void parse_settings(const std::string& text, const std::string& source, RenderSettings* settings,
                    std::vector<std::string>* errors);

// Where the settings file lives: lantern_config_file("settings"); empty when there is none.
std::string settings_file();

// The settings to play and export with: the file's (a missing file is no error), then the
// command line's (-1 = not given there). Each problem is printed to stderr on one line.
RenderSettings listening_settings(int stereo_separation, int interpolation);
