/*
 * Reads listening settings from a text file of 'key = value' lines, lets the caller's numbers
 * override them, and writes single keys back. The parse functions set their target only when the
 * whole text is valid, so a bad line costs a message and the earlier value stands. save_setting
 * rebuilds the text in memory, keeping other lines in order, and passes it to replace_file.
 * Loading and saving share read_settings_text, so a file that cannot be read is ignored by the one
 * and left alone by the other.
 */
#include "album/settings.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "album/album.h"
#include "shared/replace_file.h"
#include "shared/utf8_path.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t SETTINGS_FILE_MAX_BYTES = 65536;

// A whole decimal number no larger than `max`; -1 for anything else.
int whole_number(const char* text, int max) {
    if (text == nullptr || text[0] == '\0') return -1;
    int value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        // Checking after each digit stops a long number before it can overflow: with max 200,
        // '2000' passes 2, 20 and 200 and is refused at 2000. Signs and spaces are refused as
        // well, but leading zeros pass, so '007' is 7.
        if (value > max) return -1;
    }
    return value;
}

// Strips '\r' too, because a line from a CRLF file still carries it after the split at '\n'.
// Blanks inside the text stay.
std::string trim(const std::string& s) {
    const size_t begin = s.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

// Indexed by RepeatMode in parse_repeat and repeat_name, so the order here must follow the enum.
const char* const REPEAT_NAMES[] = {"album", "track", "off"};

// The key of a `key = value` line, or "" for a blank, comment or malformed line.
std::string line_key(const std::string& raw) {
    const std::string line = trim(raw);
    if (line.empty() || line[0] == '#') return {};
    const size_t equals = line.find('=');
    // A line that begins with '=' also gives an empty key. save_setting refuses empty names, so
    // such lines never match and are kept as they are.
    return equals == std::string::npos ? std::string() : trim(line.substr(0, equals));
}

// 1 with *text set to the whole file; 1 with "" for a file that is not there; 0 when it exists
// but cannot be read or is too large to be one of ours (*why says which).
int read_settings_text(const std::string& file, std::string* text, const char** why) {
    text->clear();
    std::error_code ec;
    const fs::path path = utf8_path(file);
    const fs::file_status status = fs::status(path, ec);
    // Tested before ec, which may also be set when the file does not exist. A first start without
    // a settings file is no error.
    if (status.type() == fs::file_type::not_found) return 1;
    *why = "cannot be read";
    if (ec || !fs::is_regular_file(status)) return 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    // A settings file is a few lines; more than this is not one of ours.
    text->assign(SETTINGS_FILE_MAX_BYTES + 1, '\0');
    // The buffer is one byte larger than the limit, which is how an oversized file shows: 65536
    // bytes pass, while a count of 65537 is refused.
    in.read(text->data(), static_cast<std::streamsize>(text->size()));
    // Reaching the end early sets the eof and fail bits, which is normal for a short file, so only
    // bad counts as an error.
    if (in.bad()) return 0;
    text->resize(static_cast<size_t>(in.gcount()));
    if (text->size() > SETTINGS_FILE_MAX_BYTES) {
        *why = "is too large";
        return 0;
    }
    return 1;
}

}  // namespace

int parse_stereo_separation(const char* text, int* value) {
    const int v = whole_number(text, STEREO_SEPARATION_MAX);
    if (v < 0) return 0;
    *value = v;
    return 1;
}

int parse_interpolation(const char* text, int* value) {
    // The limit of 8 does not settle it: 3, 5, 6 and 7 get through whole_number and are refused
    // below, as is its -1.
    const int v = whole_number(text, 8);
    if (v != 1 && v != 2 && v != 4 && v != 8) return 0;
    *value = v;
    return 1;
}

int parse_volume(const char* text, int* value) {
    const int v = whole_number(text, VOLUME_MAX);
    if (v < 0) return 0;
    *value = v;
    return 1;
}

int parse_repeat(const char* text, RepeatMode* value) {
    if (text == nullptr) return 0;
    for (int32_t mode = REPEAT_ALBUM; mode <= REPEAT_OFF; ++mode) {
        // The match is exact, so 'Off' or 'Track' is refused.
        if (std::strcmp(text, REPEAT_NAMES[mode]) == 0) {
            *value = static_cast<RepeatMode>(mode);
            return 1;
        }
    }
    return 0;
}

int parse_on_off(const char* text, int* value) {
    if (text == nullptr) return 0;
    const int v = std::strcmp(text, "on") == 0 ? 1 : (std::strcmp(text, "off") == 0 ? 0 : -1);
    if (v < 0) return 0;
    *value = v;
    return 1;
}

const char* repeat_name(RepeatMode mode) {
    // A mode outside the enum's range is named as album instead of reading past the table.
    return mode >= REPEAT_ALBUM && mode <= REPEAT_OFF ? REPEAT_NAMES[mode] : REPEAT_NAMES[REPEAT_ALBUM];
}

