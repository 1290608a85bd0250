/*
 * Opens, searches and closes the engine's shared library through SDL's portable object loader.
 */
#include <SDL.h>

#include "audio/engine_link.h"

void* engine_link_open(const char* path) { return SDL_LoadObject(path); }

void* engine_link_symbol(void* engine, const char* name) { return SDL_LoadFunction(engine, name); }

void engine_link_close(void* engine) { SDL_UnloadObject(engine); }
