#include "visuals/assets.h"

const EmbeddedAsset embedded_assets[EMBEDDED_ASSET_COUNT] = {};
BackgroundSlot* backgrounds = nullptr;
int background_count = 0;
int backgrounds_ready = 0;
int current_background = -1;
NSVGimage* logo_image = nullptr;
NSVGrasterizer* logo_rasterizer = nullptr;

NSVGimage* svg_load_asset(const char*) { return nullptr; }
void background_slot_reset(BackgroundSlot*) {}
void background_slot_destroy(BackgroundSlot*) {}
void visuals_load() {}
void visuals_unload() {}
