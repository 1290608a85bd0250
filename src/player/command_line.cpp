/*
 * Reads the program's arguments and decides whether the player starts. parse_command_line only
 * fills the result and an error text, without printing. run_command_line calls it, does the
 * printing and turns the outcome into an exit status, or -1 when the player should run.
 */
#include "player/command_line.h"

#include <cstdio>
#include <cstring>

#ifndef LANTERN_VERSION
#error "LANTERN_VERSION comes from the project version in CMakeLists.txt"
#endif

const char* const COMMAND_LINE_USAGE =
    "Usage: lantern [--scale N] [--fullscreen] [ALBUM]\n"
    "  ALBUM          folder holding the track files (or its tracks/ folder)\n"
    "  --scale N      window size as N times 640x480, N from 1 to 8\n"
    "  --fullscreen   start in full screen\n"
    "  -h, --help     show this help and exit\n"
    "  --version      show the version and exit\n";

// A whole decimal number in [SCALE_MIN, SCALE_MAX]; anything else (signs, spaces, "2x") is 0.
static int parse_scale(const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    int value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
        value = value * 10 + (*p - '0');
        // Checked after every digit, so value stops growing as soon as it passes the maximum and a
        // long run of digits cannot overflow it. Leading zeros are harmless: "03" gives 3.
        if (value > SCALE_MAX) return 0;
    }
    return value >= SCALE_MIN ? value : 0;
}

// Options and the album may come in any order. out->album points into argv rather than at a copy,
// so argv must outlive it. Parsing goes on after --help or --version, so a later bad option still
// turns the outcome into an error.
CommandLineOutcome parse_command_line(int argc, const char* const* argv, CommandLine* out, char* error,
                                      size_t error_size) {
    *out = CommandLine{0, 0, nullptr, 0, 0};
    if (error_size > 0) error[0] = '\0';
    int options_done = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Only the first "--" ends the options. After it every argument counts as an album, which
        // lets a folder name begin with a dash.
        if (!options_done && std::strcmp(arg, "--") == 0) {
            options_done = 1;
        } else if (!options_done && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            out->show_help = 1;
        } else if (!options_done && std::strcmp(arg, "--version") == 0) {
            out->show_version = 1;
        } else if (!options_done && std::strcmp(arg, "--fullscreen") == 0) {
            out->fullscreen = 1;
        } else if (!options_done && (std::strcmp(arg, "--scale") == 0 || std::strncmp(arg, "--scale=", 8) == 0)) {
            const char* value = nullptr;
            // "--scale" is 7 characters long, so arg[7] is either '=' or the terminator, and the
            // value after '=' starts at arg + 8.
            if (arg[7] == '=') {
                value = arg + 8;
            } else if (i + 1 < argc) {
                // The next argument is taken whatever it looks like: "--scale --fullscreen"
                // reports '--fullscreen' as a bad value.
                value = argv[++i];
            } else {
                std::snprintf(error, error_size, "lantern: option '--scale' needs a value from %d to %d", SCALE_MIN,
                              SCALE_MAX);
                return COMMAND_LINE_ERROR;
            }
            out->scale = parse_scale(value);
            if (out->scale == 0) {
                std::snprintf(error, error_size, "lantern: bad value '%s' for '--scale' (expected %d to %d)", value,
                              SCALE_MIN, SCALE_MAX);
                return COMMAND_LINE_ERROR;
            }
        } else if (!options_done && arg[0] == '-' && arg[1] != '\0') {
            // A lone "-" does not get here; it is taken as an album name.
            std::snprintf(error, error_size, "lantern: unknown option '%s'", arg);
            return COMMAND_LINE_ERROR;
        } else if (out->album != nullptr) {
            std::snprintf(error, error_size, "lantern: more than one album given ('%s' after '%s')", arg, out->album);
            return COMMAND_LINE_ERROR;
        } else {
            out->album = arg;
        }
    }
    return out->show_help || out->show_version ? COMMAND_LINE_EXIT : COMMAND_LINE_RUN;
}

// Returns -1 to go on, 0 after help or version, and 2 after an error, with the message and usage
// on stderr.
int run_command_line(int argc, const char* const* argv, CommandLine* out) {
    char error[512];
    switch (parse_command_line(argc, argv, out, error, sizeof error)) {
        case COMMAND_LINE_RUN: return -1;
        case COMMAND_LINE_EXIT:
            // Help wins when both are asked for: it is the longer answer and names --version.
            if (out->show_help) {
                std::fputs(COMMAND_LINE_USAGE, stdout);
            } else {
                std::printf("lantern %s\n", LANTERN_VERSION);
            }
            std::fflush(stdout);
            return 0;
        case COMMAND_LINE_ERROR:
        default:
            std::fprintf(stderr, "%s\n%s", error, COMMAND_LINE_USAGE);
            std::fflush(stderr);
            return 2;
    }
}
