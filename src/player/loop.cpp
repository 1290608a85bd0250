/*
 * Each frame gathers input into the shell's FrameInput, applies the queued actions, lets the
 * widgets take the pointer and presses, moves the tracks on, then draws and publishes to the
 * desktop's media controls. Clicks are turned into the same Actions as keys, so apply_action is
 * where both change the player. The UI thread runs all of this, while a loader thread and an audio
 * start-up thread share the Player's state until player_close joins them. player_shell_init must
 * come before player_open, and player_close after it, whether or not it succeeded.
 */
#include "player/loop.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/audio_api.h"
#include "player/album.h"
#include "player/display_check.h"
#include "player/frame_pacing.h"
#include "player/controls.h"
#include "player/listening.h"
#include "player/loader.h"
#include "player/mpris.h"
#include "player/screen.h"
#include "player/spectrum_feed.h"
#include "player/tracks.h"
#include "text/font.h"
#include "visuals/background.h"
#include "visuals/logo.h"
#include "visuals/spectrum.h"

constexpr uint32_t FIRST_POLL_LEAD_MS = 4000;  // first disk poll about one second after start

// The flag is set even when no channel is playing, so a pause asked for before the first track
// starts is still recorded.
void toggle_pause(Player* p) {
    if (p->paused != 0) {
        resume(p);
        return;
    }
    p->paused = 1;
    audio_pause(p->current_channel);  // handle 0 is passed on too; the engine rejects it
}

// One controller is held at a time, and further ones are ignored while it is open. The device
// index is good for opening alone; the instance id is kept because removal events name the
// controller by it.
void open_controller(Player* p, int device_index) {
    ControllerState& controller = p->controller;
    if (controller.handle != nullptr || !SDL_IsGameController(device_index)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    if (pad == nullptr) return;
    controller.handle = pad;
    controller.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
}

// A controller that fails to open leaves the handle null, so the search goes on to the next.
void open_first_controller(Player* p) {
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n && p->controller.handle == nullptr; ++i)
        if (SDL_IsGameController(i)) open_controller(p, i);
}

// The hit area is as wide as the row's drawn text and 7 high, so the space right of a short title
// hits nothing. With list_y 100 and list_line_h 12, row 2 starts at y 124, and the strip between
// its text and row 3 belongs to neither.
int track_line_at(const Player* p, int x, int y) {
    const PlayerConfig& c = p->config;
    for (int i = 0; i < p->catalogue.count; ++i) {
        char line[256];
        track_line_text(&p->catalogue, i, line, sizeof line);
        const Rect r = {c.list_x, c.list_y + i * c.list_line_h, text_width(line), 7};
        if (point_in_rect(x, y, r)) return i;
    }
    return -1;
}

// The folder is remembered after use_album_folder has accepted it, so one that failed is not
// stored as the choice. poll_now asks for a disk poll without waiting out the usual interval.
int take_album(Player* p, const char* album) {
    std::string folder, error;
    if (!resolve_album(album, &folder, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 0;
    }
    if (!use_album_folder(p, folder.c_str())) {
        std::fprintf(stderr, "lantern: album folder '%s' is too deep for the track paths\n", folder.c_str());
        return 0;
    }
    p->loading.poll_now = 1;
    remember_album(folder);
    return 1;
}

// ---- input --------------------------------------------------------------------------------------

int device_event(Player* p, const SDL_Event& event) {
    ControllerState& controller = p->controller;
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: open_controller(p, event.cdevice.which); return 1;
        case SDL_CONTROLLERDEVICEREMOVED:
            // Another controller being unplugged must not close the one in use, hence the id
            // comparison.
            if (controller.handle != nullptr && event.cdevice.which == controller.id) {
                SDL_GameControllerClose(controller.handle);
                controller = ControllerState{nullptr, -1};
                // The handle has just been cleared, which lets another controller that is still
                // plugged in take over.
                open_first_controller(p);
            }
            return 1;
        case SDL_DROPBEGIN:
        case SDL_DROPCOMPLETE: p->drop_taken = 0; return 1;
        // The first file of a drop chooses the album (several track files name the same folder).
        case SDL_DROPFILE:
            // drop_taken stays 0 when take_album fails, so a later file of the same drop gets its
            // chance.
            if (event.drop.file != nullptr && !p->drop_taken && take_album(p, event.drop.file)) p->drop_taken = 1;
            // SDL hands the dropped string to the receiver, so it is freed whether or not it was
            // used.
            SDL_free(event.drop.file);
            return 1;
        case SDL_DROPTEXT: SDL_free(event.drop.file); return 1;
        default: return 0;
    }
}

