// Entry points called from several threads at once, as the player does (boot, loader, UI),
// and a BASS_Free that lands while the others are still calling.
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

#include "engine_session.h"

namespace {

// Runs the same round of engine calls from three threads, once with the engine up throughout and
// once with BASS_Free landing in the middle. Each thread makes its own channels and records their
// handles in its own slot, so the test needs no lock. The main thread reads those slots only after
// joining. Failures travel back as strings, which lets the second test ignore the errors it
// expects.
constexpr int THREADS = 3;

// One thread's round of every call on a fresh stream and module; returns a failure or "".
std::string round_of_calls(const std::vector<uint8_t>& wav, const std::vector<uint8_t>& module,
                           std::vector<uint32_t>& made) {
    float bins[1024];
    const uint32_t s = stream_from(wav);
    const uint32_t m = music_from(module);
    if (!s || !m) return "creation failed";
    made.push_back(s);
    made.push_back(m);
    // Both channels are left playing at the end of a round, so live channels pile up from round to
    // round.
    for (uint32_t h : {s, m}) {
        if (!BASS_ChannelPlay(h, 0)) return "play";
        const uint64_t len = length(h);
        if (position(h) > len) return "position beyond length";
        if (BASS_ChannelGetData(h, bins, BASS_DATA_FFT2048) != 4096) return "data";
        // The finite check is needed as well as the sign check, because a NaN compares false with
        // 0.
        for (float v : bins)
            if (!std::isfinite(v) || v < 0) return "fft value";
        if (BASS_ChannelBytes2Seconds(h, len) <= 0) return "seconds";
        // The mask rounds down to a whole 4-byte frame: the 17640-byte stream gives 2205, then
        // 2204.
        if (!BASS_ChannelSetPosition(h, len / 8 & ~3ull, BASS_POS_BYTE)) return "seek";
        if (!BASS_ChannelPause(h)) return "pause";
        if (!BASS_ChannelSetPosition(h, 0, BASS_POS_BYTE) || position(h) != 0) return "rewind";
        if (!BASS_ChannelPlay(h, 1)) return "restart";
    }
    return "";
}

class Threads : public EngineSession {};

TEST_F(Threads, SameCallsFromThreeThreads) {
    const auto& wav = keep(fixture::wav(fixture::noise(4410)));
    const auto module = fixture::mod(8, 3);
    std::vector<uint32_t> made[THREADS];
    std::string failure[THREADS];
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            // A thread stops at its first failure, so the string kept is the one that explains it.
            for (int i = 0; i < 40 && failure[t].empty(); ++i) failure[t] = round_of_calls(wav, module, made[t]);
        });
    for (auto& th : threads) th.join();
    std::set<uint32_t> unique;
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(failure[t], "") << "thread " << t;
        unique.insert(made[t].begin(), made[t].end());
        // No handle may have been dropped while the other threads were creating theirs.
        for (uint32_t h : made[t]) EXPECT_NE(length(h), UINT64_MAX);
    }
    // 3 threads, 40 rounds and 2 channels make 240 handles; a handle given out twice would shrink
    // the set.
    EXPECT_EQ(unique.size(), size_t(THREADS * 40 * 2));
}

TEST_F(Threads, FreeWhileOthersCallLeavesOnlyErrors) {
    const auto& wav = keep(fixture::wav(fixture::noise(4410)));
    const auto module = fixture::mod(8, 3);
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::vector<uint32_t> made[THREADS];
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            while (!stop.load()) {
                // The result is dropped because rounds that overlap or follow BASS_Free are bound
                // to fail.
                round_of_calls(wav, module, made[t]);
                rounds.fetch_add(1);
            }
        });
    // Ten rounds over all threads make sure that BASS_Free meets live channels and busy callers.
    ASSERT_TRUE(fixture::wait_for([&] { return rounds.load() >= 10; }));
    EXPECT_EQ(BASS_Free(), 1);
    // The threads keep calling into the freed engine for a while before they are told to stop.
    SDL_Delay(20);
    stop.store(true);
    for (auto& th : threads) th.join();
    // Handles from before BASS_Free must be dead, not merely stopped.
    for (int t = 0; t < THREADS; ++t)
        for (uint32_t h : made[t]) ASSERT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), UINT64_MAX);
    EXPECT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);  // TearDown frees it
}

}  // namespace
