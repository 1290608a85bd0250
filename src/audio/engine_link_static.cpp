// The web build links the engine into the page; its entry points come from the engine's own table.
#include "audio/engine_link.h"
#include "lantern_audio_linked.h"

namespace {

// Any non-null token stands for the linked-in engine.
int linked_engine = 0;

}  // namespace

void* engine_link_open(const char*) { return &linked_engine; }

void* engine_link_symbol(void* engine, const char* name) {
    return engine == &linked_engine ? lantern_audio_entry_point(name) : nullptr;
}

void engine_link_close(void*) {}
