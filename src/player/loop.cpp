#include "player/loop.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio/album.h"
#include "audio/audio_api.h"
#include "player/tracks.h"
#include "player/config.h"
#include "player/frame_pacing.h"
#include "player/mpris.h"
#include "player/renderer_choice.h"
#include "player/screen.h"
#include "player/spectrum_feed.h"
#include "text/font.h"
#include "text/readme_view.h"
#include "visuals/background.h"
#include "visuals/logo.h"
#include "visuals/spectrum.h"
#include "visuals/visuals.h"

constexpr uint32_t FIRST_POLL_LEAD_MS = 4000;  // first disk poll about one second after start

void toggle_pause(Player* p) {
    p->paused = p->paused == 0 ? 1 : 0;
    if (p->paused == 1) {
        audio_pause(p->current_channel);  // handle 0 is passed on too; the engine rejects it
    } else if (p->current_channel != 0) {
        audio_play(p->current_channel);
    }
}

void open_controller(Player* p, int device_index) {
    ControllerState& controller = p->controller;
    if (controller.handle != nullptr || !SDL_IsGameController(device_index)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    if (pad == nullptr) return;
    controller.handle = pad;
    controller.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
}

void open_first_controller(Player* p) {
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n && p->controller.handle == nullptr; ++i)
        if (SDL_IsGameController(i)) open_controller(p, i);
}

int track_line_at(const PlayerConfig* config, int x, int y) {
    const PlayerConfig& c = *config;
    for (int i = 0; i < c.track_count; ++i) {
        char line[256];
        std::snprintf(line, sizeof line, "%02d. %s", c.tracks[i].number, c.tracks[i].title);
        const Rect r = {c.list_x, c.list_y + i * c.list_line_h, text_width(line), 7};
        if (point_in_rect(x, y, r)) return i;
    }
    return -1;
}

static void select_prev(Player* p) { select_track(p, prev_ready_track(&p->config, p->current_track)); }
static void select_next(Player* p) { select_track(p, next_ready_track(&p->config, p->current_track)); }

// Every play/pause action also takes the notice away.
static void play_pause(Player* p) {
    dismiss_notice(&p->notice);
    toggle_pause(p);
}

// Stop and Pause from the desktop pause; Play resumes. Neither acts when already so.
static void set_paused(Player* p, int want_paused) {
    if ((p->paused != 0) != (want_paused != 0)) play_pause(p);
}

static int on_key(Player* p, SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE: return 1;
        case SDLK_SPACE:
        case SDLK_AUDIOPLAY: play_pause(p); break;
        case SDLK_AUDIOSTOP: set_paused(p, 1); break;
        case SDLK_COMMA:
        case SDLK_LEFT:
        case SDLK_AUDIOPREV: select_prev(p); break;
        case SDLK_PERIOD:
        case SDLK_RIGHT:
        case SDLK_AUDIONEXT: select_next(p); break;
        default: break;
    }
    return 0;
}

static int on_mpris_command(Player* p, int32_t command) {
    switch (command) {
        case MPRIS_PLAY_PAUSE: play_pause(p); break;
        case MPRIS_PLAY: set_paused(p, 0); break;
        case MPRIS_PAUSE:
        case MPRIS_STOP: set_paused(p, 1); break;
        case MPRIS_NEXT: select_next(p); break;
        case MPRIS_PREVIOUS: select_prev(p); break;
        case MPRIS_QUIT: return 1;
        default: break;
    }
    return 0;
}

static int on_left_click(Player* p, int x, int y, const ButtonLayout& layout) {
    Rect rects[BUTTON_COUNT];
    button_rects(&p->config, layout, rects);
    if (point_in_rect(x, y, rects[0])) {
        play_pause(p);
    } else if (point_in_rect(x, y, rects[1])) {
        return 1;
    } else if (point_in_rect(x, y, rects[2])) {
        select_prev(p);
    } else if (point_in_rect(x, y, rects[3])) {
        select_next(p);
    } else {
        const int row = track_line_at(&p->config, x, y);
        if (row < 0) return 0;
        // The press that raises it is held now: it must not count as the click that dismisses it.
        if (p->config.tracks[row].state.load() != TRACK_READY) raise_notice(&p->notice, row, SDL_BUTTON_LMASK);
        select_track(p, row);
    }
    return 0;
}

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

