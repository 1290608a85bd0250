// The command line: the pure parser as a table, and the real binary's exit codes and streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/command_line.h"
#include "album/settings.h"
#include "support/player_process.h"

using namespace std::chrono_literals;

namespace {

// Feeds the parser tables of arguments and compares what comes back, then starts the real binary
// and compares its exit status and both output streams. Each table row holds the arguments after
// the program name and the expected result. The table tests put "lantern" in front, parse into a
// new CommandLine and a local message buffer, check outcome and message, and go on to the stored
// fields only when the row is not an error. Each table has its own row type, so a row lists just
// the fields its options touch; parse_args and command_text serve the later tables.
struct ParseCase {
    std::vector<const char*> args;  // after argv[0]
    CommandLineOutcome outcome;
    // 0 means no --scale was given. That cannot be mistaken for a typed value, because the
    // accepted range is 1 to 8 and a typed 0 is an error.
    int scale;
    int fullscreen;
    const char* album;  // null = none
    // A request for help does not stop the parse: "-h album" still expects the album to be stored.
    int help;
    int version;
    const char* error;  // the whole message line on COMMAND_LINE_ERROR, else ""
};

// A repeated option takes its last value, so "--scale=3 --scale=5" expects 5. After "--" a word
// that looks like an option is the album. "--help --bogus" is an error, so an unknown option wins
// over an earlier request for help. The value 4294967298 is 2^32 + 2: cut to 32 bits it would
// become 2 and pass as a valid scale, so the row catches a range check made after narrowing.
const ParseCase PARSE_CASES[] = {
    {{}, COMMAND_LINE_RUN, 0, 0, nullptr, 0, 0, ""},
    {{"/music/lantern"}, COMMAND_LINE_RUN, 0, 0, "/music/lantern", 0, 0, ""},
    {{"--scale", "2"}, COMMAND_LINE_RUN, 2, 0, nullptr, 0, 0, ""},
    {{"--scale=8", "--fullscreen", "album"}, COMMAND_LINE_RUN, 8, 1, "album", 0, 0, ""},
    {{"album", "--scale", "1"}, COMMAND_LINE_RUN, 1, 0, "album", 0, 0, ""},
    {{"--scale=3", "--scale=5"}, COMMAND_LINE_RUN, 5, 0, nullptr, 0, 0, ""},
    {{"--", "--fullscreen"}, COMMAND_LINE_RUN, 0, 0, "--fullscreen", 0, 0, ""},
    {{"-"}, COMMAND_LINE_RUN, 0, 0, "-", 0, 0, ""},
    {{"--help"}, COMMAND_LINE_EXIT, 0, 0, nullptr, 1, 0, ""},
    {{"-h", "album"}, COMMAND_LINE_EXIT, 0, 0, "album", 1, 0, ""},
    {{"--version"}, COMMAND_LINE_EXIT, 0, 0, nullptr, 0, 1, ""},
    {{"--bogus"}, COMMAND_LINE_ERROR, 0, 0, nullptr, 0, 0, "lantern: unknown option '--bogus'"},
    {{"-x"}, COMMAND_LINE_ERROR, 0, 0, nullptr, 0, 0, "lantern: unknown option '-x'"},
    {{"--help", "--bogus"}, COMMAND_LINE_ERROR, 0, 0, nullptr, 1, 0, "lantern: unknown option '--bogus'"},
    {{"--scale"}, COMMAND_LINE_ERROR, 0, 0, nullptr, 0, 0, "lantern: option '--scale' needs a value from 1 to 8"},
    {{"--scale", "0"}, COMMAND_LINE_ERROR, 0, 0, nullptr, 0, 0, "lantern: bad value '0' for '--scale' (expected 1 to 8)"},
    {{"--scale", "9"}, COMMAND_LINE_ERROR, 0, 0, nullptr, 0, 0, "lantern: bad value '9' for '--scale' (expected 1 to 8)"},
    {{"--scale=-1"}, COMMAND_LINE_ERROR, 0, 0, nullptr, 0, 0, "lantern: bad value '-1' for '--scale' (expected 1 to 8)"},
    {{"--scale=2x"}, COMMAND_LINE_ERROR, 0, 0, nullptr, 0, 0, "lantern: bad value '2x' for '--scale' (expected 1 to 8)"},
    {{"--scale="}, COMMAND_LINE_ERROR, 0, 0, nullptr, 0, 0, "lantern: bad value '' for '--scale' (expected 1 to 8)"},
    {{"--scale", "4294967298"}, COMMAND_LINE_ERROR, 0, 0, nullptr, 0, 0,
     "lantern: bad value '4294967298' for '--scale' (expected 1 to 8)"},
    {{"--scalex"}, COMMAND_LINE_ERROR, 0, 0, nullptr, 0, 0, "lantern: unknown option '--scalex'"},
    {{"a", "b"}, COMMAND_LINE_ERROR, 0, 0, "a", 0, 0, "lantern: more than one album given ('b' after 'a')"},
};

}  // namespace

