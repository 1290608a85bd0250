// Fixtures for the engine's tests: WAV images and a tiny ProTracker module written byte by
// byte, polling helpers and environment overrides for SDL's audio drivers.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "support/os.h"

namespace fixture {

constexpr uint32_t RATE = 44100;

inline void put_u16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x & 0xFF));
    v.push_back(uint8_t(x >> 8));
}
inline void put_u32(std::vector<uint8_t>& v, uint32_t x) {
    for (int b = 0; b < 4; ++b) v.push_back(uint8_t((x >> (8 * b)) & 0xFF));
}
inline void put_id(std::vector<uint8_t>& v, const char* id) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(id[i]));
}
inline void set_u32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int b = 0; b < 4; ++b) v[at + b] = uint8_t((x >> (8 * b)) & 0xFF);
}

struct FmtFields {
    uint16_t tag = 1;
    uint16_t channels = 2;
    uint32_t rate = RATE;
    uint16_t bits = 16;
    int32_t byte_rate = -1;    // -1: derived
    int32_t block_align = -1;  // -1: derived
    uint32_t chunk_size = 16;
};

inline std::vector<uint8_t> fmt_chunk(const FmtFields& f) {
    std::vector<uint8_t> c;
    put_id(c, "fmt ");
    put_u32(c, f.chunk_size);
    const uint16_t align = f.block_align >= 0 ? uint16_t(f.block_align) : uint16_t(f.channels * f.bits / 8);
    put_u16(c, f.tag);
    put_u16(c, f.channels);
    put_u32(c, f.rate);
    put_u32(c, f.byte_rate >= 0 ? uint32_t(f.byte_rate) : f.rate * align);
    put_u16(c, align);
    put_u16(c, f.bits);
    while (c.size() < 8 + f.chunk_size) c.push_back(0);
    return c;
}

inline std::vector<uint8_t> data_chunk(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> c;
    put_id(c, "data");
    put_u32(c, uint32_t(samples.size() * 2));
    for (int16_t s : samples) put_u16(c, uint16_t(s));
    return c;
}

inline std::vector<uint8_t> chunk(const char* id, uint32_t size, uint8_t fill = 0x55) {
    std::vector<uint8_t> c;
    put_id(c, id);
    put_u32(c, size);
    c.insert(c.end(), size, fill);
    return c;
}

// RIFF/WAVE around the given chunks, with a correct RIFF size.
inline std::vector<uint8_t> riff(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> v;
    put_id(v, "RIFF");
    put_u32(v, 0);
    put_id(v, "WAVE");
    for (const auto& c : chunks) v.insert(v.end(), c.begin(), c.end());
    set_u32(v, 4, uint32_t(v.size() - 8));
    return v;
}

// Interleaved samples (frames × channels) as a plain 16-bit PCM WAV image.
inline std::vector<uint8_t> wav(const std::vector<int16_t>& samples, uint16_t channels = 2, uint32_t rate = RATE) {
    FmtFields f;
    f.channels = channels;
    f.rate = rate;
    return riff({fmt_chunk(f), data_chunk(samples)});
}

// Stereo noise from a fixed LCG, never 0 in the first frame so a capture can find its start.
inline std::vector<int16_t> noise(uint32_t frames, uint16_t channels = 2, uint32_t seed = 7) {
    std::vector<int16_t> s(size_t(frames) * channels);
    for (auto& x : s) {
        seed = seed * 1664525u + 1013904223u;
        x = int16_t(seed >> 16);
    }
    for (uint16_t c = 0; c < channels && !s.empty(); ++c)
        if (s[c] == 0) s[c] = 1;
    return s;
}

// A sine of the given amplitudes per channel, exactly periodic over a 2048-frame window with
// `cycles` periods in it, so it sits on FFT bin `cycles`.
inline std::vector<int16_t> sine(uint32_t frames, uint32_t cycles, double amp_left, double amp_right) {
    std::vector<int16_t> s(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const double v = std::sin(6.283185307179586 * cycles * (i % 2048) / 2048.0);
        s[2 * i] = int16_t(std::lround(amp_left * v));
        s[2 * i + 1] = int16_t(std::lround(amp_right * v));
    }
    return s;
}

