#include "visuals/spectrum.h"

void spectrum_update(uint32_t) {}
void spectrum_draw(SDL_Renderer*) {}
