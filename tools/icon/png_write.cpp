/*
 * Turns an RGBA pixel buffer into a complete PNG in memory, then writes it to disk in one call.
 * Pixels become scanlines with a leading filter byte, the scanlines become one zlib stream, and
 * each chunk wraps its body with a length and a CRC. The output file is opened only once encoding
 * has succeeded.
 */
#include "png_write.h"

#include <zlib.h>

#include <array>
#include <cstdio>

namespace {

// The complement on entry and exit lets a previous result be passed as `crc` to continue a
// checksum over further data.
uint32_t crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Most significant byte first, as PNG and the zlib trailer require: 0x01020304 is appended as 01
// 02 03 04.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& body) {
    put_u32(out, static_cast<uint32_t>(body.size()));
    // Taken after the length field, because the CRC covers the type and body but not the length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put_u32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks: no compressor needed, any PNG reader accepts it.
std::vector<uint8_t> zlib_stored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    // Runs at least once, so empty input still gets a final block. 70000 bytes give a block of
    // 65535 with flag 0, then 4465 with flag 1.
    do {
        const size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n & 0xFF));
        z.push_back(static_cast<uint8_t>(n >> 8));
        z.push_back(static_cast<uint8_t>(~n & 0xFF));
        z.push_back(static_cast<uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the uncompressed bytes; reducing at each step keeps both sums within 16 bits for
    // packing.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_u32(z, (b << 16) | a);
    return z;
}

// Each row filtered by its difference to the one above ("up"), which suits smooth gradients.
std::vector<uint8_t> zlib_compressed(const std::vector<uint8_t>& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> z(size);
    // `size` goes in as the capacity and comes back as the length used. An empty result signals
    // failure to the caller.
    if (compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) return {};
    z.resize(size);
    return z;
}

}  // namespace

bool write_png_rgba(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h, bool compress) {
    if (w <= 0 || h <= 0 || rgba.size() != static_cast<size_t>(w) * h * 4) return false;
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(h) * (w * 4 + 1));
    const size_t stride = static_cast<size_t>(w) * 4;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = rgba.data() + static_cast<size_t>(y) * stride;
        // The first row has no row above to subtract.
        if (!compress || y == 0) {
            raw.push_back(0);  // filter: none
            raw.insert(raw.end(), row, row + stride);
            continue;
        }
        raw.push_back(2);  // filter: up
        const uint8_t* above = row - stride;
        // Differences wrap modulo 256: 3 - 250 is stored as 9, and the reader's 250 + 9 wraps back
        // to 3.
        for (size_t i = 0; i < stride; ++i) raw.push_back(static_cast<uint8_t>(row[i] - above[i]));
    }
    const std::vector<uint8_t> idat = compress ? zlib_compressed(raw) : zlib_stored(raw);
    if (idat.empty()) return false;
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put_u32(ihdr, static_cast<uint32_t>(w));
    put_u32(ihdr, static_cast<uint32_t>(h));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filters, no interlace
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", {});

    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // Closing comes first so the file is closed even after a short write, and a failed final flush
    // also returns false.
    return std::fclose(f) == 0 && ok;
}
