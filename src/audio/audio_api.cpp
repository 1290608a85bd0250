#include "audio/audio_api.h"

#include <SDL.h>

#include <cstdio>
#include <mutex>
#include <string>

AudioApi audio_api = {};
std::atomic<int> audio_ready{0};

namespace {

// Always by absolute path beside the executable: on Windows a bass.dll planted in the working
// folder or on PATH must never load; elsewhere dlopen from inside SDL would not honour our RUNPATH.
#if defined(_WIN32)
constexpr const char* AUDIO_LIBRARY_FILE = "bass.dll";
#else
constexpr const char* AUDIO_LIBRARY_FILE = "liblantern-audio.so";
#endif

void* audio_module = nullptr;
int audio_load_failed = 0;

// 0 not yet tried, 1 loaded, -1 failed; published after audio_api is complete.
std::atomic<int> load_outcome{0};
std::mutex load_mutex;
int load_attempts = 0;
std::string library_path_override;

// Set once "audio_boot" has given up; a failed start-up otherwise looks like one under way.
std::atomic<int> audio_boot_failed{0};

std::string library_path() {
    if (!library_path_override.empty()) return library_path_override;
    char* base = SDL_GetBasePath();
#if defined(_WIN32)
    if (base == nullptr) return "";  // a bare name would be searched for, working folder included
#else
    if (base == nullptr) return AUDIO_LIBRARY_FILE;
#endif
    std::string path = std::string(base) + AUDIO_LIBRARY_FILE;
    SDL_free(base);
    return path;
}

template <typename Fn>
bool resolve(void* module, const char* name, Fn* slot) {
    void* p = SDL_LoadFunction(module, name);
    if (p == nullptr) return false;
    if (slot != nullptr) *slot = reinterpret_cast<Fn>(p);
    return true;
}

// Called once, under load_mutex. Fills a private table so no caller sees it half-written.
bool load_library() {
    ++load_attempts;
    void* module = SDL_LoadObject(library_path().c_str());
    if (module == nullptr) return false;

    AudioApi api = {};
    using StopFn = decltype(&BASS_ChannelStop);
    const bool ok = resolve(module, "BASS_Init", &api.BASS_Init) && resolve(module, "BASS_Free", &api.BASS_Free) &&
                    resolve(module, "BASS_MusicLoad", &api.BASS_MusicLoad) &&
                    resolve(module, "BASS_StreamCreateFile", &api.BASS_StreamCreateFile) &&
                    resolve(module, "BASS_ChannelPlay", &api.BASS_ChannelPlay) &&
                    resolve(module, "BASS_ChannelPause", &api.BASS_ChannelPause) &&
                    resolve(module, "BASS_ChannelStop", static_cast<StopFn*>(nullptr)) &&
                    resolve(module, "BASS_ChannelSetPosition", &api.BASS_ChannelSetPosition) &&
                    resolve(module, "BASS_ChannelGetPosition", &api.BASS_ChannelGetPosition) &&
                    resolve(module, "BASS_ChannelGetLength", &api.BASS_ChannelGetLength) &&
                    resolve(module, "BASS_ChannelBytes2Seconds", &api.BASS_ChannelBytes2Seconds) &&
                    resolve(module, "BASS_ChannelGetData", &api.BASS_ChannelGetData);
    if (!ok) {
        SDL_UnloadObject(module);
        return false;
    }
    audio_api = api;
    audio_module = module;
    return true;
}

}  // namespace

int audio_ensure_loaded() {
    const int outcome = load_outcome.load(std::memory_order_acquire);
    if (outcome != 0) return outcome > 0 ? 1 : 0;

    std::lock_guard<std::mutex> hold(load_mutex);
    if (audio_module != nullptr) return 1;
    if (audio_load_failed) return 0;
    if (!load_library()) {
        audio_load_failed = 1;
        load_outcome.store(-1, std::memory_order_release);
        return 0;
    }
    load_outcome.store(1, std::memory_order_release);
    return 1;
}

void audio_play(uint32_t handle) {
    if (audio_ensure_loaded() && audio_api.BASS_ChannelPlay != nullptr) audio_api.BASS_ChannelPlay(handle, 0);
}

void audio_pause(uint32_t handle) {
    if (audio_ensure_loaded() && audio_api.BASS_ChannelPause != nullptr) audio_api.BASS_ChannelPause(handle);
}

void audio_rewind(uint32_t handle) {
    if (audio_ensure_loaded() && audio_api.BASS_ChannelSetPosition != nullptr)
        audio_api.BASS_ChannelSetPosition(handle, 0, BASS_POS_BYTE);
}

uint64_t audio_position(uint32_t handle) {
    if (audio_ensure_loaded() && audio_api.BASS_ChannelGetPosition != nullptr)
        return audio_api.BASS_ChannelGetPosition(handle, BASS_POS_BYTE);
    return 0;
}

uint64_t audio_length(uint32_t handle) {
    if (audio_ensure_loaded() && audio_api.BASS_ChannelGetLength != nullptr)
        return audio_api.BASS_ChannelGetLength(handle, BASS_POS_BYTE);
    return 0;
}

