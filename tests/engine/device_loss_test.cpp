// A device lost under a playing engine (its sound server died) and found again: channels hold
// still while no device plays and carry on sample for sample once one opens. The device here is
// a stand-in that plays only when the test pulls, behind a server the test stops and starts.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>

#include "engine_internal.h"
#include "engine_session.h"

namespace {

using fixture::wait_for;

constexpr SDL_AudioDeviceID FAKE_ID = 2;  // every open gets the same id, as SDL may hand out
constexpr uint32_t BLOCK = DEVICE_SAMPLES;

struct FakeDevice {
    std::mutex device_lock;  // held while a callback runs, as SDL's device lock is
    std::atomic<bool> server_up{true};
    std::atomic<bool> lost{false};
    std::atomic<SDL_AudioDeviceID> id{0};
    std::atomic<bool> started{false};
    SDL_AudioCallback callback = nullptr;
    void* userdata = nullptr;
    std::atomic<int> attempts{0};
    std::atomic<int> opens{0};
    std::atomic<int> closes{0};
    std::atomic<int> misuse{0};  // opened twice, or closed what was not open
    std::atomic<int> start_delay_ms{0};  // how long unpausing takes

    static FakeDevice* of(void* ctx) { return static_cast<FakeDevice*>(ctx); }
    static SDL_AudioDeviceID open(void* ctx, const SDL_AudioSpec* want) {
        FakeDevice* f = of(ctx);
        ++f->attempts;
        if (!f->server_up) return 0;
        std::lock_guard<std::mutex> hold(f->device_lock);
        if (f->id != 0) ++f->misuse;
        f->callback = want->callback;
        f->userdata = want->userdata;
        f->lost = false;
        f->started = false;
        f->id = FAKE_ID;
        ++f->opens;
        return FAKE_ID;
    }
    static void close(void* ctx, SDL_AudioDeviceID id) {
        FakeDevice* f = of(ctx);
        std::lock_guard<std::mutex> hold(f->device_lock);
        if (f->id != id) ++f->misuse;
        f->id = 0;
        f->started = false;
        ++f->closes;
    }
    static SDL_AudioStatus status(void* ctx, SDL_AudioDeviceID id) {
        FakeDevice* f = of(ctx);
        if (f->id != id || f->lost) return SDL_AUDIO_STOPPED;
        return f->started ? SDL_AUDIO_PLAYING : SDL_AUDIO_PAUSED;
    }
    static void start(void* ctx, SDL_AudioDeviceID) {
        SDL_Delay(Uint32(of(ctx)->start_delay_ms.load()));
        of(ctx)->started = true;
    }
    static void lock(void* ctx, SDL_AudioDeviceID) { of(ctx)->device_lock.lock(); }
    static void unlock(void* ctx, SDL_AudioDeviceID) { of(ctx)->device_lock.unlock(); }

    DeviceOps ops() {
        DeviceOps o;
        o.ctx = this;
        o.open = open;
        o.close = close;
        o.status = status;
        o.start = start;
        o.lock = lock;
        o.unlock = unlock;
        return o;
    }