void parse_settings(const std::string& text, const std::string& source, ListeningSettings* settings,
                    std::vector<std::string>* errors) {
    std::istringstream lines(text);
    std::string raw;
    // Blank and comment lines are counted too, so the number in a message is the line's place in
    // the file.
    for (int number = 1; std::getline(lines, raw); ++number) {
        const std::string line = trim(raw);
        // A '#' starts a comment only at the front of a line. In 'volume = 40 # quiet' the value
        // is '40 # quiet', which is refused.
        if (line.empty() || line[0] == '#') continue;
        const std::string where = "lantern: settings file '" + source + "' line " + std::to_string(number) + ": ";
        // Splits at the first '='; later ones belong to the value.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            errors->push_back(where + "expected 'key = value', got '" + line + "'");
            continue;
        }
        const std::string key = trim(line.substr(0, equals));
        const std::string value = trim(line.substr(equals + 1));
        if (key == "stereo_separation") {
            if (!parse_stereo_separation(value.c_str(), &settings->render.stereo_separation))
                errors->push_back(where + "bad value '" + value + "' for 'stereo_separation' (expected 0 to 200)");
        } else if (key == "interpolation") {
            if (!parse_interpolation(value.c_str(), &settings->render.interpolation))
                errors->push_back(where + "bad value '" + value + "' for 'interpolation' (expected 1, 2, 4 or 8)");
        } else if (key == "repeat") {
            if (!parse_repeat(value.c_str(), &settings->repeat))
                errors->push_back(where + "bad value '" + value + "' for 'repeat' (expected album, track or off)");
        } else if (key == "volume") {
            // A repeated key takes its last valid value: 'volume = 40' followed by 'volume = 300'
            // keeps 40 and reports the second line.
            if (!parse_volume(value.c_str(), &settings->volume))
                errors->push_back(where + "bad value '" + value + "' for 'volume' (expected 0 to 100)");
        } else if (key == "calm") {
            if (!parse_on_off(value.c_str(), &settings->calm))
                errors->push_back(where + "bad value '" + value + "' for 'calm' (expected on or off)");
        } else {
            errors->push_back(where + "unknown key '" + key + "'");
        }
    }
}

std::string settings_file() { return user_file_path("settings"); }

ListeningSettings listening_settings(int stereo_separation, int interpolation, int repeat, int volume) {
    ListeningSettings settings;
    const std::string file = settings_file();
    if (!file.empty()) {
        std::string text;
        const char* why = "";
        std::vector<std::string> errors;
        if (read_settings_text(file, &text, &why)) {
            parse_settings(text, file, &settings, &errors);
        } else {
            errors.push_back("lantern: settings file '" + file + "' " + why + "; ignored");
        }
        for (const std::string& line : errors) std::fprintf(stderr, "%s\n", line.c_str());
    }
    // Applied after the file so that the caller's values win. Numbers outside the tests mean not
    // given, such as -1 for volume, where 0 is a real choice. The first two have no upper check
    // here, so the caller must pass valid ones.
    if (stereo_separation >= 0) settings.render.stereo_separation = stereo_separation;
    if (interpolation > 0) settings.render.interpolation = interpolation;
    if (repeat >= REPEAT_ALBUM && repeat <= REPEAT_OFF) settings.repeat = static_cast<RepeatMode>(repeat);
    if (volume >= 0 && volume <= VOLUME_MAX) settings.volume = volume;
    return settings;
}

int save_setting(const char* key, const std::string& value) {
    const std::string name = key != nullptr ? key : "";
    // Neither may break the file's one-line-a-key shape; the message names neither in full.
    if (name.empty() || name != trim(name) || name.find_first_of("=#\r\n") != std::string::npos) {
        std::fputs("lantern: cannot remember a setting without a plain key\n", stderr);
        return 0;
    }
    if (value.find_first_of("\r\n") != std::string::npos) {
        std::fprintf(stderr, "lantern: cannot remember '%s': its value holds a line break\n", name.c_str());
        return 0;
    }
    const std::string file = settings_file();
    if (file.empty()) {
        std::fprintf(stderr, "lantern: cannot remember '%s': no configuration folder (HOME unset)\n", name.c_str());
        return 0;
    }
    std::string text;
    const char* why = "";
    // Stopping here keeps an unreadable or oversized file from being replaced by one holding just
    // this key. A file that does not exist reads as empty text and is created below.
    if (!read_settings_text(file, &text, &why)) {
        std::fprintf(stderr, "lantern: cannot remember '%s': settings file '%s' %s\n", name.c_str(), file.c_str(), why);
        return 0;
    }
    std::string written;
    bool placed = false;
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        // A last line without a line break ends at the text's end; begin then lies past it and the
        // loop stops. Such a line gains a '\n' when written.
        if (end == std::string::npos) end = text.size();
        const std::string raw = text.substr(begin, end - begin);
        begin = end + 1;
        // The first line with this key is replaced in place and later ones are dropped. If a later
        // duplicate stayed, parse_settings would read it last and it would override the saved
        // value.
        if (line_key(raw) != name) {
            written += raw + "\n";
        } else if (!placed) {
            // A CRLF file stays CRLF.
            const bool cr = !raw.empty() && raw.back() == '\r';
            written += name + " = " + value + (cr ? "\r\n" : "\n");
            placed = true;
        }
    }
    if (!placed) written += name + " = " + value + "\n";

    if (!replace_file(file, written)) {
        std::fprintf(stderr, "lantern: cannot remember '%s': settings file '%s' cannot be written\n", name.c_str(),
                     file.c_str());
        return 0;
    }
    return 1;
}
