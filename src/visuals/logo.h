// The pulsing, glitching logo, re-rasterised every frame.
#pragma once

#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;

// The logo's texture (ARGB8888, streaming, blended, the output's size, or half of it on each side
// where logo_step draws it halved already) and its clock: the tick of the first animated frame,
// 0 = not started. UI thread only.
extern SDL_Texture* logo_texture;
extern int logo_texture_w;
extern int logo_texture_h;
extern uint32_t logo_start_tick;
// 1 (default): a helper thread, started with each texture, draws the size-bound part of the
// next frames ahead and keeps every such picture for the pulses to come; 0: every frame draws its
// own. The pixels are the same either way.
extern int logo_draw_ahead;
// 1 (default): on the software renderer, where the screen is the same, logo_step halves the
// picture itself and draws it unscaled; 0: it always draws the output-sized texture scaled.
extern int logo_shrink_enabled;
// Frames that took a picture drawn ahead by the helper thread, and frames that drew their own.
extern int logo_canvases_taken;
extern int logo_canvases_drawn;

// Returns the logo texture for this frame, the output's size, or null when it cannot be made.
SDL_Texture* svg_logo_animate(SDL_Renderer* renderer, int ow, int oh);

// The frame's logo step: draws the texture at (40, 54, ow/2, oh/2) or reports the null result.
void logo_step(SDL_Renderer* renderer, int ow, int oh);

// Shutdown: destroys the texture and forgets its size; stops the helper that draws ahead.
void logo_texture_destroy();