// A 4-channel ProTracker module ("M.K."): one pattern, `rows` rows at `speed` ticks per row
// and 125 BPM, so it lasts rows × speed × 20 ms, then ends. Channel c plays a looped 32-byte
// waveform from row 0; with `busy` every channel retriggers a note every 4 rows.
inline std::vector<uint8_t> mod(int rows, int speed, bool busy = false) {
    std::vector<uint8_t> m(1084, 0);
    std::memcpy(m.data(), "lantern test", 12);
    uint8_t* smp = m.data() + 20;  // sample 1 header
    std::memcpy(smp, "wave", 4);
    smp[22] = 0;
    smp[23] = 16;  // length in words
    smp[25] = 64;  // volume
    smp[26] = 0;
    smp[27] = 0;   // loop start
    smp[28] = 0;
    smp[29] = 16;  // loop length in words
    for (int i = 1; i < 31; ++i) m[20 + 30 * i + 29] = 1;  // unused samples: no loop
    m[950] = 1;    // song length: one order
    m[951] = 127;
    m[952] = 0;    // order 0 plays pattern 0
    std::memcpy(m.data() + 1080, "M.K.", 4);

    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    auto cell = [&](int row, int ch, int sample, int period, int effect, int param) {
        uint8_t* c = pattern.data() + (row * 4 + ch) * 4;
        c[0] = uint8_t((sample & 0xF0) | ((period >> 8) & 0x0F));
        c[1] = uint8_t(period & 0xFF);
        c[2] = uint8_t(((sample & 0x0F) << 4) | (effect & 0x0F));
        c[3] = uint8_t(param);
    };
    const int periods[4] = {428, 339, 285, 214};
    for (int ch = 0; ch < 4; ++ch) cell(0, ch, 1, periods[ch], 0, 0);
    cell(0, 0, 1, periods[0], 0xF, speed);
    if (busy)
        for (int row = 4; row < rows; row += 4)
            for (int ch = 0; ch < 4; ++ch) cell(row, ch, 1, periods[(ch + row / 4) % 4], 0, 0);
    if (rows < 64) cell(rows - 1, 3, 0, 0, 0xD, 0);  // pattern break past the last order: song end
    m.insert(m.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 32; ++i) m.push_back(uint8_t(int8_t(i < 16 ? -100 + i * 12 : 100 - (i - 16) * 12)));
    return m;
}

// A 4-channel ProTracker module of `patterns` distinct patterns, each 64 rows at speed 6 and
// 125 BPM (a row is 120 ms, 5292 frames at RATE; a pattern 7.68 s). Channel 0 strikes a new note
// every row from a fixed LCG, so every stretch of the song sounds different from every other.
inline std::vector<uint8_t> long_mod(int patterns) {
    std::vector<uint8_t> m = mod(64, 6);
    m.resize(1084);
    m[950] = uint8_t(patterns);
    for (int p = 0; p < patterns; ++p) m[952 + p] = uint8_t(p);
    const int periods[] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360};
    uint32_t seed = 11;
    for (int p = 0; p < patterns; ++p) {
        std::vector<uint8_t> pattern(64 * 4 * 4, 0);
        for (int row = 0; row < 64; ++row) {
            seed = seed * 1664525u + 1013904223u;
            const int period = periods[(seed >> 24) % 16];
            uint8_t* c = pattern.data() + row * 16;
            c[0] = uint8_t((period >> 8) & 0x0F);
            c[1] = uint8_t(period & 0xFF);
            c[2] = uint8_t(1 << 4);
            c[3] = 0;
        }
        m.insert(m.end(), pattern.begin(), pattern.end());
    }
    for (int i = 0; i < 32; ++i) m.push_back(uint8_t(int8_t(i < 16 ? -100 + i * 12 : 100 - (i - 16) * 12)));
    return m;
}

// Polls every 2 ms until pred holds or the timeout passes; returns pred's last value.
inline bool wait_for(const std::function<bool()>& pred, int timeout_ms = 5000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return pred();
        SDL_Delay(2);
    }
    return true;
}

// Sets an environment variable for one scope, restoring what was there before.
struct EnvOverride {
    std::string name;
    std::string old;
    bool had = false;
    EnvOverride(const char* n, const std::string& value) : name(n) {
        if (const char* v = std::getenv(n)) {
            had = true;
            old = v;
        }
        set_env(n, value);
    }
    ~EnvOverride() {
        if (had)
            set_env(name.c_str(), old);
        else
            unset_env(name.c_str());
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;
};

// Paces SDL's disk driver: one device buffer written every delay_ms. SDL 2.26 on Windows answers
// every SDL_getenv from one shared buffer, so a delay read after the file name would rename the
// capture; there the driver keeps its own real-time pace.
inline std::unique_ptr<EnvOverride> disk_pace(int delay_ms) {
#if defined(_WIN32)
    (void)delay_ms;
    return nullptr;
#else
    return std::make_unique<EnvOverride>("SDL_DISKAUDIODELAY", std::to_string(delay_ms));
#endif
}

#if defined(_WIN32)
constexpr const char* NULL_FILE = "NUL";
#else
constexpr const char* NULL_FILE = "/dev/null";
#endif

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Interleaved 16-bit samples of a raw capture.
inline std::vector<int16_t> as_samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> s(bytes.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return s;
}

// Whether two renders of one module are the same piece of audio: to the bit, except under
// AddressSanitizer, where libopenmpt's output varies in a few samples from run to run (about one
// in a thousand; the release suite holds every comparison exact).
inline bool same_render(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    if (a.size() != b.size()) return false;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i] ? 1 : 0;
#if defined(__SANITIZE_ADDRESS__)
    return differing * 200 <= a.size();
#else
    return differing == 0;
#endif
}

}  // namespace fixture