// The first file of a drop chooses the album (several track files name the same folder).
static void on_drop_file(Player* p, char* file) {
    if (file != nullptr && !p->drop_taken && take_album(p, file)) p->drop_taken = 1;
    SDL_free(file);
}

static int on_controller_button(Player* p, SDL_Renderer* renderer, uint8_t button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: play_pause(p); break;
        case SDL_CONTROLLER_BUTTON_X: return 1;
        case SDL_CONTROLLER_BUTTON_Y: readme_toggle(&p->readme_view, renderer); break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: select_prev(p); break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: select_next(p); break;
        default: break;
    }
    return 0;
}

int handle_event(Player* p, SDL_Renderer* renderer, const SDL_Event& event, const ButtonLayout& layout) {
    ControllerState& controller = p->controller;
    if (p->mpris_event != 0 && event.type == p->mpris_event) return on_mpris_command(p, event.user.code);
    switch (event.type) {
        case SDL_QUIT: return 1;
        case SDL_KEYDOWN: return on_key(p, event.key.keysym.sym);
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT) return 0;
            if (p->frame_presses == 0) {
                p->frame_press_x = event.button.x;
                p->frame_press_y = event.button.y;
            }
            p->frame_presses |= SDL_BUTTON_LMASK;
            return on_left_click(p, event.button.x, event.button.y, layout);
        case SDL_MOUSEWHEEL: readme_on_wheel(&p->readme_view, event.wheel.y); return 0;
        case SDL_DROPBEGIN: p->drop_taken = 0; return 0;
        case SDL_DROPFILE: on_drop_file(p, event.drop.file); return 0;
        case SDL_DROPTEXT: SDL_free(event.drop.file); return 0;
        case SDL_DROPCOMPLETE: p->drop_taken = 0; return 0;
        case SDL_CONTROLLERBUTTONDOWN: return on_controller_button(p, renderer, event.cbutton.button);
        case SDL_CONTROLLERAXISMOTION: readme_on_stick(&p->readme_view, event.caxis.axis, event.caxis.value); return 0;
        case SDL_CONTROLLERDEVICEADDED: open_controller(p, event.cdevice.which); return 0;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (controller.handle != nullptr && event.cdevice.which == controller.id) {
                SDL_GameControllerClose(controller.handle);
                controller.handle = nullptr;
                controller.id = -1;
                open_first_controller(p);
            }
            return 0;
        default: return 0;
    }
}

static SpectrumLayout bars_layout(const PlayerConfig& c) {
    return SpectrumLayout{c.bar_count, c.bars_x, c.bars_y, c.bars_w, c.bars_h, c.window_w, c.window_h};
}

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

static void release_window(PlayerShell* shell) {
    window_scale_release(&shell->player.window_scale);
    if (shell->renderer != nullptr) SDL_DestroyRenderer(shell->renderer);
    if (shell->window != nullptr) SDL_DestroyWindow(shell->window);
    shell->renderer = nullptr;
    shell->window = nullptr;
}

