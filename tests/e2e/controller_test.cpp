// A game controller through the real loop. SDL's virtual joystick can only be attached in the
// process that reads it, so this suite runs the player's own start-up, frames and shutdown here,
// in a real window on its own Xvfb, and works the pad's buttons and stick like a hand would.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "audio/audio_api.h"
#include "audio/mod_fixture.h"
#include "e2e/harness.h"
#include "player/config.h"
#include "player/frame.h"
#include "player/readme_view.h"

using namespace e2e;

namespace {

constexpr int PAD_AXES = 6, PAD_BUTTONS = 15;

class Controller : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xserver.start()) << "Xvfb did not start";
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        album.put_track("staticBloom.mo3", make_mod());
        ASSERT_TRUE(getcwd(saved_cwd, sizeof saved_cwd) != nullptr);
        ASSERT_EQ(0, chdir(album.disk1.c_str()));
        audio_set_library_path((build_dir() + "/liblantern-audio.so").c_str());
        player_shell_init(&shell);
        started = true;
        ASSERT_EQ(1, player_open(&shell, PlayerOptions{})) << SDL_GetError();
    }
    void TearDown() override {
        if (started) player_close(&shell);
        if (saved_cwd[0] != '\0') {
            EXPECT_EQ(0, chdir(saved_cwd));
        }
    }

    // Runs frames of the real loop (with its 16 ms delay) until `done` holds or time runs out.
    bool run_until(const std::function<bool()>& done, int timeout_ms = 3000) {
        const auto start = now();
        while (!done()) {
            if (ms_since(start) > timeout_ms) return false;
            frame();
        }
        return true;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void frame() {
        if (player_frame(&shell)) quit_requested = true;
        SDL_Delay(16);
    }

    SDL_Joystick* pad() { return SDL_GameControllerGetJoystick(controller.handle); }
    int button_index(SDL_GameControllerButton b) {
        return SDL_GameControllerGetBindForButton(controller.handle, b).value.button;
    }
    // Press and release; `effect` must hold once the press has gone through the loop.
    bool press(SDL_GameControllerButton b, const std::function<bool()>& effect, int timeout_ms = 2000) {
        const int idx = button_index(b);
        SDL_JoystickSetVirtualButton(pad(), idx, 1);
        const bool ok = run_until(effect, timeout_ms);
        SDL_JoystickSetVirtualButton(pad(), idx, 0);
        frames(2);
        return ok;
    }
    void stick(int16_t value) {
        const int idx = SDL_GameControllerGetBindForAxis(controller.handle, SDL_CONTROLLER_AXIS_RIGHTY).value.axis;
        SDL_JoystickSetVirtualAxis(pad(), idx, value);
        frames(3);
    }
    static int device_of(SDL_JoystickID id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) return i;
        return -1;
    }

    XServer xserver;
    Album album{"pad"};
    std::unique_ptr<PlayerShell> owner = std::make_unique<PlayerShell>();
    char saved_cwd[4096] = {};
    PlayerShell& shell = *owner;
    const Catalogue& catalogue = shell.player.catalogue;
    const ControllerState& controller = shell.player.controller;
    const int32_t& current_track = shell.player.current_track;
    const uint32_t& current_channel = shell.player.current_channel;
    const int32_t& paused = shell.player.paused;
    const ReadmeView& readme_view = shell.player.readme_view;
    bool started = false;
    bool quit_requested = false;
};

}  // namespace

TEST_F(Controller, HotPlugButtonsDpadStickAndQuit) {
    EXPECT_STREQ("x11", SDL_GetCurrentVideoDriver());
    EXPECT_EQ(-1, controller.id);
    ASSERT_TRUE(run_until([&] { return current_channel != 0 && catalogue.rows[1].state == TRACK_READY; }, 15000))
        << "starter and disk-1 track never both ready";
    ASSERT_EQ(0, current_track);

    // Plugged in while the player runs: opened from the loop's device-added event.
    const int first = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, PAD_AXES, PAD_BUTTONS, 0);
    ASSERT_GE(first, 0) << SDL_GetError();
    const SDL_JoystickID first_id = SDL_JoystickGetDeviceInstanceID(first);
    ASSERT_TRUE(run_until([&] { return controller.id == first_id; })) << "hot-plugged controller not opened";

    EXPECT_TRUE(press(SDL_CONTROLLER_BUTTON_A, [&] { return paused == 1; })) << "A did not pause";
    EXPECT_TRUE(press(SDL_CONTROLLER_BUTTON_A, [&] { return paused == 0; })) << "A did not resume";

    struct Step {
        SDL_GameControllerButton button;
        int current;
    } dpad[] = {{SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1},
                {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0},
                {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1},
                {SDL_CONTROLLER_BUTTON_DPAD_UP, 0}};
    for (const Step& s : dpad)
        EXPECT_TRUE(press(s.button, [&] { return current_track == s.current && paused == 0; }))
            << SDL_GameControllerGetStringForButton(s.button);

    // Y opens the notes; the right stick scrolls them outside its dead zone, once per motion.
    EXPECT_TRUE(press(SDL_CONTROLLER_BUTTON_Y, [&] { return readme_view.open == 1; }));
    ASSERT_GT(readme_view.max_scroll, 100);
    struct Move {
        int16_t value;
        int scroll;
    } moves[] = {{12000, 0}, {12001, 17}, {0, 17}, {32767, 64}, {-12000, 64}, {-32768, 16}, {0, 16}};
    for (const Move& m : moves) {
        stick(m.value);
        EXPECT_EQ(m.scroll, readme_view.scroll) << "stick at " << m.value;
    }
    // B does nothing; Y closes, and the next Y opens at the top again.
    const int before = readme_view.scroll;
    EXPECT_FALSE(press(SDL_CONTROLLER_BUTTON_B, [&] { return paused != 0 || readme_view.open == 0; }, 300));
    EXPECT_EQ(before, readme_view.scroll);
    EXPECT_TRUE(press(SDL_CONTROLLER_BUTTON_Y, [&] { return readme_view.open == 0; }));
    EXPECT_TRUE(press(SDL_CONTROLLER_BUTTON_Y, [&] { return readme_view.open == 1 && readme_view.scroll == 0; }));
    EXPECT_TRUE(press(SDL_CONTROLLER_BUTTON_Y, [&] { return readme_view.open == 0; }));

    // A second pad waits; unplugging the open one hands over to it; unplugging that leaves none.
    const int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, PAD_AXES, PAD_BUTTONS, 0);
    ASSERT_GE(second, 0);
    const SDL_JoystickID second_id = SDL_JoystickGetDeviceInstanceID(second);
    frames(5);
    EXPECT_EQ(first_id, controller.id);
    ASSERT_EQ(0, SDL_JoystickDetachVirtual(device_of(first_id)));
    EXPECT_TRUE(run_until([&] { return controller.id == second_id; })) << "the other pad was not opened";
    ASSERT_EQ(0, SDL_JoystickDetachVirtual(device_of(second_id)));
    EXPECT_TRUE(run_until([&] { return controller.id == -1 && controller.handle == nullptr; }));

    // X asks the loop to quit.
    const int third = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, PAD_AXES, PAD_BUTTONS, 0);
    ASSERT_GE(third, 0);
    ASSERT_TRUE(run_until([&] { return controller.handle != nullptr; }));
    EXPECT_FALSE(quit_requested);
    EXPECT_TRUE(press(SDL_CONTROLLER_BUTTON_X, [&] { return quit_requested; })) << "X did not request quit";
}
