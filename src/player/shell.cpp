/*
 * Brings the player up and takes it down again. Opening goes from SDL to the window and renderer,
 * then the controller, splash and visuals, then the audio and loader threads, and last the request
 * for the first track. A failed step just returns 0 and leaves what was already made in the shell,
 * where player_close finds it. Closing raises the stop flag, joins both threads and only then
 * releases what they used.
 */
#include "player/shell.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "album/loader.h"
#include "audio/audio_api.h"
#include "os/display_check.h"
#include "os/mpris.h"
#include "player/tracks.h"
#include "text/font.h"

void open_controller(Player* p, int device_index) {
    ControllerState& controller = p->controller;
    // One controller at a time: while a handle is held, further devices are ignored.
    if (controller.handle != nullptr || !SDL_IsGameController(device_index)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(device_index);
    if (pad == nullptr) return;
    controller.handle = pad;
    // The instance id stays with the device while it is connected, whereas device indices shift as
    // others come and go. SDL's removal events carry the instance id.
    controller.id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
}

void open_first_controller(Player* p) {
    const int n = SDL_NumJoysticks();
    // A pad that fails to open leaves the handle null, so the search goes on to the next device.
    for (int i = 0; i < n && p->controller.handle == nullptr; ++i)
        if (SDL_IsGameController(i)) open_controller(p, i);
}

void player_shell_init(PlayerShell* shell) {
    shell->window = nullptr;
    shell->renderer = nullptr;
    shell->audio_boot_thread = nullptr;
    shell->loader = nullptr;
    shell->layout = ButtonLayout{};
    shell->gl_probe = GlProbe{0, -1, -1};
    shell->sdl_started = 0;
    shell->audio_started = 0;
    shell->input = FrameInput{};
    player_init(&shell->player);
    shell->visuals = Visuals{};
}

static void show_splash(PlayerShell* shell) {
    SDL_Renderer* renderer = shell->renderer;
    set_draw_colour(renderer, 0xFF000000u);
    SDL_RenderClear(renderer);
    draw_text(renderer, "Loading...", 10, 10, 0xFFFFFFFF);
    window_scale_present(&shell->player.window_scale, renderer);
    // Lets SDL handle the window system's pending events now, before player_open goes on to load
    // the visuals.
    SDL_PumpEvents();
}

// The whole factor matching a high-density display, for a window opened at the frame's size.
static int display_factor(SDL_Window* window, int frame_w, int frame_h) {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window, &ww, &wh);
    SDL_GetWindowSizeInPixels(window, &dw, &dh);
    const int display = SDL_GetWindowDisplayIndex(window);
    float ddpi = 0.0f;
    // An invalid display index skips the query, and a failed query resets the density, so
    // high_density_factor gets 0 for whatever is not known.
    if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0) ddpi = 0.0f;
    SDL_Rect usable = {0, 0, 0, 0};
    if (display >= 0) SDL_GetDisplayUsableBounds(display, &usable);
    return high_density_factor(ww, wh, dw, dh, ddpi, usable.w, usable.h, frame_w, frame_h);
}

static int start_sdl(PlayerShell* shell) {
    constexpr uint32_t SUBSYSTEMS = SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER;
    // Set before the attempt, so player_close calls SDL_Quit even when start-up fails half way.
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
    // SDL reads this hint when a texture is created, so it has to be set before the renderer's
    // textures are made; "1" selects linear filtering.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // A scale outside 1..MAX_WINDOW_SCALE, including the automatic 0, opens the window at the
    // frame's own size.
    const int factor = options.scale >= 1 && options.scale <= MAX_WINDOW_SCALE ? options.scale : 1;
    uint32_t flags = SDL_WINDOW_RESIZABLE | (options.device_pixels ? SDL_WINDOW_ALLOW_HIGHDPI : 0);
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    shell->window = SDL_CreateWindow("LANTERN.KLX - TAPE.HUM", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     factor * c.window_w, factor * c.window_h, flags);
    if (shell->window == nullptr) return 0;
    // The display's factor can only be measured on an existing window, so the automatic scale is
    // applied afterwards: with a factor of 2, a 640 x 480 frame gets a 1280 x 960 window, centred
    // again for its new size.
    if (options.scale == 0 && !options.fullscreen) {
        const int n = display_factor(shell->window, c.window_w, c.window_h);
        if (n > 1) {
            SDL_SetWindowSize(shell->window, n * c.window_w, n * c.window_h);
            SDL_SetWindowPosition(shell->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
    }
    const RendererChoice renderer = choose_renderer(shell->window, &shell->gl_probe);
    shell->renderer = renderer.renderer;
    // Reported before the null check, so a failed choice is reported too.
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
    // player_close leaves the flag raised; it is lowered before any thread starts, or the new
    // threads would see a stop at once.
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
    // The audio thread may already be running here; player_close stops and joins it.
    if (p->catalogue.lock == nullptr) return 0;
    shell->loader = SDL_CreateThread(loader_thread, "loader", &p->catalogue);

    // An empty catalogue has no row 0 to ask for, so nothing is requested then.
    if (p->catalogue.count > 0) {
        catalogue_want(&p->catalogue, 0);
        request_track(p, 0, 1);
    }
    p->paused = 0;
    std::printf("%s\n", p->config.status_line);
    std::fflush(stdout);

    shell->layout = compute_button_layout(&p->config);
    disk_poll_begin(&p->disk, SDL_GetTicks());
    return 1;
}

void player_close(PlayerShell* shell) {
    Player* p = &shell->player;
    // Raised before the joins, because both threads leave their waits on this flag and
    // SDL_WaitThread blocks until they return.
    p->stop_threads = 1;
    if (shell->loader != nullptr) SDL_WaitThread(shell->loader, nullptr);
    // Each handle or flag is cleared once released, which is what lets a second call pass over it.
    shell->loader = nullptr;
    if (shell->audio_boot_thread != nullptr) SDL_WaitThread(shell->audio_boot_thread, nullptr);
    shell->audio_boot_thread = nullptr;
    // Comes after the join, so audio_boot is no longer running while the engine is released.
    if (shell->audio_started) audio_release();
    shell->audio_started = 0;
    catalogue_close(&p->catalogue);  // the starter's stream played from its image: the engine let go above
    visuals_unload(&shell->visuals);
    mpris_close(p->mpris);
    p->mpris = nullptr;
    window_scale_release(&p->window_scale);
    // The renderer belongs to the window, so it is destroyed first.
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
