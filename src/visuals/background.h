// The background of the current track's group, revealed shape by shape.
#pragma once

#include <cstdint>

#include "visuals/reveal_clock.h"

struct BackgroundSlot;
struct PixelLayout;
struct SDL_Renderer;
struct SDL_Texture;
struct Visuals;

// The reveal keeps a copy of its picture every this many count steps (48 shapes for 801), so a
// step down redraws at most that many shapes instead of the whole picture.
constexpr int REVEAL_CHECKPOINT_STEPS = 8;

// A slot's reveal starts over (its clock, its remembered sizes; the helper it fed stops).
void background_slot_reset(Visuals* v, BackgroundSlot* slot);
// Frees everything the slot holds and keeps it empty.
void background_slot_destroy(Visuals* v, BackgroundSlot* slot);

// The frame's background for the current track's group, revealed up to this frame's count:
// the texture to copy over the whole frame, or null.
SDL_Texture* background_update(Visuals* v, SDL_Renderer* renderer, int track, int ow, int oh);

// The slot shown for `track`, falling back to slot 0 when that slot does not exist.
int background_slot_for_track(int track, int count);

// The background texture's format: the window's own when it is a 32-bit format with 8-bit
// channels that the renderer takes (the copy to the screen then converts nothing), else ABGR8888.
uint32_t background_texture_format(SDL_Renderer* renderer);

// The channel shifts of a 32-bit format with 8-bit channels; 0 for any other format.
int background_pixel_layout(uint32_t format, PixelLayout* layout);

// Stops the helper drawing ahead if it serves `slot` (before the slot's canvas or texture goes).
void background_ahead_release(Visuals* v, const BackgroundSlot* slot);
// Whether the picture of count q drawn ahead for the shown slot is ready.
int background_ahead_has(Visuals* v, int q);