// The desktop's media controls, the event queue and the mouse, into the frame's one input.
static void read_input(PlayerShell* shell) {
    Player* p = &shell->player;
    FrameInput* in = &shell->input;
    // Emptying has to precede the media commands, or their actions would be wiped before the frame
    // applies them.
    frame_input_begin(in);
    MprisCommand commands[MPRIS_QUEUE_SIZE];
    const int n = mpris_poll(p->mpris, commands, MPRIS_QUEUE_SIZE);
    for (int i = 0; i < n; ++i) frame_input_add(in, media_action(commands[i].kind, commands[i].value));
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // An event taken by the window scaling or the device handling stops there and does not
        // become an action as well.
        if (window_scale_event(&p->window_scale, &event) || device_event(p, event)) continue;
        frame_input_event(in, event);
    }
    // Sampled once the queue is drained, so press_buttons already holds this frame's presses,
    // including a button that has been released again since.
    p->pointer = window_scale_pointer(&p->window_scale, p->pointer, in->press_buttons);
    frame_input_pointer(in, p->pointer);
}

// ---- actions ------------------------------------------------------------------------------------

static void play_pause(Player* p) {
    dismiss_notice(&p->notice);
    toggle_pause(p);
}

// Returns 1 for ACTION_QUIT and 0 otherwise; callers OR the results together, so actions queued
// behind a quit are still applied in that frame.
int apply_action(PlayerShell* shell, Action action) {
    Player* p = &shell->player;
    switch (action.kind) {
        case ACTION_QUIT: return 1;
        case ACTION_PLAY_PAUSE: play_pause(p); break;
        case ACTION_PLAY:
            // Going through the toggle is right only from the paused state; without the test, a
            // second play command would pause the music.
            if (p->paused != 0) play_pause(p);
            break;
        case ACTION_PAUSE:
            if (p->paused == 0) play_pause(p);
            break;
        case ACTION_PREVIOUS: select_track(p, prev_ready_track(&p->catalogue, p->current_track)); break;
        case ACTION_NEXT: select_track(p, next_ready_track(&p->catalogue, p->current_track)); break;
        case ACTION_PLAY_TRACK: {
            const int32_t row = static_cast<int32_t>(action.arg);
            // The row may come from outside the click path, so it is checked before it indexes the
            // catalogue.
            if (row < 0 || row >= p->catalogue.count) break;
            // The state is atomic because the loader works on the rows in its own thread. The row
            // is selected even when it is not ready; the notice tells the listener about the wait.
            if (p->catalogue.rows[row].state.load() != TRACK_READY) raise_notice(&p->notice, row);
            select_track(p, row);
            break;
        }
        case ACTION_TOGGLE_NOTES: readme_toggle(&p->readme_view, shell->renderer); break;
        case ACTION_FULLSCREEN: window_scale_toggle_fullscreen(&p->window_scale); break;
        case ACTION_SEEK_BY: seek_by(p, action.arg); break;
        case ACTION_SEEK_TO: seek_to(p, action.arg); break;
        case ACTION_VOLUME_BY: change_volume(p, p->listening.volume + static_cast<int>(action.arg)); break;
        case ACTION_VOLUME_TO: change_volume(p, static_cast<int>(action.arg)); break;
        // The remainder closes the cycle: 0 becomes 1, 1 becomes 2, and 2 becomes 3 % 3 = 0.
        case ACTION_REPEAT_NEXT: change_repeat(p, static_cast<RepeatMode>((p->listening.repeat + 1) % 3)); break;
        case ACTION_REPEAT_SET:
            // Checked before the cast, so a value outside the enum leaves the mode as it was.
            if (action.arg >= REPEAT_ALBUM && action.arg <= REPEAT_OFF) change_repeat(p, static_cast<RepeatMode>(action.arg));
            break;
        case ACTION_CALM_TOGGLE: change_calm(p, &shell->visuals, shell->visuals.calm == 0); break;
        case ACTION_CALM_SET: change_calm(p, &shell->visuals, action.arg != 0); break;
        case ACTION_CALM_SYSTEM:
            // Written directly rather than through change_calm, so following the system does not
            // count as the listener's own choice.
            if (p->calm_chosen == 0) shell->visuals.calm = action.arg != 0 ? 1 : 0;
            break;
        default: break;
    }
    return 0;
}

