/*
 * Drives the player's input handling with synthetic SDL events and checks the state they leave
 * behind. Events go through send() into handle_event together with the button layout computed in
 * SetUp, and the tests then read the shared Player through reference members. A few tests call the
 * layout, hit-test, pause and controller functions directly. Virtual joysticks stand in for
 * hardware, so SDL must be initialised before a test attaches one.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <memory>
#include <string>

#include "player/tracks.h"
#include "player/buttons.h"
#include "player/config.h"
#include "player/loop.h"
#include "support/canvas.h"
#include "support/events.h"

namespace {

class Shell : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but GoogleTest still runs TearDown. The layout is
    // measured from the config only after player_init has run on it.
    void SetUp() override {
        ASSERT_EQ(1, player_init(player.get()));
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER));
        layout = compute_button_layout(&player->config);
        player->catalogue_lock = SDL_CreateMutex();
    }
    void TearDown() override {
        SDL_DestroyMutex(player->catalogue_lock);
        // The controller handle belongs to SDL's controller subsystem, so it must be closed before
        // SDL_Quit.
        if (controller.handle != nullptr) SDL_GameControllerClose(controller.handle);
        SDL_Quit();
        free_bar_levels(player.get());
    }
    // Returns handle_event's result: 1 for a request to quit, 0 for the other inputs tested here.
    int send(const SDL_Event& e) { return handle_event(player.get(), canvas.renderer, e, layout); }

    std::unique_ptr<Player> player = std::make_unique<Player>();
    // These references point into the heap-allocated Player. Members are initialised in
    // declaration order, so `player` must stay declared above them.
    ControllerState& controller = player->controller;
    int32_t& current_track = player->current_track;
    uint32_t& current_channel = player->current_channel;
    int32_t& paused = player->paused;
    PlayerConfig& player_config = player->config;
    Canvas canvas{640, 480};
    ButtonLayout layout{};
};

}  // namespace

TEST_F(Shell, ButtonLayoutFromMeasuredLabels) {
    const int w[] = {102, 54, 36, 36};
    // Each label starts 24 pixels after the previous one ends: 10 + 102 + 24 = 136, then 136 + 54
    // + 24 = 214.
    const int x[] = {10, 136, 214, 274};
    // The clickable rect extends the label by 4 pixels left, right and above: x 10 - 4 = 6, width
    // 102 + 8 = 110, y 460 - 4 = 456.
    const Rect expect[] = {{6, 456, 110, 15}, {132, 456, 62, 15}, {210, 456, 44, 15}, {270, 456, 44, 15}};
    Rect rects[BUTTON_COUNT];
    button_rects(&player_config, layout, rects);
    EXPECT_EQ(460, layout.y);
    for (int k = 0; k < BUTTON_COUNT; ++k) {
        EXPECT_EQ(w[k], layout.w[k]);
        EXPECT_EQ(x[k], layout.x[k]);
        EXPECT_EQ(expect[k].x, rects[k].x);
        EXPECT_EQ(expect[k].y, rects[k].y);
        EXPECT_EQ(expect[k].w, rects[k].w);
        EXPECT_EQ(expect[k].h, rects[k].h);
    }
}

TEST_F(Shell, QuitRequests) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(1, send(quit));
    EXPECT_EQ(1, send(key(SDLK_ESCAPE)));
    EXPECT_EQ(1, send(pad_button(SDL_CONTROLLER_BUTTON_X)));
    // "Esc: Quit" is {132, 456, 62, 15}: right and bottom edges are outside.
    EXPECT_EQ(1, send(click(132, 456)));
    // The last pixel inside: 132 + 62 - 1 = 193 and 456 + 15 - 1 = 470.
    EXPECT_EQ(1, send(click(193, 470)));
    EXPECT_EQ(0, send(click(194, 460)));
    EXPECT_EQ(0, send(click(150, 471)));
    EXPECT_EQ(0, send(click(150, 460, SDL_BUTTON_RIGHT)));
    EXPECT_EQ(0, paused);
}

TEST_F(Shell, PauseTogglesFromEveryInput) {
    const std::function<void()> inputs[] = {
        [&] { send(key(SDLK_SPACE)); },
        [&] { send(click(6, 456)); },
        [&] { send(click(115, 470)); },
        [&] { send(pad_button(SDL_CONTROLLER_BUTTON_A)); },
    };
    // Pressing twice proves a toggle in both directions; the reset keeps one failing input from
    // upsetting the next.
    for (const auto& press : inputs) {
        paused = 0;
        press();
        EXPECT_EQ(1, paused);
        press();
        EXPECT_EQ(0, paused);
    }
    // Ignored inputs leave it alone.
    send(pad_button(SDL_CONTROLLER_BUTTON_B));
    send(key(SDLK_a));
    send(click(116, 460));
    EXPECT_EQ(0, paused);
}

TEST_F(Shell, TogglePauseTreatsAnyNonZeroAsPaused) {
    // Flipping the lowest bit would turn 7 into 6, still paused; the toggle has to test for zero
    // instead.
    paused = 7;
    toggle_pause(player.get());
    EXPECT_EQ(0, paused);
}

// A row is 7 pixels high with a 1-pixel gap, so y 357 hits nothing and y 358 is row 1. Width
// follows the row's own text: row 4 starts at 350 + 4 * 8 = 382 and is 9 cells of 6 pixels, ending
// at x 63.
TEST_F(Shell, TrackLineHitTest) {
    // "00. Tide Hours" is 14 cells: x 10..93, y 350..356; rows are 8 apart.
    struct Case {
        int x, y, row;
    } cases[] = {
        {10, 350, 0}, {93, 356, 0}, {94, 350, -1}, {9, 350, -1}, {10, 357, -1}, {10, 358, 1},
        {10, 382, 4}, {10 + 6 * 9 - 1, 388, 4}, {10 + 6 * 9, 388, -1}, {10, 390, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.row, track_line_at(&player_config, c.x, c.y)) << c.x << "," << c.y;
}

TEST_F(Shell, ControllerHotPlugKeepsOnlyTheFirstOpen) {
    const int first = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    const int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(SDL_IsGameController(first));
    // Device indexes can shift when a joystick is detached, whereas instance ids stay with the
    // device, so both ids are read before anything is unplugged.
    const SDL_JoystickID first_id = SDL_JoystickGetDeviceInstanceID(first);
    const SDL_JoystickID second_id = SDL_JoystickGetDeviceInstanceID(second);

    open_first_controller(player.get());
    ASSERT_NE(nullptr, controller.handle);
    EXPECT_EQ(first_id, controller.id);

    const int third = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    // For an added event SDL puts the device index in `which`; for a removed event it is the
    // instance id.
    added.cdevice.which = third;
    send(added);
    EXPECT_EQ(first_id, controller.id);

    // Unplugging the open one opens another at once; unplugging one that is not open does nothing.
    SDL_JoystickDetachVirtual(first);
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = first_id;
    send(removed);
    ASSERT_NE(nullptr, controller.handle);
    EXPECT_EQ(second_id, controller.id);

    const int open_id = controller.id;
    // An id that differs from the open controller's, so the removal must be ignored.
    removed.cdevice.which = open_id + 1000;
    send(removed);
    EXPECT_EQ(open_id, controller.id);
}

TEST_F(Shell, ControllerAddedWhenNoneIsOpen) {
    EXPECT_EQ(-1, controller.id);
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(device, 0);
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    added.cdevice.which = device;
    send(added);
    EXPECT_EQ(SDL_JoystickGetDeviceInstanceID(device), controller.id);
    // A plain joystick is not a game controller and is never opened.
    SDL_GameControllerClose(controller.handle);
    // Clearing the closed handle keeps TearDown from closing it again and lets the null check
    // below show that nothing was opened.
    controller = ControllerState{nullptr, -1};
    const int stick = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2, 0);
    // The check applies only if SDL has no controller mapping for this stick.
    if (!SDL_IsGameController(stick)) {
        open_controller(player.get(), stick);
        EXPECT_EQ(nullptr, controller.handle);
    }
}

TEST_F(Shell, SelectionInputsMoveBetweenReadyRows) {
    // Rows 0 and 2 ready with stand-in handles; the engine is not loaded here, so nothing sounds.
    for (int i : {0, 2}) {
        // Handles differ by row, so current_channel shows which track was started: 10 for row 0,
        // 12 for row 2.
        player_config.tracks[i].audio_handle = 10u + i;
        player_config.tracks[i].loaded = 1;
        player_config.tracks[i].state = TRACK_READY;
    }
    for (int i : {1, 3, 4}) player_config.tracks[i].state = TRACK_QUEUED;  // nothing probes the disk
    struct Case {
        const char* name;
        SDL_Event event;
        // With only rows 0 and 2 ready, either direction skips the others and wraps: next from 2
        // passes 3 and 4 to reach 0, and previous from 0 lands on 2.
        int from, to;
    } cases[] = {
        {"right", key(SDLK_RIGHT), 0, 2},   {"period", key(SDLK_PERIOD), 2, 0},
        {"left", key(SDLK_LEFT), 0, 2},     {"comma", key(SDLK_COMMA), 2, 0},
        {"next >", click(270, 456), 0, 2},  {"< prev", click(253, 470), 2, 0},
        {"d-pad down", pad_button(SDL_CONTROLLER_BUTTON_DPAD_DOWN), 0, 2},
        {"d-pad right", pad_button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), 2, 0},
        {"d-pad up", pad_button(SDL_CONTROLLER_BUTTON_DPAD_UP), 0, 2},
        {"d-pad left", pad_button(SDL_CONTROLLER_BUTTON_DPAD_LEFT), 2, 0},
        {"row 2 line", click(10, 366), 0, 2},
        {"gap under row 2", click(10, 373), 0, 0},
        {"row 1 not ready", click(10, 358), 0, 0},
    };
    for (const Case& c : cases) {
        current_track = c.from;
        current_channel = player_config.tracks[c.from].audio_handle;
        // Starting paused makes the unpause visible when a selection starts a track.
        paused = 1;
        EXPECT_EQ(0, send(c.event)) << c.name;
        EXPECT_EQ(c.to, current_track) << c.name;
        if (c.to != c.from) {
            EXPECT_EQ(10u + c.to, current_channel) << c.name;
            EXPECT_EQ(0, paused) << c.name;  // starting a track always unpauses
        }
    }
    // A click on a row that is not ready asks for it to play once it is.
    EXPECT_EQ(1, player_config.tracks[1].play_when_ready);
}
