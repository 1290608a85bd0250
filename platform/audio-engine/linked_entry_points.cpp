// The web build links the engine into the page: its entry points come from this table, looked up
// by the same names the desktop resolves in the library.
#include <cstring>

#include "lantern_audio.h"
#include "lantern_audio_linked.h"

namespace {

struct EntryPoint {
    const char* name;
    void* address;
};

const EntryPoint ENTRY_POINTS[] = {
#define LANTERN_AUDIO_ENTRY(ret, name, params, need) {#name, reinterpret_cast<void*>(&name)},
#include "lantern_audio_entries.h"
#undef LANTERN_AUDIO_ENTRY
};

}  // namespace

void* lantern_audio_entry_point(const char* name) {
    if (name == nullptr) return nullptr;
    for (const EntryPoint& e : ENTRY_POINTS)
        if (std::strcmp(e.name, name) == 0) return e.address;
    return nullptr;
}
