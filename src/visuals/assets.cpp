#include "visuals/assets.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "visuals/background.h"
#include "visuals/logo.h"
#include "visuals/svg_library.h"
#include "visuals/reveal_cache.h"
#include "visuals/seams.h"
#include "visuals/svg_prune.h"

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

BackgroundSlot* backgrounds = nullptr;
int background_count = 0;
int backgrounds_ready = 0;
int current_background = -1;
NSVGimage* logo_image = nullptr;
NSVGrasterizer* logo_rasterizer = nullptr;

// Slot i is loaded from the i-th of these names.
static const char* const BACKGROUND_FILES[BACKGROUND_COUNT] = {"background.svg", "background2.svg",
                                                               "background3.svg"};

constexpr size_t SVG_COPY_SLACK = 64;

#define WARNING_SIGN "\xE2\x9A\xA0\xEF\xB8\x8F"

NSVGimage* svg_load_asset(const char* name) {
    const EmbeddedAsset* table = visuals_seams.assets != nullptr ? visuals_seams.assets : embedded_assets;
    for (int i = 0; i < EMBEDDED_ASSET_COUNT; ++i) {
        const EmbeddedAsset& row = table[i];
        if (std::strcmp(row.name, name) != 0) continue;
        if (row.data == nullptr || row.size == 0) return nullptr;
        // The parser writes into the text it parses, and the table holds no terminator. Its url()
        // reader may run up to 63 bytes past an unclosed value, so zeros follow the text.
        const size_t padded = static_cast<size_t>(row.size) + 1 + SVG_COPY_SLACK;
        auto* text = static_cast<char*>(visuals_alloc(ALLOC_SVG_COPY, padded));
        if (text == nullptr) return nullptr;
        std::memcpy(text, row.data, row.size);
        std::memset(text + row.size, 0, padded - row.size);
        NSVGimage* image = nsvgParse(text, SVG_UNITS, SVG_DPI);
        std::free(text);
        svg_drop_empty_segments(image);
        return image;
    }
    NSVGimage* image = nsvgParseFromFile(name, SVG_UNITS, SVG_DPI);
    svg_drop_empty_segments(image);
    return image;
}

void background_slot_reset(BackgroundSlot* slot) {
    if (slot == nullptr) return;
    background_ahead_release(slot);
    slot->texture_w = -1;
    slot->texture_h = -1;
    slot->min_applied = 0;
    slot->last_visible = -1;
    slot->output_w = -1;
    slot->output_h = -1;
    slot->start_tick = visuals_ticks();
}

void background_slot_destroy(BackgroundSlot* slot) {
    if (slot == nullptr) return;
    background_ahead_release(slot);
    if (slot->texture != nullptr) SDL_DestroyTexture(slot->texture);
    slot->texture = nullptr;
    reveal_cache_free(slot->cache);
    slot->cache = nullptr;
    if (slot->rasterizer != nullptr) nsvgDeleteRasterizer(slot->rasterizer);
    slot->rasterizer = nullptr;
    if (slot->image != nullptr) nsvgDelete(slot->image);
    slot->image = nullptr;
    slot->texture_w = -1;
    slot->texture_h = -1;
    slot->shape_count = 0;
}

static int whole_pixels(float size, int fallback) {
    const int n = size > 0.0f ? static_cast<int>(std::ceil(size)) : fallback;
    return n < 1 ? 1 : n;
}

static void load_backgrounds() {
    auto* table = static_cast<BackgroundSlot*>(visuals_alloc(ALLOC_SLOT_TABLE, sizeof(BackgroundSlot) * BACKGROUND_COUNT));
    int loaded = 0;
    if (table != nullptr) {
        for (; loaded < BACKGROUND_COUNT; ++loaded) {
            BackgroundSlot* slot = &table[loaded];
            const char* name = BACKGROUND_FILES[loaded];
            *slot = BackgroundSlot{};
            slot->image = svg_load_asset(name);
            if (slot->image == nullptr) {
                std::fprintf(stderr, "NanoSVG: failed to parse %s\n", name);
                break;
            }
            slot->width = whole_pixels(slot->image->width, 1280);
            slot->height = whole_pixels(slot->image->height, 720);
            slot->rasterizer = visuals_create_rasterizer(name);
            if (slot->rasterizer == nullptr) {
                nsvgDelete(slot->image);
                slot->image = nullptr;
                std::fprintf(stderr, "NanoSVG: failed to create rasterizer for %s\n", name);
                break;
            }
            slot->shape_count = 0;
            for (NSVGshape* s = slot->image->shapes; s != nullptr; s = s->next) ++slot->shape_count;
            slot->cycle_ms = 10000;
            background_slot_reset(slot);
        }
        if (loaded == BACKGROUND_COUNT) {
            backgrounds = table;
            backgrounds_ready = 1;
            background_count = BACKGROUND_COUNT;
            current_background = -1;
            return;
        }
        for (int i = 0; i < loaded; ++i) background_slot_destroy(&table[i]);
        std::free(table);
    }
    backgrounds = nullptr;
    background_count = 0;
    backgrounds_ready = 0;
    std::fputs(WARNING_SIGN "  SVG init failed; backgrounds will be blank.\n", stderr);
}

static void load_logo() {
    logo_image = svg_load_asset("logo.svg");
    if (logo_image == nullptr) {
        std::fprintf(stderr, WARNING_SIGN " Failed to parse logo SVG: %s\n", "logo.svg");
        std::fputs(WARNING_SIGN "  Logo init failed; logo will be blank.\n", stderr);
        return;
    }
    logo_rasterizer = visuals_create_rasterizer("logo.svg");
    if (logo_rasterizer == nullptr) {
        std::fputs(WARNING_SIGN " Failed to create rasterizer for logo.\n", stderr);
        std::fputs(WARNING_SIGN "  Logo init failed; logo will be blank.\n", stderr);
    }
}

void visuals_load() {
    if (backgrounds_ready != 1) load_backgrounds();
    load_logo();
}

void visuals_unload() {
    if (backgrounds_ready == 1) {
        for (int i = 0; i < background_count; ++i) background_slot_destroy(&backgrounds[i]);
        std::free(backgrounds);
        current_background = -1;
        backgrounds = nullptr;
        backgrounds_ready = 0;
        background_count = 0;
    }
    logo_texture_destroy();
    if (logo_rasterizer != nullptr) nsvgDeleteRasterizer(logo_rasterizer);
    logo_rasterizer = nullptr;
    if (logo_image != nullptr) nsvgDelete(logo_image);
    logo_image = nullptr;
}
