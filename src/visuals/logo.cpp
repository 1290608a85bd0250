#include "visuals/logo.h"

float hash_noise(float) { return 0.0f; }
int lift_channel(int c, float) { return c & 0xFF; }
SDL_Texture* svg_logo_animate(SDL_Renderer*, int, int) { return nullptr; }
void logo_step(SDL_Renderer*, int, int) {}
void logo_texture_destroy() {}
