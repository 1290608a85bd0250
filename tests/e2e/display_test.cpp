// The player on a real X server as a listener starts it (no SDL_VIDEODRIVER): it always shows its
// window, and it draws with SDL's software renderer where OpenGL is only a CPU emulation.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/harness.h"

using namespace e2e;

namespace {

constexpr int STARTS = 30;

struct Started {
    bool window = false;
    int status = -1;
    std::string errors;
};

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Started start_once(const Album& album, const Env& extra) {
    Env env = {{"SDL_VIDEODRIVER", ""},  // unset for SDL, as on a desktop
               {"SDL_AUDIODRIVER", "dummy"},
               {"XDG_CONFIG_HOME", (album.root / "config").string()},
               {"LANTERN_SHOW_RENDERER", "1"}};
    env.insert(env.end(), extra.begin(), extra.end());
    Process process;
    Started s;
    if (!process.start(build_dir() + "/lantern", album.disk1, env, album.root / "out.txt", album.root / "err.txt"))
        return s;
    Window window;
    s.window = window.find(10000);
    // The status line comes once the renderer is chosen and the sound starts.
    const fs::path out = album.root / "out.txt";
    for (int waited = 0; waited < 10000 && read_text(out).empty(); waited += 20) sleep_ms(20);
    process.signal(SIGINT);
    s.status = process.wait_exit(10000);
    s.errors = read_text(album.root / "err.txt");
    return s;
}

}  // namespace

// About one X connection in ten is refused for a moment; each such start used to land on SDL's
// invisible offscreen driver.
TEST(Display, EveryOneOfThirtyStartsInARowShowsTheWindow) {
    XServer x;
    ASSERT_TRUE(x.start());
    Album album("display-starts");
    int shown = 0;
    std::string failures;
    for (int i = 0; i < STARTS; ++i) {
        const Started s = start_once(album, {});
        if (s.window && s.status == 0) ++shown;
        else failures += "start " + std::to_string(i) + ": window " + (s.window ? "yes" : "no") + ", status " +
                         std::to_string(s.status) + ", stderr: " + s.errors + "\n";
    }
    EXPECT_EQ(STARTS, shown) << failures;
}

TEST(Display, SoftwareOpenGlGivesWayToTheSoftwareRendererUnlessOneIsNamed) {
    XServer x;
    ASSERT_TRUE(x.start());
    Album album("display-renderer");
    const struct {
        const char* name;
        Env env;
        const char* line;
    } cases[] = {
        // Xvfb's OpenGL is always Mesa's CPU rasterizer.
        {"chosen by the player", {}, "lantern: renderer software, OpenGL is llvmpipe"},
        {"named by the listener", {{"SDL_RENDER_DRIVER", "opengl"}}, "lantern: renderer opengl (SDL_RENDER_DRIVER)\n"},
    };
    for (const auto& c : cases) {
        const Started s = start_once(album, c.env);
        EXPECT_TRUE(s.window) << c.name;
        EXPECT_EQ(0, s.status) << c.name;
        EXPECT_EQ(0u, s.errors.find(c.line)) << c.name << ": " << s.errors;
    }
}

// A display whose server comes up a moment after the player started is still found: the player
// tries again instead of settling on SDL's invisible driver.
TEST(Display, AServerThatComesUpWithinTheSecondIsStillFound) {
    int number = 60 + static_cast<int>(getpid() % 30);
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) || fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        ++number;
    const std::string display = ":" + std::to_string(number);
    setenv("DISPLAY", display.c_str(), 1);
    Album album("display-late");
    Process player;
    ASSERT_TRUE(player.start(build_dir() + "/lantern", album.disk1,
                             {{"SDL_VIDEODRIVER", ""},
                              {"SDL_AUDIODRIVER", "dummy"},
                              {"XDG_CONFIG_HOME", (album.root / "config").string()},
                              // as in a login session: Wayland's client library is quiet when it finds no server
                              {"XDG_RUNTIME_DIR", album.root.string()}},
                             album.root / "out.txt", album.root / "err.txt"));
    sleep_ms(100);  // its first connection is refused: nothing listens yet
    Process server;
    ASSERT_TRUE(server.start("/usr/bin/Xvfb", album.root, {}, album.root / "xvfb.out", album.root / "xvfb.err",
                             {display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}));
    Window window;
    EXPECT_TRUE(window.find(10000)) << read_text(album.root / "err.txt");
    player.signal(SIGINT);
    EXPECT_EQ(0, player.wait_exit(10000));
    EXPECT_EQ("", read_text(album.root / "err.txt"));
    server.signal(SIGTERM);
    server.wait_exit(5000);
}