Action click_action(const PlayerShell* shell, int x, int y) {
    // The order must match the rectangles button_rects fills in, since one index serves both. A
    // button added without an entry here would get ACTION_NONE, the enum's zero.
    static const ActionKind BUTTON_ACTIONS[BUTTON_COUNT] = {ACTION_PLAY_PAUSE, ACTION_QUIT, ACTION_PREVIOUS,
                                                            ACTION_NEXT};
    Rect rects[BUTTON_COUNT];
    button_rects(&shell->player.config, shell->layout, rects);
    // Buttons are tested before rows, so a button wins where the two overlap.
    for (int k = 0; k < BUTTON_COUNT; ++k)
        if (point_in_rect(x, y, rects[k])) return Action{BUTTON_ACTIONS[k], 0};
    const int row = track_line_at(&shell->player, x, y);
    return row >= 0 ? Action{ACTION_PLAY_TRACK, row} : Action{ACTION_NONE, 0};
}

// The widgets take the frame's pointer from the top down: the notice, the notes, the badge, then
// the buttons and rows, whose clicks act even with a panel open (a click outside closes it too).
static int run_widgets(PlayerShell* shell, int out_w, int out_h) {
    Player* p = &shell->player;
    const FrameInput& in = shell->input;
    notice_input(&p->notice, in.pointer);
    // The badge is placed from this frame's output size before the notes test the pointer against
    // it; draw_badge later uses the same rectangle.
    p->badge_rect = badge_place(out_w, out_h);
    readme_input(&p->readme_view, p->badge_rect, in.pointer);
    for (int i = 0; i < in.scroll_count; ++i) {
        const Scroll& s = in.scrolls[i];
        switch (s.kind) {
            case SCROLL_WHEEL: readme_on_wheel(&p->readme_view, s.value); break;
            // The value began as SDL's 16-bit axis value, so narrowing it again loses nothing.
            case SCROLL_STICK: readme_on_stick(&p->readme_view, s.axis, static_cast<int16_t>(s.value)); break;
            case SCROLL_SWIPE: readme_on_drag(&p->readme_view, window_scale_swipe(p->window_scale, s.value, SWIPE_UNITS)); break;
        }
    }
    readme_badge_check(&p->readme_view, shell->renderer, p->badge_rect, in.pointer);
    int quit = 0;
    for (int i = 0; i < in.press_count; ++i)
        quit |= apply_action(shell, click_action(shell, in.presses[i].x, in.presses[i].y));
    return quit;
}

// ---- the frame ----------------------------------------------------------------------------------

static SpectrumLayout bars_layout(const PlayerConfig& c) {
    return SpectrumLayout{c.bar_count, c.bars_x, c.bars_y, c.bars_w, c.bars_h, c.window_w, c.window_h};
}

void player_track_steps(PlayerShell* shell) {
    // The steps run in this order so that each works on what the one before left: the poll may
    // turn up files, the start may give the current track a channel, and the notice test needs
    // that channel before auto_advance can move on.
    Player* p = &shell->player;
    disk_poll(p, &shell->disk_poll_timer);
    start_when_ready(p);
    // The track it waited for has started: the notice has nothing left to say.
    if (p->notice.visible && p->notice.track == p->current_track && p->current_channel != 0)
        dismiss_notice(&p->notice);
    auto_advance(p);
}

