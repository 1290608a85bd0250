// The listening settings: the settings file's lines as a table, and the file and the command
// line together, the command line winning.
#include "album/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "programs/command_line.h"
#include "support/os.h"

namespace fs = std::filesystem;

namespace {

// A settings text and the state it must leave behind. A key with no accepted line keeps its
// default: 100, 0, album and 100 in the order of the fields.
struct FileCase {
    const char* text;
    int stereo_separation;
    int interpolation;
    RepeatMode repeat;
    int volume;
    std::vector<std::string> errors;  // after "lantern: settings file 'F' "
};

constexpr RepeatMode ALBUM = REPEAT_ALBUM;
constexpr RepeatMode TRACK = REPEAT_TRACK;
constexpr RepeatMode OFF = REPEAT_OFF;

const FileCase FILE_CASES[] = {
    {"", 100, 0, ALBUM, 100, {}},
    {"stereo_separation = 50\ninterpolation = 2\n", 50, 2, ALBUM, 100, {}},
    {"  stereo_separation=0  \r\n\r\n# a comment = 7\ninterpolation\t=\t8", 0, 8, ALBUM, 100, {}},
    {"stereo_separation = 200\nstereo_separation = 30\n", 30, 0, ALBUM, 100, {}},
    {"interpolation = 1\ninterpolation = 4\n", 100, 4, ALBUM, 100, {}},
    {"loudness = 3\nstereo_separation = 70\n", 70, 0, ALBUM, 100, {"line 1: unknown key 'loudness'"}},
    {"stereo_separation = 201\n", 100, 0, ALBUM, 100, {"line 1: bad value '201' for 'stereo_separation' (expected 0 to 200)"}},
    {"stereo_separation = -5\n", 100, 0, ALBUM, 100, {"line 1: bad value '-5' for 'stereo_separation' (expected 0 to 200)"}},
    {"stereo_separation =\n", 100, 0, ALBUM, 100, {"line 1: bad value '' for 'stereo_separation' (expected 0 to 200)"}},
    {"stereo_separation = 60\nstereo_separation = loud\n", 60, 0, ALBUM, 100,
     {"line 2: bad value 'loud' for 'stereo_separation' (expected 0 to 200)"}},
    {"interpolation = 3\ninterpolation = 0\n", 100, 0, ALBUM, 100,
     {"line 1: bad value '3' for 'interpolation' (expected 1, 2, 4 or 8)",
      "line 2: bad value '0' for 'interpolation' (expected 1, 2, 4 or 8)"}},
    {"\nstereo separation 50\n", 100, 0, ALBUM, 100, {"line 2: expected 'key = value', got 'stereo separation 50'"}},
    {"Interpolation = 2\n", 100, 0, ALBUM, 100, {"line 1: unknown key 'Interpolation'"}},
    {"repeat = track\nvolume = 80\n", 100, 0, TRACK, 80, {}},
    {"repeat=off\r\nvolume=0\r\n", 100, 0, OFF, 0, {}},
    {"repeat = off\nrepeat = album\nvolume = 100\n", 100, 0, ALBUM, 100, {}},
    {"repeat = track\nrepeat = shuffle\n", 100, 0, TRACK, 100,
     {"line 2: bad value 'shuffle' for 'repeat' (expected album, track or off)"}},
    {"repeat = Track\nrepeat =\n", 100, 0, ALBUM, 100,
     {"line 1: bad value 'Track' for 'repeat' (expected album, track or off)",
      "line 2: bad value '' for 'repeat' (expected album, track or off)"}},
    {"volume = 40\nvolume = 101\n", 100, 0, ALBUM, 40, {"line 2: bad value '101' for 'volume' (expected 0 to 100)"}},
    {"volume = -1\nvolume = 50%\nvolume = 0.5\nvolume =\n", 100, 0, ALBUM, 100,
     {"line 1: bad value '-1' for 'volume' (expected 0 to 100)", "line 2: bad value '50%' for 'volume' (expected 0 to 100)",
      "line 3: bad value '0.5' for 'volume' (expected 0 to 100)", "line 4: bad value '' for 'volume' (expected 0 to 100)"}},
    {"volume = 4294967376\nrepeat = off\n", 100, 0, OFF, 100,
     {"line 1: bad value '4294967376' for 'volume' (expected 0 to 100)"}},
};

TEST(Settings, ReadsEveryRowOfTheFileTable) {
    for (const FileCase& c : FILE_CASES) {
        SCOPED_TRACE(c.text);
        // Fresh settings for each row, so a key the text does not mention is checked against its
        // default.
        ListeningSettings settings;
        std::vector<std::string> errors;
        // The text is passed in directly; "F" is only the name that the messages quote.
        parse_settings(c.text, "F", &settings, &errors);
        EXPECT_EQ(c.stereo_separation, settings.render.stereo_separation);
        EXPECT_EQ(c.interpolation, settings.render.interpolation);
        EXPECT_EQ(c.repeat, settings.repeat);
        EXPECT_EQ(c.volume, settings.volume);
        std::vector<std::string> expected;
        for (const std::string& e : c.errors) expected.push_back("lantern: settings file 'F' " + e);
        // Comparing the whole lists also catches an extra error, a missing one or a wrong order.
        EXPECT_EQ(expected, errors);
    }
}

TEST(Settings, RepeatNamesRoundTrip) {
    for (RepeatMode mode : {REPEAT_ALBUM, REPEAT_TRACK, REPEAT_OFF}) {
        // Starts from a mode other than the expected one, so a parse that reports success without
        // writing its output is caught: off starts as album, the other two start as off.
        RepeatMode read = mode == REPEAT_OFF ? REPEAT_ALBUM : REPEAT_OFF;
        ASSERT_EQ(1, parse_repeat(repeat_name(mode), &read)) << repeat_name(mode);
        EXPECT_EQ(mode, read);
    }
    // A value outside the enumeration still gets a usable name, album.
    EXPECT_STREQ("album", repeat_name(static_cast<RepeatMode>(7)));
    RepeatMode untouched = REPEAT_TRACK;
    EXPECT_EQ(0, parse_repeat(nullptr, &untouched));
    // The trailing space makes this an unknown name: parse_repeat does no trimming itself. Refused
    // input must also leave the output as it was.
    EXPECT_EQ(0, parse_repeat("off ", &untouched));
    EXPECT_EQ(REPEAT_TRACK, untouched);
}

// Points the per-user folder into a scratch folder for the test's life.
struct ScratchConfig {
#if defined(_WIN32)
    const char* variable = "APPDATA";
#else
    const char* variable = "XDG_CONFIG_HOME";
#endif
    fs::path root = make_temp_dir("lantern-settings");
    // Members are initialised in the order they are declared, so the old value is read through
    // variable and saved before the constructor's body overwrites it.
    bool had = std::getenv(variable) != nullptr;
    std::string saved = had ? std::getenv(variable) : "";

