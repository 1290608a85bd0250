// For a program that links the engine in instead of loading it (the web page): its entry points
// by the names a loader would look up.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The entry point called `name` (any in lantern_audio_entries.h), or null.
void* lantern_audio_entry_point(const char* name);

#ifdef __cplusplus
}
#endif
