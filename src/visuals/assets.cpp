#include "visuals/assets.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "visuals/svg_library.h"
#include "visuals/seams.h"
#include "visuals/svg_prune.h"
#include "visuals/svg_style_guard.h"

// Generated at build time from assets/ (see CMakeLists.txt next to this file).
extern const unsigned char svg_background2[];
extern const unsigned int svg_background2_size;
extern const unsigned char svg_background3[];
extern const unsigned int svg_background3_size;
extern const unsigned char svg_background[];
extern const unsigned int svg_background_size;
extern const unsigned char svg_logo[];
extern const unsigned int svg_logo_size;

const EmbeddedAsset embedded_assets[EMBEDDED_ASSET_COUNT] = {
    {"background2.svg", svg_background2, svg_background2_size},
    {"background3.svg", svg_background3, svg_background3_size},
    {"background.svg", svg_background, svg_background_size},
    {"logo.svg", svg_logo, svg_logo_size},
};

constexpr size_t SVG_COPY_SLACK = 64;

namespace {

NSVGimage* parse_copy(const VisualsSeams* seams, const void* data, size_t size) {
    // The parser writes into the text it parses, and the table holds no terminator. Its url()
    // reader may run up to 63 bytes past an unclosed value, so zeros follow the text.
    const size_t padded = size + 1 + SVG_COPY_SLACK;
    auto* text = static_cast<char*>(visuals_alloc(seams, ALLOC_SVG_COPY, padded));
    if (text == nullptr) return nullptr;
    std::memcpy(text, data, size);
    std::memset(text + size, 0, padded - size);
    NSVGimage* image = svg_style_rules_safe(text) ? nsvgParse(text, SVG_UNITS, SVG_DPI) : nullptr;
    std::free(text);
    svg_drop_empty_segments(image);
    return image;
}

}  // namespace

NSVGimage* svg_load_asset(const VisualsSeams* seams, const char* name) {
    const EmbeddedAsset* table = seams != nullptr && seams->assets != nullptr ? seams->assets : embedded_assets;
    for (int i = 0; i < EMBEDDED_ASSET_COUNT; ++i) {
        const EmbeddedAsset& row = table[i];
        if (std::strcmp(row.name, name) != 0) continue;
        if (row.data == nullptr || row.size == 0) return nullptr;
        return parse_copy(seams, row.data, row.size);
    }
    size_t size = 0;
    void* file = SDL_LoadFile(name, &size);
    if (file == nullptr) return nullptr;
    NSVGimage* image = size > 0 ? parse_copy(seams, file, size) : nullptr;
    SDL_free(file);
    return image;
}
