// Loads the built engine at run time, as the player does, and plays through SDL's disk driver
// (a) the starter WAV, checked bit-exact on the device, and (b) a generated module, checked
// for length, moving and held positions and sane FFT data. Prints what it saw; exit 1 on a fault.
#include <SDL.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "audio/starter_synth.h"
#include "engine_fixtures.h"
#include "lantern_audio.h"

namespace {

// Every entry point of the engine's list, optional ones included: the built engine has them all.
struct Engine {
    // Set by bind() and unloaded by main() after both parts have run. The function pointers below
    // point into this library, so none may be called once it is gone.
    void* object = nullptr;
// The type comes from the header's own declaration, so a signature changed there changes here too.
// decltype does not evaluate its operand, so naming the function creates no link-time need for the
// engine.
#define LANTERN_AUDIO_ENTRY(ret, name, params, need) decltype(&::name) name = nullptr;
#include "lantern_audio_entries.h"
#undef LANTERN_AUDIO_ENTRY

    uint64_t position(uint32_t h) const { return BASS_ChannelGetPosition(h, BASS_POS_BYTE); }
    uint64_t length(uint32_t h) const { return BASS_ChannelGetLength(h, BASS_POS_BYTE); }
};

bool bind(Engine& e, const char* path) {
    e.object = SDL_LoadObject(path);
    if (!e.object) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, SDL_GetError());
        return false;
    }
    // A missing entry clears this flag but does not end the walk, so one run names every entry
    // point the library lacks.
    bool all = true;
