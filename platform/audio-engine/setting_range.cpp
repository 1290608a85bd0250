// The values BASS_SetConfig takes, for the engine and for the page's side of it alike.
#include "engine_internal.h"
#include "lantern_audio.h"

bool render_setting_valid(uint32_t option, uint32_t value) {
    switch (option) {
        case BASS_CONFIG_LANTERN_STEREO_SEPARATION: return value <= 200;
        case BASS_CONFIG_LANTERN_INTERPOLATION: return value == 0 || value == 1 || value == 2 || value == 4 || value == 8;
        case BASS_CONFIG_LANTERN_VOLUME: return value <= FULL_VOLUME;
        default: return false;
    }
}
