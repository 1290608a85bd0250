// The pulsing, glitching logo, re-rasterised every frame.
#pragma once

#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;
struct Visuals;

// Returns the logo texture for this frame, the output's size, or null when it cannot be made.
SDL_Texture* svg_logo_animate(Visuals* v, SDL_Renderer* renderer, int ow, int oh);

// The frame's logo step: draws the texture at (40, 54, ow/2, oh/2) or reports the null result.
void logo_step(Visuals* v, SDL_Renderer* renderer, int ow, int oh);

// Shutdown: destroys the texture and forgets its size; stops the helper that draws ahead; frees the glitch's memo.
void logo_texture_destroy(Visuals* v);
