#include "audio/audio_api.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "lantern_audio.h"

#include "audio/engine_link.h"

namespace {

// Always by absolute path beside the executable: on Windows a bass.dll planted in the working
// folder or on PATH must never load; elsewhere dlopen from inside SDL would not honour our RUNPATH.
#if defined(_WIN32)
constexpr const char* AUDIO_LIBRARY_FILE = "bass.dll";
#else
constexpr const char* AUDIO_LIBRARY_FILE = "liblantern-audio.so";
#endif

// Every entry point, typed from the engine's own declarations; an optional one is null when the
// engine lacks it.
struct AudioApi {
#define LANTERN_AUDIO_ENTRY(ret, name, params, need) decltype(&::name) name;
#include "lantern_audio_entries.h"
#undef LANTERN_AUDIO_ENTRY
};

constexpr int REQUIRED_ENTRY_POINTS = 0
#define LANTERN_AUDIO_ENTRY(ret, name, params, need) +(need == LANTERN_AUDIO_REQUIRED ? 1 : 0)
#include "lantern_audio_entries.h"
#undef LANTERN_AUDIO_ENTRY
    ;
static_assert(REQUIRED_ENTRY_POINTS == 12, "the player needs twelve entry points; any added one is optional");

// The one loaded engine of the process and what is known of its start-up. Any thread may call in.
struct AudioBinding {
    // Written only by the first successful load, under load_mutex, before load_outcome turns 1;
    // read lock-free by callers that have seen load_outcome == 1.
    AudioApi api;
    void* module;  // under load_mutex
    // 0 not yet tried, 1 loaded, -1 failed (final); published after `api` is complete.
    std::atomic<int> load_outcome;
    std::mutex load_mutex;
    int load_attempts;                  // under load_mutex
    std::string library_path_override;  // under load_mutex; tests only
    // Written by "audio_boot": ready once the device opened (never cleared); first_failure once its
    // first attempt failed (it may still be retrying); final_failure when it has given up.
    std::atomic<int> ready;
    std::atomic<int> first_failure;
    std::atomic<int> final_failure;
};

AudioBinding binding{};

std::string library_path() {
    if (!binding.library_path_override.empty()) return binding.library_path_override;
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

// Called once, under load_mutex. Fills a private table so no caller sees it half-written; an
// engine lacking a required entry point is refused, optional ones stay null.
bool load_library() {
    ++binding.load_attempts;
    void* module = engine_link_open(library_path().c_str());
    if (module == nullptr) return false;

    AudioApi api = {};
    bool ok = true;
#define LANTERN_AUDIO_ENTRY(ret, name, params, need)                                 \
    api.name = reinterpret_cast<decltype(api.name)>(engine_link_symbol(module, #name)); \
    ok = ok && (api.name != nullptr || need == LANTERN_AUDIO_OPTIONAL);
#include "lantern_audio_entries.h"
#undef LANTERN_AUDIO_ENTRY
    if (!ok) {
        engine_link_close(module);
        return false;
    }
    binding.api = api;
    binding.module = module;
    return true;
}

// The table once the engine is usable, else null: every call goes through here.
const AudioApi* usable_api() { return audio_ensure_loaded() ? &binding.api : nullptr; }

// Sleeps up to `ms` in short steps; returns 1 as soon as *stop is raised.
int sleep_unless_stopped(const std::atomic<int>* stop, uint32_t ms) {
    for (uint32_t slept = 0; slept < ms; slept += 5) {
        if (stop->load() != 0) return 1;
        SDL_Delay(5);
    }
    return stop->load() != 0 ? 1 : 0;
}

}  // namespace

int audio_ensure_loaded() {
    const int outcome = binding.load_outcome.load(std::memory_order_acquire);
    if (outcome != 0) return outcome > 0 ? 1 : 0;

    std::lock_guard<std::mutex> hold(binding.load_mutex);
    if (binding.module != nullptr) return 1;
    if (binding.load_outcome.load() < 0) return 0;
    if (!load_library()) {
        binding.load_outcome.store(-1, std::memory_order_release);
        return 0;
    }
    binding.load_outcome.store(1, std::memory_order_release);
    return 1;
}

int audio_is_ready() { return binding.ready.load() != 0 ? 1 : 0; }

void audio_play(uint32_t handle) {
    if (const AudioApi* api = usable_api()) api->BASS_ChannelPlay(handle, 0);
}

void audio_pause(uint32_t handle) {
    if (const AudioApi* api = usable_api()) api->BASS_ChannelPause(handle);
}

void audio_rewind(uint32_t handle) {
    if (const AudioApi* api = usable_api()) api->BASS_ChannelSetPosition(handle, 0, BASS_POS_BYTE);
}

uint64_t audio_position(uint32_t handle) {
    const AudioApi* api = usable_api();
    return api != nullptr ? api->BASS_ChannelGetPosition(handle, BASS_POS_BYTE) : 0;
}

uint64_t audio_length(uint32_t handle) {
    const AudioApi* api = usable_api();
    return api != nullptr ? api->BASS_ChannelGetLength(handle, BASS_POS_BYTE) : 0;
}

double audio_seconds(uint32_t handle, uint64_t bytes) {
    const AudioApi* api = usable_api();
    return api != nullptr ? api->BASS_ChannelBytes2Seconds(handle, bytes) : 0.0;
}

uint32_t audio_load_module(const void* image, uint32_t size) {
    const AudioApi* api = usable_api();
    return api != nullptr ? api->BASS_MusicLoad(1, image, 0, size, BASS_MUSIC_PRESCAN | BASS_MUSIC_POSRESET, 0) : 0;
}

uint32_t audio_create_stream(const void* wav, uint64_t size) {
    const AudioApi* api = usable_api();
    return api != nullptr ? api->BASS_StreamCreateFile(1, wav, 0, size, BASS_STREAM_PRESCAN) : 0;
}

void audio_fft(uint32_t handle, float* magnitudes) {
    // Zeros first: a refused request leaves them, not stale stack.
    std::memset(magnitudes, 0, sizeof(float) * AUDIO_FFT_BINS);
    if (const AudioApi* api = usable_api()) api->BASS_ChannelGetData(handle, magnitudes, BASS_DATA_FFT2048);
}

uint64_t audio_heard_position(uint32_t handle) {
    const AudioApi* api = usable_api();
    if (api == nullptr) return 0;
    const uint64_t heard = api->BASS_ChannelGetPosition(handle, BASS_POS_BYTE | LANTERN_POS_HEARD);
    return heard != UINT64_MAX ? heard : api->BASS_ChannelGetPosition(handle, BASS_POS_BYTE);
}

void audio_heard_fft(uint32_t handle, float* magnitudes) {
    std::memset(magnitudes, 0, sizeof(float) * AUDIO_FFT_BINS);
    const AudioApi* api = usable_api();
    if (api != nullptr && api->BASS_ChannelGetData(handle, magnitudes, BASS_DATA_FFT2048 | LANTERN_DATA_HEARD) == UINT32_MAX)
        api->BASS_ChannelGetData(handle, magnitudes, BASS_DATA_FFT2048);
}

int audio_queue(uint32_t channel, uint32_t next) {
    const AudioApi* api = usable_api();
    return api != nullptr && api->LANTERN_ChannelQueue != nullptr && api->LANTERN_ChannelQueue(channel, next) != 0 ? 1
                                                                                                             : 0;
}

int audio_set_volume(int percent) {
    const AudioApi* api = usable_api();
    if (api == nullptr || api->BASS_SetConfig == nullptr) return 0;
    const int clamped = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    return api->BASS_SetConfig(BASS_CONFIG_LANTERN_VOLUME, static_cast<uint32_t>(clamped)) != 0 ? 1 : 0;
}

int audio_seek_seconds(uint32_t channel, double seconds) {
    const AudioApi* api = usable_api();
    if (api == nullptr || !(seconds == seconds)) return 0;  // NaN is no time
    const double frame_seconds = api->BASS_ChannelBytes2Seconds(channel, 4);
    if (!(frame_seconds > 0.0)) return 0;
    const double frames = seconds > 0.0 ? std::floor(seconds / frame_seconds + 0.5) : 0.0;
    // Far past any length, and kept inside uint64_t: the engine refuses it as past the end.
    const uint64_t bytes = frames < 1e15 ? static_cast<uint64_t>(frames) * 4 : UINT64_MAX;
    return api->BASS_ChannelSetPosition(channel, bytes, BASS_POS_BYTE) != 0 ? 1 : 0;
}

int audio_is_playing(uint32_t channel) {
    const AudioApi* api = usable_api();
    return api != nullptr && api->BASS_ChannelIsActive != nullptr &&
                   api->BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING
               ? 1
               : 0;
}

int audio_boot(void* stop_flag) {
    SDL_Delay(AUDIO_BOOT_DELAY_MS);
    return audio_boot_inline(static_cast<const std::atomic<int>*>(stop_flag));
}

int audio_boot_inline(const std::atomic<int>* stop) {
    for (;;) {
        const AudioApi* api = usable_api();
        if (api != nullptr && api->BASS_Init(-1, 44100, 0, nullptr, nullptr) != 0) {
            binding.ready.store(1);
            return 0;
        }
        if (binding.first_failure.exchange(1) == 0) std::fputs("BASS_Init failed\n", stderr);
        // No engine is final; no device may be a sound server that is not up yet.
        if (api == nullptr || stop == nullptr || sleep_unless_stopped(stop, AUDIO_RETRY_MS)) {
            binding.final_failure.store(1);
            return 1;
        }
    }
}

int audio_wait_ready(const std::atomic<int>* stop, AudioWait wait) {
    const std::atomic<int>& gave_up = wait == AUDIO_WAIT_FIRST_ATTEMPT ? binding.first_failure : binding.final_failure;
    for (;;) {
        if (binding.ready.load() != 0) return 1;
        if (gave_up.load() != 0) return 0;
        if (stop != nullptr && stop->load() != 0) return 0;
        SDL_Delay(5);
    }
}

void audio_release() {
    if (const AudioApi* api = usable_api()) api->BASS_Free();
}

void audio_set_library_path(const char* path) {
    std::lock_guard<std::mutex> hold(binding.load_mutex);
    binding.library_path_override = path != nullptr ? path : "";
}

int audio_load_attempts() {
    std::lock_guard<std::mutex> hold(binding.load_mutex);
    return binding.load_attempts;
}

int audio_bound_entry_points() {
    const AudioApi& a = binding.api;
    int bound = 0;
#define LANTERN_AUDIO_ENTRY(ret, name, params, need) bound += a.name != nullptr ? 1 : 0;
#include "lantern_audio_entries.h"
#undef LANTERN_AUDIO_ENTRY
    return bound;
}

void audio_reset_for_tests() {
    std::lock_guard<std::mutex> hold(binding.load_mutex);
    if (binding.module != nullptr) engine_link_close(binding.module);
    binding.module = nullptr;
    binding.api = AudioApi{};
    binding.load_attempts = 0;
    binding.library_path_override.clear();
    binding.ready.store(0);
    binding.first_failure.store(0);
    binding.final_failure.store(0);
    binding.load_outcome.store(0);
}

// ---- Export and listening settings ----

namespace {

// BASS_SetConfig when the engine has it; its presence also says the engine can decode.
decltype(&::BASS_SetConfig) optional_set_config() {
    const AudioApi* api = usable_api();
    return api != nullptr ? api->BASS_SetConfig : nullptr;
}

// The table when the engine is usable and can decode, else null.
const AudioApi* decoding_api() { return optional_set_config() != nullptr ? usable_api() : nullptr; }

}  // namespace

int audio_apply_render_settings(const RenderSettings& settings) {
    const RenderSettings defaults;
    const bool plain =
        settings.stereo_separation == defaults.stereo_separation && settings.interpolation == defaults.interpolation;
    // The player's plain start-up leaves the engine untouched: no load ahead of audio_boot.
    if (plain && binding.load_outcome.load(std::memory_order_acquire) == 0) return 1;
    const auto set_config = optional_set_config();
    if (set_config == nullptr) return plain ? 1 : 0;
    return set_config(BASS_CONFIG_LANTERN_STEREO_SEPARATION, static_cast<uint32_t>(settings.stereo_separation)) != 0 &&
                   set_config(BASS_CONFIG_LANTERN_INTERPOLATION, static_cast<uint32_t>(settings.interpolation)) != 0
               ? 1
               : 0;
}

int audio_open_silent(uint32_t freq) {
    const AudioApi* api = decoding_api();
    return api != nullptr && api->BASS_Init(0, freq, 0, nullptr, nullptr) != 0 ? 1 : 0;
}

uint32_t audio_decode_module(const void* data, uint32_t size) {
    const AudioApi* api = decoding_api();
    return api != nullptr ? api->BASS_MusicLoad(1, data, 0, size, BASS_MUSIC_DECODE | BASS_MUSIC_PRESCAN, 0) : 0;
}

uint32_t audio_decode_wav(const void* data, uint64_t size) {
    const AudioApi* api = decoding_api();
    return api != nullptr ? api->BASS_StreamCreateFile(1, data, 0, size, BASS_STREAM_DECODE | BASS_STREAM_PRESCAN) : 0;
}

uint32_t audio_decode_read(uint32_t handle, void* buffer, uint32_t bytes) {
    const AudioApi* api = decoding_api();
    return api != nullptr ? api->BASS_ChannelGetData(handle, buffer, bytes) : UINT32_MAX;
}

void audio_close_silent() {
    if (const AudioApi* api = decoding_api()) api->BASS_Free();
}