    // The server dies: the device reports stopped but, like SDL's, goes on calling back.
    void lose() {
        server_up = false;
        lost = true;
    }
    // One device buffer as the hardware would take it; empty when no device is open.
    std::vector<int16_t> pull() {
        std::lock_guard<std::mutex> hold(device_lock);
        if (id == 0 || !started) return {};
        std::vector<int16_t> out(BLOCK * 2);
        callback(userdata, reinterpret_cast<uint8_t*>(out.data()), int(out.size() * 2));
        return out;
    }
};

Channel* channel_of(uint32_t h) { return engine_instance()->slots[h & SLOT_MASK].load(); }

// Waits until the decoder has rendered what the next pull takes from a playing module.
void wait_rendered(uint32_t h) {
    Channel* ch = channel_of(h);
    if (ch->kind != CHANNEL_MODULE) return;
    ASSERT_TRUE(wait_for([&] {
        const uint64_t s = ch->state.load();
        const uint64_t ring = ch->module->ring_word.load();
        const uint64_t need = std::min<uint64_t>(BLOCK, ch->length - state_pos(s));
        return state_gen(ring) == state_gen(s) && state_pos(ring) >= state_pos(s) + need;
    }));
}

std::vector<float> spectrum(uint32_t h) {
    std::vector<float> bins(FFT_BINS);
    EXPECT_EQ(BASS_ChannelGetData(h, bins.data(), BASS_DATA_FFT2048), FFT_BINS * 4);
    return bins;
}

class DeviceLoss : public DummyDriver {
protected:
    FakeDevice fake;
    void SetUp() override {
        DummyDriver::SetUp();
        engine_instance()->device_ops = fake.ops();
    }
    void TearDown() override {
        BASS_Free();
        engine_instance()->device_ops = sdl_device_ops();
        EXPECT_EQ(fake.opens, fake.closes) << "every device opened was closed";
        EXPECT_EQ(fake.misuse, 0);
    }
    // Pulls `blocks` buffers while `h` is the one channel playing, appending to `heard`.
    void play_blocks(uint32_t h, int blocks, std::vector<int16_t>* heard) {
        for (int i = 0; i < blocks; ++i) {
            wait_rendered(h);
            const std::vector<int16_t> got = fake.pull();
            ASSERT_EQ(got.size(), BLOCK * 2u);
            heard->insert(heard->end(), got.begin(), got.end());
        }
    }
    // Kills the server, checks that nothing moves while the engine keeps trying, and lets
    // `while_lost` act on the channels before the server comes back.
    void outage(const std::vector<uint32_t>& handles, const std::function<void()>& while_lost) {
        const int closes = fake.closes;
        const int opens = fake.opens;
        std::vector<uint64_t> held;
        std::vector<std::vector<float>> pictures;
        for (uint32_t h : handles) held.push_back(position(h));
        for (uint32_t h : handles) pictures.push_back(spectrum(h));
        fake.lose();
        for (int i = 0; i < 3; ++i) {
            const std::vector<int16_t> scratch = fake.pull();
            EXPECT_TRUE(std::all_of(scratch.begin(), scratch.end(), [](int16_t s) { return s == 0; }));
        }
        ASSERT_TRUE(wait_for([&] { return fake.closes == closes + 1; }, 1000)) << "the dead device is closed";
        const int attempts = fake.attempts;
        SDL_Delay(600);
        EXPECT_GE(fake.attempts - attempts, 2) << "reopened on a timer";
        while_lost();
        for (size_t i = 0; i < handles.size(); ++i) {
            EXPECT_EQ(position(handles[i]), held[i]);
            EXPECT_EQ(spectrum(handles[i]), pictures[i]);
        }
        fake.server_up = true;
        ASSERT_TRUE(wait_for([&] { return fake.opens == opens + 1 && fake.started; }, 1000));
    }
};

TEST_F(DeviceLoss, ChannelsHoldAndResumeSampleExact) {
    struct Case {
        const char* name;
        int losses;
        bool paused_over_it;  // the channel was paused before the loss and is played after
        bool track_change;    // while lost: the stream pauses and a module starts
    };
    const Case cases[] = {
        {"lost while playing", 1, false, false},
        {"lost while paused", 1, true, false},
        {"lost during a track change", 1, false, true},
        {"lost twice", 2, false, false},
    };
    const std::vector<int16_t> noise = fixture::noise(fixture::RATE * 2);
    const auto& wav = keep(fixture::wav(noise));
    const auto image = fixture::mod(16, 3, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
        std::vector<int16_t> module_ref(size_t(BLOCK) * 2 * 8);
        {
            const uint32_t d = BASS_MusicLoad(1, image.data(), 0, uint32_t(image.size()), BASS_MUSIC_DECODE, 0);
            ASSERT_EQ(BASS_ChannelGetData(d, module_ref.data(), uint32_t(module_ref.size() * 2)), module_ref.size() * 2);
        }
        const uint32_t stream = stream_from(wav);
        const uint32_t module = music_from(image);
        ASSERT_EQ(BASS_ChannelPlay(stream, 0), 1);
        std::vector<int16_t> stream_heard;
        std::vector<int16_t> module_heard;
        play_blocks(stream, 5, &stream_heard);
        for (int loss = 0; loss < c.losses; ++loss) {
            if (c.paused_over_it) {
                ASSERT_EQ(BASS_ChannelPause(stream), 1);
            }
            outage({stream, module}, [&] {
                if (!c.track_change) return;
                EXPECT_EQ(BASS_ChannelPause(stream), 1);
                EXPECT_EQ(BASS_ChannelPlay(module, 1), 1);
            });
            if (c.paused_over_it) {
                const uint64_t held = position(stream);
                EXPECT_EQ(fake.pull(), std::vector<int16_t>(BLOCK * 2, 0)) << "paused stays paused";
                EXPECT_EQ(position(stream), held);
                ASSERT_EQ(BASS_ChannelPlay(stream, 0), 1);
            }
            if (c.track_change)
                play_blocks(module, 8, &module_heard);
            else
                play_blocks(stream, 4, &stream_heard);
        }
        EXPECT_EQ(position(stream), stream_heard.size() * 2);
        EXPECT_TRUE(std::equal(stream_heard.begin(), stream_heard.end(), noise.begin())) << "continues where it broke off";
        EXPECT_EQ(module_heard, c.track_change ? module_ref : std::vector<int16_t>{});
        ASSERT_EQ(BASS_Free(), 1);
    }
}

TEST_F(DeviceLoss, DeviceStillStartingIsNotLost) {
    fake.start_delay_ms = 300;  // the watcher looks while the device is still paused
    ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
    SDL_Delay(400);
    EXPECT_EQ(fake.opens, 1);
    EXPECT_EQ(fake.closes, 0);
}

TEST_F(DeviceLoss, NeverComingBackHoldsAndShutsDownQuickly) {
    const auto& wav = keep(fixture::wav(fixture::noise(fixture::RATE)));
    ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
    const uint32_t h = stream_from(wav);
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    std::vector<int16_t> heard;
    play_blocks(h, 2, &heard);
    fake.lose();
    ASSERT_TRUE(wait_for([&] { return fake.closes == 1; }, 1000));
    const int attempts = fake.attempts;
    SDL_Delay(1100);
    EXPECT_GE(fake.attempts - attempts, 4) << "tried at least every 250 ms or so";
    EXPECT_EQ(position(h), heard.size() * 2);
    EXPECT_EQ(BASS_ChannelPause(h), 1);  // the transport still answers
    EXPECT_EQ(BASS_ChannelPlay(h, 0), 1);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(BASS_Free(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
    const int after_free = fake.attempts;
    SDL_Delay(300);
    EXPECT_EQ(fake.attempts, after_free) << "nothing retries after BASS_Free";
}

TEST_F(DeviceLoss, FreeRightAfterTheLossOrTheReturn) {
    // Shutdown lands while the loss is being noticed, while reopening waits, and just after the
    // device came back.
    for (int delay_ms : {0, 40, 150, 400}) {
        SCOPED_TRACE(delay_ms);
        fake.server_up = true;
        ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
        fake.lose();
        SDL_Delay(Uint32(delay_ms / 2));
        fake.server_up = delay_ms >= 150;
        SDL_Delay(Uint32(delay_ms / 2));
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_EQ(BASS_Free(), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
        EXPECT_EQ(fake.opens, fake.closes);
        EXPECT_EQ(fake.id, 0u);
    }
}

TEST_F(DeviceLoss, InitFailsQuicklyWhileNoDeviceOpens) {
    fake.server_up = false;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_EQ(fake.attempts, 20);
    EXPECT_EQ(BASS_Free(), 0);
    fake.server_up = true;
    ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
    const auto& wav = keep(fixture::wav(fixture::noise(4096)));
    const uint32_t h = stream_from(wav);
    ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
    std::vector<int16_t> heard;
    play_blocks(h, 1, &heard);
    EXPECT_EQ(position(h), BLOCK * 4u);
}

// The player retries BASS_Init every half second while no device opens: through SDL itself, each
// failing call must be quick and leave nothing behind (the sanitizer builds check the latter).
TEST(DeviceAbsent, RepeatedFailingInitIsQuick) {
    fixture::EnvOverride broken("SDL_AUDIODRIVER", "no-such-driver");
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
    EXPECT_EQ(BASS_Free(), 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

}  // namespace
