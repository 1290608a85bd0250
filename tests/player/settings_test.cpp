// The listening settings: the settings file's lines as a table, and the file and the command
// line together, the command line winning.
#include "player/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "player/command_line.h"
#include "support/os.h"

namespace fs = std::filesystem;

namespace {

// Checks the listening settings in two table-driven tests. The first passes text straight to
// parse_settings and compares both values and the complete error list, so a row with no errors
// also demands silence. The second goes through a real file in a scratch per-user folder, parses a
// command line, and checks what listening_settings makes of the two.
struct FileCase {
    const char* text;
    int stereo_separation;
    int interpolation;
    std::vector<std::string> errors;  // after "lantern: settings file 'F' "
};

// A rejected line leaves the value as it was: 60 followed by 'loud' stays 60, while a lone 201
// leaves the default 100. Interpolation 0 is the default, yet writing it is an error. Blank lines
// count in the reported line numbers.
const FileCase FILE_CASES[] = {
    {"", 100, 0, {}},
    {"stereo_separation = 50\ninterpolation = 2\n", 50, 2, {}},
    {"  stereo_separation=0  \r\n\r\n# a comment = 7\ninterpolation\t=\t8", 0, 8, {}},
    {"stereo_separation = 200\nstereo_separation = 30\n", 30, 0, {}},
    {"interpolation = 1\ninterpolation = 4\n", 100, 4, {}},
    {"volume = 3\nstereo_separation = 70\n", 70, 0, {"line 1: unknown key 'volume'"}},
    {"stereo_separation = 201\n", 100, 0, {"line 1: bad value '201' for 'stereo_separation' (expected 0 to 200)"}},
    {"stereo_separation = -5\n", 100, 0, {"line 1: bad value '-5' for 'stereo_separation' (expected 0 to 200)"}},
    {"stereo_separation =\n", 100, 0, {"line 1: bad value '' for 'stereo_separation' (expected 0 to 200)"}},
    {"stereo_separation = 60\nstereo_separation = loud\n", 60, 0,
     {"line 2: bad value 'loud' for 'stereo_separation' (expected 0 to 200)"}},
    {"interpolation = 3\ninterpolation = 0\n", 100, 0,
     {"line 1: bad value '3' for 'interpolation' (expected 1, 2, 4 or 8)",
      "line 2: bad value '0' for 'interpolation' (expected 1, 2, 4 or 8)"}},
    {"\nstereo separation 50\n", 100, 0, {"line 2: expected 'key = value', got 'stereo separation 50'"}},
    {"Interpolation = 2\n", 100, 0, {"line 1: unknown key 'Interpolation'"}},
};

TEST(Settings, ReadsEveryRowOfTheFileTable) {
    for (const FileCase& c : FILE_CASES) {
        SCOPED_TRACE(c.text);
        // Fresh for each row, so a value no line sets shows its default rather than the previous
        // row's result.
        RenderSettings settings;
        std::vector<std::string> errors;
        parse_settings(c.text, "F", &settings, &errors);
        EXPECT_EQ(c.stereo_separation, settings.stereo_separation);
        EXPECT_EQ(c.interpolation, settings.interpolation);
        std::vector<std::string> expected;
        for (const std::string& e : c.errors) expected.push_back("lantern: settings file 'F' " + e);
        EXPECT_EQ(expected, errors);
    }
}

// Points the per-user folder into a scratch folder for the test's life.
struct ScratchConfig {
#if defined(_WIN32)
    const char* variable = "APPDATA";
#else
    const char* variable = "XDG_CONFIG_HOME";
#endif
    fs::path root = make_temp_dir("lantern-settings");
    // Members initialise in declaration order, before the constructor body, so the old value is
    // captured before set_env replaces it.
    bool had = std::getenv(variable) != nullptr;
    std::string saved = had ? std::getenv(variable) : "";

    ScratchConfig() {
        fs::create_directories(root / "lantern");
        set_env(variable, utf8(root));
    }
    ~ScratchConfig() {
        // A variable that was unset is removed again, not left behind as an empty string.
        if (had) {
            set_env(variable, saved);
        } else {
            unset_env(variable);
        }
        // With an error code, remove_all reports a failed deletion without throwing out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// The file beside the remembered album, then the command line over it.
TEST(Settings, TheCommandLineWinsOverTheFile) {
    ScratchConfig config;
    const fs::path& root = config.root;
    EXPECT_EQ(utf8(root / "lantern" / "settings"), settings_file());

    struct Case {
        const char* file;  // null = no file
        std::vector<const char*> args;
        int stereo_separation;
        int interpolation;
    };
    // An explicit 0 or 100 on the command line still counts as given: 100 beats the file's 150
    // although it equals the default. The file's 999 is out of range, so separation falls back to
    // 100 while interpolation takes 4.
    const Case cases[] = {
        {nullptr, {}, 100, 0},
        {nullptr, {"--stereo-separation", "0"}, 0, 0},
        {"stereo_separation = 150\ninterpolation = 2\n", {}, 150, 2},
        {"stereo_separation = 150\ninterpolation = 2\n", {"--interpolation", "8"}, 150, 8},
        {"stereo_separation = 150\n", {"--stereo-separation=100"}, 100, 0},
        {"stereo_separation = 999\n", {"--interpolation", "4"}, 100, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file == nullptr ? "(no file)" : c.file);
        fs::remove(root / "lantern" / "settings");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // listening_settings reads it.
        if (c.file != nullptr) std::ofstream(root / "lantern" / "settings", std::ios::binary) << c.file;
        // The first argument is the program name, so the row's options start at index 1.
        std::vector<const char*> argv = {"lantern"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandLine command_line;
        char error[256];
        ASSERT_EQ(COMMAND_LINE_RUN,
                  parse_command_line(static_cast<int>(argv.size()), argv.data(), &command_line, error, sizeof error));
        const RenderSettings settings = listening_settings(command_line.stereo_separation, command_line.interpolation);
        EXPECT_EQ(c.stereo_separation, settings.stereo_separation);
        EXPECT_EQ(c.interpolation, settings.interpolation);
    }
}

}  // namespace
