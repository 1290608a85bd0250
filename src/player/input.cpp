/*
 * Translates keys, pad buttons, media commands and SDL events into Actions and gathers them in one
 * FrameInput. Lookups walk constant tables and yield ACTION_NONE when nothing matches, which
 * frame_input_add then drops. A frame calls frame_input_begin, adds its events, and calls
 * frame_input_pointer last, because that step needs the recorded presses. Actions from elsewhere
 * travel through SDL's queue as user events and are unpacked here.
 */
#include "player/input.h"

#include <cmath>
#include <cstdint>

#include <SDL.h>

#include "os/mpris.h"
#include "os/window_scale.h"

namespace {

// One row of KEYS. needs_mod is a mask of which any one bit is enough, so KMOD_SHIFT accepts the
// left or the right Shift.
struct KeyBinding {
    SDL_Keycode key;
    uint16_t needs_mod;  // 0: any modifiers
    Action action;
};

// Shift changes an arrow from a track step to a seek; otherwise modifiers are not looked at.
const KeyBinding KEYS[] = {
    {SDLK_ESCAPE, 0, {ACTION_QUIT, 0}},
    {SDLK_SPACE, 0, {ACTION_PLAY_PAUSE, 0}},
    {SDLK_AUDIOPLAY, 0, {ACTION_PLAY_PAUSE, 0}},
    {SDLK_AUDIOSTOP, 0, {ACTION_PAUSE, 0}},
    {SDLK_LEFT, KMOD_SHIFT, {ACTION_SEEK_BY, -SEEK_STEP_US}},
    {SDLK_RIGHT, KMOD_SHIFT, {ACTION_SEEK_BY, SEEK_STEP_US}},
    {SDLK_LEFTBRACKET, 0, {ACTION_SEEK_BY, -SEEK_STEP_US}},
    {SDLK_RIGHTBRACKET, 0, {ACTION_SEEK_BY, SEEK_STEP_US}},
    {SDLK_COMMA, 0, {ACTION_PREVIOUS, 0}},
    {SDLK_LEFT, 0, {ACTION_PREVIOUS, 0}},
    {SDLK_AUDIOPREV, 0, {ACTION_PREVIOUS, 0}},
    {SDLK_PERIOD, 0, {ACTION_NEXT, 0}},
    {SDLK_RIGHT, 0, {ACTION_NEXT, 0}},
    {SDLK_AUDIONEXT, 0, {ACTION_NEXT, 0}},
    {SDLK_MINUS, 0, {ACTION_VOLUME_BY, -VOLUME_STEP}},
    {SDLK_KP_MINUS, 0, {ACTION_VOLUME_BY, -VOLUME_STEP}},
    {SDLK_PLUS, 0, {ACTION_VOLUME_BY, VOLUME_STEP}},
    {SDLK_EQUALS, 0, {ACTION_VOLUME_BY, VOLUME_STEP}},  // '+' shares its key on most layouts
    {SDLK_KP_PLUS, 0, {ACTION_VOLUME_BY, VOLUME_STEP}},
    {SDLK_r, 0, {ACTION_REPEAT_NEXT, 0}},
    {SDLK_m, 0, {ACTION_CALM_TOGGLE, 0}},
};

// Holds a kind without an argument: pad_action fills in 0.
struct PadBinding {
    uint8_t button;
    ActionKind kind;
};

const PadBinding PAD[] = {
    {SDL_CONTROLLER_BUTTON_A, ACTION_PLAY_PAUSE},
    {SDL_CONTROLLER_BUTTON_X, ACTION_QUIT},
    {SDL_CONTROLLER_BUTTON_Y, ACTION_TOGGLE_NOTES},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, ACTION_PREVIOUS},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, ACTION_PREVIOUS},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, ACTION_NEXT},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, ACTION_NEXT},
};

// Holds only the kind, because media_action passes the command's own value on as the argument.
struct MediaBinding {
    int32_t command;
    ActionKind kind;
};

// Seek, position, volume and loop carry their value along.
const MediaBinding MEDIA[] = {
    {MPRIS_PLAY_PAUSE, ACTION_PLAY_PAUSE},
    {MPRIS_PLAY, ACTION_PLAY},
    {MPRIS_PAUSE, ACTION_PAUSE},
    {MPRIS_STOP, ACTION_PAUSE},
    {MPRIS_NEXT, ACTION_NEXT},
    {MPRIS_PREVIOUS, ACTION_PREVIOUS},
    {MPRIS_QUIT, ACTION_QUIT},
    {MPRIS_SEEK, ACTION_SEEK_BY},
    {MPRIS_SET_POSITION, ACTION_SEEK_TO},
    {MPRIS_SET_VOLUME, ACTION_VOLUME_TO},
    {MPRIS_SET_LOOP, ACTION_REPEAT_SET},
};

}  // namespace

