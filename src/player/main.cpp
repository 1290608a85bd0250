#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>

#include "audio/album.h"
#include "audio/tracks.h"
#include "player/command_line.h"
#include "player/loop.h"

int main(int argc, char** argv) {
    CommandLine command_line;
    // Help, version and bad arguments end here, before any window or device is touched.
    const int exit_status = run_command_line(argc, argv, &command_line);
    if (exit_status >= 0) return exit_status;
    static PlayerShell shell;  // the one owner of the player's state, for the whole run
    if (!player_init(&shell.player)) return 1;
    // An album that cannot be used is reported and the player starts as if none was given.
    const AlbumChoice album = choose_album(command_line.album);
    if (!album.error.empty()) std::fprintf(stderr, "%s\n", album.error.c_str());
    if (!album.folder.empty()) {
        if (!use_album_folder(&shell.player, album.folder.c_str())) {
            std::fprintf(stderr, "lantern: album folder '%s' is too deep for the track paths\n", album.folder.c_str());
        } else if (album.remember) {
            remember_album(album.folder);
        }
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) < 0) {
        free_bar_levels(&shell.player);
        return 1;
    }
    return player_run(&shell, command_line.scale, command_line.fullscreen);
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
