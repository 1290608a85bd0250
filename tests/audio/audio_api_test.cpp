#include "audio/audio_api.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/os.h"
#include "watchdog.h"

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// Stand-in engines lack the optional entry points, and plain threads look them up: SDL keeps the
// failed lookup's text per thread. Whole allocation stacks let the leak check's suppression of
// engine_link_symbol see the lookup (the fast unwinder stops inside SDL).
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

bool is_loaded(const fs::path& path) { return module_is_loaded(path); }

constexpr int REQUIRED_ENTRY_POINTS = 12;  // the stand-in engine has these and no optional one

bool table_is_empty() { return audio_bound_entry_points() == 0; }

// Collects what is written to standard error while it lives.
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        file_ = std::tmpfile();
        saved_ = dup(2);
        dup2(fileno(file_), 2);
    }
    ~StderrCapture() {
        restore();
        std::fclose(file_);
    }
    std::string text() {
        restore();
        std::string out;
        std::rewind(file_);
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
        return out;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

class AudioBinding : public ::testing::Test {
protected:
    void SetUp() override {
        audio_reset_for_tests();
        dir_ = make_temp_dir("lantern-audio-api");
    }
    void TearDown() override {
        audio_reset_for_tests();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

TEST_F(AudioBinding, UnusableLibraryIsFinalAndGivesNeutralResults) {
    struct Case {
        const char* name;
        bool copy_incomplete;  // else the file does not exist at all
    };
    const Case cases[] = {{"missing file", false}, {"library lacking BASS_ChannelStop", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio_reset_for_tests();
        const fs::path lib = dir_ / (std::string("engine-") + (c.copy_incomplete ? "incomplete" : "absent") + ".so");
        if (c.copy_incomplete) fs::copy_file(INCOMPLETE_ENGINE_FILE, lib, fs::copy_options::overwrite_existing);
        audio_set_library_path(lib.string().c_str());

        EXPECT_EQ(audio_ensure_loaded(), 0);
        EXPECT_EQ(audio_load_attempts(), 1);
        EXPECT_FALSE(is_loaded(lib)) << "the module must be unloaded again";
        EXPECT_TRUE(table_is_empty()) << "no entry point may be kept after a failure";

        // Even a good engine appearing at that path later is not looked at again.
        fs::copy_file(LANTERN_ENGINE_FILE, lib, fs::copy_options::overwrite_existing);
        EXPECT_EQ(audio_ensure_loaded(), 0);
        EXPECT_EQ(audio_load_attempts(), 1);
        EXPECT_FALSE(is_loaded(lib));

        // The incomplete engine would answer 12345, 4000 and 3.5 if it were called.
        EXPECT_EQ(audio_length(9), 0u);
        EXPECT_EQ(audio_position(9), 0u);
        EXPECT_EQ(audio_seconds(9, 176400), 0.0);
        audio_play(9);
        audio_pause(0);
        audio_rewind(9);
        audio_release();
        EXPECT_EQ(audio_load_attempts(), 1);
    }
}

TEST_F(AudioBinding, ConcurrentFirstCallsLoadOnceAndSeeAFullTable) {
    constexpr int THREADS = 6;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        audio_reset_for_tests();
        ASSERT_FALSE(is_loaded(SLOW_ENGINE_FILE));
        audio_set_library_path(SLOW_ENGINE_FILE);

        std::mutex m;
        std::condition_variable go;
        bool start = false;
        std::vector<int> result(THREADS, -1);
        std::vector<int> complete(THREADS, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&, t] {
                {
                    std::unique_lock<std::mutex> lk(m);
                    go.wait(lk, [&] { return start; });
                }
                result[t] = audio_ensure_loaded();
                if (result[t] == 1) complete[t] = audio_bound_entry_points() == REQUIRED_ENTRY_POINTS ? 1 : 0;
            });
        }
        {
            std::lock_guard<std::mutex> lk(m);
            start = true;
        }
        go.notify_all();
        for (auto& th : threads) th.join();

        EXPECT_EQ(audio_load_attempts(), 1);
        EXPECT_EQ(audio_length(1), 12345u);
        for (int t = 0; t < THREADS; ++t) {
            EXPECT_EQ(result[t], 1) << "thread " << t;
            EXPECT_EQ(complete[t], 1) << "thread " << t;
        }
    }
}

TEST_F(AudioBinding, UsableLibraryPassesCallsThrough) {
    audio_set_library_path(LANTERN_ENGINE_FILE);
    ASSERT_EQ(audio_ensure_loaded(), 1);
    EXPECT_TRUE(is_loaded(LANTERN_ENGINE_FILE));
    // Handle 0 is the engine's to reject: its error values come back unchanged.
    EXPECT_EQ(audio_length(0), UINT64_MAX);
    EXPECT_EQ(audio_position(0), UINT64_MAX);
    EXPECT_LT(audio_seconds(0, 176400), 0.0);
    audio_pause(0);
    EXPECT_EQ(audio_ensure_loaded(), 1);
    EXPECT_EQ(audio_load_attempts(), 1);
}

// A missing engine is final at once; a device that does not open is tried again every
// AUDIO_RETRY_MS until shutdown. Either way the line is written once and the UI's wait ends at once.
TEST_F(AudioBinding, BootFailureIsReportedOnceAndEndsTheWait) {
    struct Case {
        const char* name;
        bool engine_present;  // present but no output device opens
    };
    const Case cases[] = {{"no library", false}, {"no output device", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio_reset_for_tests();
        audio_set_library_path(c.engine_present ? LANTERN_ENGINE_FILE : (dir_ / "absent.so").string().c_str());
        set_env("SDL_AUDIODRIVER", "no-such-driver");

        StderrCapture err;
        std::atomic<int> stop{0};
        const auto t0 = Clock::now();
        SDL_Thread* boot = SDL_CreateThread(audio_boot, "audio_boot", &stop);
        ASSERT_NE(boot, nullptr);
        {
            Watchdog guard(2000, "audio_wait_ready after a failed start-up");
            EXPECT_EQ(audio_wait_ready(nullptr, AUDIO_WAIT_FIRST_ATTEMPT), 0);
        }
        EXPECT_LT(ms_since(t0), 1000.0);
        if (c.engine_present) {
            // Still trying: a loader's wait lasts until stop, and three retries print nothing more.
            SDL_Delay(3 * AUDIO_RETRY_MS);
            const auto t1 = Clock::now();
            std::thread raiser([&] {
                SDL_Delay(60);
                stop.store(1);
            });
            EXPECT_EQ(audio_wait_ready(&stop, AUDIO_WAIT_UNTIL_READY), 0);
            EXPECT_GE(ms_since(t1), 50.0);
            raiser.join();
        } else {
            EXPECT_EQ(audio_wait_ready(nullptr, AUDIO_WAIT_UNTIL_READY), 0) << "a missing engine is final";
        }
        const auto t2 = Clock::now();
        int status = -1;
        SDL_WaitThread(boot, &status);
        EXPECT_LT(ms_since(t2), 200.0) << "shutdown must not wait for a retry";
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err.text(), "BASS_Init failed\n");
        EXPECT_EQ(audio_is_ready(), 0);

        // A later wait, from any thread, ends at once.
        const auto t3 = Clock::now();
        EXPECT_EQ(audio_wait_ready(nullptr, AUDIO_WAIT_FIRST_ATTEMPT), 0);
        EXPECT_EQ(audio_wait_ready(nullptr, AUDIO_WAIT_UNTIL_READY), 0);
        EXPECT_LT(ms_since(t3), 50.0);
        // The library, when present, stays loaded and is still called.
        EXPECT_EQ(audio_ensure_loaded(), c.engine_present ? 1 : 0);
        EXPECT_EQ(audio_length(0), c.engine_present ? UINT64_MAX : 0u);
        set_env("SDL_AUDIODRIVER", "dummy");
    }
}

// A sound server that starts after the player: the device opens at a retry, ready rises, and the
// one line written at the first failure stays the only one.
TEST_F(AudioBinding, LateDeviceIsTakenAtARetry) {
    audio_set_library_path(LATE_ENGINE_FILE);  // its BASS_Init fails twice, then succeeds
    StderrCapture err;
    std::atomic<int> stop{0};
    const auto t0 = Clock::now();
    SDL_Thread* boot = SDL_CreateThread(audio_boot, "audio_boot", &stop);
    ASSERT_NE(boot, nullptr);
    EXPECT_EQ(audio_wait_ready(nullptr, AUDIO_WAIT_FIRST_ATTEMPT), 0);
    {
        Watchdog guard(3000, "audio_wait_ready for a late device");
        EXPECT_EQ(audio_wait_ready(&stop, AUDIO_WAIT_UNTIL_READY), 1);
    }
    const double waited = ms_since(t0);
    EXPECT_GE(waited, 2.0 * AUDIO_RETRY_MS);
    EXPECT_LT(waited, 2.0 * AUDIO_RETRY_MS + 2000.0) << "two retries, not a wait for something else";
    int status = -1;
    SDL_WaitThread(boot, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(audio_is_ready(), 1);
    EXPECT_EQ(err.text(), "BASS_Init failed\n");
}

#if defined(_WIN32)
// The engine comes from beside the executable only: a bass.dll planted in the working folder or
// in a folder on PATH is never loaded, not even when none lies beside the executable.
TEST_F(AudioBinding, PlantedEngineIsNeverLoaded) {
    char* base = SDL_GetBasePath();
    ASSERT_NE(base, nullptr);
    const fs::path beside = fs::path(base) / "bass.dll";
    SDL_free(base);
    ASSERT_FALSE(fs::exists(beside)) << "this check needs no engine beside the test program";
    const fs::path planted = dir_ / "bass.dll";
    fs::copy_file(SLOW_ENGINE_FILE, planted);  // complete: it would load if it were looked at

    const fs::path saved_cwd = fs::current_path();
    const std::string saved_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    struct Case {
        const char* name;
        bool in_working_folder, on_path;
    };
    const Case cases[] = {{"working folder", true, false}, {"folder on PATH", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        audio_reset_for_tests();
        if (c.in_working_folder) fs::current_path(dir_);
        if (c.on_path) set_env("PATH", dir_.string() + ";" + saved_path);
        EXPECT_EQ(audio_ensure_loaded(), 0);
        EXPECT_FALSE(is_loaded(planted));
        EXPECT_EQ(GetModuleHandleW(L"bass.dll"), nullptr);
        fs::current_path(saved_cwd);
        set_env("PATH", saved_path);
    }
}
#endif

TEST_F(AudioBinding, WaitEndsWhenStopIsRaised) {
    std::atomic<int> stop{0};
    std::thread raiser([&] {
        SDL_Delay(60);
        stop.store(1);
    });
    const auto t0 = Clock::now();
    {
        Watchdog guard(2000, "audio_wait_ready with stop raised");
        EXPECT_EQ(audio_wait_ready(&stop, AUDIO_WAIT_UNTIL_READY), 0);
    }
    const double waited = ms_since(t0);
    raiser.join();
    EXPECT_GE(waited, 50.0) << "it must wait while nothing has happened";
    EXPECT_LT(waited, 500.0);
}

// An engine from before the listening controls loads and plays; the calls that need them say no.
TEST_F(AudioBinding, ListeningCallsFailCleanlyOnAnOlderEngine) {
    audio_set_library_path(SLOW_ENGINE_FILE);
    ASSERT_EQ(audio_ensure_loaded(), 1);
    EXPECT_EQ(audio_bound_entry_points(), REQUIRED_ENTRY_POINTS);
    // Its BASS_ChannelPlay and everything else would answer "success" if they were reached.
    EXPECT_EQ(audio_queue(7, 7), 0);
    EXPECT_EQ(audio_set_volume(50), 0);
    EXPECT_EQ(audio_is_playing(7), 0);
    audio_play(7);
    EXPECT_EQ(audio_length(7), 12345u);
}

// A WAV image of `frames` silent stereo frames at 44100 Hz.
std::vector<uint8_t> silent_wav(uint32_t frames) {
    std::vector<uint8_t> v;
    auto u32 = [&](uint32_t x) {
        for (int b = 0; b < 4; ++b) v.push_back(uint8_t(x >> (8 * b)));
    };
    auto u16 = [&](uint16_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); };
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    u32(36 + frames * 4);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    u32(frames * 4);
    v.resize(v.size() + frames * 4, 0);
    return v;
}

TEST_F(AudioBinding, ListeningCallsReachTheEngine) {
    audio_set_library_path(LANTERN_ENGINE_FILE);
    set_env("SDL_AUDIODRIVER", "dummy");
    ASSERT_EQ(audio_boot_inline(nullptr), 0);
    const std::vector<uint8_t> wav = silent_wav(44100);
    const uint32_t ch = audio_create_stream(wav.data(), wav.size());
    ASSERT_NE(ch, 0u);
    struct Case {
        const char* name;
        int (*call)(uint32_t ch);
        int result;
    };
    const Case cases[] = {
        {"queue to itself", [](uint32_t c) { return audio_queue(c, c); }, 1},
        {"cancel", [](uint32_t c) { return audio_queue(c, 0); }, 1},
        {"queue on handle 0", [](uint32_t c) { return audio_queue(0, c); }, 0},
        {"queue an unknown next", [](uint32_t c) { return audio_queue(c, c + (1u << 10)); }, 0},
        // The engine refuses anything above 100: these are taken only once clamped.
        {"volume 150", [](uint32_t) { return audio_set_volume(150); }, 1},
        {"volume -20", [](uint32_t) { return audio_set_volume(-20); }, 1},
        {"volume 100", [](uint32_t) { return audio_set_volume(100); }, 1},
        {"seek 0.5 s", [](uint32_t c) -> int { return audio_seek_seconds(c, 0.5) && audio_position(c) == 88200u; }, 1},
        {"seek before the start", [](uint32_t c) -> int { return audio_seek_seconds(c, -3.0) && audio_position(c) == 0u; }, 1},
        {"seek to the end", [](uint32_t c) { return audio_seek_seconds(c, 1.0); }, 1},
        {"seek past the end", [](uint32_t c) { return audio_seek_seconds(c, 1.01); }, 0},
        {"seek far past the end", [](uint32_t c) { return audio_seek_seconds(c, 1e300); }, 0},
        {"seek to NaN", [](uint32_t c) { return audio_seek_seconds(c, std::nan("")); }, 0},
        {"seek on handle 0", [](uint32_t) { return audio_seek_seconds(0, 0.0); }, 0},
        {"not playing yet", [](uint32_t c) -> int { return audio_seek_seconds(c, 0.0) && audio_is_playing(c); }, 0},
        {"playing", [](uint32_t c) { return audio_play(c), audio_is_playing(c); }, 1},
        {"paused", [](uint32_t c) { return audio_pause(c), audio_is_playing(c); }, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(ch), c.result) << c.name;
    audio_release();
}

// Needs the real engine with an output device (SDL's dummy driver).
TEST_F(AudioBinding, BootOpensTheDeviceAndRaisesReady) {
    audio_set_library_path(LANTERN_ENGINE_FILE);
    set_env("SDL_AUDIODRIVER", "dummy");
    StderrCapture err;
    const auto t0 = Clock::now();
    EXPECT_EQ(audio_is_ready(), 0);
    EXPECT_EQ(audio_boot(nullptr), 0);
    EXPECT_GE(ms_since(t0), 49.0) << "the boot waits before it opens the device";
    EXPECT_EQ(audio_is_ready(), 1);
    EXPECT_EQ(audio_wait_ready(nullptr, AUDIO_WAIT_UNTIL_READY), 1);
    EXPECT_EQ(err.text(), "");
    audio_release();
    EXPECT_EQ(audio_is_ready(), 1) << "ready is never cleared";
}

}  // namespace
