// The standard CRC-32 (zlib's and PNG's), for checking the starter piece's known samples.
#pragma once

#include <cstddef>
#include <cstdint>

inline uint32_t crc32_of(const uint8_t* data, size_t n) {
    uint32_t table[256];
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t c = v;
        for (int b = 0; b < 8; ++b) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[v] = c;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}