double audio_seconds(uint32_t handle, uint64_t bytes) {
    if (audio_ensure_loaded() && audio_api.BASS_ChannelBytes2Seconds != nullptr)
        return audio_api.BASS_ChannelBytes2Seconds(handle, bytes);
    return 0.0;
}

int audio_boot(void*) {
    SDL_Delay(AUDIO_BOOT_DELAY_MS);
    if (audio_ensure_loaded() && audio_api.BASS_Init != nullptr &&
        audio_api.BASS_Init(-1, 44100, 0, nullptr, nullptr) != 0) {
        audio_ready.store(1);
        return 0;
    }
    std::fputs("BASS_Init failed\n", stderr);
    audio_boot_failed.store(1);
    return 1;
}

int audio_wait_ready(const std::atomic<int>* stop) {
    for (;;) {
        if (audio_ready.load() != 0) return 1;
        if (audio_boot_failed.load() != 0) return 0;
        if (stop != nullptr && stop->load() != 0) return 0;
        SDL_Delay(5);
    }
}

void audio_release() {
    if (audio_ensure_loaded() && audio_api.BASS_Free != nullptr) audio_api.BASS_Free();
}

void audio_set_library_path(const char* path) {
    std::lock_guard<std::mutex> hold(load_mutex);
    library_path_override = path != nullptr ? path : "";
}

int audio_load_attempts() {
    std::lock_guard<std::mutex> hold(load_mutex);
    return load_attempts;
}

void audio_reset_for_tests() {
    std::lock_guard<std::mutex> hold(load_mutex);
    if (audio_module != nullptr) SDL_UnloadObject(audio_module);
    audio_module = nullptr;
    audio_load_failed = 0;
    audio_api = AudioApi{};
    load_attempts = 0;
    library_path_override.clear();
    audio_ready.store(0);
    audio_boot_failed.store(0);
    load_outcome.store(0);
}

// ---- Export and listening settings ----

namespace {

using BassSetConfigOptionalFn = decltype(&::BASS_SetConfig);

// The optional entry point, resolved for the module it came from (a test may load another).
void* set_config_module = nullptr;
BassSetConfigOptionalFn set_config_fn = nullptr;

// BASS_SetConfig when the engine has it. Its presence also says the engine can decode.
BassSetConfigOptionalFn optional_set_config() {
    if (!audio_ensure_loaded()) return nullptr;
    std::lock_guard<std::mutex> hold(load_mutex);
    if (set_config_module != audio_module) {
        set_config_module = audio_module;
        void* p = audio_module != nullptr ? SDL_LoadFunction(audio_module, "BASS_SetConfig") : nullptr;
        set_config_fn = reinterpret_cast<BassSetConfigOptionalFn>(p);
    }
    return set_config_fn;
}

}  // namespace

int audio_apply_render_settings(const RenderSettings& settings) {
    const RenderSettings defaults;
    const bool plain =
        settings.stereo_separation == defaults.stereo_separation && settings.interpolation == defaults.interpolation;
    // The player's plain start-up leaves the engine untouched: no load ahead of audio_boot.
    if (plain && load_outcome.load(std::memory_order_acquire) == 0) return 1;
    BassSetConfigOptionalFn set_config = optional_set_config();
    if (set_config == nullptr) return plain ? 1 : 0;
    return set_config(BASS_CONFIG_LANTERN_STEREO_SEPARATION, static_cast<uint32_t>(settings.stereo_separation)) != 0 &&
                   set_config(BASS_CONFIG_LANTERN_INTERPOLATION, static_cast<uint32_t>(settings.interpolation)) != 0
               ? 1
               : 0;
}

int audio_open_silent(uint32_t freq) {
    if (optional_set_config() == nullptr || audio_api.BASS_Init == nullptr) return 0;
    return audio_api.BASS_Init(0, freq, 0, nullptr, nullptr) != 0 ? 1 : 0;
}

uint32_t audio_decode_module(const void* data, uint32_t size) {
    if (optional_set_config() == nullptr || audio_api.BASS_MusicLoad == nullptr) return 0;
    return audio_api.BASS_MusicLoad(1, data, 0, size, BASS_MUSIC_DECODE | BASS_MUSIC_PRESCAN, 0);
}

uint32_t audio_decode_wav(const void* data, uint64_t size) {
    if (optional_set_config() == nullptr || audio_api.BASS_StreamCreateFile == nullptr) return 0;
    return audio_api.BASS_StreamCreateFile(1, data, 0, size, BASS_STREAM_DECODE | BASS_STREAM_PRESCAN);
}

uint32_t audio_decode_read(uint32_t handle, void* buffer, uint32_t bytes) {
    if (optional_set_config() == nullptr || audio_api.BASS_ChannelGetData == nullptr) return UINT32_MAX;
    return audio_api.BASS_ChannelGetData(handle, buffer, bytes);
}

void audio_close_silent() {
    if (optional_set_config() != nullptr && audio_api.BASS_Free != nullptr) audio_api.BASS_Free();
}
