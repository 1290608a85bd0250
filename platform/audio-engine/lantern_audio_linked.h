// For a program that links the engine in instead of loading it (the web page): its entry points
// by the names a loader would look up.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The entry point called `name` (one of the twelve, or BASS_SetConfig), or null.
void* lantern_audio_entry_point(const char* name);

#ifdef __cplusplus
}
#endif
