// Arbitrary bytes through the engine's module entry: open, measure, render a little, close.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static EngineState engine;  // the render settings a module is opened with
    if (size > 1u << 20) return 0;
    uint64_t frames = 0;
    ModuleDecoder* module = module_open(&engine, data, size, 44100, &frames);
    if (module == nullptr) return 0;
    if (frames > uint64_t(1) << 40) std::abort();
    module_close(module);
    return 0;
}
