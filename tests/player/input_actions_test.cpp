/*
 * Checks how keys, clicks, controller buttons, pushed actions and device plugging turn into
 * changes of the player's state. Tests on the fixture start from a fresh shell with SDL running;
 * many send one event through a frame and then read the state it left, while others call a single
 * function on that shell. The plain Input tests need no shell: they call the mapping and
 * frame-input functions directly on events they build. Pixel positions in the click tests follow
 * from the layout on a 640x480 canvas, so a change of font, label or margin moves them together.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "player/tracks.h"
#include "player/buttons.h"
#include "player/config.h"
#include "player/input.h"
#include "player/actions.h"
#include "support/canvas.h"
#include "support/events.h"
#include "support/frame_event.h"

namespace {

// The references below alias fields inside the one heap-allocated shell, so a test can write
// `paused = 1` and the code under test sees it at once. Each test gets a new fixture, and so a new
// shell.
class Shell : public ::testing::Test {
protected:
    // The canvas is a member, so its renderer already exists when SetUp hands it over. The shell
    // is initialised first because the layout is computed from its config. A failed SDL_Init ends
    // SetUp, and googletest then skips the test body.
    void SetUp() override {
        player_shell_init(&shell);
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER));
        shell.layout = compute_button_layout(&player->config);
        shell.renderer = canvas.renderer;
        player->catalogue.lock = SDL_CreateMutex();
    }
    // The controller must be closed while SDL is still running, so SDL_Quit comes last. A test
    // that closes the handle itself has to clear it, or it would be closed twice here.
    void TearDown() override {
        SDL_DestroyMutex(player->catalogue.lock);
        if (controller.handle != nullptr) SDL_GameControllerClose(controller.handle);
        SDL_Quit();
    }
    // Returns the frame's result, which the tests read as 1 for a request to quit and 0 for
    // carrying on.
    int send(const SDL_Event& e) { return send_through_frame(&shell, e); }

    // Members are initialised in the order they are declared: the owner has to stay first, then
    // `shell`, then `player`, since each later reference is bound through an earlier one.
    std::unique_ptr<PlayerShell> owner = std::make_unique<PlayerShell>();
    PlayerShell& shell = *owner;
    Player* player = &shell.player;
    ControllerState& controller = player->controller;
    int32_t& current_track = player->current_track;
    uint32_t& current_channel = player->current_channel;
    int32_t& paused = player->paused;
    PlayerConfig& player_config = player->config;
    Catalogue& catalogue = player->catalogue;
    Canvas canvas{640, 480};
    ButtonLayout& layout = shell.layout;
};

}  // namespace

TEST_F(Shell, ButtonLayoutFromMeasuredLabels) {
    const int w[] = {102, 54, 36, 36};
    const int x[] = {10, 136, 214, 274};
    // Each clickable rect is its label grown by 4 pixels on the left, right and top: the first
    // label at x 10, 102 wide, gives x 6 and width 110, and y 460 gives 456. Labels stand 24
    // pixels apart: 10 + 102 + 24 = 136.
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
    // The last pixel inside: 132 + 62 - 1 = 193 and 456 + 15 - 1 = 470. The next two clicks each
    // step over one edge only, so a failure tells which edge is wrong.
    EXPECT_EQ(1, send(click(193, 470)));
    EXPECT_EQ(0, send(click(194, 460)));
    EXPECT_EQ(0, send(click(150, 471)));
    EXPECT_EQ(0, send(click(150, 460, SDL_BUTTON_RIGHT)));
    // None of the quitting or missed inputs above may toggle pause on the way.
    EXPECT_EQ(0, paused);
}

TEST_F(Shell, PauseTogglesFromEveryInput) {
    const std::function<void()> inputs[] = {
        [&] { send(key(SDLK_SPACE)); },
        [&] { send(click(6, 456)); },
        [&] { send(click(115, 470)); },
        [&] { send(pad_button(SDL_CONTROLLER_BUTTON_A)); },
    };
    // Every input is pressed twice from a known state, so one that could only pause, and not
    // resume, would fail. The two clicks are opposite corners of the first button, {6, 456, 110,
    // 15}, whose last pixel is (115, 470).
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
    // One column past the first button's last, 115, and short of the next button, which starts at
    // 132.
    send(click(116, 460));
    EXPECT_EQ(0, paused);
}

// Keys and controller buttons to actions: the one table every input goes through.
TEST(Input, KeysAndPadButtonsToActions) {
    // `mod` and `repeat` are the event's modifier state and repeat flag; `arg` carries the signed
    // step for seek and volume actions and is 0 in the other rows.
    struct Case {
        SDL_Keycode key;
        uint16_t mod;
        uint8_t repeat;
        ActionKind kind;
        int64_t arg;
    } keys[] = {
        {SDLK_ESCAPE, 0, 0, ACTION_QUIT, 0},
        {SDLK_SPACE, 0, 1, ACTION_PLAY_PAUSE, 0},  // held keys repeat
        {SDLK_AUDIOPLAY, 0, 0, ACTION_PLAY_PAUSE, 0},
        {SDLK_AUDIOSTOP, 0, 0, ACTION_PAUSE, 0},
        {SDLK_LEFT, 0, 0, ACTION_PREVIOUS, 0},
        {SDLK_LEFT, KMOD_CTRL, 0, ACTION_PREVIOUS, 0},
        {SDLK_LEFT, KMOD_LSHIFT, 0, ACTION_SEEK_BY, -SEEK_STEP_US},
        {SDLK_RIGHT, KMOD_RSHIFT, 0, ACTION_SEEK_BY, SEEK_STEP_US},
        {SDLK_LEFTBRACKET, 0, 0, ACTION_SEEK_BY, -SEEK_STEP_US},
        {SDLK_RIGHTBRACKET, 0, 0, ACTION_SEEK_BY, SEEK_STEP_US},
        {SDLK_PERIOD, 0, 0, ACTION_NEXT, 0},
        {SDLK_AUDIONEXT, 0, 0, ACTION_NEXT, 0},
        {SDLK_COMMA, 0, 0, ACTION_PREVIOUS, 0},
        {SDLK_MINUS, 0, 0, ACTION_VOLUME_BY, -VOLUME_STEP},
        {SDLK_KP_MINUS, 0, 0, ACTION_VOLUME_BY, -VOLUME_STEP},
        {SDLK_EQUALS, KMOD_SHIFT, 0, ACTION_VOLUME_BY, VOLUME_STEP},
        {SDLK_KP_PLUS, 0, 0, ACTION_VOLUME_BY, VOLUME_STEP},
        {SDLK_r, 0, 0, ACTION_REPEAT_NEXT, 0},
        {SDLK_F11, 0, 0, ACTION_FULLSCREEN, 0},
        {SDLK_F11, 0, 1, ACTION_NONE, 0},  // a held F11 does not flicker
        {SDLK_RETURN, KMOD_LALT, 0, ACTION_FULLSCREEN, 0},
        {SDLK_RETURN, 0, 0, ACTION_NONE, 0},
        {SDLK_a, 0, 0, ACTION_NONE, 0},
    };
    for (const Case& c : keys) {
        SDL_Event e = key(c.key);
        e.key.keysym.mod = c.mod;
        e.key.repeat = c.repeat;
        const Action a = key_action(e.key);
        EXPECT_EQ(c.kind, a.kind) << SDL_GetKeyName(c.key) << " mod " << c.mod;
        EXPECT_EQ(c.arg, a.arg) << SDL_GetKeyName(c.key) << " mod " << c.mod;
    }
    const std::pair<uint8_t, ActionKind> pad[] = {
        {SDL_CONTROLLER_BUTTON_A, ACTION_PLAY_PAUSE},      {SDL_CONTROLLER_BUTTON_X, ACTION_QUIT},
        {SDL_CONTROLLER_BUTTON_Y, ACTION_TOGGLE_NOTES},    {SDL_CONTROLLER_BUTTON_DPAD_UP, ACTION_PREVIOUS},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ACTION_PREVIOUS}, {SDL_CONTROLLER_BUTTON_DPAD_DOWN, ACTION_NEXT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, ACTION_NEXT},   {SDL_CONTROLLER_BUTTON_B, ACTION_NONE},
        {SDL_CONTROLLER_BUTTON_START, ACTION_NONE},
    };
    // The button is a uint8_t, which a stream would print as a character, hence the cast.
    for (const auto& [button, kind] : pad) EXPECT_EQ(kind, pad_action(button).kind) << int(button);
}

// A frame's events fill one input: presses keep where they were made, the pointer stands at the
// first of them, wheel notches, stick events and finger moves stay one entry each.
TEST(Input, FrameInputKeepsEveryPressAndScroll) {
    FrameInput in{};
    frame_input_begin(&in);
    frame_input_event(&in, click(10, 20));
    // A right click is not a press: the count below is 2, and the second press is the one at x 50.
    frame_input_event(&in, click(30, 40, SDL_BUTTON_RIGHT));
    frame_input_event(&in, click(50, 60));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    frame_input_event(&in, wheel);
    frame_input_event(&in, wheel);
    frame_input_event(&in, key(SDLK_SPACE));
    SDL_Event finger{};
    finger.type = SDL_FINGERMOTION;
    // SDL gives finger movement as a fraction of the window, so a quarter of its height upwards
    // becomes -SWIPE_UNITS / 4. A quarter is exact in a float, which lets the test compare for
    // equality.
    finger.tfinger.dy = -0.25f;
    frame_input_event(&in, finger);
    // Comes after the presses and with the left button held, yet must not move the pointer away
    // from the first press at (10, 20).
    frame_input_pointer(&in, Pointer{300, 300, SDL_BUTTON_LMASK});
    ASSERT_EQ(2, in.press_count);
    EXPECT_EQ(50, in.presses[1].x);
    EXPECT_EQ(10, in.pointer.x);
    EXPECT_EQ(20, in.pointer.y);
    ASSERT_EQ(3, in.scroll_count);
    EXPECT_EQ(SCROLL_WHEEL, in.scrolls[1].kind);
    EXPECT_EQ(SCROLL_SWIPE, in.scrolls[2].kind);
    EXPECT_EQ(-SWIPE_UNITS / 4, in.scrolls[2].value);
    ASSERT_EQ(1, in.action_count);
    EXPECT_EQ(ACTION_PLAY_PAUSE, in.actions[0].kind);
    // Beginning again must empty all three lists, or one frame's input would be acted on again in
    // the next.
    frame_input_begin(&in);
    EXPECT_EQ(0, in.press_count + in.scroll_count + in.action_count);
}

// The page's media controls: their actions come out of the event queue in order with the keys,
// their arguments whole (wider than a pointer on the page); a kind outside the list is dropped.
TEST_F(Shell, PushedActionsEnterTheFrameInputInOrderWithTheKeys) {
    // Starting SDL can itself queue events, such as those for attached devices; they would mix
    // with the ones pushed here.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // ACTION_NONE only marks the place where a real key event is queued between the pushed
    // actions. The first argument needs more than 32 bits, so a narrowed one would not compare
    // equal.
    const Action pushed[] = {
        {ACTION_SEEK_TO, 5000000000001LL}, {ACTION_NONE, 0} /* the key */, {ACTION_SEEK_BY, -SEEK_STEP_US},
        {static_cast<ActionKind>(ACTION_KIND_COUNT), 1}, {ACTION_PLAY_TRACK, 3},
    };
    for (const Action& a : pushed) {
        if (a.kind != ACTION_NONE) {
            push_action_event(a);
        } else {
            SDL_Event space = key(SDLK_SPACE);
            // SDL copies the event into its queue, so the local may go out of scope.
            SDL_PushEvent(&space);
        }
    }
    FrameInput in{};
    frame_input_begin(&in);
    SDL_Event e;
    while (SDL_PollEvent(&e)) frame_input_event(&in, e);
    const Action want[] = {
        {ACTION_SEEK_TO, 5000000000001LL}, {ACTION_PLAY_PAUSE, 0}, {ACTION_SEEK_BY, -SEEK_STEP_US}, {ACTION_PLAY_TRACK, 3}};
    // Five events go in and four actions come out, the out-of-range kind being dropped. The count
    // is asserted first because the loop indexes `want` by it.
    ASSERT_EQ(static_cast<int>(std::size(want)), in.action_count);
    for (int i = 0; i < in.action_count; ++i) {
        EXPECT_EQ(want[i].kind, in.actions[i].kind) << i;
        EXPECT_EQ(want[i].arg, in.actions[i].arg) << i;
    }
}

