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
    {"BASS_Init", reinterpret_cast<void*>(&BASS_Init)},
    {"BASS_Free", reinterpret_cast<void*>(&BASS_Free)},
    {"BASS_MusicLoad", reinterpret_cast<void*>(&BASS_MusicLoad)},
    {"BASS_StreamCreateFile", reinterpret_cast<void*>(&BASS_StreamCreateFile)},
    {"BASS_ChannelPlay", reinterpret_cast<void*>(&BASS_ChannelPlay)},
    {"BASS_ChannelPause", reinterpret_cast<void*>(&BASS_ChannelPause)},
    {"BASS_ChannelStop", reinterpret_cast<void*>(&BASS_ChannelStop)},
    {"BASS_ChannelSetPosition", reinterpret_cast<void*>(&BASS_ChannelSetPosition)},
    {"BASS_ChannelGetPosition", reinterpret_cast<void*>(&BASS_ChannelGetPosition)},
    {"BASS_ChannelGetLength", reinterpret_cast<void*>(&BASS_ChannelGetLength)},
    {"BASS_ChannelBytes2Seconds", reinterpret_cast<void*>(&BASS_ChannelBytes2Seconds)},
    {"BASS_ChannelGetData", reinterpret_cast<void*>(&BASS_ChannelGetData)},
    {"BASS_SetConfig", reinterpret_cast<void*>(&BASS_SetConfig)},
};

}  // namespace

void* lantern_audio_entry_point(const char* name) {
    if (name == nullptr) return nullptr;
    for (const EntryPoint& e : ENTRY_POINTS)
        if (std::strcmp(e.name, name) == 0) return e.address;
    return nullptr;
}
