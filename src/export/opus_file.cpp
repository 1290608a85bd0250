/*
 * Encodes 16-bit stereo to Ogg Opus through libopusenc, which delivers its output to an OutputFile
 * by callback. Unlike the FLAC path, the loudness tags go in with the other comments before any
 * audio, so both track and album must be measured before opus_begin. After that come opus_write
 * calls and one opus_finish, or opus_discard to give up.
 */
#include "export/opus_file.h"

#include <opusenc.h>

#include <string>

#include "export/cover.h"
#include "export/output_file.h"

namespace {

// libopusenc expects 0 for success, the reverse of output_write.
int on_write(void* client, const unsigned char* data, opus_int32 bytes) {
    return output_write(static_cast<OutputFile*>(client), data, static_cast<size_t>(bytes)) ? 0 : 1;
}

// The file is closed (and renamed) by its owner once the album is done.
int on_close(void*) { return 0; }

bool add(OggOpusComments* c, const char* name, const std::string& value) {
    return ope_comments_add(c, name, value.c_str()) == OPE_OK;
}

}  // namespace

struct OpusWriter {
    OggOpusEnc* encoder = nullptr;
};

OpusWriter* opus_begin(OutputFile* out, uint32_t rate, int bitrate_kbps, const TrackTags& tags, const Loudness& track,
                       const Loudness& album) {
    OggOpusComments* comments = ope_comments_create();
    if (comments == nullptr) return nullptr;
    bool ok = add(comments, "TITLE", tags.title) && add(comments, "ARTIST", tags.artist) &&
              add(comments, "ALBUM", tags.album) && add(comments, "TRACKNUMBER", std::to_string(tags.number)) &&
              add(comments, "TRACKTOTAL", std::to_string(tags.total));
    // Relative to the header's output gain, which stays 0: players apply them, nothing else does.
    if (ok && loudness_measured(track)) ok = add(comments, "R128_TRACK_GAIN", std::to_string(r128_gain_q78(track)));
    // Without this check silence would be tagged with the largest gain the field can hold.
    if (ok && loudness_measured(album)) ok = add(comments, "R128_ALBUM_GAIN", std::to_string(r128_gain_q78(album)));
    if (ok && tags.cover != nullptr) {
        ok = ope_comments_add_picture_from_memory(comments, reinterpret_cast<const char*>(tags.cover->png),
                                                  tags.cover->bytes, 3 /* front cover */, nullptr) == OPE_OK;
    }
    OggOpusEnc* encoder = nullptr;
    if (ok) {
        const OpusEncCallbacks callbacks{on_write, on_close};
        int error = OPE_OK;
        // 2 is the channel count, 0 the channel mapping family for mono and stereo. `out` is
        // passed back to on_write as `client`, so it must outlive the encoder. Opus has no 44.1
        // kHz mode; the library resamples such input itself.
        encoder = ope_encoder_create_callbacks(&callbacks, out, comments, static_cast<opus_int32>(rate), 2, 0, &error);
        ok = encoder != nullptr && error == OPE_OK &&
             ope_encoder_ctl(encoder, OPUS_SET_BITRATE(bitrate_kbps * 1000)) == OPE_OK;
    }
    ope_comments_destroy(comments);  // the encoder keeps its own copy
    if (!ok) {
        if (encoder != nullptr) ope_encoder_destroy(encoder);
        return nullptr;
    }
    return new OpusWriter{encoder};
}

// On failure the writer remains the caller's to discard.
int opus_write(OpusWriter* w, const int16_t* frames, uint32_t frame_count) {
    return ope_encoder_write(w->encoder, frames, static_cast<int>(frame_count)) == OPE_OK ? 1 : 0;
}

// Draining pushes out the audio still held in the encoder, which destroying alone would lose. The
// writer is freed whatever the result.
int opus_finish(OpusWriter* w) {
    const bool ok = ope_encoder_drain(w->encoder) == OPE_OK;
    opus_discard(w);
    return ok ? 1 : 0;
}

void opus_discard(OpusWriter* w) {
    if (w == nullptr) return;
    ope_encoder_destroy(w->encoder);
    delete w;
}
