/*
 * Checks that SDL is using a video driver that shows something, and restarts the video subsystem a
 * few times if not. ensure_display runs the retries and is_invisible_fallback makes the judgement
 * from the driver's name. When all tries fail, no_display_reason builds the explanation.
 */
#include "player/display_check.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int DISPLAY_RETRIES = 5;
constexpr uint32_t RETRY_GAP_MS = 200;

int named(const char* value) { return value != nullptr && value[0] != '\0'; }

std::string no_display_reason() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!named(x11) && !named(wayland)) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    std::string reason = "SDL could not open ";
    // With both variables set, only the X display is named.
    reason += named(x11) ? std::string("X display '") + x11 + "'" : std::string("Wayland display '") + wayland + "'";
    const char* error = SDL_GetError();
    if (named(error)) reason += std::string(": ") + error;
    return reason;
}

int on_invisible_driver() {
    return is_invisible_fallback(SDL_GetCurrentVideoDriver(), std::getenv("SDL_VIDEODRIVER"));
}

}  // namespace

int is_invisible_fallback(const char* current_driver, const char* requested) {
    // A driver asked for by name is no fallback, even when it shows nothing.
    if (named(requested)) return 0;
    if (current_driver == nullptr) return 1;
    return SDL_strcasecmp(current_driver, "offscreen") == 0 || SDL_strcasecmp(current_driver, "dummy") == 0 ? 1 : 0;
}

int ensure_display() {
    if (!on_invisible_driver()) return 1;
    // Without a display named there is nothing a retry could reach.
    const int retries = named(std::getenv("DISPLAY")) || named(std::getenv("WAYLAND_DISPLAY")) ? DISPLAY_RETRIES : 0;
    for (int i = 0; i < retries; ++i) {
        SDL_Delay(RETRY_GAP_MS);
        SDL_ClearError();
        // SDL picks its driver when video starts, so the subsystem must be shut down and started
        // again to try another. Five tries 200 ms apart spend about one second waiting.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && !on_invisible_driver()) return 1;
    }
    std::fprintf(stderr, "lantern: no display available (%s)\n", no_display_reason().c_str());
    return 0;
}
