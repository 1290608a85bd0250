/*
 * Turns the embedded SVG assets into parsed images and rasterizers held by one Visuals, and takes
 * them down again. The backgrounds are all or nothing: they are built in a local table that
 * reaches the Visuals only when its last slot is complete, and a failure part-way undoes the slots
 * already made. The logo loads separately, so a failure on one side leaves the other usable.
 * backgrounds_ready tells both directions whether a table is held: loading skips the backgrounds
 * when it is 1, and unloading frees them only then.
 */
#include "visuals/visuals.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "visuals/assets.h"
#include "visuals/background.h"
#include "visuals/logo.h"
#include "visuals/seams.h"
#include "visuals/svg_library.h"

// Slot i is loaded from the i-th of these names.
static const char* const BACKGROUND_FILES[BACKGROUND_COUNT] = {"background.svg", "background2.svg",
                                                               "background3.svg"};

#define WARNING_SIGN "\xE2\x9A\xA0\xEF\xB8\x8F"

// Rounds up so that a fractional edge still gets its pixel: 1279.2 gives 1280. Zero, negative and
// NaN sizes fail the comparison and take the fallback.
static int whole_pixels(float size, int fallback) {
    const int n = size > 0.0f ? static_cast<int>(std::ceil(size)) : fallback;
    return n < 1 ? 1 : n;
}

static void load_backgrounds(Visuals* v) {
    auto* table = static_cast<BackgroundSlot*>(visuals_alloc(&v->seams, ALLOC_SLOT_TABLE, sizeof(BackgroundSlot) * BACKGROUND_COUNT));
    int loaded = 0;
    if (table != nullptr) {
        for (; loaded < BACKGROUND_COUNT; ++loaded) {
            BackgroundSlot* slot = &table[loaded];
            const char* name = BACKGROUND_FILES[loaded];
            *slot = BackgroundSlot{};
            slot->image = svg_load_asset(&v->seams, name);
            if (slot->image == nullptr) {
                std::fprintf(stderr, "NanoSVG: failed to parse %s\n", name);
                break;
            }
            slot->width = whole_pixels(slot->image->width, 1280);
            slot->height = whole_pixels(slot->image->height, 720);
            slot->rasterizer = visuals_create_rasterizer(&v->seams, name);
            // The break skips the increment, so the cleanup after the loop does not reach this
            // slot; its image has to be released here.
            if (slot->rasterizer == nullptr) {
                nsvgDelete(slot->image);
                slot->image = nullptr;
                std::fprintf(stderr, "NanoSVG: failed to create rasterizer for %s\n", name);
                break;
            }
            slot->shape_count = 0;
            for (NSVGshape* s = slot->image->shapes; s != nullptr; s = s->next) ++slot->shape_count;
            slot->cycle_ms = 10000;
            background_slot_reset(v, slot);
        }
        if (loaded == BACKGROUND_COUNT) {
            v->backgrounds = table;
            v->backgrounds_ready = 1;
            v->background_count = BACKGROUND_COUNT;
            v->current_background = -1;
            return;
        }
        // loaded counts complete slots alone: when the third name fails it is 2, and slots 0 and 1
        // are destroyed.
        for (int i = 0; i < loaded; ++i) background_slot_destroy(v, &table[i]);
        std::free(table);
    }
    v->backgrounds = nullptr;
    v->background_count = 0;
    v->backgrounds_ready = 0;
    std::fputs(WARNING_SIGN "  SVG init failed; backgrounds will be blank.\n", stderr);
}

static void load_logo(Visuals* v) {
    v->logo_image = svg_load_asset(&v->seams, "logo.svg");
    if (v->logo_image == nullptr) {
        std::fprintf(stderr, WARNING_SIGN " Failed to parse logo SVG: %s\n", "logo.svg");
        std::fputs(WARNING_SIGN "  Logo init failed; logo will be blank.\n", stderr);
        return;
    }
    v->logo_rasterizer = visuals_create_rasterizer(&v->seams, "logo.svg");
    // The parsed image stays in the Visuals even so; visuals_unload frees image and rasterizer
    // independently.
    if (v->logo_rasterizer == nullptr) {
        std::fputs(WARNING_SIGN " Failed to create rasterizer for logo.\n", stderr);
        std::fputs(WARNING_SIGN "  Logo init failed; logo will be blank.\n", stderr);
    }
}

void visuals_load(Visuals* v) {
    if (v->backgrounds_ready != 1) load_backgrounds(v);
    load_logo(v);
}

void visuals_unload(Visuals* v) {
    if (v->backgrounds_ready == 1) {
        for (int i = 0; i < v->background_count; ++i) background_slot_destroy(v, &v->backgrounds[i]);
        std::free(v->backgrounds);
        // Resetting these makes a second unload skip the block and lets a later visuals_load build
        // a new table.
        v->current_background = -1;
        v->backgrounds = nullptr;
        v->backgrounds_ready = 0;
        v->background_count = 0;
    }
    logo_texture_destroy(v);
    if (v->logo_rasterizer != nullptr) nsvgDeleteRasterizer(v->logo_rasterizer);
    v->logo_rasterizer = nullptr;
    if (v->logo_image != nullptr) nsvgDelete(v->logo_image);
    v->logo_image = nullptr;
}
