/*
 * Turns the program's arguments into a CommandLine and answers help, version and errors on the
 * spot. run_command_line is the entry: it calls parse_command_line, prints what the outcome asks
 * for, and returns -1 to go on or an exit status to stop with. The parser walks the arguments
 * once, trying each option in turn through take_value, and checks combinations of options after
 * the walk. The first error ends the parse with its message in the caller's buffer. Folder and
 * album names are kept as pointers into argv, so argv must outlive the CommandLine.
 */
#include "programs/command_line.h"

#include <cstdio>
#include <cstring>

#include "album/settings.h"
#include "export/export_album.h"

#ifndef LANTERN_VERSION
#error "LANTERN_VERSION comes from the project version in CMakeLists.txt"
#endif

// The ranges in this text, and those in the ValueOption table, are written out by hand, so a
// change to a limit constant has to be repeated in both places.
const char* const COMMAND_LINE_USAGE =
    "Usage: lantern [--scale N] [--fullscreen] [SETTINGS] [ALBUM]\n"
    "       lantern --export DIR [--format flac|wav|opus] [--bitrate KBPS] [SETTINGS] [ALBUM]\n"
    "  ALBUM                    folder holding the track files (or its tracks/ folder)\n"
    "  --scale N                window size as N times 640x480, N from 1 to 8\n"
    "  --fullscreen             start in full screen\n"
    "  --calm                   calm mode: the logo still and the background whole (key M;\n"
    "                           'calm = on|off' in the settings file; default: as the system\n"
    "                           asks for less motion or not)\n"
    "  --export DIR             write every track found to DIR as 'NN - Title.flac' (44.1 kHz,\n"
    "                           16-bit stereo, played once to its end), without window or sound\n"
    "  --format flac|wav|opus   the export's file format (default flac): FLAC and Ogg Opus carry\n"
    "                           the tags, loudness (ReplayGain / R128) and the cover\n"
    "  --bitrate KBPS           the Opus bitrate, 96 to 256 kb/s (default 160)\n"
    "SETTINGS (the export uses the first two and ignores repeat and volume):\n"
    "  --stereo-separation PCT  0 (mono) to 200 percent (default 100)\n"
    "  --interpolation N        interpolation filter taps: 1, 2, 4 or 8 (default: the engine's)\n"
    "  --repeat album|track|off the album round again (default), the playing track again,\n"
    "                           or stop after the last track\n"
    "  --volume PCT             0 to 100 percent (default 100)\n"
    "  The same as 'stereo_separation = PCT', 'interpolation = N', 'repeat = MODE' and\n"
    "  'volume = PCT' lines in the settings file beside the remembered album (lantern/settings\n"
    "  in the user's configuration folder); the command line wins. The player writes the\n"
    "  repeat and volume lines when they are changed while it plays.\n"
    "  -h, --help               show this help and exit\n"
    "  --version                show the version and exit\n";

// A whole decimal number in [SCALE_MIN, SCALE_MAX]; anything else (signs, spaces, "2x") is 0.
static int parse_scale(const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    int value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
        value = value * 10 + (*p - '0');
        // Checking after every digit keeps value small, so a long string of digits cannot overflow
        // it. With a maximum of 8, "12" gives 1, then 12, and is refused; "08" passes as 8.
        if (value > SCALE_MAX) return 0;
    }
    return value >= SCALE_MIN ? value : 0;
}

// A whole decimal number in [low, high] (low > 0); anything else is 0.
static int parse_whole(const char* text, int low, int high) {
    // 0 is the answer for bad input, which is why low must be above 0: a valid 0 could not be told
    // from a failure.
    if (text == nullptr || text[0] == '\0') return 0;
    int value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
        value = value * 10 + (*p - '0');
        if (value > high) return 0;
    }
    // The lower bound has to wait for the last digit, since a good number starts small: for 96 to
    // 256, "128" passes through 1 and 12, while "64" ends too low and gives 0.
    return value >= low ? value : 0;
}

