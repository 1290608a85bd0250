/*
 * Turns argv into a CommandLine and decides whether the program runs, prints or fails.
 * parse_command_line walks the arguments once, tries the plain flags first and then the value
 * options through the VALUE_OPTIONS table, and checks combinations of options only after the last
 * argument. take_option finds the table entry, take_value extracts the text and the entry's parse
 * function stores it. run_command_line wraps this with the printing and the exit status. The
 * strings kept in the result point into argv, which must outlive it.
 */
#include "programs/command_line.h"

#include <cstdio>
#include <cstring>

#include "album/settings.h"
#include "export/export_album.h"

#ifndef LANTERN_VERSION
#error "LANTERN_VERSION comes from the project version in CMakeLists.txt"
#endif

// The ranges and names here are plain text, as are those in VALUE_OPTIONS: a change to a limit or
// an option has to be made in both places as well as in the constants.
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

// A whole decimal number in [low, high] (low > 0); anything else is 0.
static int parse_whole(const char* text, int low, int high) {
    // With low above 0, a result of 0 cannot be mistaken for a valid number.
    if (text == nullptr || text[0] == '\0') return 0;
    int value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
        value = value * 10 + (*p - '0');
        // Checked at each digit, so a long string cannot overflow the int: with high 256, "2561"
        // goes 2, 25, 256, 2561 and stops there. Leading zeros are harmless, as "008" gives 8.
        if (value > high) return 0;
    }
    return value >= low ? value : 0;
}

namespace {

// An option that takes a value, as `--name VALUE` or `--name=VALUE`.
struct ValueOption {
    // Spelled with its leading dashes, as it is compared with the argument and shown in messages.
    const char* name;
    const char* expected;  // the values allowed, for the messages
    int (*parse)(const char* value, CommandLine* out);  // 1 when the value is one of them
};

// 0: arg is not this option. 1: *value is set (argv[*i + 1] consumed for the spaced form).
// -1: the option ends the command line without its value; error is filled in.
int take_value(const ValueOption& option, int argc, const char* const* argv, int* i, const char** value,
               char* error, size_t error_size) {
    const char* arg = argv[*i];
    const size_t n = std::strlen(option.name);
    if (std::strncmp(arg, option.name, n) != 0) return 0;
    // The value may be empty here, as in "--export=", and is left to the option's parser to accept
    // or refuse.
    if (arg[n] == '=') {
        *value = arg + n + 1;
        return 1;
    }
    // The name was only a prefix: "--scaled" matches the seven characters of "--scale" and then
    // has a 'd', so it is another option.
    if (arg[n] != '\0') return 0;
    // The next argument is taken as the value even when it starts with a dash.
    if (*i + 1 < argc) {
        *value = argv[++*i];
        return 1;
    }
    if (std::strcmp(option.name, "--scale") == 0) {
        std::snprintf(error, error_size, "lantern: option '--scale' needs a value from %d to %d", SCALE_MIN, SCALE_MAX);
    } else {
        std::snprintf(error, error_size, "lantern: option '%s' needs a value (%s)", option.name, option.expected);
    }
    return -1;
}

// The parse result is stored even on failure, as 0; the caller then ends with an error.
int take_scale(const char* value, CommandLine* out) { return (out->scale = parse_whole(value, SCALE_MIN, SCALE_MAX)) != 0; }

int take_export(const char* value, CommandLine* out) {
    if (value[0] == '\0') return 0;
    out->export_folder = value;
    return 1;
}

int take_format(const char* value, CommandLine* out) {
    static const char* const NAMES[] = {"flac", "wav", "opus"};  // in ExportFormat's order
    // The index is stored as the format itself, so "wav" at index 1 gives format 1. A new format
    // needs its name at the matching place and the loop's upper end moved.
    for (int f = EXPORT_FLAC; f <= EXPORT_OPUS; ++f) {
        if (std::strcmp(value, NAMES[f]) != 0) continue;
        out->export_format = f;
        return 1;
    }
    return 0;
}

int take_bitrate(const char* value, CommandLine* out) {
    return (out->export_kbps = parse_whole(value, EXPORT_OPUS_KBPS_MIN, EXPORT_OPUS_KBPS_MAX)) != 0;
}

int take_separation(const char* value, CommandLine* out) { return parse_stereo_separation(value, &out->stereo_separation); }
int take_interpolation(const char* value, CommandLine* out) { return parse_interpolation(value, &out->interpolation); }
int take_volume(const char* value, CommandLine* out) { return parse_volume(value, &out->volume); }

int take_repeat(const char* value, CommandLine* out) {
    // Parsed into a local because out->repeat is an int whose -1 means not given; a bad word
    // leaves that untouched.
    RepeatMode mode = REPEAT_ALBUM;
    if (!parse_repeat(value, &mode)) return 0;
    out->repeat = mode;
    return 1;
}

const ValueOption VALUE_OPTIONS[] = {
    {"--scale", "1 to 8", take_scale},
    {"--export", "a folder", take_export},
    {"--format", "flac, wav or opus", take_format},
    {"--bitrate", "96 to 256", take_bitrate},
    {"--stereo-separation", "0 to 200", take_separation},
    {"--interpolation", "1, 2, 4 or 8", take_interpolation},
    {"--repeat", "album, track or off", take_repeat},
    {"--volume", "0 to 100", take_volume},
};

// 0: arg is none of the value options. 1: the option's value taken into *out. -1: a value missing
// or bad; error is filled in. *taken is the option's index when arg was one of them.
int take_option(int argc, const char* const* argv, int* i, CommandLine* out, int* taken, char* error,
                size_t error_size) {
    for (int k = 0; k < static_cast<int>(sizeof VALUE_OPTIONS / sizeof VALUE_OPTIONS[0]); ++k) {
        const ValueOption& option = VALUE_OPTIONS[k];
        const char* value = nullptr;
        const int took = take_value(option, argc, argv, i, &value, error, error_size);
        // Nothing was consumed, so the next entry can be tried on the same argument.
        if (took == 0) continue;
        *taken = k;
        // take_value has already written the message about the missing value.
        if (took < 0) return -1;
        if (option.parse(value, out)) return 1;
        std::snprintf(error, error_size, "lantern: bad value '%s' for '%s' (expected %s)", value, option.name,
                      option.expected);
        return -1;
    }
    return 0;
}

}  // namespace

