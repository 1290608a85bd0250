// The worklet has one thread, so there is no callback in flight to lock out.
#include "web_output.h"

#include <algorithm>

namespace {

// Nonzero, since web_open returns 0 to refuse a format.
constexpr SDL_AudioDeviceID WEB_DEVICE = 1;

struct WebOutput {
    SDL_AudioCallback callback;
    void* userdata;
    bool open;
    bool started;
    int16_t block[WEB_OUTPUT_MAX_FRAMES * 2];
};

// Static storage starts zeroed, so rendering before web_open gives silence instead of calling a
// null callback.
WebOutput g_output;  // the worklet's one output, as the engine's one instance

SDL_AudioDeviceID web_open(void*, const SDL_AudioSpec* want) {
    if (want->format != AUDIO_S16SYS || want->channels != 2) return 0;
    g_output.callback = want->callback;
    g_output.userdata = want->userdata;
    g_output.open = true;
    // A freshly opened device reports paused, and its callback stays idle until web_start.
    g_output.started = false;
    return WEB_DEVICE;
}

void web_close(void*, SDL_AudioDeviceID) {
    g_output.open = false;
    g_output.started = false;
}

SDL_AudioStatus web_status(void*, SDL_AudioDeviceID) {
    if (!g_output.open) return SDL_AUDIO_STOPPED;
    return g_output.started ? SDL_AUDIO_PLAYING : SDL_AUDIO_PAUSED;
}

// Copying open means that starting a closed device leaves it stopped.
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

const int16_t* web_output_render(uint32_t frames) {
    // The block bounds the request: 10000 frames are cut to 8192. A frame is two 16-bit samples,
    // so 128 frames are 512 bytes for the callback but 256 samples for the fill.
    const uint32_t n = std::min(frames, WEB_OUTPUT_MAX_FRAMES);
    if (g_output.open && g_output.started && n > 0)
        g_output.callback(g_output.userdata, reinterpret_cast<uint8_t*>(g_output.block), int(n * 4));
    else
        std::fill(g_output.block, g_output.block + 2 * n, int16_t{0});
    return g_output.block;
}
