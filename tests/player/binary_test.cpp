// The real player binary, headless: status line, and a clean exit on SIGINT.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "player/config.h"
#include "player/loop.h"

namespace fs = std::filesystem;

namespace {

std::string build_dir() {
    const char* dir = std::getenv("LANTERN_BUILD_DIR");
    return dir != nullptr ? dir : "..";
}

struct Child {
    pid_t pid = -1;
    int out_fd = -1;
};

// Starts build/lantern in `cwd` with the given SDL drivers; stdout is piped back.
Child start_player(const fs::path& cwd) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const std::string exe = build_dir() + "/lantern";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        if (chdir(cwd.c_str()) != 0) _exit(97);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(98);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

// Reads until `needle` shows up or the time runs out.
bool read_until(int fd, const std::string& needle, std::string& got, std::chrono::milliseconds limit) {
    fcntl(fd, F_SETFL, O_NONBLOCK);
    const auto end = std::chrono::steady_clock::now() + limit;
    char buf[256];
    while (std::chrono::steady_clock::now() < end) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<size_t>(n));
        if (got.find(needle) != std::string::npos) return true;
        if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits for the child to exit; -1 if it did not within the limit (it is then killed).
int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

}  // namespace

TEST(Binary, PrintsStatusAndExitsZeroOnSigint) {
    const fs::path album = fs::temp_directory_path() / ("lantern-binary-" + std::to_string(getpid()));
    fs::create_directories(album / "disk1");
    Child child = start_player(album / "disk1");
    ASSERT_GT(child.pid, 0);
    std::string out;
    EXPECT_TRUE(read_until(child.out_fd, "Playing musicdisk. Press ESC to quit\n", out, std::chrono::seconds(20)))
        << out;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a few frames of the loop
    const auto sent = std::chrono::steady_clock::now();
    kill(child.pid, SIGINT);
    EXPECT_EQ(0, wait_exit(child.pid, std::chrono::seconds(5)));
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));
    close(child.out_fd);
    fs::remove_all(album);
}

TEST(Binary, EscapeEndsTheRealLoopWithStatusZero) {
    ASSERT_EQ(1, fill_player_config());
    ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER));
    SDL_Event esc{};
    esc.type = SDL_KEYDOWN;
    esc.key.keysym.sym = SDLK_ESCAPE;
    ASSERT_EQ(1, SDL_PushEvent(&esc));
    testing::internal::CaptureStdout();
    const int status = player_run();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, status);
    EXPECT_NE(std::string::npos, out.find("Playing musicdisk. Press ESC to quit\n"));
    EXPECT_EQ(nullptr, bar_levels);
    EXPECT_EQ(nullptr, catalogue_lock);
}
