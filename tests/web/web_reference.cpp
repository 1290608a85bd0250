// What the browser test compares the page with, made by the desktop build:
//   web_reference module <file>              the "disk 2" fixture module
//   web_reference starter <out.raw>          the starter piece's samples (16-bit stereo, as played)
//   web_reference render <module> <out.raw>  the desktop engine playing the module, through SDL's
//                                            disk driver, for `seconds` (default 2)
//   web_reference frame <out.rgba> [ready] [playing]
//                                            the track list and transport bar at 1x over a key colour
//                                            (0xFF00FF), every row missing but row `ready`, row
//                                            `playing` drawn as the one playing
//   web_reference layout                     JSON: the buttons', rows' and badge's rectangles at 1x
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "audio/mod_fixture.h"
#include "audio/starter_synth.h"
#include "lantern_audio.h"
#include "player/buttons.h"
#include "player/player.h"
#include "player/screen.h"
#include "text/font.h"

namespace {

constexpr size_t WAV_HEADER_BYTES = 44;

bool write_file(const char* path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

std::vector<uint8_t> read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int starter(const char* out) {
    uint8_t* image = nullptr;
    if (synth_starter_wav(&image) != STARTER_WAV_BYTES) return 1;
    const bool ok = write_file(out, image + WAV_HEADER_BYTES, STARTER_WAV_BYTES - WAV_HEADER_BYTES);
    std::free(image);
    return ok ? 0 : 1;
}

// The engine as the desktop player uses it; SDL's disk driver writes what reaches the device.
int render(const char* module, const char* out, double seconds) {
    const std::vector<uint8_t> mod = read_file(module);
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", out, 1);
    if (SDL_Init(0) != 0 || BASS_Init(-1, 44100, 0, nullptr, nullptr) == 0) {
        std::fprintf(stderr, "web_reference: no audio device: %s\n", SDL_GetError());
        return 1;
    }
    const uint32_t h = BASS_MusicLoad(1, mod.data(), 0, static_cast<uint32_t>(mod.size()), BASS_MUSIC_PRESCAN, 0);
    if (h == 0 || BASS_ChannelPlay(h, 0) == 0) return 1;
    SDL_Delay(static_cast<uint32_t>(seconds * 1000));
    BASS_Free();
    SDL_Quit();
    return 0;
}

int frame(const char* out, int ready_row, int playing_row) {
    static Player p;
    player_init(&p);
    const PlayerConfig& c = p.config;
    for (int i = 0; i < p.catalogue.count; ++i) p.catalogue.rows[i].state.store(i == ready_row ? TRACK_READY : TRACK_MISSING);
    if (playing_row >= 0) {
        p.current_track = playing_row;
        p.current_channel = 1;  // any channel: the row only needs to be drawn as playing
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, c.window_w, c.window_h, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_Renderer* renderer = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (renderer == nullptr) return 1;
    SDL_SetRenderDrawColor(renderer, 0xFF, 0x00, 0xFF, 0xFF);
    SDL_RenderClear(renderer);
    draw_track_list(renderer, &p);
    const int hover[BUTTON_COUNT] = {};
    draw_transport_bar(renderer, &c, compute_button_layout(&c), hover);
    SDL_RenderPresent(renderer);
    std::vector<uint8_t> rgba(static_cast<size_t>(c.window_w) * c.window_h * 4);
    for (int y = 0; y < c.window_h; ++y)
        std::memcpy(rgba.data() + static_cast<size_t>(y) * c.window_w * 4,
                    static_cast<const uint8_t*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch,
                    static_cast<size_t>(c.window_w) * 4);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return write_file(out, rgba.data(), rgba.size()) ? 0 : 1;
}

void print_rect(const char* name, const Rect& r, const char* after) {
    std::printf("\"%s\": {\"x\": %d, \"y\": %d, \"w\": %d, \"h\": %d}%s", name, r.x, r.y, r.w, r.h, after);
}

int layout() {
    static Player p;
    player_init(&p);
    const PlayerConfig& c = p.config;
    const Catalogue& tracks = p.catalogue;
    Rect buttons[BUTTON_COUNT];
    button_rects(&c, compute_button_layout(&c), buttons);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, c.window_w, c.window_h, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_Renderer* renderer = surface != nullptr ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (renderer == nullptr) return 1;
    p.badge_rect = badge_place(c.window_w, c.window_h);
    std::printf("{");
    for (int k = 0; k < BUTTON_COUNT; ++k) print_rect(BUTTON_LABELS[k], buttons[k], ", ");
    print_rect("bars", Rect{c.bars_x, c.bars_y, c.bars_w, c.bars_h}, ", ");
    std::printf("\"bar_count\": %d, ", c.bar_count);
    print_rect("badge", p.badge_rect, ", \"rows\": [");
    for (int i = 0; i < tracks.count; ++i) {
        char line[256];
        track_line_text(&tracks, i, line, sizeof line);
        // The table's titles are ASCII without quotes: printed as they are, they are valid JSON.
        std::printf("{\"y\": %d, \"file\": \"%s\", \"title\": \"%s\", \"x\": %d, \"w\": %d}%s",
                    c.list_y + i * c.list_line_h, std::strrchr(tracks.rows[i].path, '/') + 1, tracks.rows[i].title,
                    c.list_x, text_width(line), i + 1 < tracks.count ? ", " : "");
    }
    std::printf("], \"line_h\": %d, \"width\": %d, \"height\": %d}\n", c.list_line_h, c.window_w, c.window_h);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string what = argc >= 2 ? argv[1] : "";
    if (what == "layout") return layout();
    if (argc < 3) what.clear();
    if (what == "module") {
        const std::vector<uint8_t> mod = make_mod();
        return write_file(argv[2], mod.data(), mod.size()) ? 0 : 1;
    }
    if (what == "starter") return starter(argv[2]);
    if (what == "render" && argc >= 4) return render(argv[2], argv[3], argc >= 5 ? std::atof(argv[4]) : 2.0);
    if (what == "frame") return frame(argv[2], argc >= 4 ? std::atoi(argv[3]) : -1, argc >= 5 ? std::atoi(argv[4]) : -1);
    std::fprintf(stderr, "usage: web_reference module|starter|render|frame ...\n");
    return 2;
}