// A repeated option overwrites the earlier one, so "--scale 2 --scale 3" gives 3, whereas a second
// album is an error.
CommandLineOutcome parse_command_line(int argc, const char* const* argv, CommandLine* out, char* error,
                                      size_t error_size) {
    *out = CommandLine{};
    // A zero-sized buffer is allowed: nothing is written here, and snprintf with size 0 writes
    // nothing either.
    if (error_size > 0) error[0] = '\0';
    int options_done = 0;
    int format_given = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        int took = 0;
        int taken = -1;
        // Only the first "--" ends the options. What follows is an album even with a leading dash,
        // as in "-- -live".
        if (!options_done && std::strcmp(arg, "--") == 0) {
            options_done = 1;
        } else if (!options_done && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            // Parsing goes on after this, so "--help --scale 9" is still an error.
            out->show_help = 1;
        } else if (!options_done && std::strcmp(arg, "--version") == 0) {
            out->show_version = 1;
        } else if (!options_done && std::strcmp(arg, "--fullscreen") == 0) {
            out->fullscreen = 1;
        } else if (!options_done && std::strcmp(arg, "--calm") == 0) {
            out->calm = 1;
        } else if (!options_done && (took = take_option(argc, argv, &i, out, &taken, error, error_size)) != 0) {
            if (took < 0) return COMMAND_LINE_ERROR;
            // Remembered separately because export_format is 0 both by default and for "--format
            // flac". The entry is recognised by its parser, so the table's order may change.
            if (VALUE_OPTIONS[taken].parse == take_format) format_given = 1;
        } else if (!options_done && arg[0] == '-' && arg[1] != '\0') {
            std::snprintf(error, error_size, "lantern: unknown option '%s'", arg);
            return COMMAND_LINE_ERROR;
        } else if (out->album != nullptr) {
            std::snprintf(error, error_size, "lantern: more than one album given ('%s' after '%s')", arg, out->album);
            return COMMAND_LINE_ERROR;
        } else {
            out->album = arg;
        }
    }
    // Tested after the loop so that --format may come before --export. A request for help or the
    // version is answered despite such a mismatch.
    if (format_given && out->export_folder == nullptr && !out->show_help && !out->show_version) {
        std::snprintf(error, error_size, "lantern: option '--format' is for '--export'");
        return COMMAND_LINE_ERROR;
    }
    // The default format is FLAC, so "--export out --bitrate 128" fails here. Opus can only come
    // from --format, which the check above ties to --export, so a bitrate needs both.
    if (out->export_kbps != 0 && out->export_format != EXPORT_OPUS && !out->show_help && !out->show_version) {
        std::snprintf(error, error_size, "lantern: option '--bitrate' is for '--format opus'");
        return COMMAND_LINE_ERROR;
    }
    return out->show_help || out->show_version ? COMMAND_LINE_EXIT : COMMAND_LINE_RUN;
}

int run_command_line(int argc, const char* const* argv, CommandLine* out) {
    // A message with a very long argument is cut to fit, still terminated.
    char error[512];
    switch (parse_command_line(argc, argv, out, error, sizeof error)) {
        // Negative, so it cannot be confused with the exit statuses 0 and 2.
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
