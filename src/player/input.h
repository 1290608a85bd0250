// Every input as one thing: keys, controller buttons, the desktop's media controls and clicks
// all become Actions, and a frame's events fill one FrameInput that the frame then applies. The
// tables from key, pad button and media command to action live in input.cpp.
#pragma once

#include <cstdint>

#include "shared/pointer.h"

union SDL_Event;
struct SDL_KeyboardEvent;

// The actions, listed once: the enum below and the names the page acts by (web_main hands them
// to the page as Module.lanternActions) both come from this list.
#define LANTERN_ACTION_KINDS(X)                                                                       \
    X(NONE)                                                                                           \
    X(QUIT)                                                                                           \
    X(PLAY_PAUSE)   /* every play/pause also takes the notice away */                                 \
    X(PLAY)         /* resume; nothing when already playing */                                        \
    X(PAUSE)        /* nothing when already paused */                                                 \
    X(PREVIOUS)     /* the previous ready track, wrapping */                                          \
    X(NEXT)         /* the next ready track, wrapping */                                              \
    X(PLAY_TRACK)   /* arg: the row; a row not loaded yet raises the notice */                        \
    X(TOGGLE_NOTES)                                                                                   \
    X(FULLSCREEN)                                                                                     \
    X(SEEK_BY)      /* arg: microseconds, negative back */                                            \
    X(SEEK_TO)      /* arg: microseconds from the track's start */                                    \
    X(VOLUME_BY)    /* arg: percent */                                                                \
    X(VOLUME_TO)    /* arg: percent */                                                                \
    X(REPEAT_NEXT)  /* album -> track -> off -> album */                                              \
    X(REPEAT_SET)   /* arg: RepeatMode */                                                             \
    X(CALM_TOGGLE)  /* the listener's choice, remembered */                                           \
    X(CALM_SET)     /* arg: 1 on, 0 off; the listener's choice, remembered */                         \
    X(CALM_SYSTEM)  /* arg: 1 when the system asks for less motion; moves nothing once chosen */

enum ActionKind : int32_t {
#define LANTERN_ACTION_ENUM(name) ACTION_##name,
    LANTERN_ACTION_KINDS(LANTERN_ACTION_ENUM)
#undef LANTERN_ACTION_ENUM
};
#define LANTERN_ACTION_ONE(name) +1
constexpr int ACTION_KIND_COUNT = 0 LANTERN_ACTION_KINDS(LANTERN_ACTION_ONE);
#undef LANTERN_ACTION_ONE

struct Action {
    ActionKind kind;
    int64_t arg;
};

constexpr int64_t SEEK_STEP_US = 5000000;
constexpr int VOLUME_STEP = 5;

constexpr int FRAME_ACTIONS = 64;
constexpr int FRAME_PRESSES = 16;
constexpr int FRAME_SCROLLS = 32;

enum ScrollKind { SCROLL_WHEEL, SCROLL_STICK, SCROLL_SWIPE };

// A wheel notch, one right-stick axis event or a finger's move: the notes scroll once per entry.
struct Scroll {
    ScrollKind kind;
    int axis;   // the stick's axis
    int value;  // notches; the axis value; the finger's move down in SWIPE_UNITS of the window's height
};

constexpr int SWIPE_UNITS = 1 << 16;

// One frame's input, filled by its events and read by every widget of the frame.
struct FrameInput {
    // The frame's one sample of the mouse, after the events, read by hover and clicks alike; where
    // the first press was when there was one. The next frame's sample starts from it.
    Pointer pointer;
    Press presses[FRAME_PRESSES];
    int press_count;
    uint32_t press_buttons;  // buttons whose press events reached the frame
    Action actions[FRAME_ACTIONS];
    int action_count;
    Scroll scrolls[FRAME_SCROLLS];
    int scroll_count;
};

// The action a key, a controller button or a media-control command stands for (ACTION_NONE when none).
Action key_action(const SDL_KeyboardEvent& key);
Action pad_action(uint8_t button);
Action media_action(int32_t command, int64_t value);

// Empties the frame's input (the pointer carries over until the frame samples it).
void frame_input_begin(FrameInput* in);
// Adds one event (keys, presses, wheel, pad buttons and stick); other events change nothing.
void frame_input_event(FrameInput* in, const SDL_Event& event);
void frame_input_add(FrameInput* in, Action action);
// An action from outside SDL's own devices (the page's media controls) as an event of the queue,
// so it enters the frame's input in order with the keys; frame_input_event reads it back.
void push_action_event(Action action);
// The frame's one sample of the mouse; a slow frame may find the mouse gone from where it
// pressed, so the press counts where it was made.
void frame_input_pointer(FrameInput* in, const Pointer& sampled);