Action key_action(const SDL_KeyboardEvent& key) {
    if (is_fullscreen_key(key)) return Action{ACTION_FULLSCREEN, 0};
    // The first match wins, so the Shift rows must stand before the plain arrow rows. Shift+Left
    // stops at the seek by -5000000; Left alone fails that row's modifier test and goes on to
    // ACTION_PREVIOUS.
    for (const KeyBinding& b : KEYS)
        if (b.key == key.keysym.sym && (b.needs_mod == 0 || (key.keysym.mod & b.needs_mod) != 0)) return b.action;
    return Action{ACTION_NONE, 0};
}

Action pad_action(uint8_t button) {
    for (const PadBinding& b : PAD)
        if (b.button == button) return Action{b.kind, 0};
    return Action{ACTION_NONE, 0};
}

Action media_action(int32_t command, int64_t value) {
    for (const MediaBinding& b : MEDIA)
        if (b.command == command) return Action{b.kind, value};
    return Action{ACTION_NONE, 0};
}

// Resetting the counts is enough, as entries beyond a count are not read.
void frame_input_begin(FrameInput* in) {
    in->press_count = 0;
    in->press_buttons = 0;
    in->action_count = 0;
    in->scroll_count = 0;
}

// Once FRAME_ACTIONS entries are held, further actions are dropped and the earlier ones keep their
// order.
void frame_input_add(FrameInput* in, Action action) {
    if (action.kind != ACTION_NONE && in->action_count < FRAME_ACTIONS) in->actions[in->action_count++] = action;
}

static void add_scroll(FrameInput* in, Scroll scroll) {
    if (in->scroll_count < FRAME_SCROLLS) in->scrolls[in->scroll_count++] = scroll;
}

// SDL's first user event type: nothing else in the player registers one.
constexpr uint32_t ACTION_EVENT = SDL_USEREVENT;

void push_action_event(Action action) {
    SDL_Event event{};
    event.type = ACTION_EVENT;
    event.user.code = action.kind;
    // The argument (microseconds for a seek) is wider than a pointer on the page: in two halves.
    const uint64_t arg = static_cast<uint64_t>(action.arg);
    event.user.data1 = reinterpret_cast<void*>(static_cast<uintptr_t>(arg & 0xFFFFFFFFu));
    event.user.data2 = reinterpret_cast<void*>(static_cast<uintptr_t>(arg >> 32));
    // SDL copies the event into its queue, so the local may go out of scope.
    SDL_PushEvent(&event);
}

static Action event_action(const SDL_UserEvent& user) {
    const uint64_t low = reinterpret_cast<uintptr_t>(user.data1) & 0xFFFFFFFFu;
    const uint64_t high = reinterpret_cast<uintptr_t>(user.data2) & 0xFFFFFFFFu;
    // The code is checked before the cast, so a user event with an unknown number becomes no
    // action. ACTION_NONE is 0, the first of the list, hence the lower bound.
    if (user.code <= ACTION_NONE || user.code >= ACTION_KIND_COUNT) return Action{ACTION_NONE, 0};
    // Joins the halves, sign included: -5000000 travels as low 0xFFB3B4C0 and high 0xFFFFFFFF and
    // comes back as -5000000.
    return Action{static_cast<ActionKind>(user.code), static_cast<int64_t>(low | (high << 32))};
}

void frame_input_event(FrameInput* in, const SDL_Event& event) {
    // Tested ahead of the switch, which handles SDL's own event types.
    if (event.type == ACTION_EVENT) {
        frame_input_add(in, event_action(event.user));
        return;
    }
    switch (event.type) {
        case SDL_QUIT: frame_input_add(in, Action{ACTION_QUIT, 0}); break;
        case SDL_KEYDOWN: frame_input_add(in, key_action(event.key)); break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT) break;
            // Set even when the press list is full, so the button still counts as pressed this
            // frame.
            in->press_buttons |= SDL_BUTTON_LMASK;
            if (in->press_count < FRAME_PRESSES) in->presses[in->press_count++] = Press{event.button.x, event.button.y};
            break;
        case SDL_MOUSEWHEEL: add_scroll(in, Scroll{SCROLL_WHEEL, 0, event.wheel.y}); break;
        case SDL_FINGERMOTION:
            // SDL gives dy as a fraction of the window's height, so it is scaled to keep its
            // precision in an int: a move of 0.25 becomes 16384.
            add_scroll(in, Scroll{SCROLL_SWIPE, 0, static_cast<int>(std::lround(event.tfinger.dy * SWIPE_UNITS))});
            break;
        case SDL_CONTROLLERBUTTONDOWN: frame_input_add(in, pad_action(event.cbutton.button)); break;
        // Passed on for whichever axis moved, with the axis number kept so that the reader can
        // choose.
        case SDL_CONTROLLERAXISMOTION: add_scroll(in, Scroll{SCROLL_STICK, event.caxis.axis, event.caxis.value}); break;
        default: break;
    }
}

// Must follow the frame's events. With a first press at (100, 40) and the mouse now at (300, 200),
// the pointer reads (100, 40); its other fields stay as sampled.
void frame_input_pointer(FrameInput* in, const Pointer& sampled) {
    in->pointer = sampled;
    if (in->press_count > 0) {
        in->pointer.x = in->presses[0].x;
        in->pointer.y = in->presses[0].y;
    }
}
