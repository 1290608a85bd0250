// Every suite runs headless unless the caller chose drivers, and knows where the build put the player.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "support/os.h"

int main(int argc, char** argv) {
    set_env("SDL_VIDEODRIVER", "dummy", false);
    set_env("SDL_AUDIODRIVER", "dummy", false);
#if defined(_WIN32)
    // SDL there picks Direct3D even beside the dummy video driver, and its frames cannot be read
    // back; headless means the software renderer, as it is elsewhere.
    set_env("SDL_RENDER_DRIVER", "software", false);
#endif
    set_env("LANTERN_BUILD_DIR", LANTERN_BUILD_DIR, false);
    // SDL starts its clock on first use, unguarded: start it here, before any test starts a thread
    // that reads it (the player does so in SDL_Init), or two first readers can see it jump back.
    SDL_GetTicks();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
