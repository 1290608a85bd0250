// A minimal PNG writer: 8-bit RGBA, one IDAT of stored (uncompressed) deflate blocks, or
// compressed with zlib where the size matters (the album cover travels in every exported file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes `rgba` (w × h pixels, straight alpha, rows top to bottom) to `path`; false on I/O failure.
bool write_png_rgba(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h, bool compress = false);
