#include "export/cover.h"

extern const unsigned char cover_png[];  // embedded from lantern-icon's cover at build time
extern const unsigned int cover_png_size;

const char* const COVER_FILE_NAME = "cover.png";

namespace {

uint32_t big_endian(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

CoverImage album_cover() {
    CoverImage cover;
    cover.png = cover_png;
    cover.bytes = cover_png_size;
    // The signature (8 bytes), then IHDR's length and type (8), then width and height.
    if (cover.bytes >= 24) {
        cover.width = big_endian(cover_png + 16);
        cover.height = big_endian(cover_png + 20);
    }
    return cover;
}
