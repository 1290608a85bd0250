/*
 * Builds the render settings in layers: the values RenderSettings starts with, then the lines of
 * the settings file, then those given by the caller. The two value parsers share one strict number
 * reader and write their result only on success, so a rejected line leaves the earlier layer
 * standing. Errors in the file are gathered and printed together, and a bad line does not stop the
 * later ones from being read.
 */
#include "player/settings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "player/album.h"
#include "shared/utf8_path.h"

namespace {

constexpr size_t SETTINGS_FILE_MAX_BYTES = 65536;

// A whole decimal number no larger than `max`; -1 for anything else.
int whole_number(const char* text, int max) {
    if (text == nullptr || text[0] == '\0') return -1;
    int value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        // Testing after each digit keeps the value small, so a long run of digits cannot overflow:
        // with a maximum of 200, 2009 is the largest it can reach. Leading zeros pass, so 007
        // reads as 7.
        if (value > max) return -1;
    }
    return value;
}

std::string trim(const std::string& s) {
    // The carriage return counts as blank, so files with CRLF line ends read the same.
    const size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

}  // namespace

int parse_stereo_separation(const char* text, int* value) {
    const int v = whole_number(text, STEREO_SEPARATION_MAX);
    if (v < 0) return 0;
    *value = v;
    return 1;
}

int parse_interpolation(const char* text, int* value) {
    const int v = whole_number(text, 8);
    if (v != 1 && v != 2 && v != 4 && v != 8) return 0;
    *value = v;
    return 1;
}

void parse_settings(const std::string& text, const std::string& source, RenderSettings* settings,
                    std::vector<std::string>* errors) {
    std::istringstream lines(text);
    std::string raw;
    for (int number = 1; std::getline(lines, raw); ++number) {
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        const std::string where = "lantern: settings file '" + source + "' line " + std::to_string(number) + ": ";
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            errors->push_back(where + "expected 'key = value', got '" + line + "'");
            continue;
        }
        const std::string key = trim(line.substr(0, equals));
        // Only the first equals sign splits the line, so 'interpolation = 4 = 2' has the value '4
        // = 2' and is rejected.
        const std::string value = trim(line.substr(equals + 1));
        if (key == "stereo_separation") {
            if (!parse_stereo_separation(value.c_str(), &settings->stereo_separation))
                errors->push_back(where + "bad value '" + value + "' for 'stereo_separation' (expected 0 to 200)");
        } else if (key == "interpolation") {
            if (!parse_interpolation(value.c_str(), &settings->interpolation))
                errors->push_back(where + "bad value '" + value + "' for 'interpolation' (expected 1, 2, 4 or 8)");
        } else {
            errors->push_back(where + "unknown key '" + key + "'");
        }
    }
}

std::string settings_file() { return lantern_config_file("settings"); }

RenderSettings listening_settings(int stereo_separation, int interpolation) {
    RenderSettings settings;
    const std::string file = settings_file();
    if (!file.empty()) {
        std::ifstream in(utf8_path(file), std::ios::binary);
        if (in) {
            // A settings file is a few lines; more than this is not one of ours.
            std::string text(SETTINGS_FILE_MAX_BYTES + 1, '\0');
            // The buffer holds one byte over the limit, so a file of exactly 65536 bytes passes
            // and a longer one shows itself by filling it.
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            text.resize(static_cast<size_t>(in.gcount()));
            std::vector<std::string> errors;
            if (text.size() > SETTINGS_FILE_MAX_BYTES) {
                errors.push_back("lantern: settings file '" + file + "' is too large; ignored");
            } else {
                parse_settings(text, file, &settings, &errors);
            }
            for (const std::string& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
    // Zero is a valid separation, so it overrides the file here, while zero interpolation counts
    // as not given.
    if (stereo_separation >= 0) settings.stereo_separation = stereo_separation;
    if (interpolation > 0) settings.interpolation = interpolation;
    return settings;
}
