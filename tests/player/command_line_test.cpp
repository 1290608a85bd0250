// The command line: the pure parser as a table, and the real binary's exit codes and streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/command_line.h"
#include "support/player_process.h"

using namespace std::chrono_literals;

namespace {

// Checks the command line at two levels: a table run through parse_command_line in this process,
// then the built player started as a child for its exit status and streams. Both levels expect the
// same error wording; the parser gives the bare line, and the binary's stderr has that line, a
// newline and the usage text.
struct ParseCase {
    std::vector<const char*> args;  // after argv[0]
    CommandLineOutcome outcome;
    int scale;
    int fullscreen;
    const char* album;  // null = none
    int help;
    int version;
    const char* error;  // the whole message line on COMMAND_LINE_ERROR, else ""
};

// Scale 0 means none was given. A later `--scale` wins: 3 then 5 gives 5. After `--` a word is the
// album even if it looks like an option, and a lone `-` is an album too. An error outranks help,
// so `--help --bogus` fails. 4294967298 is 2^32 + 2: cut to 32 bits it would pass as a valid 2, so
// the range check has to see the full value.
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
        std::vector<const char*> argv = {"lantern"};
        // No null follows the last argument, as it would in main's argv, so the parser must stop
        // at the count. The row with `--scale` alone depends on this: looking for its value would
        // read past the vector.
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string label;
        for (const char* a : c.args) label += std::string(" ") + a;
        // The checks below don't stop the loop, so the trace tells which row failed.
        SCOPED_TRACE("lantern" + label);

        CommandLine out;
        char error[256];
        const CommandLineOutcome outcome =
            parse_command_line(static_cast<int>(argv.size()), argv.data(), &out, error, sizeof error);
        EXPECT_EQ(c.outcome, outcome);
        // Compared for every outcome. The buffer starts unset, so the parser has to write an empty
        // string when there is no error.
        EXPECT_STREQ(c.error, error);
        // The settings count only when parsing succeeded; those listed in error rows, such as
        // album "a", aren't compared.
        if (outcome == COMMAND_LINE_ERROR) continue;
        EXPECT_EQ(c.scale, out.scale);
        EXPECT_EQ(c.fullscreen, out.fullscreen);
        if (c.album == nullptr) {
            EXPECT_EQ(nullptr, out.album);
        } else {
            EXPECT_STREQ(c.album, out.album);
        }
        EXPECT_EQ(c.help, out.show_help);
        EXPECT_EQ(c.version, out.show_version);
    }
}

// The full message would run past 1000 characters. In 32 bytes it must fill 31 and end with the
// terminator, since the length is measured by reading up to it.
TEST(CommandLine, ALongBadValueIsCutToTheMessageBuffer) {
    const std::string huge(1000, '7');
    const char* argv[] = {"lantern", "--scale", huge.c_str()};
    CommandLine out;
    char error[32];
    ASSERT_EQ(COMMAND_LINE_ERROR, parse_command_line(3, argv, &out, error, sizeof error));
    EXPECT_EQ(sizeof error - 1, std::string(error).size());
}

// The real binary: help and version on stdout with 0, errors on stderr with 2, and none of
// them gets as far as the player (no status line, no window: they end in well under a second).
TEST(CommandLine, TheBinaryAnswersOnTheRightStreamWithTheRightStatus) {
    const std::string usage = COMMAND_LINE_USAGE;
    struct BinaryCase {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const BinaryCase cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"-h"}, 0, usage, ""},
        {{"--version"}, 0, "lantern " LANTERN_TEST_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "lantern: unknown option '--bogus'\n" + usage},
        {{"--scale", "0", "album"}, 2, "", "lantern: bad value '0' for '--scale' (expected 1 to 8)\n" + usage},
        {{"one", "two"}, 2, "", "lantern: more than one album given ('two' after 'one')\n" + usage},
    };
    // Both streams are matched whole, so a stray line on either one fails the case, as does an
    // error that also prints to stdout.
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.args.front());
        PlayerProcess player;
        // A display that cannot open: a window attempt would fail loudly instead of passing unseen.
        ASSERT_TRUE(player.start(player_exe(), std::filesystem::temp_directory_path(),
                                 {{"SDL_VIDEODRIVER", "no-such-driver"}}, c.args));
        // The exit is awaited before the streams are compared, because an exact match needs all
        // the output.
        EXPECT_EQ(c.status, player.wait_exit(5s));
        EXPECT_EQ(c.out, player.out);
        EXPECT_EQ(c.err, player.err);
    }
}
