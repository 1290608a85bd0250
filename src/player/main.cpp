#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "player/config.h"
#include "player/loop.h"

int main(int, char**) {
    if (!fill_player_config()) return 1;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) < 0) {
        free_bar_levels();
        return 1;
    }
    return player_run();
}

#if defined(_WIN32)
#include <windows.h>
#include <stdlib.h>
// A GUI-subsystem executable enters here; hand over to main with the C run time's arguments.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    SetDllDirectoryW(L"");  // libraries loaded later never come from the working folder
    return main(__argc, __argv);
}
#endif
