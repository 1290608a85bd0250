// A busier ProTracker module than the tests' fixture, for timing renders: eight channels
// ("8CHN"), four looped waveforms, a note on most rows of every channel with vibrato and
// volume slides, 16 patterns at speed 6 (about 123 s). Written byte by byte, deterministic.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// Builds a complete eight-channel module in one zero-filled buffer: headers, order table, pattern
// cells, then sample data. A fixed-seed generator picks the notes and effects and afterwards fills
// the noise sample, so adding, dropping or reordering a draw changes everything that follows it.
// Keep patterns within 1 to 128, because the order table ends at byte 1079, right before the tag.
inline std::vector<uint8_t> make_dense_mod(int patterns = 16) {
    constexpr int CHANNELS = 8, ROWS = 64, SAMPLES = 4;
    constexpr size_t HEADER = 1084, PATTERN = ROWS * CHANNELS * 4;
    constexpr uint16_t SAMPLE_WORDS = 1024;
    std::vector<uint8_t> mod(HEADER + PATTERN * size_t(patterns) + SAMPLES * SAMPLE_WORDS * 2u, 0);

    std::memcpy(mod.data(), "lantern bench", 13);
    for (int s = 0; s < 31; ++s) {
        uint8_t* h = mod.data() + 20 + 30 * s;
        if (s < SAMPLES) {
            h[22] = SAMPLE_WORDS >> 8;
            h[23] = SAMPLE_WORDS & 0xFF;
            h[25] = 48;  // volume
            h[28] = SAMPLE_WORDS >> 8;  // loop the whole sample
            h[29] = SAMPLE_WORDS & 0xFF;
        } else {
            // A repeat length of one word means no loop.
            h[29] = 1;
        }
    }
    mod[950] = static_cast<uint8_t>(patterns);
    mod[951] = 127;
    for (int p = 0; p < patterns; ++p) mod[952 + p] = static_cast<uint8_t>(p);
    std::memcpy(mod.data() + 1080, "8CHN", 4);

    uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned wrap-around serves as the modulus. The high half is returned because the low
        // bits of such a generator repeat in short cycles, which % 4 and % 8 would expose.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 16;
    };
    for (int p = 0; p < patterns; ++p) {
        for (int row = 0; row < ROWS; ++row) {
            for (int ch = 0; ch < CHANNELS; ++ch) {
                uint8_t* c = mod.data() + HEADER + PATTERN * size_t(p) + size_t((row * CHANNELS + ch) * 4);
                const bool note = ch < 4 || row % 2 == 0;
                // Odd rows of channels 4 to 7 fail the first test and draw nothing here.
                if (note && next() % 8 != 0) {
                    const int semitone = int(next() % 36);  // three octaves up from C-1
                    // Twelve semitones halve the period: 0 gives 856, 12 gives 428, 35 gives 113.
                    const int period = int(std::lround(856.0 * std::pow(2.0, -semitone / 12.0)));
                    const int sample = 1 + (ch + p) % SAMPLES;
                    c[0] = static_cast<uint8_t>((sample & 0xF0) | ((period >> 8) & 0x0F));
                    c[1] = static_cast<uint8_t>(period & 0xFF);
                    c[2] = static_cast<uint8_t>((sample & 0x0F) << 4);
                }
                switch (next() % 4) {
                    case 0: c[2] |= 0x4; c[3] = 0x46; break;  // vibrato
                    case 1: c[2] |= 0xA; c[3] = 0x02; break;  // volume slide down
                    default: break;
                }
                // Overrides the drawn effect but keeps the sample nibble; the draws are already
                // taken, so later cells are unaffected.
                if (p == 0 && row == 0 && ch == 0) {
                    c[2] = static_cast<uint8_t>((c[2] & 0xF0) | 0xF);  // speed 6
                    c[3] = 6;
                }
            }
        }
    }
    int8_t* data = reinterpret_cast<int8_t*>(mod.data() + HEADER + PATTERN * size_t(patterns));
    const double pi = std::acos(-1.0);
    // One cycle is 64 bytes, so the three periodic waveforms fit 32 whole cycles into 2048 bytes
    // and loop without a jump.
    for (int i = 0; i < SAMPLE_WORDS * 2; ++i) {
        const double phase = double(i % 64) / 64.0;
        data[i] = static_cast<int8_t>(std::lround(100 * std::sin(2 * pi * phase)));                   // sine
        data[SAMPLE_WORDS * 2 + i] = static_cast<int8_t>(std::lround(200 * phase - 100));              // saw
        data[SAMPLE_WORDS * 4 + i] = static_cast<int8_t>(phase < 0.5 ? 90 : -90);                      // square
        data[SAMPLE_WORDS * 6 + i] = static_cast<int8_t>(static_cast<int>(next() % 160) - 80);        // noise
    }
    return mod;
}
