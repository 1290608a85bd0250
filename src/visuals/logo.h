// The pulsing, glitching logo, re-rasterised every frame.
#pragma once

struct SDL_Renderer;
struct SDL_Texture;

float hash_noise(float x);
int lift_channel(int c, float f);

// Returns the logo texture for this frame, or null when it cannot be made.
SDL_Texture* svg_logo_animate(SDL_Renderer* renderer, int ow, int oh);

// The frame's logo step: draws the texture at (40, 54, ow/2, oh/2) or reports the null result.
void logo_step(SDL_Renderer* renderer, int ow, int oh);

// Shutdown: destroys the texture and forgets its size.
void logo_texture_destroy();
