// The player in a browser tab. The page owns the loop: each animation frame runs the disk drive,
// one step of the loader (no threads on the page: it runs here, between frames) and the player's frame.
#include <SDL.h>
#include <emscripten.h>
#include <sys/stat.h>
#include <unistd.h>

#include "player/loader.h"
#include "player/loop.h"
#include "player/web_disk.h"

namespace {

// What the page's loop owns for the whole visit.
struct WebShell {
    PlayerShell shell;
    WebDisk disk;
    int started;
    int framed;  // the first frame has been shown (the page times its start by it)
};

void stop_player(WebShell* web) {
    emscripten_cancel_main_loop();
    player_close(&web->shell);
    EM_ASM(if (Module['lanternStopped']) Module['lanternStopped']());
}

void web_frame(void* arg) {
    auto* web = static_cast<WebShell*>(arg);
    Player* p = &web->shell.player;
    web_disk_step(&web->disk);
    if (!web->started) {
        // The starter's own file, if the disk has it, wins over the synthesised piece: start once
        // the server has answered for it.
        if (p->catalogue.count > 0 && !web_disk_answered(&web->disk, 0)) return;
        PlayerOptions options;
        options.scale = 1;
        if (!player_open(&web->shell, options)) {
            player_close(&web->shell);
            emscripten_cancel_main_loop();
            EM_ASM(if (Module['lanternStopped']) Module['lanternStopped']());
            return;
        }
        web->started = 1;
    }
    const int32_t loaded = loader_step(&p->catalogue);
    if (loaded >= 0) web_disk_forget(&web->disk, loaded);
    const int quit = player_frame(&web->shell);
    if (!web->framed) {
        web->framed = 1;
        EM_ASM(if (Module['lanternFirstFrame']) Module['lanternFirstFrame']());
    }
    if (quit) stop_player(web);
}

}  // namespace

int main() {
    static WebShell web;  // lives as long as the page
    player_shell_init(&web.shell);
    // The rows name ../tracks/<file>, seen from the first disk's folder.
    mkdir("/disk1", 0755);
    mkdir("/tracks", 0755);
    if (chdir("/disk1") != 0) return 1;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) < 0) return 1;
    web_disk_init(&web.disk, &web.shell.player);
    // Ask for the disks now: the starter waits for the server's answer, so it starts a frame sooner.
    web_disk_step(&web.disk);
    emscripten_set_main_loop_arg(web_frame, &web, 0, 0);
    return 0;
}
