#include "visuals/background.h"

SDL_Texture* background_update(SDL_Renderer*, int, int) { return nullptr; }