int player_start(PlayerShell* shell, int scale, int fullscreen) {
    Player* p = &shell->player;
    const PlayerConfig& c = p->config;
    shell->window = nullptr;
    shell->renderer = nullptr;
    shell->audio_boot_thread = nullptr;
    shell->loader = nullptr;
    shell->layout = ButtonLayout{};
    shell->disk_poll_timer = 0;
    p->stop_threads = 0;

    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    const int factor = scale >= 1 && scale <= MAX_WINDOW_SCALE ? scale : 1;
    uint32_t flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    shell->window = SDL_CreateWindow("LANTERN.KLX - TAPE.HUM", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     factor * c.window_w, factor * c.window_h, flags);
    if (shell->window == nullptr) {
        gl_probe_end(&shell->gl_probe);
        return 0;
    }
    if (scale == 0 && !fullscreen) {
        const int n = display_factor(shell->window, c.window_w, c.window_h);
        if (n > 1) {
            SDL_SetWindowSize(shell->window, n * c.window_w, n * c.window_h);
            SDL_SetWindowPosition(shell->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
    const RendererChoice renderer = choose_renderer(shell->window, &shell->gl_probe);
    shell->renderer = renderer.renderer;
    report_renderer(renderer);
    if (shell->renderer == nullptr) {
        release_window(shell);
        return 0;
    }
    window_scale_start(&p->window_scale, shell->window, shell->renderer, c.window_w, c.window_h, 1);

    SDL_GameControllerEventState(SDL_ENABLE);
    open_first_controller(p);
    p->mpris = mpris_open();
    if (p->mpris != nullptr) {
        const uint32_t type = SDL_RegisterEvents(1);
        p->mpris_event = type == static_cast<uint32_t>(-1) ? 0 : type;
    }

    show_splash(shell);
    visuals_load(&shell->visuals);

    // It keeps trying a device that is not there yet until shutdown raises stop_threads.
    shell->audio_boot_thread = SDL_CreateThread(audio_boot, "audio_boot", &p->stop_threads);
    // Without the thread nobody would ever publish the device's outcome and the starter wait would hang.
    if (shell->audio_boot_thread == nullptr) audio_boot_inline(nullptr);
    p->catalogue_lock = SDL_CreateMutex();
    if (p->catalogue_lock == nullptr) {
        // Without the lock the loader's and the UI's row updates would race; run no loader.
        p->stop_threads = 1;
        if (shell->audio_boot_thread != nullptr) SDL_WaitThread(shell->audio_boot_thread, nullptr);
        shell->audio_boot_thread = nullptr;
        audio_release();
        visuals_unload(&shell->visuals);
        mpris_close(p->mpris);
        p->mpris = nullptr;
        release_window(shell);
        return 0;
    }
    shell->loader = SDL_CreateThread(loader_thread, "loader", p);

    if (c.track_count > 0) {
        p->config.tracks[0].play_when_ready = 1;
        request_track(p, 0, 1);
    }
    p->paused = 0;
    std::printf("%s\n", c.status_line);
    std::fflush(stdout);

    shell->layout = compute_button_layout(&c);
    shell->disk_poll_timer = SDL_GetTicks() - FIRST_POLL_LEAD_MS;
    return 1;
}

// What the desktop's media controls show of the player this frame.
static MprisSnapshot media_snapshot(const Player* p) {
    MprisSnapshot s{};
    s.track = -1;
    s.status = MPRIS_STOPPED;
    s.volume = 1.0;
    const uint32_t channel = p->current_channel;
    if (channel != 0 && p->current_track >= 0 && p->current_track < p->config.track_count) {
        s.track = p->current_track;
        s.status = p->paused != 0 ? MPRIS_PAUSED : MPRIS_PLAYING;
        std::snprintf(s.title, sizeof s.title, "%s", p->config.tracks[p->current_track].title);
        const double length = audio_seconds(channel, audio_length(channel));
        const double position = audio_seconds(channel, audio_position(channel));
        s.length_us = length > 0.0 ? std::llround(length * 1e6) : 0;
        s.position_us = position > 0.0 ? std::llround(position * 1e6) : 0;
    }
    s.can_go_next = next_ready_track(&p->config, p->current_track) != p->current_track ? 1 : 0;
    s.can_go_previous = prev_ready_track(&p->config, p->current_track) != p->current_track ? 1 : 0;
    return s;
}

// Desktop media-control calls join the event queue, so they are handled with the other input.
static void queue_mpris_commands(Player* p) {
    MprisCommand commands[MPRIS_QUEUE_SIZE];
    const int n = mpris_poll(p->mpris, commands, MPRIS_QUEUE_SIZE);
    for (int i = 0; i < n && p->mpris_event != 0; ++i) {
        SDL_Event e{};
        e.type = p->mpris_event;
        e.user.code = commands[i].kind;
        SDL_PushEvent(&e);
    }
}

int player_frame(PlayerShell* shell) {
    SDL_Renderer* renderer = shell->renderer;
    Player* p = &shell->player;
    WindowScale* scale = &p->window_scale;
    window_scale_refresh(scale);

    int quit = 0;
    p->frame_presses = 0;
    queue_mpris_commands(p);
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (window_scale_event(scale, &event)) continue;
        if (handle_event(p, renderer, event, shell->layout)) quit = 1;
    }
    // The mouse is read once a frame, after its events: hover, the viewer and the notice share it.
    p->pointer = window_scale_pointer(scale, p->pointer, p->frame_presses);
    // A slow frame may find the mouse gone from where it clicked: the click counts where it was.
    if (p->frame_presses != 0) {
        p->pointer.x = p->frame_press_x;
        p->pointer.y = p->frame_press_y;
    }
    const Pointer& pointer = p->pointer;

    if (!scale->visible) {
        // Nobody can see it: the tracks go on, the drawing waits for the window to come back.
        disk_poll(p, &shell->disk_poll_timer);
        start_when_ready(p);
        auto_advance(p);
        return quit;
    }

    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    SDL_Texture* background = background_update(&shell->visuals, renderer, p->current_track, out_w, out_h);
    disk_poll(p, &shell->disk_poll_timer);
    start_when_ready(p);
    // The track it waited for has started: the notice has nothing left to say.
    if (p->notice.visible && p->notice.track == p->current_track && p->current_channel != 0)
        dismiss_notice(&p->notice);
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
    for (int k = 0; k < BUTTON_COUNT; ++k) hover[k] = point_in_rect(pointer.x, pointer.y, rects[k]);
    draw_transport_bar(renderer, &p->config, shell->layout, hover);
    int bw = 0, bh = 0;
    draw_badge(renderer, p, &bw, &bh);
    readme_frame(&p->readme_view, renderer, bw, bh, p->badge_rect, pointer);
    notice_frame(&p->notice, renderer, bw, bh, pointer);
    window_scale_present(scale, renderer);

    auto_advance(p);
    if (p->mpris != nullptr) mpris_publish(p->mpris, media_snapshot(p));
    return quit;
}

void player_shutdown(PlayerShell* shell) {
    Player* p = &shell->player;
    p->stop_threads = 1;
    if (shell->loader != nullptr) SDL_WaitThread(shell->loader, nullptr);
    shell->loader = nullptr;
    if (shell->audio_boot_thread != nullptr) SDL_WaitThread(shell->audio_boot_thread, nullptr);
    shell->audio_boot_thread = nullptr;
    if (p->catalogue_lock != nullptr) SDL_DestroyMutex(p->catalogue_lock);
    p->catalogue_lock = nullptr;
    audio_release();
    // The starter stream played from this image; the engine let go of it above.
    std::free(p->loading.starter_wav);
    p->loading.starter_wav = nullptr;
    visuals_unload(&shell->visuals);
    mpris_close(p->mpris);
    p->mpris = nullptr;
    release_window(shell);
    // SDL_Quit also releases the open game controller.
    p->controller = ControllerState{nullptr, -1};
    SDL_Quit();
    free_bar_levels(p);
}

int player_run(PlayerShell* shell, int scale, int fullscreen) {
    if (!player_start(shell, scale, fullscreen)) {
        SDL_Quit();
        free_bar_levels(&shell->player);
        return 1;
    }
    FramePacer pacer{};
    for (;;) {
        if (player_frame(shell)) break;
        pace_frame(&pacer, shell->window);
    }
    player_shutdown(shell);
    return 0;
}