namespace {

// An option that takes a value, as `--name VALUE` or `--name=VALUE`.
struct ValueOption {
    const char* name;
    const char* expected;  // the values allowed, for the messages
};

// take_value recognises this option by its address to print the numeric limits, so it must be
// passed as this object and not as a copy.
constexpr ValueOption SCALE_OPTION{"--scale", "1 to 8"};
constexpr ValueOption EXPORT_OPTION{"--export", "a folder"};
constexpr ValueOption FORMAT_OPTION{"--format", "flac, wav or opus"};
constexpr ValueOption BITRATE_OPTION{"--bitrate", "96 to 256"};
constexpr ValueOption SEPARATION_OPTION{"--stereo-separation", "0 to 200"};
constexpr ValueOption INTERPOLATION_OPTION{"--interpolation", "1, 2, 4 or 8"};
constexpr ValueOption REPEAT_OPTION{"--repeat", "album, track or off"};
constexpr ValueOption VOLUME_OPTION{"--volume", "0 to 100"};

// 0: arg is not this option. 1: *value is set (argv[*i + 1] consumed for the spaced form).
// -1: the option ends the command line without its value; error is filled in.
int take_value(const ValueOption& option, int argc, const char* const* argv, int* i, const char** value,
               char* error, size_t error_size) {
    const char* arg = argv[*i];
    const size_t n = std::strlen(option.name);
    // A matching prefix is not enough; the character after it decides. For "--scale=2" n is 7 and
    // arg[7] is '=', so the value is "2". For "--scaled" arg[7] is 'd', so the answer is 0 and the
    // argument ends up as an unknown option.
    if (std::strncmp(arg, option.name, n) != 0) return 0;
    if (arg[n] == '=') {
        *value = arg + n + 1;
        return 1;
    }
    if (arg[n] != '\0') return 0;
    // The next argument is taken whatever it looks like, so "--scale --calm" reads "--calm" as the
    // scale and fails as a bad value. Advancing *i moves the parser's own loop on; without that
    // the value would be read again as an album or an option.
    if (*i + 1 < argc) {
        *value = argv[++*i];
        return 1;
    }
    if (&option == &SCALE_OPTION) {
        std::snprintf(error, error_size, "lantern: option '--scale' needs a value from %d to %d", SCALE_MIN, SCALE_MAX);
    } else {
        std::snprintf(error, error_size, "lantern: option '%s' needs a value (%s)", option.name, option.expected);
    }
    return -1;
}

void bad_value(const ValueOption& option, const char* value, char* error, size_t error_size) {
    std::snprintf(error, error_size, "lantern: bad value '%s' for '%s' (expected %s)", value, option.name,
                  option.expected);
}

}  // namespace

