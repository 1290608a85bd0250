/*
 * Plays a fixed script against the real player and measures each frame. run_session sets up an
 * album, starts this executable again as a child and waits for it; session_child_main is what that
 * child runs, pushing timed input events and calling player_frame in a loop. The two sides share
 * only text: the child prints "@frame", "@check" and a closing "@done" on standard output, and the
 * parent parses those lines. A result is marked ok only after a clean exit, the closing line and
 * checks that the script took effect.
 */
#include "session.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "audio/mod_fixture.h"
#include "player/config.h"
#include "os/frame_pacing.h"
#include "player/frame.h"
#include "support/player_process.h"
#include "player/readme_view.h"
#include "visuals/assets.h"
#include "visuals/background.h"
#include "visuals/logo.h"

namespace {

using Clock = std::chrono::steady_clock;

// Offsets in seconds from the start of the frame loop. They must stay in rising order: open,
// scroll from, scroll to, close, end. Notches fall at 10.5, 10.9 and so on up to 15.7, so 14 at
// most.
constexpr double SESSION_S = 20.0;
constexpr double README_OPEN_S = 10.0;
constexpr double README_SCROLL_FROM_S = 10.5;
constexpr double README_SCROLL_TO_S = 16.0;
constexpr double README_SCROLL_EVERY_S = 0.4;
constexpr double README_CLOSE_S = 17.0;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Only the press is sent, with no release, and the scancode and modifiers stay zero, so the
// receiver has to go by the key symbol. SDL copies the event, so a local is enough.
void push_key(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

void push_pad_button(uint8_t button) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.button = button;
    e.cbutton.state = SDL_PRESSED;
    SDL_PushEvent(&e);
}

void push_wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

void push_quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

}  // namespace

int session_child_main() {
    // Lives until this function returns, because the visuals' counters are still read from it
    // after player_close.
    auto owner = std::make_unique<PlayerShell>();
    PlayerShell& shell = *owner;
    const Player& player = shell.player;
    player_shell_init(&shell);
    if (!player_open(&shell, PlayerOptions{})) {
        player_close(&shell);
        return 1;
    }
    int output_w = 0, output_h = 0;
    // Both numbers must parse: "1280x720" resizes the window, while an unset variable or a lone
    // "1280" leaves the configured size.
    const char* output = std::getenv("LANTERN_BENCH_OUTPUT");
    if (output != nullptr && std::sscanf(output, "%dx%d", &output_w, &output_h) == 2)
        SDL_SetWindowSize(shell.window, output_w, output_h);  // as a listener's resized window

    struct Record {
        int phase;
        double ms;
    };
    std::vector<Record> records;
    // 20 s at 60 frames a second is about 1200 records, so the vector need not grow, and disturb a
    // timing, in mid-session.
    records.reserve(2000);
    const Clock::time_point t0 = Clock::now();
    // A negative switch_at means the key has not been sent yet. It serves as the once-only latch
    // and is printed as -1.00 if the switch never came.
    double switch_at = -1.0, next_scroll = README_SCROLL_FROM_S;
    bool opened = false, closed = false, quit_sent = false;
    int starter_ready = 0, max_scroll_seen = 0, group2_slot = -1;

    // The script's input goes through the event queue, so the frame's own event step handles it.
    FramePacer pacer{};
    for (;;) {
        const double now = seconds_since(t0);
        if (switch_at < 0.0 && player.catalogue.rows[1].state.load() == TRACK_READY) {
            push_key(SDLK_RIGHT);  // next ready track: the module, another background group
            switch_at = now;
        }
        if (!opened && now >= README_OPEN_S) {
            push_pad_button(SDL_CONTROLLER_BUTTON_Y);
            opened = true;
        }
        // The schedule advances by a fixed step, not from the current time, so a slow frame does
        // not shift later notches. After a stall until 11.4, the notches due at 10.5, 10.9 and
        // 11.3 go out one per frame.
        if (opened && !closed && now >= next_scroll && now < README_SCROLL_TO_S) {
            push_wheel(-1);
            next_scroll += README_SCROLL_EVERY_S;
        }
        if (!closed && now >= README_CLOSE_S) {
            push_pad_button(SDL_CONTROLLER_BUTTON_Y);
            closed = true;
        }
        if (!quit_sent && now >= SESSION_S) {
            push_quit();
            quit_sent = true;
        }

        // The clock runs around player_frame alone; the script's pushes above and the pacing below
        // stay out of the figure.
        const Clock::time_point f0 = Clock::now();
        const int quit = player_frame(&shell);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - f0).count();

        // An open readme takes precedence over the track, so frames after the switch count as
        // readme frames while it is shown and as switched frames again once it closes.
        int phase = PHASE_STARTER;
        if (player.readme_view.open) {
            phase = PHASE_README;
            if (player.readme_view.scroll > max_scroll_seen) max_scroll_seen = player.readme_view.scroll;
        } else if (player.current_track == 1) {
            phase = PHASE_SWITCHED;
            group2_slot = shell.visuals.current_background;
        }
        if (player.catalogue.rows[0].state.load() == TRACK_READY) starter_ready = 1;
        records.push_back({phase, ms});

        // Tested after the record is stored, so the quitting frame is counted too, but no pacing
        // sleep follows it.
        if (quit) break;
        pace_frame(&pacer, shell.window);  // the player's own pacing, so the clocks move as in the player
    }
    player_close(&shell);

    // Printed only after the loop, so that output does not add to the measured frames.
    for (const Record& r : records) std::printf("@frame %d %.4f\n", r.phase, r.ms);
    std::printf("@check starter_ready=%d\n", starter_ready);
    std::printf("@check switched_at_s=%.2f\n", switch_at);
    std::printf("@check background_slot_after_switch=%d\n", group2_slot);
    std::printf("@check readme_max_scroll_px=%d\n", max_scroll_seen);
    // Taken against the sum of both counters: 3 taken and 1 drawn prints "3 of 4".
    std::printf("@check logo_canvases_drawn_ahead=%d of %d\n", shell.visuals.stats.logo_canvases_taken,
                shell.visuals.stats.logo_canvases_taken + shell.visuals.stats.logo_canvases_drawn);
    std::printf("@check reveal_pictures_drawn_ahead=%d of %d\n", shell.visuals.stats.reveal_pictures_taken,
                shell.visuals.stats.reveal_pictures_taken + shell.visuals.stats.reveal_pictures_drawn);
    std::printf("@done\n");
    std::fflush(stdout);
    return 0;
}

