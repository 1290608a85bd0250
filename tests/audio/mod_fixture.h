// A tiny four-channel ProTracker module ("M.K."), written byte by byte: one pattern, one
// square-wave sample. At the default 125 BPM one tick lasts 20 ms; the song is `rows` rows of
// `speed` ticks, ending with a pattern break on its last row.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> make_mod(int speed = 6, int rows = 64) {
    constexpr size_t HEADER = 1084, PATTERN = 64 * 4 * 4;
    constexpr uint16_t SAMPLE_WORDS = 1000;
    constexpr uint16_t PERIOD_C3 = 214;
    std::vector<uint8_t> mod(HEADER + PATTERN + SAMPLE_WORDS * 2u, 0);

    std::memcpy(mod.data(), "lantern fixture", 15);
    uint8_t* s1 = mod.data() + 20;  // sample 1 header
    std::memcpy(s1, "square", 6);
    s1[22] = SAMPLE_WORDS >> 8;
    s1[23] = SAMPLE_WORDS & 0xFF;
    s1[24] = 0;   // finetune
    s1[25] = 64;  // volume
    s1[26] = 0;   // repeat start
    s1[27] = 0;
    s1[28] = 0;  // repeat length 1 word: no loop
    s1[29] = 1;
    for (int s = 1; s < 31; ++s) mod[20 + 30 * s + 29] = 1;
    mod[950] = 1;    // one order
    mod[951] = 127;  // restart byte
    mod[952] = 0;    // order 0 plays pattern 0
    std::memcpy(mod.data() + 1080, "M.K.", 4);

    auto cell = [&](int row, int channel) { return mod.data() + HEADER + (row * 4 + channel) * 4; };
    uint8_t* c = cell(0, 0);
    c[0] = static_cast<uint8_t>((PERIOD_C3 >> 8) & 0x0F);  // sample 1: high nibble 0
    c[1] = PERIOD_C3 & 0xFF;
    c[2] = 0x1F;  // sample low nibble 1, effect F: set speed
    c[3] = static_cast<uint8_t>(speed);
    uint8_t* brk = cell(rows - 1, 1);
    brk[2] = 0x0D;  // pattern break: with a single order the song ends here
    brk[3] = 0x00;

    uint8_t* data = mod.data() + HEADER + PATTERN;
    for (int i = 0; i < SAMPLE_WORDS * 2; ++i) data[i] = (i / 16) % 2 ? 0x60 : 0xA0;
    return mod;
}
