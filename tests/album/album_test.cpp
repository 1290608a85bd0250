// Album folders: resolution, the remembered album and the start-up choice, on temporary folders.
#include "album/album.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "album/album_choice.h"
#include "support/os.h"

namespace fs = std::filesystem;

namespace {

// A variable that was unset is removed again rather than set to "", because getenv tells the two
// apart: null for unset, an empty string for empty.
void restore_env(const char* name, bool had, const std::string& value) {
    if (had) {
        set_env(name, value);
    } else {
        unset_env(name);
    }
}

// The stream is a temporary, so the file is closed with its one byte on disk when this returns.
// The parent folder must exist already: a failed open is silent and leaves no file.
void touch(const fs::path& p) { std::ofstream(p, std::ios::binary) << "x"; }

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A scratch tree, the working directory inside it, and the per-user config pointed into it.
struct Album : testing::Test {
    fs::path root;
    fs::path saved_cwd;
    std::string saved_xdg, saved_home;
    bool had_xdg = false, had_home = false;

    void SetUp() override {
        // Process id and test name together keep test programs running at the same time out of
        // each other's trees.
        root = fs::temp_directory_path() / ("lantern-album-" + std::to_string(process_id()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        // Only cwd is made. config and home stay absent, so remembering an album has to create its
        // own folders.
        fs::create_directories(root / "cwd");
        saved_cwd = fs::current_path();
        fs::current_path(root / "cwd");
        // The comma puts both assignments under the if. The value is copied into a string before
        // set_env runs, since changing the environment may invalidate getenv's pointer.
        if (const char* x = std::getenv("XDG_CONFIG_HOME")) had_xdg = true, saved_xdg = x;
        if (const char* h = std::getenv("HOME")) had_home = true, saved_home = h;
        set_env("XDG_CONFIG_HOME", (root / "config").string());
        set_env("HOME", (root / "home").string());
        set_env("APPDATA", (root / "config").string());
    }
    void TearDown() override {
        // Leave the tree before deleting it; some systems refuse to remove a folder that is a
        // working directory.
        fs::current_path(saved_cwd);
        restore_env("XDG_CONFIG_HOME", had_xdg, saved_xdg);
        restore_env("HOME", had_home, saved_home);
        std::error_code ec;
        // Must come before remove_all, which may need to list the folder. Most tests have no
        // locked folder; the error lands in ec and is ignored.
        fs::permissions(root / "locked", fs::perms::owner_all, ec);
        fs::remove_all(root, ec);
    }
    // Normalises by text alone, without touching the disk, so it also serves paths that do not
    // exist.
    std::string at(const char* rel) const { return (root / rel).lexically_normal().string(); }
};

}  // namespace

TEST_F(Album, ResolvesAlbumsAsATable) {
    fs::create_directories(root / "with/tracks");
    touch(root / "with/tracks/staticBloom.mo3");
    touch(root / "with/cover.txt");
    fs::create_directories(root / "flat");
    touch(root / "flat/gHoSt.mo3");
    fs::create_directories(root / "cwd/here/tracks");

    struct Case {
        std::string album;
        int ok;
        std::string folder;  // expected on success
        std::string error;   // expected on failure
    };
    const Case cases[] = {
        {at("with"), 1, at("with/tracks"), ""},
        {at("with") + "/", 1, at("with/tracks"), ""},
        {at("with/tracks"), 1, at("with/tracks"), ""},
        {at("flat"), 1, at("flat"), ""},
        {at("flat/gHoSt.mo3"), 1, at("flat"), ""},                       // a track file means its folder
        {at("with/tracks/staticBloom.mo3"), 1, at("with/tracks"), ""},
        {at("with/cover.txt"), 1, at("with/tracks"), ""},                // its folder, then the tracks/ rule
        {"here", 1, at("cwd/here/tracks"), ""},                          // relative to the working directory
        {"./here/../here", 1, at("cwd/here/tracks"), ""},
        {at("nowhere"), 0, "", "lantern: album folder '" + at("nowhere") + "' does not exist"},
        {at("flat/gHoSt.mo3/inside"), 0, "", "lantern: album folder '" + at("flat/gHoSt.mo3/inside") + "' does not exist"},
        {"", 0, "", "lantern: no album folder given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.album);
        // Both outputs start with junk, so a row passes only if the call writes both: success must
        // empty the error, failure must empty the folder.
        std::string folder = "stale", error = "stale";
        EXPECT_EQ(c.ok, resolve_album(c.album, &folder, &error));
        EXPECT_EQ(c.folder, folder);
        EXPECT_EQ(c.error, error);
        EXPECT_EQ(std::string::npos, error.find('\n'));
    }
}

TEST_F(Album, AFolderThatCannotBeListedIsRefused) {
    fs::create_directories(root / "locked");
    fs::permissions(root / "locked", fs::perms::none);
    std::error_code ec;
    // Permission bits do not stop every user. If the listing opens despite them, the refusal
    // cannot be provoked here and the test is skipped.
    fs::directory_iterator probe(root / "locked", ec);
    if (!ec) {
        GTEST_SKIP() << "this user reads every folder (root)";
    }
    std::string folder, error;
    EXPECT_EQ(0, resolve_album(at("locked"), &folder, &error));
    EXPECT_EQ("", folder);
    EXPECT_EQ("lantern: album folder '" + at("locked") + "' cannot be read", error);
}

#if !defined(_WIN32)
TEST_F(Album, TheMemoryFileFollowsXdgThenHome) {
    EXPECT_EQ(at("config/lantern/album"), album_memory_file());
    set_env("XDG_CONFIG_HOME", "relative/config");  // not absolute: ignored
    EXPECT_EQ(at("home/.config/lantern/album"), album_memory_file());
    unset_env("XDG_CONFIG_HOME");
    EXPECT_EQ(at("home/.config/lantern/album"), album_memory_file());
    // XDG_CONFIG_HOME is still unset from the step above, so now neither variable gives a place:
    // the path is empty, remembering reports 0 and recalling gives nothing.
    unset_env("HOME");
    EXPECT_EQ("", album_memory_file());
    EXPECT_EQ(0, remember_album(at("anything")));
    EXPECT_EQ("", recall_album());
}
#endif

TEST_F(Album, RemembersOneAbsoluteLineAndReadsItBack) {
    EXPECT_EQ("", recall_album());
    fs::create_directories(root / "cwd/rel");
    // The relative path is made absolute when it is written, so a later change of working
    // directory does not alter what is recalled.
    ASSERT_EQ(1, remember_album("rel"));
    EXPECT_EQ(at("cwd/rel") + "\n", read_all(root / "config/lantern/album"));
    EXPECT_EQ(at("cwd/rel"), recall_album());

    // This folder is never created: remembering does not check that the album exists.
    ASSERT_EQ(1, remember_album(at("second")));  // replaced, not appended
    EXPECT_EQ(at("second") + "\n", read_all(root / "config/lantern/album"));

    // The file holds one line, so a path containing a newline could not be read back whole. It is
    // refused and the earlier album stays.
    EXPECT_EQ(0, remember_album(at("two\nlines")));
    EXPECT_EQ(at("second"), recall_album());

    // A line written by hand on another system.
    std::ofstream(root / "config/lantern/album", std::ios::binary | std::ios::trunc) << at("third") << "\r\n";
    EXPECT_EQ(at("third"), recall_album());

    // Not a line we wrote: a first line past any path's length is ignored, not read whole.
    std::ofstream(root / "config/lantern/album", std::ios::binary | std::ios::trunc) << std::string(5000, 'a');
    EXPECT_EQ("", recall_album());
    std::ofstream(root / "config/lantern/album", std::ios::binary | std::ios::trunc) << at("last");  // no newline
    EXPECT_EQ(at("last"), recall_album());
}

TEST_F(Album, AnUnwritableMemoryLeavesNothingBehind) {
    // With a plain file named config, the folder config/lantern cannot be created, so the write
    // fails before there is any album file.
    touch(root / "config");  // a file where the folder should be
    EXPECT_EQ(0, remember_album(at("cwd")));
    EXPECT_EQ("", recall_album());
    EXPECT_EQ("x", read_all(root / "config"));
}

TEST_F(Album, TrackPathsTakeTheTablesFileNameInTheAlbumFolder) {
    // Only the last component of the table's entry counts: "../tracks/staticBloom.mo3" becomes
    // staticBloom.mo3 directly under the given folder.
    EXPECT_EQ(utf8(fs::path("/music/album/tracks") / "staticBloom.mo3"),
              album_track_path("/music/album/tracks", "../tracks/staticBloom.mo3"));
    // A space and a non-ASCII letter must come through as the same UTF-8 bytes.
    EXPECT_EQ(utf8(fs::path(u8"/a b/ü") / "gHoSt.mo3"), album_track_path("/a b/ü", "gHoSt.mo3"));
}

TEST_F(Album, StartUpChoosesGivenThenDefaultThenRemembered) {
    fs::create_directories(root / "given/tracks");
    fs::create_directories(root / "kept");
    struct Case {
        const char* name;
        const char* given;      // relative to root; null = none
        bool default_folder;    // ../tracks/ exists beside the working directory
        const char* remembered; // relative to root; null = nothing remembered
        std::string folder;
        // An error does not rule out a folder: in the third row the given album is missing, yet
        // the remembered one is used and the error is still reported.
        bool refused;
        // 1 only in the row where the given album resolves; falling back never asks for the memory
        // to be rewritten.
        int remember;
    };
    const Case cases[] = {
        {"given wins over everything", "given", true, "kept", at("given/tracks"), false, 1},
        {"given, missing, default folder there", "gone", true, "kept", "", true, 0},
        {"given, missing, remembered used", "gone", false, "kept", at("kept"), true, 0},
        {"none, default folder wins", nullptr, true, "kept", "", false, 0},
        {"none, remembered used", nullptr, false, "kept", at("kept"), false, 0},
        {"none, remembered no longer there", nullptr, false, "vanished", "", false, 0},
        {"none, nothing remembered", nullptr, false, nullptr, "", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The rows share one tree, so each clears the default folder and the memory left by the
        // row before. The working directory is root/cwd, which makes root/tracks its ../tracks.
        fs::remove_all(root / "tracks", ec);
        if (c.default_folder) fs::create_directories(root / "tracks");
        fs::remove_all(root / "config", ec);
        if (c.remembered != nullptr) {
            // Succeeds for "vanished" too, which was never created; that is how the row gets a
            // remembered album that is no longer there.
            ASSERT_EQ(1, remember_album(at(c.remembered)));
        }

        // Named so that the pointer from c_str() stays valid through the call. No argument is
        // passed as null, not as an empty string.
        const std::string given = c.given != nullptr ? at(c.given) : "";
        const AlbumChoice choice = choose_album(c.given != nullptr ? given.c_str() : nullptr);
        EXPECT_EQ(c.folder, choice.folder);
        EXPECT_EQ(c.refused, !choice.error.empty()) << choice.error;
        EXPECT_EQ(c.remember, choice.remember);
    }
}
