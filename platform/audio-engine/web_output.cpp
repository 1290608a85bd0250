// The engine's device in a page: opening it tells the page's script the rate; the script then
// calls lantern_sound_render whenever its queue runs low, and the mix goes back through
// lantern_sound_push. A page has one thread, so there is no callback in flight to lock out.
#include "web_output.h"

#include <emscripten.h>

#include <algorithm>

namespace {

constexpr uint32_t MAX_BLOCK = 8192;  // frames handed over per request at most
constexpr SDL_AudioDeviceID WEB_DEVICE = 1;

struct WebOutput {
    SDL_AudioCallback callback;
    void* userdata;
    bool open;
    bool started;
    int16_t block[MAX_BLOCK * 2];
};

WebOutput g_output;  // the page's one output, as the engine's one instance

EM_JS(int, page_sound_open, (int rate), {
    return Module['lanternSound'] ? Module['lanternSound'].open(rate) : 0;
});
EM_JS(void, page_sound_close, (), {
    if (Module['lanternSound']) Module['lanternSound'].close();
});
EM_JS(void, page_sound_push, (const int16_t* pcm, int frames), {
    Module['lanternSound'].push(HEAP16.slice(pcm >> 1, (pcm >> 1) + 2 * frames));
});

SDL_AudioDeviceID web_open(void*, const SDL_AudioSpec* want) {
    if (want->format != AUDIO_S16SYS || want->channels != 2 || !page_sound_open(want->freq)) return 0;
    g_output.callback = want->callback;
    g_output.userdata = want->userdata;
    g_output.open = true;
    g_output.started = false;
    return WEB_DEVICE;
}

void web_close(void*, SDL_AudioDeviceID) {
    g_output.open = false;
    g_output.started = false;
    page_sound_close();
}

SDL_AudioStatus web_status(void*, SDL_AudioDeviceID) {
    if (!g_output.open) return SDL_AUDIO_STOPPED;
    return g_output.started ? SDL_AUDIO_PLAYING : SDL_AUDIO_PAUSED;
}

void web_start(void*, SDL_AudioDeviceID) { g_output.started = g_output.open; }
void web_nothing(void*, SDL_AudioDeviceID) {}

}  // namespace

DeviceOps web_output_ops() {
    DeviceOps ops;
    ops.open = web_open;
    ops.close = web_close;
    ops.status = web_status;
    ops.start = web_start;
    ops.lock = web_nothing;
    ops.unlock = web_nothing;
    return ops;
}

// Mixes `frames` frames (silence while the device is not started) and pushes them to the page.
extern "C" EMSCRIPTEN_KEEPALIVE void lantern_sound_render(int frames) {
    const int n = std::clamp(frames, 0, int(MAX_BLOCK));
    if (!g_output.open || n == 0) return;
    auto* bytes = reinterpret_cast<uint8_t*>(g_output.block);
    if (g_output.started)
        g_output.callback(g_output.userdata, bytes, n * 4);
    else
        std::fill(g_output.block, g_output.block + 2 * n, int16_t{0});
    page_sound_push(g_output.block, n);
}