void draw_frame(PlayerShell* shell, int out_w, int out_h) {
    SDL_Renderer* renderer = shell->renderer;
    Player* p = &shell->player;
    // Drawing runs from back to front: background, logo, bars, list, buttons, badge and change
    // line, then the notes and the notice over everything. Moving a call changes what covers what.
    SDL_Texture* background = background_update(&shell->visuals, renderer, p->current_track, out_w, out_h);
    // Levels are updated here, so they move on drawn frames and stand still while the window is
    // hidden.
    update_bar_levels(p->current_channel, p->bar_levels, p->config.bar_count);
    if (background != nullptr) {
        // Unblended and as large as the output, the background replaces every pixel a clear would set.
        SDL_RenderCopy(renderer, background, nullptr, nullptr);
    } else {
        set_draw_colour(renderer, 0xFF000000u);
        SDL_RenderClear(renderer);
    }
    logo_step(&shell->visuals, renderer, out_w, out_h);
    spectrum_draw(renderer, p->bar_levels, bars_layout(p->config));
    draw_track_list(renderer, p);
    Rect rects[BUTTON_COUNT];
    button_rects(&p->config, shell->layout, rects);
    int hover[BUTTON_COUNT];
    // Hover uses the pointer kept in the Player, in the same frame coordinates as the rectangles
    // used for clicks.
    for (int k = 0; k < BUTTON_COUNT; ++k) hover[k] = point_in_rect(p->pointer.x, p->pointer.y, rects[k]);
    draw_transport_bar(renderer, &p->config, shell->layout, hover);
    draw_badge(renderer, p->badge_rect);
    draw_change_line(renderer, &p->config, change_line(&p->listening, SDL_GetTicks()));
    readme_draw(&p->readme_view, renderer, out_w, out_h);
    notice_draw(&p->notice, renderer, out_w, out_h);
    window_scale_present(&p->window_scale, renderer);
}

// What the desktop's media controls show of the player this frame.
static MprisSnapshot media_snapshot(const Player* p) {
    // Starts zeroed, so with no channel the title is empty and the times are 0, with the track and
    // status set to match just below.
    MprisSnapshot s{};
    s.track = -1;
    s.status = MPRIS_STOPPED;
    const uint32_t channel = p->current_channel;
    // Both a channel and a valid row are needed, as either can be missing: a chosen track may
    // still be waiting to start.
    if (channel != 0 && p->current_track >= 0 && p->current_track < p->catalogue.count) {
        s.track = p->current_track;
        s.status = p->paused != 0 ? MPRIS_PAUSED : MPRIS_PLAYING;
        std::snprintf(s.title, sizeof s.title, "%s", p->catalogue.rows[p->current_track].title);
        const double length = audio_seconds(channel, audio_length(channel));
        const double position = audio_seconds(channel, audio_position(channel));
        // Seconds become whole microseconds, so 1.5 gives 1500000. A zero or negative length is
        // reported as 0.
        s.length_us = length > 0.0 ? std::llround(length * 1e6) : 0;
        s.position_us = position > 0.0 ? std::llround(position * 1e6) : 0;
    }
    s.loop_status = p->listening.repeat;
    // The volume goes out as a fraction: 75 percent becomes 0.75.
    s.volume = p->listening.volume / 100.0;
    s.can_seek = channel != 0 ? 1 : 0;
    s.seek_serial = p->listening.seek_serial;
    // When the search comes back to the current track there is nowhere else to go, so the desktop
    // is told that next is unavailable.
    s.can_go_next = next_ready_track(&p->catalogue, p->current_track) != p->current_track ? 1 : 0;
    s.can_go_previous = prev_ready_track(&p->catalogue, p->current_track) != p->current_track ? 1 : 0;
    return s;
}

int player_frame(PlayerShell* shell) {
    Player* p = &shell->player;
    window_scale_refresh(&p->window_scale);
    read_input(shell);
    int quit = 0;
    // Actions go before the widgets, so a click is judged against the state that this frame's keys
    // and media commands left behind.
    for (int i = 0; i < shell->input.action_count; ++i) quit |= apply_action(shell, shell->input.actions[i]);
    int out_w = 0, out_h = 0;
    // Asked after the actions because a fullscreen toggle among them can change the output size.
    SDL_GetRendererOutputSize(shell->renderer, &out_w, &out_h);
    quit |= run_widgets(shell, out_w, out_h);
    player_track_steps(shell);
    // Nobody can see a minimised or hidden window: the tracks go on, the drawing waits.
    if (p->window_scale.visible) draw_frame(shell, out_w, out_h);
    if (p->mpris != nullptr) mpris_publish(p->mpris, media_snapshot(p));
    return quit;
}

// ---- start-up and shutdown ----------------------------------------------------------------------

