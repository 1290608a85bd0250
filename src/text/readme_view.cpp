/*
 * Defines the viewer's state zeroed and its text empty; the operations have empty bodies, so
 * calling them leaves readme_view unchanged.
 */
#include "text/readme_view.h"

ReadmeView readme_view = {};
const char* const readme_text = "";

void readme_open(SDL_Renderer*) {}
void readme_close() {}
void readme_toggle(SDL_Renderer*) {}
void readme_on_wheel(int) {}
void readme_on_stick(int, int16_t) {}
void readme_reflow() {}
void readme_scroll_to(int) {}
void readme_update_thumb() {}
void readme_badge_check(SDL_Renderer*, Rect) {}
void readme_frame(SDL_Renderer*, int, int, Rect) {}
