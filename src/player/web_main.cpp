// The player in a browser tab. The page owns the loop: each animation frame runs the disk drive,
// one step of the loader (no threads on the page: it runs here, between frames) and the player's
// frame. A hidden tab gets no animation frames, so there the page's sound, as it asks for more,
// and a slow timer run the same frame, which draws nothing while hidden: the album goes on.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>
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
    int stopped;
    int framed;  // the first frame has been shown (the page times its start by it)
};

WebShell g_web;  // lives as long as the page; reached from the page's callbacks

void stop_player(WebShell* web) {
    emscripten_cancel_main_loop();
    player_close(&web->shell);
    web->stopped = 1;
    EM_ASM(if (Module['lanternStopped']) Module['lanternStopped']());
}

// SDL's renderer sets the main loop's timing from its swap interval (a zero-delay timer when it
// is 0): the frames follow the display's refresh instead.
void pace_by_display() {
    int mode = 0, value = 0;
    emscripten_get_main_loop_timing(&mode, &value);
    if (mode != EM_TIMING_RAF || value != 1) emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
}

void web_frame(void* arg) {
    auto* web = static_cast<WebShell*>(arg);
    if (web->stopped) return;
    Player* p = &web->shell.player;
    web_disk_step(&web->disk);
    if (!web->started) {
        // The starter's own file, if the disk has it, wins over the synthesised piece: start once
        // the server has answered for it.
        if (p->catalogue.count > 0 && !web_disk_answered(&web->disk, 0)) return;
        PlayerOptions options;
        options.scale = 1;
        if (!player_open(&web->shell, options)) {
            stop_player(web);
            return;
        }
        web->started = 1;
    }
    pace_by_display();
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

// Called by the page's sound after each block it mixes and by a one-second timer.
extern "C" EMSCRIPTEN_KEEPALIVE void web_hidden_frame() {
    EmscriptenVisibilityChangeEvent state;
    if (emscripten_get_visibility_status(&state) != EMSCRIPTEN_RESULT_SUCCESS || !state.hidden) return;
    web_frame(&g_web);
}

// WebGL drawn by the CPU (SwiftShader and the like, where the browser has no usable GPU) costs
// more than SDL's own software renderer: the page then takes that, as the desktop does.
int webgl_is_emulated() {
    return EM_ASM_INT({
        var gl = document.createElement('canvas').getContext('webgl');
        if (!gl) return 0;
        var info = gl.getExtension('WEBGL_debug_renderer_info');
        var name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
        var lose = gl.getExtension('WEBGL_lose_context');
        if (lose) lose.loseContext();
        return /swiftshader|llvmpipe|softpipe|software/i.test(name) ? 1 : 0;
    });
}

int main() {
    WebShell* web = &g_web;
    if (webgl_is_emulated()) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    player_shell_init(&web->shell);
    // The rows name ../tracks/<file>, seen from the first disk's folder.
    mkdir("/disk1", 0755);
    mkdir("/tracks", 0755);
    if (chdir("/disk1") != 0) return 1;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) < 0) return 1;
    web_disk_init(&web->disk, &web->shell.player);
    // Ask for the disks now: the starter waits for the server's answer, so it starts a frame sooner.
    web_disk_step(&web->disk);
    EM_ASM({
        var hidden = function() { Module['_web_hidden_frame'](); };
        if (Module['lanternSound']) Module['lanternSound'].onblock = hidden;
        setInterval(hidden, 1000);
    });
    emscripten_set_main_loop_arg(web_frame, web, 0, 0);
    return 0;
}
