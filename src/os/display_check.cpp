/*
 * Brings up SDL and its video, then checks that the driver SDL picked can show a window.
 * start_video starts the other subsystems first, then tries video until a try lands on a visible
 * or requested driver; when none does, it prints the reason.
 */
#include "os/display_check.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Six tries have five gaps of 200 ms between them, one second of waiting in all.
constexpr int DISPLAY_ATTEMPTS = 6;
constexpr uint32_t RETRY_GAP_MS = 200;

int named(const char* value) { return value != nullptr && value[0] != '\0'; }

int on_invisible_driver() {
    return is_invisible_fallback(SDL_GetCurrentVideoDriver(), std::getenv("SDL_VIDEODRIVER"));
}

// What stands between the player and a display, for the one line it prints.
std::string no_display_reason(const std::string& sdl_error) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (!sdl_error.empty()) return sdl_error;
    if (!named(x11) && !named(wayland)) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    const char* driver = SDL_GetCurrentVideoDriver();
    // When both are named, the X display is the one reported.
    const std::string reason = named(x11) ? std::string("cannot open X display '") + x11 + "'"
                                          : std::string("cannot open Wayland display '") + wayland + "'";
    return reason + "; SDL fell back to its " + (driver != nullptr ? driver : "no") + " video driver";
}

}  // namespace

// A driver the listener requested is accepted as it is, even dummy; no driver at all counts as
// invisible.
int is_invisible_fallback(const char* current_driver, const char* requested) {
    if (named(requested)) return 0;
    if (current_driver == nullptr) return 1;
    return SDL_strcasecmp(current_driver, "offscreen") == 0 || SDL_strcasecmp(current_driver, "dummy") == 0 ? 1 : 0;
}

int display_named() { return named(std::getenv("DISPLAY")) || named(std::getenv("WAYLAND_DISPLAY")) ? 1 : 0; }

int start_video(uint32_t subsystems) {
    if (SDL_Init(subsystems & ~uint32_t{SDL_INIT_VIDEO}) != 0) {
        std::fprintf(stderr, "lantern: SDL_Init failed (%s)\n", SDL_GetError());
        return 0;
    }
    // Without a display named there is nothing a second try could reach.
    const int attempts = display_named() ? DISPLAY_ATTEMPTS : 1;
    std::string sdl_error;
    for (int i = 0; i < attempts; ++i) {
        if (i > 0) SDL_Delay(RETRY_GAP_MS);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            sdl_error = SDL_GetError();
            continue;
        }
        // An earlier try's error must not be reported for a later fallback.
        sdl_error.clear();
        if (!on_invisible_driver()) return 1;
        // The last try leaves video up, so no_display_reason can still name the driver.
        if (i + 1 < attempts) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    std::fprintf(stderr, "lantern: no display available (%s)\n", no_display_reason(sdl_error).c_str());
    return 0;
}
