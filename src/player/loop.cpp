#include "player/loop.h"

#include <SDL.h>

#include <cstdio>

#include "audio/audio_api.h"
#include "audio/tracks.h"
#include "player/config.h"
#include "player/screen.h"
#include "text/font.h"
#include "text/readme_view.h"
#include "visuals/assets.h"
#include "visuals/background.h"
#include "visuals/logo.h"
#include "visuals/spectrum.h"

std::atomic<int> stop_threads{0};
ControllerState controller = {nullptr, -1};

constexpr uint32_t FRAME_DELAY_MS = 16;

// Set when a left press arrives during this frame's event step; cleared before the next one.
static int left_press_seen = 0;

// The running shell's window scale, for the viewer's mouse seam (a plain function pointer).
static WindowScale* frame_scale = nullptr;

// The viewer polls the mouse once a frame: a click pressed and released within one frame
// (a quick tap) would read as never pressed, so this frame's press event counts as held.
static uint32_t frame_mouse_state(int* x, int* y) {
    uint32_t buttons = frame_scale != nullptr ? window_scale_mouse(frame_scale, x, y) : SDL_GetMouseState(x, y);
    if (left_press_seen) buttons |= SDL_BUTTON_LMASK;
    return buttons;
}
constexpr uint32_t FIRST_POLL_LEAD_MS = 4000;  // first disk poll about one second after start

void toggle_pause() {
    paused = paused == 0 ? 1 : 0;
    if (paused == 1) {
        audio_pause(current_channel);  // handle 0 is passed on too; the engine rejects it
    } else if (current_channel != 0) {
        audio_play(current_channel);
    }
}

void open_controller(int device_index) {
    if (controller.handle != nullptr || !SDL_IsGameController(device_index)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    if (pad == nullptr) return;
    controller.handle = pad;
    controller.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
}

void open_first_controller() {
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n && controller.handle == nullptr; ++i)
        if (SDL_IsGameController(i)) open_controller(i);
}

int track_line_at(int x, int y) {
    const PlayerConfig& c = player_config;
    for (int i = 0; i < c.track_count; ++i) {
        char line[256];
        std::snprintf(line, sizeof line, "%02d. %s", c.tracks[i].number, c.tracks[i].title);
        const Rect r = {c.list_x, c.list_y + i * c.list_line_h, text_width(line), 7};
        if (point_in_rect(x, y, r)) return i;
    }
    return -1;
}

static void select_prev() { select_track(prev_ready_track(current_track)); }
static void select_next() { select_track(next_ready_track(current_track)); }

static int on_key(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE: return 1;
        case SDLK_SPACE: toggle_pause(); break;
        case SDLK_COMMA:
        case SDLK_LEFT: select_prev(); break;
        case SDLK_PERIOD:
        case SDLK_RIGHT: select_next(); break;
        default: break;
    }
    return 0;
}

static int on_left_click(int x, int y, const ButtonLayout& layout) {
    Rect rects[BUTTON_COUNT];
    button_rects(layout, rects);
    if (point_in_rect(x, y, rects[0])) {
        toggle_pause();
    } else if (point_in_rect(x, y, rects[1])) {
        return 1;
    } else if (point_in_rect(x, y, rects[2])) {
        select_prev();
    } else if (point_in_rect(x, y, rects[3])) {
        select_next();
    } else {
        const int row = track_line_at(x, y);
        if (row >= 0) select_track(row);
    }
    return 0;
}

static int on_controller_button(SDL_Renderer* renderer, uint8_t button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A: toggle_pause(); break;
        case SDL_CONTROLLER_BUTTON_X: return 1;
        case SDL_CONTROLLER_BUTTON_Y: readme_toggle(renderer); break;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: select_prev(); break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: select_next(); break;
        default: break;
    }
    return 0;
}

int handle_event(SDL_Renderer* renderer, const SDL_Event& event, const ButtonLayout& layout) {
    switch (event.type) {
        case SDL_QUIT: return 1;
        case SDL_KEYDOWN: return on_key(event.key.keysym.sym);
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT) return 0;
            left_press_seen = 1;
            return on_left_click(event.button.x, event.button.y, layout);
        case SDL_MOUSEWHEEL: readme_on_wheel(event.wheel.y); return 0;
        case SDL_CONTROLLERBUTTONDOWN: return on_controller_button(renderer, event.cbutton.button);
        case SDL_CONTROLLERAXISMOTION: readme_on_stick(event.caxis.axis, event.caxis.value); return 0;
        case SDL_CONTROLLERDEVICEADDED: open_controller(event.cdevice.which); return 0;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (controller.handle != nullptr && event.cdevice.which == controller.id) {
                SDL_GameControllerClose(controller.handle);
                controller.handle = nullptr;
                controller.id = -1;
                open_first_controller();
            }
            return 0;
        default: return 0;
    }
}

static void show_splash(PlayerShell* shell) {
    SDL_Renderer* renderer = shell->renderer;
    set_draw_colour(renderer, 0xFF000000u);
    SDL_RenderClear(renderer);
    draw_text(renderer, "Loading...", 10, 10, 0xFFFFFFFF);
    window_scale_present(&shell->scale, renderer);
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
    if (frame_scale == &shell->scale) frame_scale = nullptr;
    window_scale_release(&shell->scale);
    if (shell->renderer != nullptr) SDL_DestroyRenderer(shell->renderer);
    if (shell->window != nullptr) SDL_DestroyWindow(shell->window);
    shell->renderer = nullptr;
    shell->window = nullptr;
}