#define LANTERN_AUDIO_ENTRY(ret, name, params, need)                               \
    e.name = reinterpret_cast<decltype(e.name)>(SDL_LoadFunction(e.object, #name)); \
    if (!e.name) std::fprintf(stderr, "missing entry point %s\n", #name);          \
    all = all && e.name != nullptr;
#include "lantern_audio_entries.h"
#undef LANTERN_AUDIO_ENTRY
    return all;
}

// Raised by check() alone and turned into the exit status by main().
int g_failures = 0;

// A failure is counted, not thrown, so the caller carries on: a handle of 0 goes on to the later
// calls, which then add failures of their own.
void check(bool ok, const char* what) {
    std::printf("  [%s] %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) ++g_failures;
}

double cpu_seconds() { return process_cpu_seconds(); }

// The process id keeps two runs at the same time from writing into one file, and the name does the
// same for the two parts of a run.
std::string temp_file(const char* name) {
    return (std::filesystem::temp_directory_path() /
            ("lantern-smoke-" + std::to_string(process_id()) + "-" + name + ".raw"))
        .string();
}

void play_starter_wav(const Engine& e) {
    std::printf("(a) starter WAV\n");
    const std::string path = temp_file("wav");
    {
        // The overrides must stand before BASS_Init opens the device. They live in a block of
        // their own so that they are gone before the capture file is removed.
        fixture::EnvOverride driver("SDL_AUDIODRIVER", "disk");
        fixture::EnvOverride file("SDL_DISKAUDIOFILE", path);
        const auto pace = fixture::disk_pace(1);
        uint8_t* image = nullptr;
        const int32_t size = synth_starter_wav(&image);
        check(size == STARTER_WAV_BYTES, "starter image synthesised");
        if (size != STARTER_WAV_BYTES) return;
        check(e.BASS_Init(-1, 44100, 0, nullptr, nullptr) == 1, "BASS_Init on the disk driver");
        const uint32_t h = e.BASS_StreamCreateFile(1, image, 0, uint64_t(size), BASS_STREAM_PRESCAN);
        // A frame is two 16-bit samples, four bytes: 529,200 frames x 4 = 2,116,800.
        check(h != 0 && e.length(h) == uint64_t(SYNTH_FRAMES) * 4, "stream created, length 2,116,800 bytes");
        check(e.BASS_ChannelPlay(h, 0) == 1, "play");
        check(fixture::wait_for([&] { return e.position(h) == e.length(h); }, 30000), "played to its end");
        // Freed before the capture is read, so that the device has stopped writing to the file,
        // and before the image is freed, since the stream plays from it.
        e.BASS_Free();

        const std::vector<int16_t> got = fixture::as_samples(fixture::read_file(path));
        const auto* want = reinterpret_cast<const uint8_t*>(image) + 44;
        // The device writes silence until the stream starts. Skipping zeros lines the two up only
        // because the image's first sample is taken to be non-zero.
        size_t start = 0;
        while (start < got.size() && got[start] == 0) ++start;
        // The size is tested first, so the loop cannot read past a short capture. A capture of
        // pure silence leaves start at the end and fails here.
        bool exact = got.size() >= start + size_t(SYNTH_FRAMES) * 2;
        // Samples are put together from little-endian bytes whatever the host's order: 0x34 0x12
        // gives 0x1234, and 0xFF 0xFF gives -1.
        for (size_t i = 0; exact && i < size_t(SYNTH_FRAMES) * 2; ++i)
            exact = got[start + i] == int16_t(uint16_t(want[2 * i] | (want[2 * i + 1] << 8)));
        std::printf("  capture: %zu bytes, audio from byte %zu\n", got.size() * 2, start * 2);
        check(exact, "device received all 529,200 frames bit-exact");
        std::free(image);
    }
    std::filesystem::remove(path);
}

void play_module(const Engine& e) {
    std::printf("(b) generated module (64 rows, speed 6, four voices)\n");
    const auto image = fixture::mod(64, 6, true);
    // Asked of libopenmpt directly, as a reference that does not pass through the engine. It stays
    // 0 if the module does not load.
    double duration = 0;
    if (openmpt_module* mod = openmpt_module_create_from_memory2(image.data(), image.size(), openmpt_log_func_silent,
                                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        duration = openmpt_module_get_duration_seconds(mod);
        openmpt_module_destroy(mod);
    }
    const std::string path = temp_file("module");
    {
        fixture::EnvOverride driver("SDL_AUDIODRIVER", "disk");
        fixture::EnvOverride file("SDL_DISKAUDIOFILE", path);
        const auto pace = fixture::disk_pace(2);
        check(e.BASS_Init(-1, 44100, 0, nullptr, nullptr) == 1, "BASS_Init on the disk driver");
        const uint32_t h =
            e.BASS_MusicLoad(1, image.data(), 0, uint32_t(image.size()), BASS_MUSIC_PRESCAN | BASS_MUSIC_POSRESET, 0);
        check(h != 0, "module loaded");
        const uint64_t len = e.length(h);
        const double seconds = e.BASS_ChannelBytes2Seconds(h, len);
        std::printf("  length %llu bytes = %.6f s; libopenmpt duration %.6f s\n", (unsigned long long)len, seconds,
                    duration);
        // Rounded to whole frames before the factor of 4, so the result is always a whole number
        // of frames: 7.68 s would be 338,688 frames, 1,354,752 bytes.
        check(len == uint64_t(std::llround(duration * 44100)) * 4, "length is libopenmpt's duration in frames x 4");

        check(e.BASS_ChannelPlay(h, 0) == 1, "play");
        check(fixture::wait_for([&] { return e.position(h) >= 176400; }), "position advances past 1 s");
        const uint64_t p1 = e.position(h);
        check(fixture::wait_for([&] { return e.position(h) > p1; }), "and keeps advancing");

        float bins[1024];
        const uint32_t wrote = e.BASS_ChannelGetData(h, bins, BASS_DATA_FFT2048);
        // 1024 magnitudes of four bytes each make 4096. The error value UINT32_MAX fails the same
        // comparison.
        bool sane = wrote == 4096;
        float peak = 0;
        for (float v : bins) {
            sane = sane && std::isfinite(v) && v >= 0.0f && v <= 1.0f;
            // fmax passes over a NaN, so the peak alone would hide one; isfinite above is what
            // catches it.
            peak = std::fmax(peak, v);
        }
        std::printf("  FFT: returned %u bytes, largest magnitude %.4f\n", wrote, double(peak));
        check(sane && peak > 0.0f, "FFT magnitudes finite, within 0..1, not all zero");

        check(e.BASS_ChannelPause(h) == 1, "pause");
        const uint64_t held = e.position(h);
        // At 2 ms a buffer, a channel still running would move on by about 100 buffers in this
        // time.
        SDL_Delay(200);
        check(e.position(h) == held, "position holds for 200 ms while paused");

        const double cpu0 = cpu_seconds();
        // Taken while paused, so the audio measured is exactly what is left to play, len - from,
        // at 176,400 bytes a second.
        const uint64_t from = e.position(h);
        check(e.BASS_ChannelPlay(h, 0) == 1, "resume");
        check(fixture::wait_for([&] { return e.position(h) == len; }, 20000), "plays on to position == length");
        const double cpu = cpu_seconds() - cpu0;
        const double audio = double(len - from) / 176400.0;
        std::printf("  whole process CPU while playing %.2f s of module audio at disk-driver pace: %.1f ms per "
                    "audio second\n",
                    audio, cpu * 1000.0 / audio);
        SDL_Delay(50);
        check(e.position(h) == len, "stays at its end");
        e.BASS_Free();
    }
    std::filesystem::remove(path);
}

}  // namespace

// A path on the command line wins over LANTERN_BUILD_DIR. Exit 2 means no engine was named, 1 that
// it did not load or a check failed.
int main(int argc, char** argv) {
    std::string path;
    if (argc > 1) {
        path = argv[1];
    } else if (const char* dir = std::getenv("LANTERN_BUILD_DIR")) {
        path = std::string(dir) + "/liblantern-audio.so";
    } else {
        std::fprintf(stderr, "usage: engine_smoke <path of liblantern-audio>\n");
        return 2;
    }
    Engine e;
    if (!bind(e, path.c_str())) return 1;
    std::printf("engine loaded with every entry point of its list\n");
    play_starter_wav(e);
    play_module(e);
    SDL_UnloadObject(e.object);
    std::printf("%s (%d failure%s)\n", g_failures ? "FAILED" : "PASSED", g_failures, g_failures == 1 ? "" : "s");
    return g_failures ? 1 : 0;
}
