// The background of the current track's group, revealed shape by shape.
#pragma once

struct SDL_Renderer;
struct SDL_Texture;

constexpr int REVEAL_SWEEP_MS = 8000;
constexpr int REVEAL_STEPS = 150;

// Returns the texture to copy over the whole frame, or null.
SDL_Texture* background_update(SDL_Renderer* renderer, int ow, int oh);
