// The installed tree: `cmake --install` into a temporary prefix, then the player started through
// bin/ from a directory without any album finds its engine and plays the starter bit for bit.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "e2e/harness.h"

using namespace e2e;

namespace {

std::string read_text(const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The process id in the folder name keeps runs side by side apart. Whatever an ended process with
// the same id left there is removed before the folder is made, so the test starts from an empty
// tree.
struct TempDir {
    fs::path path;
    explicit TempDir(const std::string& tag)
        : path(fs::temp_directory_path() / ("lantern-e2e-" + tag + "-" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // The error_code overload reports failure without throwing, so a file that cannot be removed
    // does not end the test program from a destructor.
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

}  // namespace

TEST(Install, InstalledPlayerPlaysTheStarterFromAnyDirectory) {
    TempDir prefix("install");
    const ToolResult r =
        run_tool({LANTERN_CMAKE_COMMAND, "--install", build_dir(), "--prefix", prefix.path.string()}, 60000);
    ASSERT_EQ(0, r.status) << r.out;

    const fs::path player = prefix.path / "bin" / "lantern";
    ASSERT_TRUE(fs::exists(player));
    // canonical follows symlinks, so if bin/lantern is a link the engine is looked for beside the
    // file it leads to, not in bin/.
    EXPECT_TRUE(fs::exists(fs::canonical(player).parent_path() / "liblantern-audio.so"))
        << "the engine must sit next to the executable";

    const std::string desktop = read_text(prefix.path / "share/applications/lantern.desktop");
    // The newlines around each key pin it to a whole line, so a longer key or value cannot match.
    // The group header has none in front, as it may open the file.
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nExec=lantern %f\n", "\nIcon=lantern\n",
                             "\nMimeType=inode/directory;\n"})
        EXPECT_NE(std::string::npos, desktop.find(line)) << line;
    EXPECT_FALSE(fs::exists(prefix.path / "share/applications/mimeapps.list")) << "folders stay the file manager's";
    const std::string icon = read_text(prefix.path / "share/icons/hicolor/256x256/apps/lantern.png");
    // The PNG signature takes 8 bytes and the IHDR chunk 25, so a longer file also has the bytes
    // read below.
    ASSERT_GT(icon.size(), 33u);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), icon.substr(0, 8));
    // Width and height are big-endian 32-bit numbers from byte 16: 0 0 1 0 is 256. The explicit
    // length keeps the zero bytes in the string.
    EXPECT_EQ(std::string("\0\0\1\0\0\0\1\0", 8), icon.substr(16, 8)) << "not 256 x 256";

    // Somewhere with no tracks: the starter is synthesised and reaches the speaker unchanged.
    const fs::path elsewhere = prefix.path / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path capture = elsewhere / "capture.raw";
    Process p;
    ASSERT_TRUE(p.start(player.string(), elsewhere,
                        {{"SDL_VIDEODRIVER", "dummy"},
                         {"SDL_AUDIODRIVER", "disk"},
                         {"SDL_DISKAUDIOFILE", capture.string()},
                         {"XDG_CONFIG_HOME", (elsewhere / "config").string()}},
                        elsewhere / "stdout.txt", elsewhere / "stderr.txt"));
    // Seconds times frames per second times 4 bytes per stereo 16-bit frame: 705600 bytes.
    constexpr uintmax_t FOUR_SECONDS = 4u * 44100u * 4u;
    const auto start = now();
    while (file_size_or_zero(capture) < FOUR_SECONDS && ms_since(start) < 20000 && p.running()) sleep_ms(50);
    // An interrupt has to end in exit status 0, and waiting for that exit means the files read
    // below are no longer being written.
    p.signal(SIGINT);
    EXPECT_EQ(0, p.wait_exit(5000));
    const std::string errors = read_text(elsewhere / "stderr.txt");
    EXPECT_EQ(std::string::npos, errors.find("BASS_Init failed")) << errors;
    EXPECT_NE(std::string::npos, read_text(elsewhere / "stdout.txt").find("Playing musicdisk. Press ESC to quit\n"));

    const std::vector<Frame> frames = read_frames(capture);
    // Silence before the first sounding frame is skipped through capture_at. piece_at 0 means the
    // sound began at the start of the piece, and the last check allows no deviation up to the very
    // end of the capture.
    const StarterMatch m = match_starter(frames);
    EXPECT_EQ(0u, m.piece_at);
    EXPECT_GE(m.frames, 2u * 44100u) << "fewer than two seconds of the piece captured";
    EXPECT_EQ(frames.size() - m.capture_at, m.frames) << "the capture leaves the piece after " << m.frames << " frames";
}
