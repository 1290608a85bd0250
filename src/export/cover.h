// The album's front cover: the logo on its lantern-glow square, rendered at build time by
// lantern-icon (the icon's drawing, without the rounded corners) and embedded as a PNG.
#pragma once

#include <cstddef>
#include <cstdint>

struct CoverImage {
    const uint8_t* png = nullptr;
    size_t bytes = 0;
    uint32_t width = 0;  // from the PNG's header
    uint32_t height = 0;
};

// Written beside the tracks, as libraries look for it.
extern const char* const COVER_FILE_NAME;  // "cover.png"

CoverImage album_cover();