void player_shell_init(PlayerShell* shell) {
    // Null handles and zero flags are what player_close tests, so these values let it run even
    // after a player_open that stopped at its first step.
    shell->window = nullptr;
    shell->renderer = nullptr;
    shell->audio_boot_thread = nullptr;
    shell->loader = nullptr;
    shell->layout = ButtonLayout{};
    shell->disk_poll_timer = 0;
    shell->gl_probe = GlProbe{0, -1, -1};
    shell->sdl_started = 0;
    shell->audio_started = 0;
    shell->input = FrameInput{};
    player_init(&shell->player);
    shell->visuals = Visuals{};
}

// Needs the renderer and a started window scale, so it comes after open_window. Pumping lets the
// system handle the new window, while the events stay queued for the first frame to read.
static void show_splash(PlayerShell* shell) {
    SDL_Renderer* renderer = shell->renderer;
    set_draw_colour(renderer, 0xFF000000u);
    SDL_RenderClear(renderer);
    draw_text(renderer, "Loading...", 10, 10, 0xFFFFFFFF);
    window_scale_present(&shell->player.window_scale, renderer);
    SDL_PumpEvents();
}

// The whole factor matching a high-density display, for a window opened at the frame's size.
static int display_factor(SDL_Window* window, int frame_w, int frame_h) {
    // Sizes start at zero and a failed DPI query is reset to zero, so high_density_factor receives
    // 0 for whatever could not be found out.
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetWindowSizeInPixels(window, &dw, &dh);
    const int display = SDL_GetWindowDisplayIndex(window);
    float ddpi = 0.0f;
    if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) ddpi = 0.0f;
    SDL_Rect usable = {0, 0, 0, 0};
    if (display >= 0) SDL_GetDisplayUsableBounds(display, &usable);
    return high_density_factor(ww, wh, dw, dh, ddpi, usable.w, usable.h, frame_w, frame_h);
}

static int start_sdl(PlayerShell* shell) {
    constexpr uint32_t SUBSYSTEMS = SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
    // Set before the attempt, so player_close calls SDL_Quit even when start-up fails with some
    // subsystems already up.
    shell->sdl_started = 1;
#if defined(__EMSCRIPTEN__)
    return SDL_Init(SUBSYSTEMS) == 0 ? 1 : 0;
#else
    shell->gl_probe = gl_probe_start();  // it forks: before SDL and before any thread
    // No sound starts before the player knows it can be seen (and so stopped).
    return start_video(SUBSYSTEMS);
#endif
}

