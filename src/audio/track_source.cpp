#include "audio/track_source.h"

#include "audio/starter_synth.h"

TrackSourceOutcome read_track_source(const char* path, int synthesised, const TrackReadHooks& hooks,
                                     TrackSource* out) {
    TrackImage image{};
    const TrackImageOutcome read = read_track_image(path, hooks, &image);
    *out = TrackSource{image.bytes, image.size, 0, read};
    if (read == TRACK_IMAGE_READ) return TRACK_SOURCE_READ;
    // Only an absent file stands aside for the piece: one that is there but broken is reported.
    if (read != TRACK_IMAGE_ABSENT) return TRACK_SOURCE_UNREADABLE;
    if (!synthesised) return TRACK_SOURCE_ABSENT;
    uint8_t* wav = nullptr;
    if (synth_starter_wav(&wav) != STARTER_WAV_BYTES) return TRACK_SOURCE_NO_STARTER;
    out->bytes = wav;
    out->size = STARTER_WAV_BYTES;
    out->synthesised = 1;
    return TRACK_SOURCE_READ;
}
