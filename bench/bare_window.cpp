// lantern-bare-window: the least a frame of the player's must do, measured by `lantern-bench --window`
// beside the player: a 640x480 streaming texture filled anew, copied with SDL's software renderer at
// the largest whole factor that fits, centred on black, presented, then a sleep to an absolute 60 Hz
// deadline. `--fullscreen` opens it in desktop fullscreen as `lantern --fullscreen` does.
#include <SDL.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int FRAME_W = 640, FRAME_H = 480;
constexpr long long PERIOD_NS = 1000000000LL / 60;

long long monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void sleep_until_ns(long long when) {
    timespec t{static_cast<time_t>(when / 1000000000LL), static_cast<long>(when % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
    }
}

// Every pixel written each frame, as the player's frame replaces its whole picture.
void fill(SDL_Texture* texture, unsigned frame) {
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < FRAME_H; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch);
        const uint32_t base = (static_cast<uint32_t>(y) << 8) + frame * 0x010203u;
        for (int x = 0; x < FRAME_W; ++x) row[x] = base + static_cast<uint32_t>(x) * 0x00010101u;
    }
    SDL_UnlockTexture(texture);
}

}  // namespace

int main(int argc, char** argv) {
    const bool fullscreen = argc > 1 && std::strcmp(argv[1], "--fullscreen") == 0;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the path the player takes without a GPU
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "lantern-bare-window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, FRAME_W, FRAME_H,
                                          fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture = renderer != nullptr ? SDL_CreateTexture(renderer, SDL_GetWindowPixelFormat(window),
                                                                   SDL_TEXTUREACCESS_STREAMING, FRAME_W, FRAME_H)
                                               : nullptr;
    if (texture == nullptr) {
        std::fprintf(stderr, "lantern-bare-window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    std::printf("bare window ready\n");
    std::fflush(stdout);

    int cleared_w = 0, cleared_h = 0;
    long long due = monotonic_ns();
    for (unsigned frame = 0;; ++frame) {
        SDL_Event event;
        bool quit = false;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) quit = true;
        if (quit) break;
        fill(texture, frame);
        int out_w = 0, out_h = 0;
        SDL_GetRendererOutputSize(renderer, &out_w, &out_h);
        // The border is black once per size: the software renderer keeps its pixels between presents.
        if (out_w != cleared_w || out_h != cleared_h) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            cleared_w = out_w;
            cleared_h = out_h;
        }
        const int factor = std::max(1, std::min(out_w / FRAME_W, out_h / FRAME_H));
        const SDL_Rect dst = {(out_w - factor * FRAME_W) / 2, (out_h - factor * FRAME_H) / 2, factor * FRAME_W,
                              factor * FRAME_H};
        SDL_RenderCopy(renderer, texture, nullptr, &dst);
        SDL_RenderPresent(renderer);
        due += PERIOD_NS;
        const long long now = monotonic_ns();
        if (due <= now) due = now;  // late: start the next at once and restart the schedule, as the player does
        sleep_until_ns(due);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
