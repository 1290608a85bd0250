// What the player does when asked: the actions (keys, buttons, the pad, the media controls, the
// page), a click's meaning, devices plugged in and drops, the album taken from a folder.
#pragma once

#include "player/shell.h"

union SDL_Event;

// Controllers plugged in or out, and a folder or file dropped: events that change the devices or
// the album rather than ask for an action (the first file of a drop becomes the album: the rows
// not found yet are looked for there from the next frame on, and it is remembered). Returns 1
// when the event was one of them.
int device_event(Player* player, const SDL_Event& event);

// Applies one action; returns 1 for a quit.
int apply_action(PlayerShell* shell, Action action);

// The action a left press at (x, y) on the frame stands for: a transport button, else a track line.
Action click_action(const PlayerShell* shell, int x, int y);

// The row whose "NN. title" text the point hits, or -1.
int track_line_at(const Player* player, int x, int y);

void toggle_pause(Player* player);