SessionResult run_session(const std::string& self_exe, const std::string& output) {
    SessionResult result;
    AlbumDir album("bench-session");
    // A module long enough to outlast the session: 64 rows of 24 ticks, about 30 s.
    const std::vector<uint8_t> mod = make_mod(24, 64);
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the child starts and can look for it.
    std::ofstream(album.tracks() / "staticBloom.mo3", std::ios::binary)
        .write(reinterpret_cast<const char*>(mod.data()), static_cast<std::streamsize>(mod.size()));

    PlayerProcess child;
    std::vector<std::pair<std::string, std::string>> env = {
        {"LANTERN_BENCH_MODE", "session"}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/null"}};
    if (!output.empty()) env.push_back({"LANTERN_BENCH_OUTPUT", output});
    if (!child.start(self_exe, album.disk(), env)) {
        result.error = "could not start the session process";
        return result;
    }
    // Well above the 20 s script, to leave room for startup and shutdown.
    const int status = child.wait_exit(std::chrono::seconds(90));
    std::istringstream out(child.out);
    std::string line;
    bool done = false;
    while (std::getline(out, line)) {
        if (line.rfind("@frame ", 0) == 0) {
            int phase = 0;
            double ms = 0.0;
            // The offset 7 skips "@frame ", so "@frame 1 4.2500" adds 4.25 to phase 1. The range
            // test guards the array index; a line that fails it is dropped.
            if (std::sscanf(line.c_str() + 7, "%d %lf", &phase, &ms) == 2 && phase >= 0 && phase < PHASE_COUNT)
                result.frame_ms[phase].push_back(ms);
        } else if (line.rfind("@check ", 0) == 0) {
            result.checks.push_back(line.substr(7));
        } else if (line == "@done") {
            done = true;
        }
    }
    if (status != 0 || !done) {
        result.error = "session process ended with status " + std::to_string(status) + "; stderr: " + child.err;
        return result;
    }
    // The figures count only if the session went the way the script meant it to.
    auto saw = [&](const std::string& check) {
        for (const std::string& c : result.checks)
            if (c == check) return true;
        return false;
    };
    if (!saw("starter_ready=1") || !saw("background_slot_after_switch=0") || saw("readme_max_scroll_px=0") ||
        result.frame_ms[PHASE_SWITCHED].empty() || result.frame_ms[PHASE_README].empty()) {
        result.error = "the session did not play as scripted";
        return result;
    }
    result.ok = true;
    return result;
}
