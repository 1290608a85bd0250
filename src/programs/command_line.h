// The command line: `lantern [--scale N] [--fullscreen] [ALBUM]`, the export run
// `lantern --export DIR [--format flac|wav|opus] [--bitrate KBPS] [ALBUM]`, the listening settings (repeat and volume
// too, which the export takes and ignores), --help and --version.
#pragma once

#include <cstddef>

struct CommandLine {
    int scale = 0;                  // 0 = not given, else 1..8
    int fullscreen = 0;             // 1 when --fullscreen was given
    const char* album = nullptr;    // points into argv; null = none
    const char* export_folder = nullptr;  // --export DIR; null = play
    int export_format = 0;          // an ExportFormat: 0 FLAC (default), 1 WAV, 2 Opus
    int export_kbps = 0;            // --bitrate, 96..256 with opus; 0 = not given
    int stereo_separation = -1;     // -1 = not given, else 0..200 (percent)
    int interpolation = -1;         // -1 = not given, else 1, 2, 4 or 8
    int repeat = -1;                // -1 = not given, else a RepeatMode; playing only
    int volume = -1;                // -1 = not given, else 0..100 (percent); playing only
    int calm = -1;                  // 1 when --calm was given; -1 = not given
    int show_help = 0;
    int show_version = 0;
};

enum CommandLineOutcome : int {
    COMMAND_LINE_RUN = 0,   // start the player with the parsed options
    COMMAND_LINE_EXIT = 1,  // help or version was asked for: print it and exit 0
    COMMAND_LINE_ERROR = 2, // error holds one line naming the bad argument: print it and the usage, exit 2
};

constexpr int SCALE_MIN = 1;
constexpr int SCALE_MAX = 8;

// The usage text, ending in a newline.
extern const char* const COMMAND_LINE_USAGE;

// Parses argv[1..argc-1] into *out without printing. On COMMAND_LINE_ERROR, error (of
// error_size bytes) holds the message line without its newline.
CommandLineOutcome parse_command_line(int argc, const char* const* argv, CommandLine* out, char* error,
                                      size_t error_size);

// Parses and prints what the outcome asks for (help/version to stdout, error + usage to
// stderr). Returns -1 when the player should run, else the exit status.
int run_command_line(int argc, const char* const* argv, CommandLine* out);
