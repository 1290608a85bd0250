// The audio device's health. A desktop sound server may die or restart under us: SDL then
// reports the device stopped but keeps calling back into a scratch buffer, and never says
// when a device is back. So an engine thread polls the status (the player's UI thread owns
// SDL's event queue), drops a dead device and reopens the default one on a timer.
#include "engine_internal.h"
#if defined(__EMSCRIPTEN__)
#include "web_output.h"
#endif

namespace {

#if !defined(__EMSCRIPTEN__)
SDL_AudioDeviceID sdl_open(void*, const SDL_AudioSpec* want) {
    SDL_AudioSpec have;
    // No allowed changes: SDL converts if the hardware differs, so the mix reaches it as made.
    return SDL_OpenAudioDevice(nullptr, 0, want, &have, 0);
}
void sdl_close(void*, SDL_AudioDeviceID id) { SDL_CloseAudioDevice(id); }
SDL_AudioStatus sdl_status(void*, SDL_AudioDeviceID id) { return SDL_GetAudioDeviceStatus(id); }
void sdl_start(void*, SDL_AudioDeviceID id) { SDL_PauseAudioDevice(id, 0); }
void sdl_lock(void*, SDL_AudioDeviceID id) { SDL_LockAudioDevice(id); }
void sdl_unlock(void*, SDL_AudioDeviceID id) { SDL_UnlockAudioDevice(id); }

// Closes the lost device. Under the engine lock, because BASS_ChannelPause locks the device
// under it; the callback never takes that lock, so waiting for it here cannot deadlock.
void device_drop(EngineState* e) {
    std::lock_guard<std::mutex> hold(e->lock);
    e->live_device.store(0, std::memory_order_release);
    if (e->device) e->device_ops.close(e->device_ops.ctx, e->device);
    e->device = 0;
}

bool device_reopen(EngineState* e) {
    // Outside the lock: opening may wait on a sound server.
    const SDL_AudioDeviceID dev = e->device_ops.open(e->device_ops.ctx, &e->device_spec);
    if (!dev) return false;
    {
        std::lock_guard<std::mutex> hold(e->lock);
        e->device = dev;
        e->live_device.store(dev, std::memory_order_release);
    }
    e->device_ops.start(e->device_ops.ctx, dev);
    return true;
}

int watcher_main(void* userdata) {
    auto* e = static_cast<EngineState*>(userdata);
    while (!e->watcher_stop.load(std::memory_order_acquire)) {
        const SDL_AudioDeviceID dev = e->live_device.load(std::memory_order_acquire);
        // Stopped is the lost state; a device paused is one being started.
        if (dev && e->device_ops.status(e->device_ops.ctx, dev) != SDL_AUDIO_STOPPED) {
            SDL_SemWaitTimeout(e->watcher_wake, WATCH_MS);
            continue;
        }
        // Act on the status, not on an event: a new device may reuse the lost one's id.
        if (dev) device_drop(e);
        if (!device_reopen(e)) SDL_SemWaitTimeout(e->watcher_wake, REOPEN_MS);
    }
    return 0;
}

#endif

}  // namespace

DeviceOps sdl_device_ops() {
#if defined(__EMSCRIPTEN__)
    return web_output_ops();  // a page plays through its own output, not SDL's
#else
    DeviceOps ops;
    ops.open = sdl_open;
    ops.close = sdl_close;
    ops.status = sdl_status;
    ops.start = sdl_start;
    ops.lock = sdl_lock;
    ops.unlock = sdl_unlock;
    return ops;
#endif
}

#if defined(__EMSCRIPTEN__)
// A page has no threads to watch with, and its one output (the page's audio context) is not
// unplugged: there is nothing to watch.
bool device_watch_start(EngineState*) { return true; }
void device_watch_stop(EngineState*) {}
#else
bool device_watch_start(EngineState* e) {
    e->watcher_wake = SDL_CreateSemaphore(0);
    if (!e->watcher_wake) return false;
    e->watcher_stop.store(false);
    e->watcher = SDL_CreateThread(watcher_main, "lantern-device", e);
    if (!e->watcher) {
        SDL_DestroySemaphore(e->watcher_wake);
        e->watcher_wake = nullptr;
        return false;
    }
    return true;
}

void device_watch_stop(EngineState* e) {
    if (!e->watcher) return;
    e->watcher_stop.store(true, std::memory_order_release);
    SDL_SemPost(e->watcher_wake);
    SDL_WaitThread(e->watcher, nullptr);
    e->watcher = nullptr;
    SDL_DestroySemaphore(e->watcher_wake);
    e->watcher_wake = nullptr;
}
#endif