int player_start(PlayerShell* shell, int scale, int fullscreen) {
    const PlayerConfig& c = player_config;
    *shell = PlayerShell{};
    stop_threads = 0;

    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    const int factor = scale >= 1 && scale <= MAX_WINDOW_SCALE ? scale : 1;
    uint32_t flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    shell->window = SDL_CreateWindow("LANTERN.KLX - TAPE.HUM", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     factor * c.window_w, factor * c.window_h, flags);
    if (shell->window == nullptr) return 0;
    if (scale == 0 && !fullscreen) {
        const int n = display_factor(shell->window, c.window_w, c.window_h);
        if (n > 1) {
            SDL_SetWindowSize(shell->window, n * c.window_w, n * c.window_h);
            SDL_SetWindowPosition(shell->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
    shell->renderer = SDL_CreateRenderer(shell->window, -1, SDL_RENDERER_ACCELERATED);
    // A machine without a GPU must still show the player.
    if (shell->renderer == nullptr) shell->renderer = SDL_CreateRenderer(shell->window, -1, SDL_RENDERER_SOFTWARE);
    if (shell->renderer == nullptr) {
        release_window(shell);
        return 0;
    }
    window_scale_start(&shell->scale, shell->window, shell->renderer, c.window_w, c.window_h, 1);
    frame_scale = &shell->scale;

    readme_mouse_state = frame_mouse_state;
    SDL_GameControllerEventState(SDL_ENABLE);
    open_first_controller();

    show_splash(shell);
    visuals_load();

    shell->audio_boot_thread = SDL_CreateThread(audio_boot, "audio_boot", nullptr);
    // Without the thread nobody would ever publish the device's outcome and the starter wait would hang.
    if (shell->audio_boot_thread == nullptr) audio_boot(nullptr);
    catalogue_lock = SDL_CreateMutex();
    if (catalogue_lock == nullptr) {
        // Without the lock the loader's and the UI's row updates would race; run no loader.
        stop_threads = 1;
        if (shell->audio_boot_thread != nullptr) SDL_WaitThread(shell->audio_boot_thread, nullptr);
        shell->audio_boot_thread = nullptr;
        audio_release();
        visuals_unload();
        release_window(shell);
        return 0;
    }
    shell->loader = SDL_CreateThread(loader_thread, "loader", nullptr);

    if (c.track_count > 0) {
        player_config.tracks[0].play_when_ready = 1;
        request_track(0, 1);
    }
    paused = 0;
    std::printf("%s\n", c.status_line);
    std::fflush(stdout);

    shell->layout = compute_button_layout();
    shell->disk_poll_timer = SDL_GetTicks() - FIRST_POLL_LEAD_MS;
    return 1;
}

int player_frame(PlayerShell* shell) {
    SDL_Renderer* renderer = shell->renderer;
    WindowScale* scale = &shell->scale;
    frame_scale = scale;
    window_scale_refresh(scale);

    int mouse_x = 0, mouse_y = 0;
    window_scale_mouse(scale, &mouse_x, &mouse_y);
    Rect rects[BUTTON_COUNT];
    button_rects(shell->layout, rects);
    int hover[BUTTON_COUNT];
    for (int k = 0; k < BUTTON_COUNT; ++k) hover[k] = point_in_rect(mouse_x, mouse_y, rects[k]);

    int quit = 0;
    left_press_seen = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (window_scale_event(scale, &event)) continue;
        if (handle_event(renderer, event, shell->layout)) quit = 1;
    }

    if (!scale->visible) {
        // Nobody can see it: the tracks go on, the drawing waits for the window to come back.
        disk_poll(&shell->disk_poll_timer);
        start_when_ready();
        auto_advance();
        return quit;
    }

    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
    SDL_Texture* background = background_update(renderer, out_w, out_h);
    disk_poll(&shell->disk_poll_timer);
    start_when_ready();
    spectrum_update(current_channel);

    if (background != nullptr) {
        // Unblended and as large as the output, the background replaces every pixel a clear would set.
        SDL_RenderCopy(renderer, background, nullptr, nullptr);
    } else {
        set_draw_colour(renderer, 0xFF000000u);
        SDL_RenderClear(renderer);
    }
    logo_step(renderer, out_w, out_h);
    spectrum_draw(renderer);
    draw_track_list(renderer);
    draw_transport_bar(renderer, shell->layout, hover);
    int bw = 0, bh = 0;
    draw_badge(renderer, &bw, &bh);
    readme_frame(renderer, bw, bh, badge_rect);
    window_scale_present(scale, renderer);

    auto_advance();
    return quit;
}

void player_shutdown(PlayerShell* shell) {
    stop_threads = 1;
    if (shell->loader != nullptr) SDL_WaitThread(shell->loader, nullptr);
    shell->loader = nullptr;
    if (shell->audio_boot_thread != nullptr) SDL_WaitThread(shell->audio_boot_thread, nullptr);
    shell->audio_boot_thread = nullptr;
    if (catalogue_lock != nullptr) SDL_DestroyMutex(catalogue_lock);
    catalogue_lock = nullptr;
    audio_release();
    visuals_unload();
    release_window(shell);
    // SDL_Quit also releases the open game controller.
    controller = ControllerState{nullptr, -1};
    SDL_Quit();
    free_bar_levels();
}

int player_run(int scale, int fullscreen) {
    PlayerShell shell;
    if (!player_start(&shell, scale, fullscreen)) {
        SDL_Quit();
        free_bar_levels();
        return 1;
    }
    for (;;) {
        const int quit = player_frame(&shell);
        SDL_Delay(FRAME_DELAY_MS);
        if (quit) break;
    }
    player_shutdown(&shell);
    return 0;
}
