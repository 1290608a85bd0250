// The background of the current track's group, revealed shape by shape.
#pragma once

#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;

constexpr int REVEAL_SWEEP_MS = 8000;
constexpr int REVEAL_STEPS = 150;
constexpr int REVEAL_FIRST_FRAME_MIN = 2;
// The reveal keeps a copy of its picture every this many count steps (48 shapes for 801), so a
// step down redraws at most that many shapes instead of the whole picture.
constexpr int REVEAL_CHECKPOINT_STEPS = 8;

// Returns the texture to copy over the whole frame, or null.
SDL_Texture* background_update(SDL_Renderer* renderer, int ow, int oh);

// The slot shown for `track`, falling back to slot 0 when that slot does not exist.
int background_slot_for_track(int track, int count);

// Visible shapes t ms into a reveal, before quantisation: the eased lead-in, then the endless
// sweep; with min_applied 0 (the first frame after a reset) raised to the first-frame minimum.
// Clamped to 0..shape_count.
int reveal_visible(uint32_t t, int shape_count, int cycle_ms, int min_applied);

// The count actually drawn: v rounded down to a step of ceil(shape_count / REVEAL_STEPS), but
// never 0 while v is above 0.
int reveal_quantise(int v, int shape_count);