CommandLineOutcome parse_command_line(int argc, const char* const* argv, CommandLine* out, char* error,
                                      size_t error_size) {
    *out = CommandLine{};
    // Leaves an empty message when the parse succeeds. A zero-sized buffer is left untouched, here
    // and by snprintf.
    if (error_size > 0) error[0] = '\0';
    // Set by "--": what follows is taken as the album even if it starts with a dash.
    int options_done = 0;
    // Remembers that the option was present, because an explicit "--format flac" leaves the same
    // export_format as the default.
    int format_given = 0;
    // Starts past the program's name. A repeated option overwrites the earlier value, so "--scale
    // 2 --scale 4" gives 4.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = nullptr;
        // Both 1 and -1 from take_value enter an option's branch, which deals with the missing
        // value first; 0 lets the chain try the next option.
        int took = 0;
        if (!options_done && std::strcmp(arg, "--") == 0) {
            options_done = 1;
        } else if (!options_done && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            out->show_help = 1;
        } else if (!options_done && std::strcmp(arg, "--version") == 0) {
            out->show_version = 1;
        } else if (!options_done && std::strcmp(arg, "--fullscreen") == 0) {
            out->fullscreen = 1;
        } else if (!options_done && std::strcmp(arg, "--calm") == 0) {
            out->calm = 1;
        } else if (!options_done &&
                   (took = take_value(SCALE_OPTION, argc, argv, &i, &value, error, error_size)) != 0) {
            if (took < 0) return COMMAND_LINE_ERROR;
            out->scale = parse_scale(value);
            if (out->scale == 0) {
                bad_value(SCALE_OPTION, value, error, error_size);
                return COMMAND_LINE_ERROR;
            }
        } else if (!options_done &&
                   (took = take_value(EXPORT_OPTION, argc, argv, &i, &value, error, error_size)) != 0) {
            if (took < 0) return COMMAND_LINE_ERROR;
            // "--export=" reaches this point with an empty string, which take_value counts as a
            // value.
            if (value[0] == '\0') {
                bad_value(EXPORT_OPTION, value, error, error_size);
                return COMMAND_LINE_ERROR;
            }
            out->export_folder = value;
        } else if (!options_done &&
                   (took = take_value(FORMAT_OPTION, argc, argv, &i, &value, error, error_size)) != 0) {
            if (took < 0) return COMMAND_LINE_ERROR;
            if (std::strcmp(value, "flac") == 0) {
                out->export_format = EXPORT_FLAC;
            } else if (std::strcmp(value, "wav") == 0) {
                out->export_format = EXPORT_WAV;
            } else if (std::strcmp(value, "opus") == 0) {
                out->export_format = EXPORT_OPUS;
            } else {
                bad_value(FORMAT_OPTION, value, error, error_size);
                return COMMAND_LINE_ERROR;
            }
            format_given = 1;
        } else if (!options_done &&
                   (took = take_value(BITRATE_OPTION, argc, argv, &i, &value, error, error_size)) != 0) {
            if (took < 0) return COMMAND_LINE_ERROR;
            out->export_kbps = parse_whole(value, EXPORT_OPUS_KBPS_MIN, EXPORT_OPUS_KBPS_MAX);
            // 0 can serve as the failure mark because the bitrate's range starts above it; the
            // check after the loop reads 0 as no bitrate given.
            if (out->export_kbps == 0) {
                bad_value(BITRATE_OPTION, value, error, error_size);
                return COMMAND_LINE_ERROR;
            }
        } else if (!options_done &&
                   (took = take_value(SEPARATION_OPTION, argc, argv, &i, &value, error, error_size)) != 0) {
            if (took < 0) return COMMAND_LINE_ERROR;
            // 0 percent is a valid separation, so success comes back as the return value and the
            // number through the pointer. The volume works the same way.
            if (!parse_stereo_separation(value, &out->stereo_separation)) {
                bad_value(SEPARATION_OPTION, value, error, error_size);
                return COMMAND_LINE_ERROR;
            }
        } else if (!options_done &&
                   (took = take_value(INTERPOLATION_OPTION, argc, argv, &i, &value, error, error_size)) != 0) {
            if (took < 0) return COMMAND_LINE_ERROR;
            if (!parse_interpolation(value, &out->interpolation)) {
                bad_value(INTERPOLATION_OPTION, value, error, error_size);
                return COMMAND_LINE_ERROR;
            }
        } else if (!options_done &&
                   (took = take_value(REPEAT_OPTION, argc, argv, &i, &value, error, error_size)) != 0) {
            if (took < 0) return COMMAND_LINE_ERROR;
            // The result goes through a local, so out->repeat changes only after the word has been
            // accepted.
            RepeatMode mode = REPEAT_ALBUM;
            if (!parse_repeat(value, &mode)) {
                bad_value(REPEAT_OPTION, value, error, error_size);
                return COMMAND_LINE_ERROR;
            }
            out->repeat = mode;
        } else if (!options_done &&
                   (took = take_value(VOLUME_OPTION, argc, argv, &i, &value, error, error_size)) != 0) {
            if (took < 0) return COMMAND_LINE_ERROR;
            if (!parse_volume(value, &out->volume)) {
                bad_value(VOLUME_OPTION, value, error, error_size);
                return COMMAND_LINE_ERROR;
            }
        } else if (!options_done && arg[0] == '-' && arg[1] != '\0') {
            // A lone "-" does not come here: it has no second character and is taken as the album.
            std::snprintf(error, error_size, "lantern: unknown option '%s'", arg);
            return COMMAND_LINE_ERROR;
        } else if (out->album != nullptr) {
            std::snprintf(error, error_size, "lantern: more than one album given ('%s' after '%s')", arg, out->album);
            return COMMAND_LINE_ERROR;
        } else {
            out->album = arg;
        }
    }
    // Tested after the loop so that order does not matter: "--format wav --export DIR" is as good
    // as the reverse. A request for help or the version lifts this check, but not the errors found
    // inside the loop, so "--help --scale 9" still fails.
    if (format_given && out->export_folder == nullptr && !out->show_help && !out->show_version) {
        std::snprintf(error, error_size, "lantern: option '--format' is for '--export'");
        return COMMAND_LINE_ERROR;
    }
    // "--export DIR --bitrate 128" is refused, since the format is still the default flac; adding
    // "--format opus" on either side makes it pass.
    if (out->export_kbps != 0 && out->export_format != EXPORT_OPUS && !out->show_help && !out->show_version) {
        std::snprintf(error, error_size, "lantern: option '--bitrate' is for '--format opus'");
        return COMMAND_LINE_ERROR;
    }
    return out->show_help || out->show_version ? COMMAND_LINE_EXIT : COMMAND_LINE_RUN;
}

int run_command_line(int argc, const char* const* argv, CommandLine* out) {
    // snprintf cuts a message to fit, so a very long argument shows only its beginning.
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
            // The message and usage go to stderr, which keeps them out of redirected output, and
            // status 2 tells a bad command line from the 0 of help and version.
            std::fprintf(stderr, "%s\n%s", error, COMMAND_LINE_USAGE);
            std::fflush(stderr);
            return 2;
    }
}