TEST_F(Shell, TogglePauseTreatsAnyNonZeroAsPaused) {
    // Flipping the lowest bit would turn 7 into 6, still paused; the result has to be exactly 0.
    paused = 7;
    toggle_pause(player);
    EXPECT_EQ(0, paused);
}

TEST_F(Shell, TrackLineHitTest) {
    // "00. Tide Hours" is 14 cells: x 10..93, y 350..356; rows are 8 apart.
    struct Case {
        // `row` is the expected index, or -1 for a miss.
        int x, y, row;
    } cases[] = {
        {10, 350, 0}, {93, 356, 0}, {94, 350, -1}, {9, 350, -1}, {10, 357, -1}, {10, 358, 1},
        {10, 382, 4}, {10 + 6 * 9 - 1, 388, 4}, {10 + 6 * 9, 388, -1}, {10, 390, -1},
    };
    // With 6-pixel cells, 14 of them end at 10 + 84 - 1 = 93. Row 4 starts at 350 + 4 * 8 = 382
    // and its 9 cells end at x 63, so each row is only as wide as its own text. The eighth pixel
    // of a row, such as y 357, belongs to none, and y 390 is past the last row.
    for (const Case& c : cases) EXPECT_EQ(c.row, track_line_at(player, c.x, c.y)) << c.x << "," << c.y;
}

