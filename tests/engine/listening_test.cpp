// Listening controls through SDL's disk driver: a queued channel follows the one before it sample
// for sample, a channel queued to itself repeats, the volume scales the mix after it, and a seek
// lands where its audio really is.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "engine_session.h"

namespace {

using fixture::wait_for;

// What BASS_ChannelGetData returns on an error, and also once a decode channel has no more to
// give.
constexpr uint32_t DATA_ERROR = UINT32_MAX;
// 5,292 frames are 0.12 s at 44,100 Hz.
constexpr uint64_t ROW_FRAMES = 5292;  // fixture::long_mod's row at RATE

// The volume is set before BASS_Init and outlasts BASS_Free, so it would carry over into later
// tests. A destructor restores it even when an ASSERT leaves the test early.
struct VolumeGuard {
    ~VolumeGuard() { BASS_SetConfig(BASS_CONFIG_LANTERN_VOLUME, 100); }
};

bool playing(uint32_t h) { return BASS_ChannelIsActive(h) == BASS_ACTIVE_PLAYING; }
// Both halves are needed: a stopped channel may stand anywhere, and one at its last byte may still
// count as playing. Position and length are both UINT64_MAX for an unknown handle and so compare
// equal, so check the handle first.
bool at_end(uint32_t h) { return position(h) == length(h) && !playing(h); }

// Reads a decode channel to its end.
std::vector<int16_t> drain(uint32_t h) {
    std::vector<int16_t> out;
    std::vector<uint8_t> buf(1 << 16);
    // Only the error value ends the loop, not a short read, so a last block smaller than the
    // buffer is still kept. The vector grows by got / 2 because got counts bytes and a sample has
    // two.
    for (uint32_t got; (got = BASS_ChannelGetData(h, buf.data(), uint32_t(buf.size()))) != DATA_ERROR;) {
        const size_t at = out.size();
        out.resize(at + got / 2);
        std::memcpy(out.data() + at, buf.data(), got);
    }
    return out;
}

// A track as the tests play it and what it must sound like: a WAV stream gives its own samples,
// a module what the engine's own decode channel renders of it.
struct Track {
    // Channels play from these bytes, so a Track has to outlive its handles, up to BASS_Free.
    std::vector<uint8_t> image;
    bool module = false;
    std::vector<int16_t> expected;  // filled once the engine is up
};

Track stream_track(uint32_t frames, uint32_t seed) {
    Track t;
    const std::vector<int16_t> samples = fixture::noise(frames, 2, seed);
    t.image = fixture::wav(samples);
    t.expected = samples;
    return t;
}

Track module_track(int rows) {
    Track t;
    t.image = fixture::mod(rows, 3, true);
    t.module = true;
    return t;
}

// Needs the device open. A module is loaded twice: a decode channel is drained into expected, and
// a second channel starts untouched from frame 0 for playing. The drained one stays until
// BASS_Free.
uint32_t open_track(Track* t) {
    if (!t->module) return stream_from(t->image);
    const uint32_t dec = BASS_MusicLoad(1, t->image.data(), 0, uint32_t(t->image.size()),
                                        BASS_MUSIC_DECODE | BASS_MUSIC_PRESCAN, 0);
    t->expected = drain(dec);
    return music_from(t->image);
}

// Counts how many samples of b match a from `at` on, so b.size() means a full match. If a runs out
// first the count is smaller, and a short capture can never pass for a complete one.
size_t first_difference(const std::vector<int16_t>& a, size_t at, const std::vector<int16_t>& b) {
    size_t i = 0;
    while (i < b.size() && at + i < a.size() && a[at + i] == b[i]) ++i;
    return i;
}

TEST(Gapless, QueuedTrackFollowsSampleForSample) {
    struct Case {
        const char* name;
        Track first, second;
    };
    // The first tracks are no whole number of 1024-frame buffers: 11,025 frames are ten buffers
    // and 785 frames. The switch thus falls inside a buffer, where an engine that changed tracks
    // only between buffers would leave a gap.
    Case cases[] = {
        {"stream then module", stream_track(11025, 3), module_track(16)},
        {"module then stream", module_track(12), stream_track(8000, 5)},
        {"module then module", module_track(12), module_track(16)},
        {"stream then stream", stream_track(9001, 3), stream_track(7000, 9)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before BASS_Init so that the device opens on the file. It goes at the end of each
        // round, after BASS_Free, and takes the file with it, so the next case starts on a new
        // one.
        DiskCapture capture("gapless", 16);
        ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
        const uint32_t a = open_track(&c.first);
        const uint32_t b = open_track(&c.second);
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        // Queued before play, so that the first track cannot reach its end with nothing behind it.
        ASSERT_EQ(LANTERN_ChannelQueue(a, b), 1);
        ASSERT_EQ(BASS_ChannelPlay(a, 0), 1);
        EXPECT_TRUE(wait_for([&] { return at_end(b); }, 20000));
        EXPECT_TRUE(at_end(a));
        // The device has to be closed before the capture is read, or its tail could still be on
        // the way to the file.
        BASS_Free();

        const std::vector<int16_t> got = capture.samples();
        // Tracks may open with zeros of their own, which cannot be told from the device's silence.
        // With 10 such samples and the first sound at 2058, the track began at 2048.
        const size_t lead_a = first_sound(c.first.expected);
        const size_t lead_b = first_sound(c.second.expected);
        const size_t heard = first_sound(got);
        ASSERT_NE(heard, std::string::npos);
        // These are unsigned, so without this the subtraction below could wrap to a huge index.
        ASSERT_GE(heard, lead_a);
        const size_t start = heard - lead_a;  // where the first track's frame 0 reached the device
        // Counted in samples, not frames: a first track of 11,025 frames puts the seam 22,050
        // samples after start.
        const size_t seam = start + c.first.expected.size();
        ASSERT_GE(got.size(), seam + c.second.expected.size());
        EXPECT_EQ(first_difference(got, start, c.first.expected), c.first.expected.size());
        EXPECT_EQ(first_difference(got, seam, c.second.expected), c.second.expected.size());
        // Halved to turn samples into frames. One buffer of silence at the seam would show as
        // 1024, and a second track that sounds too early as a negative number.
        const long between = (long(first_sound(got, seam)) - long(seam) - long(lead_b)) / 2;
        std::printf("[ figures  ] %s: frames between tracks: %ld\n", c.name, between);
        EXPECT_EQ(between, 0);
    }
}

TEST(Gapless, QueueToItselfRepeatsOnceBackToBack) {
    struct Case {
        const char* name;
        Track track;
    };
    Case cases[] = {{"stream", stream_track(6000, 21)}, {"module", module_track(12)}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskCapture capture("repeat", 16);
        ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
        const uint32_t h = open_track(&c.track);
        ASSERT_EQ(LANTERN_ChannelQueue(h, h), 1);
        ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
        // One-shot: after the repeat the channel ends as any other.
        EXPECT_TRUE(wait_for([&] { return at_end(h); }, 20000));
        BASS_Free();

        const std::vector<int16_t>& once = c.track.expected;
        const std::vector<int16_t> got = capture.samples();
        const size_t heard = first_sound(got);
        ASSERT_NE(heard, std::string::npos);
        // As with two tracks, the zeros the track opens with are taken off to find its frame 0.
        const size_t start = heard - first_sound(once);
        ASSERT_GE(got.size(), start + 2 * once.size());
        EXPECT_EQ(first_difference(got, start, once), once.size());
        EXPECT_EQ(first_difference(got, start + once.size(), once), once.size());
        // Silence after the second pass shows that the queue entry was used up by the repeat and
        // did not renew itself.
        EXPECT_EQ(first_sound(got, start + 2 * once.size()), std::string::npos) << "it plays twice, not more";
    }
}

TEST(Gapless, QueueIsRefusedOrCancelledCleanly) {
    set_env("SDL_AUDIODRIVER", "dummy", false);
    ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
    const auto image = fixture::wav(fixture::noise(4410, 2));
    // Two channels over one image, each with a position of its own. The image is a local of the
    // test and lives past BASS_Free.
    const uint32_t a = stream_from(image);
    const uint32_t b = stream_from(image);
    const uint32_t dec = BASS_StreamCreateFile(1, image.data(), 0, image.size(), BASS_STREAM_DECODE);
    struct Case {
        const char* name;
        uint32_t handle, next;
        int result;
    };
    // Adding 1 << 10 keeps the low ten bits of a live handle but makes it another, unknown one.
    // Every row before the last is refused, so the last also shows that cancelling succeeds with
    // nothing queued.
    const Case cases[] = {
        {"unknown handle", a + (1u << 10), b, 0}, {"unknown next", a, b + (1u << 10), 0}, {"handle 0", 0, b, 0},
        {"decode channel queued", a, dec, 0},      {"decode channel queuing", dec, a, 0}, {"cancel", a, 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(LANTERN_ChannelQueue(c.handle, c.next), c.result) << c.name;

    // Cancelled, stopped or paused before the end: nothing follows.
    struct Undo {
        const char* name;
        void (*apply)(uint32_t a);
    };
    const Undo undos[] = {
        {"cancel", [](uint32_t h) { LANTERN_ChannelQueue(h, 0); }},
        {"stop", [](uint32_t h) { BASS_ChannelStop(h); BASS_ChannelPlay(h, 0); }},
    };
    for (const Undo& u : undos) {
        SCOPED_TRACE(u.name);
        // The round before left a at its end, so it has to be rewound to play again. b is put at 0
        // so that any movement shows below.
        ASSERT_EQ(BASS_ChannelSetPosition(a, 0, BASS_POS_BYTE), 1);
        ASSERT_EQ(BASS_ChannelSetPosition(b, 0, BASS_POS_BYTE), 1);
        ASSERT_EQ(LANTERN_ChannelQueue(a, b), 1);
        ASSERT_EQ(BASS_ChannelPlay(a, 0), 1);
        // This has to come before a runs out: its 4,410 frames give 0.1 s at 44,100 Hz.
        u.apply(a);
        EXPECT_TRUE(wait_for([&] { return at_end(a); }));
        // Leaves time for a switch that comes late, which a check made right at a's end would
        // miss.
        SDL_Delay(50);
        EXPECT_FALSE(playing(b));
        EXPECT_EQ(position(b), 0u);
    }
    // Paused, the queue waits: resumed, the switch still comes.
    ASSERT_EQ(BASS_ChannelSetPosition(a, 0, BASS_POS_BYTE), 1);
    // Queued afresh, since each round above ended with the queue undone.
    ASSERT_EQ(LANTERN_ChannelQueue(a, b), 1);
    ASSERT_EQ(BASS_ChannelPlay(a, 0), 1);
    ASSERT_EQ(BASS_ChannelPause(a), 1);
    EXPECT_FALSE(playing(b));
    ASSERT_EQ(BASS_ChannelPlay(a, 0), 1);
    EXPECT_TRUE(wait_for([&] { return at_end(b); }));
    EXPECT_TRUE(at_end(a));
    BASS_Free();
}

// Queues taken and re-made while other threads seek, pause, stop and restart the same channels:
// every position stays inside its channel, and the engine frees cleanly (TSan watches the rest).
TEST(Gapless, QueuesUnderConcurrentTransport) {
    set_env("SDL_AUDIODRIVER", "dummy", false);
    ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
    // 700 frames last about 16 ms, so the channels keep running out and switches keep happening
    // while the other calls come in.
    const auto wav = fixture::wav(fixture::noise(700, 2));
    const auto module = fixture::mod(2, 1);
    std::vector<uint32_t> handles;
    for (int i = 0; i < 3; ++i) {
        handles.push_back(stream_from(wav));
        handles.push_back(music_from(module));
    }
    for (uint32_t h : handles) ASSERT_NE(h, 0u);
    std::atomic<bool> stop{false};
    // The seed is a copy in each thread, and handles is only read once the threads run, so neither
    // needs a lock. Fixed seeds give the same run of choices each time; only the interleaving
    // differs.
    auto worker = [&](uint32_t seed, bool transport) {
        while (!stop.load()) {
            seed = seed * 1664525u + 1013904223u;
            // The low bits of such a generator repeat after a few steps, so the choices are taken
            // from higher ones.
            const uint32_t h = handles[(seed >> 8) % handles.size()];
            const uint32_t other = handles[(seed >> 16) % handles.size()];
            // One thread draws 0 to 4, the transport calls, and the other 5 or 6, the queue calls.
            // In case 5 both picks can be the same channel, which is then queued to itself.
            switch (transport ? (seed >> 24) % 5 : 5 + (seed >> 24) % 2) {
                // Goes to an eighth of the length, 7/8 at most, cut down to a whole four-byte
                // frame: 3/8 of 2,800 bytes is 1,050, which becomes 1,048.
                case 0: BASS_ChannelSetPosition(h, (length(h) * ((seed >> 4) % 8) / 8) & ~3ull, BASS_POS_BYTE); break;
                case 1: BASS_ChannelPause(h); break;
                case 2: BASS_ChannelStop(h); break;
                case 3: BASS_ChannelPlay(h, 1); break;
                case 4: BASS_ChannelPlay(h, 0); break;
                case 5: LANTERN_ChannelQueue(h, other); break;
                default: LANTERN_ChannelQueue(h, h); break;
            }
            SDL_Delay(1);
        }
    };
    std::thread queues(worker, 1u, false);
    std::thread transport(worker, 2u, true);
    for (int i = 0; i < 200; ++i) {
        for (uint32_t h : handles) ASSERT_LE(position(h), length(h));
        SDL_Delay(5);
    }
    stop.store(true);
    // Both threads use locals of this test and live handles, so they must be done before the
    // channels are freed.
    queues.join();
    transport.join();
    EXPECT_EQ(BASS_Free(), 1);
}

TEST(Volume, ScalesTheMixAfterClipping) {
    VolumeGuard restore;
    const std::vector<int16_t> noise = fixture::noise(8820, 2, 13);
    const auto noise_image = fixture::wav(noise);
    // One such stream fits in 16 bits, but two add up to 40,000 and clip at 32,767.
    const auto loud_image = fixture::wav(std::vector<int16_t>(2 * 4410, 20000));
    struct Case {
        uint32_t percent;
        double scale;
    };
    for (const Case& c : {Case{100, 1.0}, Case{50, 0.5}, Case{0, 0.0}}) {
        SCOPED_TRACE(c.percent);
        ASSERT_EQ(BASS_SetConfig(BASS_CONFIG_LANTERN_VOLUME, c.percent), 1);
        DiskCapture capture("volume", 2);
        ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
        // Decode channels (the export) are never scaled.
        const uint32_t dec = BASS_StreamCreateFile(1, noise_image.data(), 0, noise_image.size(), BASS_STREAM_DECODE);
        EXPECT_EQ(drain(dec), noise);
        // A lone stream, then two loud ones that clip where they overlap.
        const uint32_t lone = stream_from(noise_image);
        ASSERT_EQ(BASS_ChannelPlay(lone, 0), 1);
        // The lone stream must be over before the loud ones start, or its samples would be mixed
        // with theirs and match nothing.
        EXPECT_TRUE(wait_for([&] { return at_end(lone); }));
        const uint32_t loud[2] = {stream_from(loud_image), stream_from(loud_image)};
        for (uint32_t h : loud) ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
        EXPECT_TRUE(wait_for([&] { return at_end(loud[0]) && at_end(loud[1]); }));
        BASS_Free();

        const std::vector<int16_t> got = capture.samples();
        const size_t start = first_sound(got);
        // At volume 0 the whole capture is silent, so there is no start to compare from.
        if (c.percent == 0) {
            EXPECT_EQ(start, std::string::npos);
            continue;
        }
        ASSERT_NE(start, std::string::npos);
        ASSERT_GE(got.size(), start + noise.size());
        size_t off = 0;
        // One step of slack leaves the rounding open: half of 101 is 50.5, and both 50 and 51
        // pass.
        for (size_t i = 0; i < noise.size(); ++i) off += std::fabs(got[start + i] - noise[i] * c.scale) > 1.0 ? 1 : 0;
        EXPECT_EQ(off, 0u) << "samples more than one step from " << c.scale << " of the stream";
        // Full volume gets no slack, since it has to leave the samples as they are.
        if (c.percent == 100) {
            EXPECT_EQ(first_difference(got, start, noise), noise.size());
        }
        // After the lone stream: one loud stream scaled, or the clipped sum scaled (not the sum of
        // scaled streams, which would not clip).
        const int16_t one = int16_t(20000 * int32_t(c.percent) / 100);
        const int16_t clipped = int16_t(32767 * int32_t(c.percent) / 100);
        size_t both = 0;
        size_t other = 0;
        for (size_t i = start + noise.size(); i < got.size(); ++i) {
            both += got[i] == clipped ? 1 : 0;
            other += got[i] != 0 && got[i] != one && got[i] != clipped ? 1 : 0;
        }
        EXPECT_EQ(other, 0u);
        // Without a clipped sample the two streams never overlapped and the check above would
        // prove nothing.
        EXPECT_GT(both, 0u);
    }
}

// Normalised correlation of two equally long stretches.
double correlation(const int16_t* a, const int16_t* b, size_t n) {
    // Dividing by both energies makes the result independent of loudness: 1 for the same shape, -1
    // for its inverse. A silent stretch would divide by zero and gives 0 instead.
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

TEST(Seek, LandsOnTheRowAndRefusesBeyondTheEnd) {
    set_env("SDL_AUDIODRIVER", "dummy", false);
    ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
    const auto image = fixture::long_mod(9);
    const auto wav = fixture::wav(fixture::noise(44100 * 3, 2));
    const uint32_t module = music_from(image);
    const uint32_t decode = BASS_MusicLoad(1, image.data(), 0, uint32_t(image.size()),
                                           BASS_MUSIC_DECODE | BASS_MUSIC_PRESCAN, 0);
    const uint32_t stream = stream_from(wav);
    // Makes sure that the 60.05 s cases lie inside the module.
    ASSERT_GT(length(module), 61ull * fixture::RATE * 4);
    struct Case {
        const char* name;
        uint32_t handle;
        double seconds;
        bool rows;  // a module: lands on the start of the row
    };
    const Case cases[] = {
        {"module, 13.33 s", module, 13.33, true}, {"module, 60.05 s", module, 60.05, true},
        {"module at 0.5 s", module, 0.5, true},   {"decode, 60.05 s", decode, 60.05, true},
        {"stream, 1.234 s", stream, 1.234, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t target = uint64_t(std::llround(c.seconds * fixture::RATE));
        ASSERT_EQ(BASS_ChannelSetPosition(c.handle, target * 4, BASS_POS_BYTE), 1);
        uint64_t landed;
        // A decode channel moves only when read, so its landing is found by reading 4096 bytes,
        // 1024 frames, and taking them off the new position.
        if (c.handle == decode) {
            std::vector<uint8_t> buf(4096);
            ASSERT_EQ(BASS_ChannelGetData(decode, buf.data(), 4096), 4096u);
            landed = position(decode) / 4 - 1024;
        } else {
            // The position may show the request until the engine has carried out the seek. The
            // result is ignored on purpose: a stream lands exactly on its target and never moves
            // off it, so the wait simply runs out.
            wait_for([&] { return position(c.handle) != target * 4; }, 500);
            landed = position(c.handle) / 4;
        }
        if (c.rows) {
            // Either neighbouring row will do: 60.05 s lies between the rows at 60.00 s and 60.12
            // s.
            EXPECT_LT(std::llabs(int64_t(landed) - int64_t(target)), int64_t(ROW_FRAMES)) << "within a row";
            EXPECT_EQ(landed % ROW_FRAMES, 0u) << "on a row's start";
            std::printf("[ figures  ] %s: landed %.3f s\n", c.name, double(landed) / fixture::RATE);
        } else {
            EXPECT_EQ(landed, target);
        }
        EXPECT_FALSE(playing(c.handle));
    }
    for (uint32_t h : {module, stream}) {
        EXPECT_EQ(BASS_ChannelSetPosition(h, length(h) + 4, BASS_POS_BYTE), 0) << "beyond the end";
        // The length itself is the last position allowed, and going there ends the channel without
        // its ever having played.
        EXPECT_EQ(BASS_ChannelSetPosition(h, length(h), BASS_POS_BYTE), 1) << "the end itself";
        EXPECT_TRUE(at_end(h));
    }
    BASS_Free();
}

// Mid-play seeks: what the device gets after the seek is the track from where it landed.
TEST(Seek, MidPlayResumesWhereItLanded) {
    struct Case {
        const char* name;
        bool module;
        double seconds;
    };
    for (const Case& c : {Case{"stream", false, 1.5}, Case{"module", true, 60.05}}) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> noise = fixture::noise(44100 * 2, 2, 17);
        noise.back() = noise.back() == 0 ? 1 : noise.back();  // the capture's end is found by it
        const auto image = c.module ? fixture::long_mod(8) : fixture::wav(noise);
        DiskCapture capture("seek", 12);
        ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
        const uint32_t h = c.module ? music_from(image) : stream_from(image);
        const uint64_t target = uint64_t(std::llround(c.seconds * fixture::RATE));
        // The reference: the whole track from 0, and the track decoded from the same seek.
        std::vector<int16_t> whole = noise;
        std::vector<int16_t> from_seek;
        if (!c.module) {
            // Two samples to a frame: 1.5 s is frame 66,150, so the rest starts at sample 132,300.
            from_seek.assign(noise.begin() + long(2 * target), noise.end());
        } else {
            const uint32_t full = BASS_MusicLoad(1, image.data(), 0, uint32_t(image.size()), BASS_MUSIC_DECODE, 0);
            whole = drain(full);
            const uint32_t dec = BASS_MusicLoad(1, image.data(), 0, uint32_t(image.size()), BASS_MUSIC_DECODE, 0);
            // The same seek on a decode channel gives the expected audio from wherever the module
            // really lands, which need not be the target.
            ASSERT_EQ(BASS_ChannelSetPosition(dec, target * 4, BASS_POS_BYTE), 1);
            from_seek = drain(dec);
        }
        ASSERT_EQ(BASS_ChannelPlay(h, 0), 1);
        // Waits for more than 8,192 frames, so that the seek meets a channel well into playing.
        ASSERT_TRUE(wait_for([&] { return position(h) > 8192 * 4; }));
        ASSERT_EQ(BASS_ChannelSetPosition(h, target * 4, BASS_POS_BYTE), 1);
        ASSERT_TRUE(wait_for([&] { return position(h) != target * 4; }, 1000));
        const uint64_t reported = position(h) / 4;  // the landing, or a little past it already
        EXPECT_TRUE(wait_for([&] { return at_end(h); }, 30000));
        BASS_Free();

        const std::vector<int16_t> got = capture.samples();
        // Found from the back, since the seek comes at no fixed place in the capture. Trailing
        // zeros are the device's silence after the track.
        size_t end = got.size();
        while (end > 0 && got[end - 1] == 0) --end;
        ASSERT_GE(end, from_seek.size());
        // The capture of the seek's audio, up to the end (a silent last sample or two aside).
        const size_t window = std::min<size_t>(2 * 8192, from_seek.size());
        // The seek's audio runs to the end of the track, so its length counted back from the end
        // says where it begins.
        const size_t guess = end - from_seek.size();
        size_t after = guess;
        // Below -1, the least a correlation can be, so the first place tried is always taken.
        double corr = -2;
        // Tries 128 samples to either side, for zeros trimmed off the track's own end. Steps of
        // two move by whole frames and keep left and right apart.
        for (size_t at = guess > 128 ? guess - 128 : 0; at <= guess + 128 && at + window <= got.size(); at += 2) {
            const double r = correlation(got.data() + at, from_seek.data(), window);
            if (r > corr) {
                corr = r;
                after = at;
            }
        }
        std::printf("[ figures  ] %s: correlation with the track decoded from %.2f s: %.4f\n", c.name, c.seconds, corr);
        EXPECT_GT(corr, 0.99);
        // Where the audio really is: the stretch of the whole track it matches best, near the landing.
        const uint64_t landing = whole.size() / 2 - from_seek.size() / 2;
        size_t best = 0;
        double best_corr = -2;
        // One row to either side, held at 0 so that the unsigned subtraction cannot wrap.
        const size_t lo = landing > ROW_FRAMES ? landing - ROW_FRAMES : 0;
        for (size_t f = lo; f <= landing + ROW_FRAMES && 2 * f + window <= whole.size(); ++f) {
            const double r = correlation(got.data() + after, whole.data() + 2 * f, window);
            if (r > best_corr) {
                best_corr = r;
                best = f;
            }
        }
        // Positive when the audio lies later than the landing: 441 frames at 44,100 Hz are 10 ms.
        const double error_ms = (double(best) - double(landing)) * 1000.0 / fixture::RATE;
        std::printf("[ figures  ] %s: asked %.3f s, reported %.3f s, audio at %.3f s: landing error %.3f ms\n", c.name,
                    c.seconds, double(reported) / fixture::RATE, double(best) / fixture::RATE, error_ms);
        // Playing goes on between the seek and the reading, so the position may be up to 4,096
        // frames past the landing, four buffers of 1024, but never before it.
        EXPECT_LE(reported, landing + 4096) << "reported where it landed (or a callback on)";
        EXPECT_GE(reported, landing);
        EXPECT_LT(std::fabs(error_ms), 1000.0 * ROW_FRAMES / fixture::RATE);
        if (!c.module) {
            // Noise matches itself only at the right frame, so a stream is held to the exact
            // target, while a module may be off by less than a row.
            EXPECT_EQ(best, target);
        }
    }
}

}  // namespace