    ScratchConfig() {
        // Tests write the settings file with a plain stream, which would fail if its folder were
        // not there.
        fs::create_directories(root / "lantern");
        set_env(variable, utf8(root));
    }
    ~ScratchConfig() {
        if (had) {
            set_env(variable, saved);
        } else {
            unset_env(variable);
        }
        // The error code keeps a failed removal from throwing out of the destructor, which would
        // end the whole test program.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// The file beside the remembered album, then the command line over it.
TEST(Settings, TheCommandLineWinsOverTheFile) {
    // Has to outlive each read and write below: its destructor restores the variable and deletes
    // the folder.
    ScratchConfig config;
    const fs::path& root = config.root;
    EXPECT_EQ(utf8(root / "lantern" / "settings"), settings_file());

    struct Case {
        const char* file;  // null = no file
        std::vector<const char*> args;
        int stereo_separation;
        int interpolation;
        RepeatMode repeat;
        int volume;
    };
    // The two sources are merged key by key: with volume 35 and repeat off in the file, "--volume
    // 60" changes the volume and leaves repeat off. A bad file value counts as absent, so 999
    // gives the default 100. Options are accepted both as two arguments and joined with "=".
    const Case cases[] = {
        {nullptr, {}, 100, 0, ALBUM, 100},
        {nullptr, {"--stereo-separation", "0"}, 0, 0, ALBUM, 100},
        {"stereo_separation = 150\ninterpolation = 2\n", {}, 150, 2, ALBUM, 100},
        {"stereo_separation = 150\ninterpolation = 2\n", {"--interpolation", "8"}, 150, 8, ALBUM, 100},
        {"stereo_separation = 150\n", {"--stereo-separation=100"}, 100, 0, ALBUM, 100},
        {"stereo_separation = 999\n", {"--interpolation", "4"}, 100, 4, ALBUM, 100},
        {nullptr, {"--repeat", "off", "--volume=0"}, 100, 0, OFF, 0},
        {"repeat = track\nvolume = 35\n", {}, 100, 0, TRACK, 35},
        {"repeat = track\nvolume = 35\n", {"--repeat=album", "--volume", "100"}, 100, 0, ALBUM, 100},
        {"repeat = off\nvolume = 35\n", {"--volume", "60"}, 100, 0, OFF, 60},
        {"repeat = again\nvolume = 350\n", {}, 100, 0, ALBUM, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file == nullptr ? "(no file)" : c.file);
        // Removing a file that does not exist is no error, so the first row passes here too.
        fs::remove(root / "lantern" / "settings");
        if (c.file != nullptr) std::ofstream(root / "lantern" / "settings", std::ios::binary) << c.file;
        // The program's own name takes the first place, as in main's argv.
        std::vector<const char*> argv = {"lantern"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandLine command_line;
        char error[256];
        ASSERT_EQ(COMMAND_LINE_RUN,
                  parse_command_line(static_cast<int>(argv.size()), argv.data(), &command_line, error, sizeof error));
        // 0 is a real choice for separation and volume and must win over the file, so it cannot
        // also mean that an option was not given.
        const ListeningSettings settings = listening_settings(command_line.stereo_separation, command_line.interpolation,
                                                              command_line.repeat, command_line.volume);
        EXPECT_EQ(c.stereo_separation, settings.render.stereo_separation);
        EXPECT_EQ(c.interpolation, settings.render.interpolation);
        EXPECT_EQ(c.repeat, settings.repeat);
        EXPECT_EQ(c.volume, settings.volume);
    }
}

// The marker keeps a missing file, or a folder of that name, apart from an empty file, which reads
// as "".
std::string read_all(const fs::path& path) {
    if (!fs::is_regular_file(path)) return "(not a file)";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything in the folder but the settings file: a left-over temporary would show here.
std::vector<std::string> strays(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        if (e.path().filename() != "settings") names.push_back(utf8(e.path().filename()));
    }
    return names;
}

// One line replaced or appended; comments, blank lines, unknown keys and line endings stay.
TEST(Settings, SavingRewritesOneKeyAndKeepsTheRest) {
    ScratchConfig config;
    const fs::path file = config.root / "lantern" / "settings";
    struct Case {
        const char* before;  // null = no file
        const char* key;
        const char* value;
        const char* after;
    };
    // The first line with the key is rewritten and later ones are dropped; a "volume=2" left
    // further down would win at the next reading. The rewritten line loses its odd spacing but
    // keeps its own line ending, \r\n included. A last line without a newline gets one before
    // anything is appended, or the two settings would run together. "# volume" and "volumes" are
    // not the key and stay untouched.
    const Case cases[] = {
        {nullptr, "volume", "80", "volume = 80\n"},
        {"", "repeat", "track", "repeat = track\n"},
        {"# mine\n\nstereo_separation = 50\nvolume = 30\nfuture_key = x\nnot a line\n", "volume", "80",
         "# mine\n\nstereo_separation = 50\nvolume = 80\nfuture_key = x\nnot a line\n"},
        {"interpolation = 2", "repeat", "off", "interpolation = 2\nrepeat = off\n"},
        {"volume = 1\r\nrepeat = off\r\n", "volume", "5", "volume = 5\r\nrepeat = off\r\n"},
        {"volume = 1\n# between\n  volume=2  \n", "volume", "3", "volume = 3\n# between\n"},
        {"# volume = 9\nvolumes = 4\n", "volume", "0", "# volume = 9\nvolumes = 4\nvolume = 0\n"},
        {"\tvolume\t= 7\n\n\n", "volume", "100", "volume = 100\n\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before == nullptr ? "(no file)" : c.before);
        fs::remove(file);
        if (c.before != nullptr) std::ofstream(file, std::ios::binary) << c.before;
        EXPECT_EQ(1, save_setting(c.key, c.value));
        EXPECT_EQ(c.after, read_all(file));
        EXPECT_EQ(std::vector<std::string>{}, strays(file.parent_path()));
    }

    // What the player saved is what the next start reads.
    fs::remove(file);
    ASSERT_EQ(1, save_setting("volume", "45"));
    // The second save must keep the volume line written by the first, as both values are read back
    // below.
    ASSERT_EQ(1, save_setting("repeat", repeat_name(REPEAT_OFF)));
    // -1 stands for an option that was not given, so the file decides all four settings here.
    const ListeningSettings read = listening_settings(-1, -1, -1, -1);
    EXPECT_EQ(45, read.volume);
    EXPECT_EQ(REPEAT_OFF, read.repeat);
}

TEST(Settings, SavingMakesTheFolderAndFailsWithoutLosingAnything) {
    ScratchConfig config;
    const fs::path folder = config.root / "lantern";
    // Takes away the folder ScratchConfig made, so save_setting has to create it itself.
    fs::remove_all(folder);
    EXPECT_EQ(1, save_setting("repeat", "track"));
    EXPECT_EQ("repeat = track\n", read_all(folder / "settings"));

    struct Failure {
        const char* label;
        // Lambdas that capture nothing convert to this plain function pointer, so a row works only
        // on the folder it is handed.
        void (*arrange)(const fs::path& folder);
        const char* key;
        const char* value;
    };
    const Failure failures[] = {
        {"the folder is a file",
         [](const fs::path& f) {
             fs::remove_all(f);
             std::ofstream(f, std::ios::binary) << "not a folder";
         },
         "volume", "80"},
        {"the settings file is a folder",
         [](const fs::path& f) {
             fs::remove_all(f);
             fs::create_directories(f / "settings");
         },
         "volume", "80"},
        {"a file far too large to be ours",
         [](const fs::path& f) {
             fs::remove_all(f);
             fs::create_directories(f);
             std::ofstream(f / "settings", std::ios::binary) << std::string(70000, '#');
         },
         "volume", "80"},
        {"a value that would add a line", [](const fs::path&) {}, "volume", "80\nrepeat = off"},
        {"a key that is not one", [](const fs::path&) {}, "vol = ume", "1"},
    };
    for (const Failure& c : failures) {
        SCOPED_TRACE(c.label);
        c.arrange(folder);
        // Decided after arranging and before saving, so that both reads look at the same path: the
        // folder's own path when a file stands there, otherwise the settings file inside it. Where
        // settings is itself a folder, both reads give the "(not a file)" marker.
        const bool was_file = fs::is_regular_file(folder);
        const std::string before = was_file ? read_all(folder) : read_all(folder / "settings");
        // Capturing starts only now, so the text holds what save_setting wrote and nothing from
        // the arranging.
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, save_setting(c.key, c.value));
        const std::string err = testing::internal::GetCapturedStderr();
        // Exactly one line break, together with the prefix at position 0, means one complete line.
        // A message that repeated a value's own line break would count 2.
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
        EXPECT_EQ(0u, err.find("lantern: ")) << err;
        EXPECT_EQ(before, was_file ? read_all(folder) : read_all(folder / "settings"));
        // In the first row a file stands where the folder would be, so there is nothing to list.
        if (fs::is_directory(folder)) {
            EXPECT_EQ(std::vector<std::string>{}, strays(folder));
        }
    }
}

}  // namespace