TEST_F(Shell, ControllerHotPlugKeepsOnlyTheFirstOpen) {
    const int first = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    const int second = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_TRUE(SDL_IsGameController(first));
    // Attaching returns a device index, which can shift when another device goes; the instance id
    // stays with its device. The ids are therefore read before anything is detached.
    const SDL_JoystickID first_id = SDL_JoystickGetDeviceInstanceID(first);
    const SDL_JoystickID second_id = SDL_JoystickGetDeviceInstanceID(second);

    open_first_controller(player);
    ASSERT_NE(nullptr, controller.handle);
    EXPECT_EQ(first_id, controller.id);

    const int third = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    // SDL puts a device index in `which` for an added event but an instance id for a removed one,
    // as the removal below does.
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
    // Closing by hand leaves the old pointer in the state; resetting it shows the player as having
    // no controller and keeps TearDown from closing it again.
    controller = ControllerState{nullptr, -1};
    const int stick = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2, 0);
    // Checked only where SDL has no controller mapping for the stick. The call goes straight to
    // open_controller, so it is that function that must refuse the device.
    if (!SDL_IsGameController(stick)) {
        open_controller(player, stick);
        EXPECT_EQ(nullptr, controller.handle);
    }
}

TEST_F(Shell, SelectionInputsMoveBetweenReadyRows) {
    // Rows 0 and 2 ready with stand-in handles; the engine is not loaded here, so nothing sounds.
    for (int i : {0, 2}) {
        catalogue.rows[i].audio_handle = 10u + i;
        catalogue.rows[i].state = TRACK_READY;
    }
    for (int i : {1, 3, 4}) catalogue.rows[i].state = TRACK_QUEUED;  // nothing probes the disk
    // With only rows 0 and 2 ready, stepping skips the others and wraps: next from 2 passes 3 and
    // 4 to reach 0, and previous from 0 passes 4 and 3 to reach 2. Clicks address a row directly,
    // row 2 covering y 366 to 372.
    struct Case {
        const char* name;
        SDL_Event event;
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
        current_channel = catalogue.rows[c.from].audio_handle;
        // Starts paused so that the unpausing by a track start can be seen.
        paused = 1;
        EXPECT_EQ(0, send(c.event)) << c.name;
        EXPECT_EQ(c.to, current_track) << c.name;
        if (c.to != c.from) {
            EXPECT_EQ(10u + c.to, current_channel) << c.name;
            EXPECT_EQ(0, paused) << c.name;  // starting a track always unpauses
        }
    }
    // A click on a row that is not ready asks for it to play once it is.
    EXPECT_EQ(1, catalogue.rows[1].play_when_ready);
}
