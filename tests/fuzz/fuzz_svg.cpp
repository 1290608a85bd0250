// Arbitrary documents through the asset loader (as a table entry, the way the player finds them).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "visuals/assets.h"
#include "visuals/svg_library.h"
#include "visuals/seams.h"
#include "visuals/visuals.h"

// The visuals these tests drive, as the player shell owns them.
static Visuals vis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20) return 0;
    EmbeddedAsset table[EMBEDDED_ASSET_COUNT] = {
        {"logo.svg", data, static_cast<uint32_t>(size)},
        {"unused-1.svg", nullptr, 0},
        {"unused-2.svg", nullptr, 0},
        {"unused-3.svg", nullptr, 0},
    };
    vis.seams.assets = table;
    NSVGimage* image = svg_load_asset(&vis.seams, "logo.svg");
    vis.seams.assets = nullptr;
    if (image == nullptr) return 0;
    int shapes = 0;
    for (NSVGshape* s = image->shapes; s != nullptr; s = s->next) ++shapes;
    if (shapes < 0) std::abort();
    nsvgDelete(image);
    return 0;
}