TEST(CommandLine, ParsesEveryRowOfTheTable) {
    for (const ParseCase& c : PARSE_CASES) {
        // The parser is given the program name as argv[0], as main would be, so even the row
        // without arguments passes a count of 1.
        std::vector<const char*> argv = {"lantern"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string label;
        for (const char* a : c.args) label += std::string(" ") + a;
        // The EXPECT checks do not stop the loop, so this trace is what tells which row a failure
        // belongs to.
        SCOPED_TRACE("lantern" + label);

        CommandLine out;
        // Longer than the longest message in the table, so the whole text can be compared without
        // being cut.
        char error[256];
        const CommandLineOutcome outcome =
            parse_command_line(static_cast<int>(argv.size()), argv.data(), &out, error, sizeof error);
        EXPECT_EQ(c.outcome, outcome);
        // Checked for successful rows too, where "" is expected. The buffer starts out
        // uninitialised, so the parser has to write an empty string even when nothing went wrong.
        EXPECT_STREQ(c.error, error);
        // After an error the stored fields are not compared, so the values in error rows, such as
        // album "a" in the last one, have no effect on the test.
        if (outcome == COMMAND_LINE_ERROR) continue;
        EXPECT_EQ(c.scale, out.scale);
        EXPECT_EQ(c.fullscreen, out.fullscreen);
        // No album has to come back as a null pointer; an empty string would fail here.
        if (c.album == nullptr) {
            EXPECT_EQ(nullptr, out.album);
        } else {
            EXPECT_STREQ(c.album, out.album);
        }
        EXPECT_EQ(c.help, out.show_help);
        EXPECT_EQ(c.version, out.show_version);
    }
}

// The export run and the listening settings, with the values they store.
struct ExportCase {
    std::vector<const char*> args;
    CommandLineOutcome outcome;
    const char* export_folder;  // null = none
    // The rows expect 0 for flac, 1 for wav and 2 for opus. Flac is also the result when no
    // --format is given, so the two cases read the same.
    int export_format;  // an ExportFormat
    int export_kbps;    // 0 = not given
    // -1 = not given. Zero could not serve for that, since 0 is the lowest separation the option
    // accepts.
    int stereo_separation;
    // -1 = not given; the accepted values are 1, 2, 4 and 8, so 3 is refused although it lies
    // between two of them.
    int interpolation;
    const char* album;
    const char* error;
};

// Rules between options hold whatever the order: "--format=flac --export out" passes although
// --export comes second, while "--format wav" alone is an error. The parser can therefore decide
// this only after reading all the arguments. --bitrate depends on opus in the same way, and fails
// with the default format as well as with an explicit flac. Ranges are tried at both edges: 96 and
// 256 pass, 95 and 257 do not.
const ExportCase EXPORT_CASES[] = {
    {{"--export", "out", "album"}, COMMAND_LINE_RUN, "out", 0, 0, -1, -1, "album", ""},
    {{"--export=out", "--format", "wav"}, COMMAND_LINE_RUN, "out", 1, 0, -1, -1, nullptr, ""},
    {{"--format=flac", "--export", "out"}, COMMAND_LINE_RUN, "out", 0, 0, -1, -1, nullptr, ""},
    {{"--format", "wav", "--format", "flac", "--export", "o"}, COMMAND_LINE_RUN, "o", 0, 0, -1, -1, nullptr, ""},
    {{"--stereo-separation", "0"}, COMMAND_LINE_RUN, nullptr, 0, 0, 0, -1, nullptr, ""},
    {{"--stereo-separation=200", "--interpolation", "8"}, COMMAND_LINE_RUN, nullptr, 0, 0, 200, 8, nullptr, ""},
    {{"--interpolation=1", "--export", "o", "a"}, COMMAND_LINE_RUN, "o", 0, 0, -1, 1, "a", ""},
    {{"--", "--export", "o"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, "--export",
     "lantern: more than one album given ('o' after '--export')"},
    {{"--export"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr, "lantern: option '--export' needs a value (a folder)"},
    {{"--export="}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr, "lantern: bad value '' for '--export' (expected a folder)"},
    {{"--format", "ogg", "--export", "o"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: bad value 'ogg' for '--format' (expected flac, wav or opus)"},
    {{"--format", "FLAC", "--export", "o"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: bad value 'FLAC' for '--format' (expected flac, wav or opus)"},
    {{"--format", "wav"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr, "lantern: option '--format' is for '--export'"},
    {{"--stereo-separation", "201"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: bad value '201' for '--stereo-separation' (expected 0 to 200)"},
    {{"--stereo-separation=-1"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: bad value '-1' for '--stereo-separation' (expected 0 to 200)"},
    {{"--stereo-separation", "50%"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: bad value '50%' for '--stereo-separation' (expected 0 to 200)"},
    {{"--stereo-separation"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: option '--stereo-separation' needs a value (0 to 200)"},
    {{"--interpolation", "3"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: bad value '3' for '--interpolation' (expected 1, 2, 4 or 8)"},
    {{"--interpolation=0"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: bad value '0' for '--interpolation' (expected 1, 2, 4 or 8)"},
    {{"--interpolation", "16"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: bad value '16' for '--interpolation' (expected 1, 2, 4 or 8)"},
    {{"--export", "o", "--format", "opus"}, COMMAND_LINE_RUN, "o", 2, 0, -1, -1, nullptr, ""},
    {{"--export", "o", "--format=opus", "--bitrate", "96"}, COMMAND_LINE_RUN, "o", 2, 96, -1, -1, nullptr, ""},
    {{"--bitrate=256", "--format", "opus", "--export", "o"}, COMMAND_LINE_RUN, "o", 2, 256, -1, -1, nullptr, ""},
    {{"--export", "o", "--format", "opus", "--bitrate", "95"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: bad value '95' for '--bitrate' (expected 96 to 256)"},
    {{"--export", "o", "--format", "opus", "--bitrate", "257"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: bad value '257' for '--bitrate' (expected 96 to 256)"},
    {{"--export", "o", "--format", "opus", "--bitrate=160k"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: bad value '160k' for '--bitrate' (expected 96 to 256)"},
    {{"--export", "o", "--format", "opus", "--bitrate"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: option '--bitrate' needs a value (96 to 256)"},
    {{"--export", "o", "--bitrate", "128"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: option '--bitrate' is for '--format opus'"},
    {{"--export", "o", "--format", "flac", "--bitrate", "128"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr,
     "lantern: option '--bitrate' is for '--format opus'"},
    {{"--exports", "o"}, COMMAND_LINE_ERROR, nullptr, 0, 0, -1, -1, nullptr, "lantern: unknown option '--exports'"},
};

// argv as the program gets it: "lantern" and the case's arguments.
static CommandLineOutcome parse_args(const std::vector<const char*>& args, CommandLine* out, char* error, size_t size) {
    // This array is gone when the function returns, while the strings it points at are literals in
    // the tables. The parser may leave pointers to those strings in out, but a pointer into the
    // array itself would dangle by the time the caller compares the fields.
    std::vector<const char*> argv = {"lantern"};
    argv.insert(argv.end(), args.begin(), args.end());
    return parse_command_line(static_cast<int>(argv.size()), argv.data(), out, error, size);
}

// The command as it would be typed, for failure traces: "--volume" and "7" give "lantern --volume
// 7". Nothing is quoted, so an empty argument would show only as an extra space.
static std::string command_text(const std::vector<const char*>& args) {
    std::string text = "lantern";
    for (const char* a : args) text += std::string(" ") + a;
    return text;
}

TEST(CommandLine, ParsesTheExportAndSettingsTable) {
    for (const ExportCase& c : EXPORT_CASES) {
        SCOPED_TRACE(command_text(c.args));
        CommandLine out;
        char error[256];
        EXPECT_EQ(c.outcome, parse_args(c.args, &out, error, sizeof error));
        EXPECT_STREQ(c.error, error);
        // Skips on the expected outcome, not the actual one. If a row that should run is refused,
        // its fields are still compared and may add further failures to the report.
        if (c.outcome == COMMAND_LINE_ERROR) continue;
        // Null becomes "(none)" on both sides, so a missing folder matches only a missing folder,
        // not an empty string, and a failure prints something readable.
        EXPECT_STREQ(c.export_folder == nullptr ? "(none)" : c.export_folder,
                     out.export_folder == nullptr ? "(none)" : out.export_folder);
        EXPECT_EQ(c.export_format, out.export_format);
        EXPECT_EQ(c.export_kbps, out.export_kbps);
        EXPECT_EQ(c.stereo_separation, out.stereo_separation);
        EXPECT_EQ(c.interpolation, out.interpolation);
        EXPECT_STREQ(c.album == nullptr ? "(none)" : c.album, out.album == nullptr ? "(none)" : out.album);
    }
}

// Repeat and volume: for playing, taken (and ignored) beside --export too.
struct PlayingCase {
    std::vector<const char*> args;
    CommandLineOutcome outcome;
    // -1 = not given, which differs from an explicit "--repeat off", stored as REPEAT_OFF.
    int repeat;
    // -1 = not given, because 0 is a volume the user can ask for.
    int volume;
    const char* error;
};

// Mode names must match in case: "track" is taken and "Track" refused. Volume takes whole numbers
// from 0 to 100, so "50%" and "0.5" are errors rather than being read up to the first odd
// character.
const PlayingCase PLAYING_CASES[] = {
    {{}, COMMAND_LINE_RUN, -1, -1, ""},
    {{"--repeat", "album"}, COMMAND_LINE_RUN, REPEAT_ALBUM, -1, ""},
    {{"--repeat=track", "album"}, COMMAND_LINE_RUN, REPEAT_TRACK, -1, ""},
    {{"--repeat", "off", "--volume", "0"}, COMMAND_LINE_RUN, REPEAT_OFF, 0, ""},
    {{"--volume=100"}, COMMAND_LINE_RUN, -1, 100, ""},
    {{"--volume", "7", "--volume", "55"}, COMMAND_LINE_RUN, -1, 55, ""},
    {{"--export", "o", "--repeat", "track", "--volume=20"}, COMMAND_LINE_RUN, REPEAT_TRACK, 20, ""},
    {{"--repeat", "shuffle"}, COMMAND_LINE_ERROR, -1, -1,
     "lantern: bad value 'shuffle' for '--repeat' (expected album, track or off)"},
    {{"--repeat=Track"}, COMMAND_LINE_ERROR, -1, -1,
     "lantern: bad value 'Track' for '--repeat' (expected album, track or off)"},
    {{"--repeat="}, COMMAND_LINE_ERROR, -1, -1, "lantern: bad value '' for '--repeat' (expected album, track or off)"},
    {{"--repeat"}, COMMAND_LINE_ERROR, -1, -1, "lantern: option '--repeat' needs a value (album, track or off)"},
    {{"--volume", "101"}, COMMAND_LINE_ERROR, -1, -1, "lantern: bad value '101' for '--volume' (expected 0 to 100)"},
    {{"--volume=-5"}, COMMAND_LINE_ERROR, -1, -1, "lantern: bad value '-5' for '--volume' (expected 0 to 100)"},
    {{"--volume", "50%"}, COMMAND_LINE_ERROR, -1, -1, "lantern: bad value '50%' for '--volume' (expected 0 to 100)"},
    {{"--volume", "0.5"}, COMMAND_LINE_ERROR, -1, -1, "lantern: bad value '0.5' for '--volume' (expected 0 to 100)"},
    {{"--volume"}, COMMAND_LINE_ERROR, -1, -1, "lantern: option '--volume' needs a value (0 to 100)"},
    {{"--volumes", "5"}, COMMAND_LINE_ERROR, -1, -1, "lantern: unknown option '--volumes'"},
};

// Compares only repeat and volume; the album and export folder that some rows pass are there to
// show that the options can stand beside them.
TEST(CommandLine, ParsesTheRepeatAndVolumeTable) {
    for (const PlayingCase& c : PLAYING_CASES) {
        SCOPED_TRACE(command_text(c.args));
        CommandLine out;
        char error[256];
        EXPECT_EQ(c.outcome, parse_args(c.args, &out, error, sizeof error));
        EXPECT_STREQ(c.error, error);
        if (c.outcome == COMMAND_LINE_ERROR) continue;
        EXPECT_EQ(c.repeat, out.repeat);
        EXPECT_EQ(c.volume, out.volume);
    }
}

TEST(CommandLine, HelpDocumentsTheExportAndTheSettings) {
    const std::string usage = COMMAND_LINE_USAGE;
    // These are exact pieces of the usage text, spaces and quotes included, so rewording or
    // realigning the help can mean changing this list as well.
    for (const char* word : {"--export DIR", "--format flac|wav|opus", "--bitrate KBPS", "--stereo-separation PCT", "--interpolation N",
                             "stereo_separation = PCT", "interpolation = N", "--repeat album|track|off",
                             "--volume PCT", "'repeat = MODE'", "'volume = PCT'"})
        EXPECT_NE(std::string::npos, usage.find(word)) << word;
}

// With a value of 1000 digits the full message cannot fit, so the parser has to cut it and still
// end the string inside the buffer.
TEST(CommandLine, ALongBadValueIsCutToTheMessageBuffer) {
    const std::string huge(1000, '7');
    const char* argv[] = {"lantern", "--scale", huge.c_str()};
    CommandLine out;
    char error[32];
    // An ASSERT, since the next line reads the buffer as a string and that makes sense only if the
    // parser has written a message there.
    ASSERT_EQ(COMMAND_LINE_ERROR, parse_command_line(3, argv, &out, error, sizeof error));
    // A 32-byte buffer must hold exactly 31 characters and the terminator. A shorter result would
    // mean text was dropped needlessly, a longer one that the parser wrote past the end.
    EXPECT_EQ(sizeof error - 1, std::string(error).size());
}

// The real binary: help and version on stdout with 0, errors on stderr with 2, and none of
// them gets as far as the player (no status line, no window: they end in well under a second).
TEST(CommandLine, TheBinaryAnswersOnTheRightStreamWithTheRightStatus) {
    const std::string usage = COMMAND_LINE_USAGE;
    // Holds std::string values, unlike the parser tables, because the expected error text is put
    // together at run time from a message and the usage.
    struct BinaryCase {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    // An error prints its message, a newline and then the whole usage, all on stderr, with stdout
    // left empty. Help prints the same usage on stdout alone.
    const BinaryCase cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--version"}, 0, "lantern " LANTERN_TEST_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "lantern: unknown option '--bogus'\n" + usage},
        {{"--scale", "0", "album"}, 2, "", "lantern: bad value '0' for '--scale' (expected 1 to 8)\n" + usage},
        {{"one", "two"}, 2, "", "lantern: more than one album given ('two' after 'one')\n" + usage},
        {{"--format", "wav", "album"}, 2, "", "lantern: option '--format' is for '--export'\n" + usage},
        {{"--export", "o", "--format", "opus", "--bitrate", "64"}, 2, "",
         "lantern: bad value '64' for '--bitrate' (expected 96 to 256)\n" + usage},
        {{"--repeat", "shuffle"}, 2, "", "lantern: bad value 'shuffle' for '--repeat' (expected album, track or off)\n" + usage},
        {{"--volume=101", "album"}, 2, "", "lantern: bad value '101' for '--volume' (expected 0 to 100)\n" + usage},
    };
    for (const BinaryCase& c : cases) {
        // The first argument is enough to name the case, as it differs in each row; every row must
        // have at least one.
        SCOPED_TRACE(c.args.front());
        PlayerProcess player;
        // A display that cannot open: a window attempt would fail loudly instead of passing unseen.
        ASSERT_TRUE(player.start(player_exe(), std::filesystem::temp_directory_path(),
                                 {{"SDL_VIDEODRIVER", "no-such-driver"}}, c.args));
        // Five seconds is only an upper limit for a stuck process. The wait comes before the
        // stream checks because the output is complete only once the program has ended.
        EXPECT_EQ(c.status, player.wait_exit(5s));
        EXPECT_EQ(c.out, player.out);
        EXPECT_EQ(c.err, player.err);
    }
}
