// The player in a browser tab. The page owns the loop: each animation frame runs one step of the
// loader (no threads on the page: it runs here, between frames) and the player's frame, whose disk
// poll asks the server for the tracks (album/web_disk.cpp). A hidden tab gets no animation frames, so there the page's sound, as it asks for more,
// and a slow timer run the same frame, which draws nothing while hidden: the album goes on.
#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "player/access_state.h"
#include "player/input.h"
#include "album/loader.h"
#include "player/actions.h"
#include "player/frame.h"
#include "album/disk_poll.h"
#include "album/web_disk.h"
#include "player/readme_view.h"

namespace {

// What the page last heard of the playing track; a change is told again.
struct ShownTrack {
    int32_t track;  // -1 before anything plays
    int32_t paused;
    uint32_t seek_serial;
    uint32_t channel;
};

// What the page's loop owns for the whole visit.
struct WebShell {
    PlayerShell shell;
    int started;
    int stopped;
    int framed;  // the first frame has been shown (the page times its start by it)
    int software;  // SDL's software renderer draws the page (the browser's WebGL runs on the CPU)
    ShownTrack shown;
    int32_t linked_track;  // the row the address named, played once ready; -1 when none or done
    int32_t linked_over;   // the track playing when the link was made: the listener moving on drops it
    std::string access_told;  // the state the page's document for screen readers last heard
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

// The address's #track=N: a row of the album, or -1 (no error for anything else).
int32_t linked_row(const Catalogue* c) {
    const int32_t row = EM_ASM_INT({
        var m = /^#track=([0-9]{1,3})$/.exec(location.hash);
        return m ? Number(m[1]) : -1;
    });
    // Row 0 plays first anyway: linking to it changes nothing.
    return row > 0 && row < c->count ? row : -1;
}

// The linked row plays once it is ready, unless it is not on the disk or the listener chose another.
void follow_link(WebShell* web) {
    Player* p = &web->shell.player;
    const int32_t row = web->linked_track;
    if (row < 0) return;
    if (web->linked_over < 0) web->linked_over = p->current_track;
    const int32_t state = p->catalogue.rows[row].state.load();
    if (p->current_track != web->linked_over || state == TRACK_MISSING) {
        web->linked_track = -1;
    } else if (state == TRACK_READY) {
        web->linked_track = -1;
        apply_action(&web->shell, Action{ACTION_PLAY_TRACK, row});
    }
}

// Tells the page (the tab's title, the address, the Media Session) when the track, its pause or
// its position by a seek changes.
void tell_track(WebShell* web) {
    const Player* p = &web->shell.player;
    const uint32_t channel = p->current_channel;
    const int32_t track = channel != 0 ? p->current_track : -1;
    ShownTrack now{track, p->paused, p->listening.seek_serial, channel};
    ShownTrack& was = web->shown;
    if (now.track == was.track && now.paused == was.paused && now.seek_serial == was.seek_serial &&
        now.channel == was.channel)
        return;
    was = now;
    if (track < 0 || track >= p->catalogue.count) return;
    EM_ASM({
        if (Module['lanternTrack']) Module['lanternTrack']($0, UTF8ToString($1), $2 != 0, $3, $4);
    }, track, p->catalogue.rows[track].title, p->paused, p->now.length, p->now.position);
}

// The page's document for screen readers mirrors the player: told on a change, not every frame.
void tell_access(WebShell* web) {
    std::string now = access_state_json(&web->shell.player, web->shell.visuals.calm);
    if (now == web->access_told) return;
    // The notes' text goes with the first telling, as real text beside their pixels.
    const char* notes = web->access_told.empty() ? readme_text : "";
    web->access_told.swap(now);
    EM_ASM({
        if (Module['lanternAccess']) Module['lanternAccess'](UTF8ToString($0), UTF8ToString($1));
    }, web->access_told.c_str(), notes);
}

void web_frame(void* arg) {
    auto* web = static_cast<WebShell*>(arg);
    if (web->stopped) return;
    Player* p = &web->shell.player;
    if (!web->started) {
        // Start once the server has answered for the starter's file: the first frame has it playing,
        // the file or the piece made without it.
        if (p->catalogue.count > 0 && p->disk.asking[0]) return;
        PlayerOptions options;
        options.scale = 1;
        // A phone's screen is filled, not left a stamp at the largest whole factor. Drawn by the CPU,
        // the enlarging and smoothing would cost more than the whole frame: whole factors there.
        options.fill_share = web->software ? 0 : 90;
        EM_ASM({ Module['lanternFillShare'] = $0 / 100; }, options.fill_share);
        // SDL's software frame on the page is the canvas's size in CSS pixels, drawn into the corner
        // of a canvas made in device pixels: there the browser enlarges it instead.
        options.device_pixels = !web->software;
        if (!player_open(&web->shell, options)) {
            stop_player(web);
            return;
        }
        web->started = 1;
    }
    pace_by_display();
    const int32_t loaded = loader_step(&p->catalogue);
    if (loaded >= 0) web_disk_forget(&p->catalogue, loaded);
    follow_link(web);
    const int quit = player_frame(&web->shell);
    if (!quit) {
        tell_track(web);
        tell_access(web);
    }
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

// The page acts by the actions' names (Module.lanternActions); their numbers are the one C++ list's.
void publish_action_names() {
    std::string names = "{";
#define LANTERN_ACTION_NAME(name) names += "\"" #name "\":" + std::to_string(ACTION_##name) + ",";
    LANTERN_ACTION_KINDS(LANTERN_ACTION_NAME)
#undef LANTERN_ACTION_NAME
    names.back() = '}';
    EM_ASM({ Module['lanternActions'] = JSON.parse(UTF8ToString($0)); }, names.c_str());
}

// The page's media controls (lock screen, media keys): an ActionKind and its argument, entering
// the next frame's input as a key's action would. Quitting stays with the player's own keys.
extern "C" EMSCRIPTEN_KEEPALIVE void web_action(int kind, double arg) {
    const WebShell* web = &g_web;
    if (!web->started || web->stopped || kind == ACTION_QUIT || kind <= ACTION_NONE || kind >= ACTION_KIND_COUNT) return;
    push_action_event(Action{static_cast<ActionKind>(kind), static_cast<int64_t>(std::llround(arg))});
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
    publish_action_names();
    web->software = webgl_is_emulated();
    if (web->software) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    player_shell_init(&web->shell);
    web->shown = ShownTrack{-1, 0, 0, 0};
    web->linked_track = linked_row(&web->shell.player.catalogue);
    web->linked_over = -1;
    // The rows name ../tracks/<file>, seen from the first disk's folder.
    mkdir("/disk1", 0755);
    mkdir("/tracks", 0755);
    if (chdir("/disk1") != 0) return 1;
    // Ask for the disks now: the player starts once the server has answered for the starter.
    disk_look_all(&web->shell.player.disk);
    EM_ASM({
        var hidden = function() { Module['_web_hidden_frame'](); };
        if (Module['lanternSound']) Module['lanternSound'].onblock = hidden;
        setInterval(hidden, 1000);
    });
    emscripten_set_main_loop_arg(web_frame, web, 0, 0);
    return 0;
}
