#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstdio>

#include "audio/audio_api.h"
#include "album/album_choice.h"
#include "programs/command_line.h"
#include "programs/export_command.h"
#include "album/listening.h"
#include "player/frame.h"
#include "album/settings.h"
#include "os/system_motion.h"

namespace {

int run_player(int argc, char** argv) {
    CommandLine command_line;
    // Help, version and bad arguments end here, before any window or device is touched.
    const int exit_status = run_command_line(argc, argv, &command_line);
    if (exit_status >= 0) return exit_status;
    const ListeningSettings settings = listening_settings(command_line.stereo_separation, command_line.interpolation,
                                                          command_line.repeat, command_line.volume);
    if (command_line.export_folder != nullptr) return run_export(command_line, settings.render);
    if (!audio_apply_render_settings(settings.render))
        std::fputs("lantern: the audio engine does not take the listening settings; playing without them\n", stderr);
    static PlayerShell shell;  // the one owner of the player's state, for the whole run
    player_shell_init(&shell);
    listening_init(&shell.player.listening, settings);
    const CalmStart calm = choose_calm(command_line.calm, settings.calm, system_prefers_calm);
    shell.visuals.calm = calm.on;
    shell.player.calm_chosen = calm.chosen;
    audio_set_volume(settings.volume);
    // An album that cannot be used is reported and the player starts as if none was given.
    take_album(&shell.player.catalogue, choose_album(command_line.album));
    PlayerOptions options;
    options.scale = command_line.scale;
    options.fullscreen = command_line.fullscreen;
    return player_run(&shell, options);
}

}  // namespace

#if !defined(_WIN32)
int main(int argc, char** argv) { return run_player(argc, argv); }
#else
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

// A GUI-subsystem executable enters here (MinGW's run time calls it when no main is defined).
// The arguments are read in UTF-16 and handed on in UTF-8, the encoding of the player's paths;
// the ANSI ones would lose names outside the code page.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    SetDllDirectoryW(L"");  // libraries loaded later never come from the working folder
    int argc = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (wide == nullptr) return run_player(__argc, __argv);
    std::vector<std::string> args(static_cast<size_t>(argc));
    std::vector<char*> argv(static_cast<size_t>(argc) + 1, nullptr);
    for (int i = 0; i < argc; ++i) {
        std::string& a = args[static_cast<size_t>(i)];
        const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        a.resize(n > 1 ? static_cast<size_t>(n - 1) : 0);
        if (n > 1) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, a.data(), n, nullptr, nullptr);
        argv[static_cast<size_t>(i)] = a.data();
    }
    LocalFree(wide);
    return run_player(argc, argv.data());
}
#endif