static int open_window(PlayerShell* shell, const PlayerOptions& options) {
    const PlayerConfig& c = shell->player.config;
    // SDL reads this hint when a texture is created, so it has to be set before any are; "1"
    // selects linear filtering.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // A scale outside the range, including 0 for automatic, opens the window at one frame. With
    // window_w 320, scale 3 opens it 960 wide and scale 0 opens it 320 wide.
    const int factor = options.scale >= 1 && options.scale <= MAX_WINDOW_SCALE ? options.scale : 1;
    uint32_t flags = SDL_WINDOW_RESIZABLE | (options.device_pixels ? SDL_WINDOW_ALLOW_HIGHDPI : 0);
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    shell->window = SDL_CreateWindow("LANTERN.KLX - TAPE.HUM", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     factor * c.window_w, factor * c.window_h, flags);
    if (shell->window == nullptr) return 0;
    // The automatic factor needs a window to ask about its display, so the window is opened at
    // frame size and enlarged afterwards. It is centred again because resizing leaves the top left
    // corner in place.
    if (options.scale == 0 && !options.fullscreen) {
        const int n = display_factor(shell->window, c.window_w, c.window_h);
        if (n > 1) {
            SDL_SetWindowSize(shell->window, n * c.window_w, n * c.window_h);
            SDL_SetWindowPosition(shell->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
    const RendererChoice renderer = choose_renderer(shell->window, &shell->gl_probe);
    shell->renderer = renderer.renderer;
    // Reported before the null test, so a failed choice is reported too.
    report_renderer(renderer);
    if (shell->renderer == nullptr) return 0;
    WindowScale* ws = &shell->player.window_scale;
    window_scale_start(ws, shell->window, shell->renderer, c.window_w, c.window_h, 1);
    ws->fill_share = options.fill_share;
    window_scale_refresh(ws);
    return 1;
}

int player_open(PlayerShell* shell, const PlayerOptions& options) {
    Player* p = &shell->player;
    // Cleared before any thread starts; player_close leaves it at 1, which would make a reopened
    // player's audio thread give up.
    p->stop_threads = 0;
    if (!start_sdl(shell) || !open_window(shell, options)) return 0;

    SDL_GameControllerEventState(SDL_ENABLE);
    open_first_controller(p);
    p->mpris = mpris_open();
    show_splash(shell);
    visuals_load(&shell->visuals);

    // It keeps trying a device that is not there yet until shutdown raises stop_threads.
    shell->audio_started = 1;
    shell->audio_boot_thread = SDL_CreateThread(audio_boot, "audio_boot", &p->stop_threads);
    // Without the thread nobody would ever publish the device's outcome and the starter wait would hang.
    if (shell->audio_boot_thread == nullptr) audio_boot_inline(nullptr);
    // Without the lock the loader's and the UI's row updates would race: no loader, no player.
    p->catalogue.lock = SDL_CreateMutex();
    if (p->catalogue.lock == nullptr) return 0;
    // Started after the lock exists, as the thread is handed the catalogue that holds it. A failed
    // creation leaves null, which player_close skips.
    shell->loader = SDL_CreateThread(loader_thread, "loader", &p->catalogue);

    if (p->catalogue.count > 0) {
        catalogue_want(&p->catalogue, 0);
        request_track(p, 0, 1);
    }
    p->paused = 0;
    std::printf("%s\n", p->config.status_line);
    std::fflush(stdout);

    shell->layout = compute_button_layout(&p->config);
    // Backdating makes the first poll look nearly due. The subtraction may wrap soon after start,
    // which unsigned arithmetic undoes: at tick 300, now minus the timer is still 4000.
    shell->disk_poll_timer = SDL_GetTicks() - FIRST_POLL_LEAD_MS;
    return 1;
}

void player_close(PlayerShell* shell) {
    Player* p = &shell->player;
    // Raised before the joins, because the audio start-up thread keeps retrying until it sees this
    // and the wait would not end.
    p->stop_threads = 1;
    if (shell->loader != nullptr) SDL_WaitThread(shell->loader, nullptr);
    shell->loader = nullptr;
    if (shell->audio_boot_thread != nullptr) SDL_WaitThread(shell->audio_boot_thread, nullptr);
    shell->audio_boot_thread = nullptr;
    // The engine is released after both threads have ended, so neither can still be using it.
    if (shell->audio_started) audio_release();
    shell->audio_started = 0;
    // The loader has been joined by now, so nobody can be holding or waiting for the lock.
    if (p->catalogue.lock != nullptr) SDL_DestroyMutex(p->catalogue.lock);
    p->catalogue.lock = nullptr;
    // The starter stream played from this image; the engine let go of it above.
    std::free(p->loading.starter_wav);
    // Cleared after the free, as the handles above are, so a second call finds nothing to release
    // twice.
    p->loading.starter_wav = nullptr;
    visuals_unload(&shell->visuals);
    mpris_close(p->mpris);
    p->mpris = nullptr;
    window_scale_release(&p->window_scale);
    // The renderer draws into the window, so it goes first; the visuals were unloaded earlier,
    // while it still existed.
    if (shell->renderer != nullptr) SDL_DestroyRenderer(shell->renderer);
    if (shell->window != nullptr) SDL_DestroyWindow(shell->window);
    shell->renderer = nullptr;
    shell->window = nullptr;
    gl_probe_end(&shell->gl_probe);
    // SDL_Quit also releases the open game controller.
    p->controller = ControllerState{nullptr, -1};
    if (shell->sdl_started) SDL_Quit();
    shell->sdl_started = 0;
}

// A failed open still goes through player_close, which releases whatever had been made by then,
// and gives exit status 1.
int player_run(PlayerShell* shell, const PlayerOptions& options) {
    if (!player_open(shell, options)) {
        player_close(shell);
        return 1;
    }
    // Starts zeroed and lives for the whole run, carrying the timing from frame to frame. The
    // frame that asks to quit is not paced, so closing begins at once.
    FramePacer pacer{};
    while (!player_frame(shell)) pace_frame(&pacer, shell->window);
    player_close(shell);
    return 0;
}
