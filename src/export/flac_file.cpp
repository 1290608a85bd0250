#include "export/flac_file.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <string>
#include <vector>

#include "export/output_file.h"

namespace {

// libFLAC's fast preset: encoding then costs about a third of rendering the module, so even on
// a busy machine an export takes not much longer than the render alone (level 5 would double it
// for files about a tenth smaller).
constexpr unsigned COMPRESSION_LEVEL = 1;
constexpr unsigned BLOCK_FRAMES = 4096;

FLAC__StreamEncoderWriteStatus on_write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t,
                                        uint32_t, void* client) {
    return output_write(static_cast<OutputFile*>(client), buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                                         : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

FLAC__StreamEncoderSeekStatus on_seek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client) {
    return output_seek(static_cast<OutputFile*>(client), offset) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                                 : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus on_tell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client) {
    uint64_t at = 0;
    if (!output_tell(static_cast<OutputFile*>(client), &at)) return FLAC__STREAM_ENCODER_TELL_STATUS_ERROR;
    *offset = at;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

bool add_comment(FLAC__StreamMetadata* block, const char* name, const std::string& value) {
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name, value.c_str())) return false;
    // On success the block owns the entry's memory.
    if (FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false)) return true;
    free(entry.entry);
    return false;
}

}  // namespace

struct FlacWriter {
    FLAC__StreamEncoder* encoder = nullptr;
    FLAC__StreamMetadata* tags = nullptr;  // must outlive the encoder's use of it
    std::vector<FLAC__int32> wide;         // the samples widened as libFLAC takes them
};

void flac_discard(FlacWriter* w) {
    if (w == nullptr) return;
    if (w->encoder != nullptr) FLAC__stream_encoder_delete(w->encoder);
    if (w->tags != nullptr) FLAC__metadata_object_delete(w->tags);
    delete w;
}

FlacWriter* flac_begin(OutputFile* out, uint32_t rate, const TrackTags& tags, uint64_t total_frames) {
    auto* w = new FlacWriter;
    w->encoder = FLAC__stream_encoder_new();
    w->tags = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    bool ok = w->encoder != nullptr && w->tags != nullptr && add_comment(w->tags, "TITLE", tags.title) &&
              add_comment(w->tags, "ARTIST", tags.artist) && add_comment(w->tags, "ALBUM", tags.album) &&
              add_comment(w->tags, "TRACKNUMBER", std::to_string(tags.number)) &&
              add_comment(w->tags, "TRACKTOTAL", std::to_string(tags.total));
    if (ok) {
        FLAC__StreamEncoder* e = w->encoder;
        ok = FLAC__stream_encoder_set_channels(e, 2) && FLAC__stream_encoder_set_bits_per_sample(e, 16) &&
             FLAC__stream_encoder_set_sample_rate(e, rate) &&
             FLAC__stream_encoder_set_compression_level(e, COMPRESSION_LEVEL) &&
             FLAC__stream_encoder_set_total_samples_estimate(e, total_frames) &&
             FLAC__stream_encoder_set_metadata(e, &w->tags, 1);
        ok = ok && FLAC__stream_encoder_init_stream(e, on_write, on_seek, on_tell, nullptr, out) ==
                       FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    }
    if (!ok) {
        flac_discard(w);
        return nullptr;
    }
    w->wide.resize(BLOCK_FRAMES * 2);
    return w;
}

int flac_write(FlacWriter* w, const int16_t* frames, uint32_t frame_count) {
    while (frame_count > 0) {
        const uint32_t n = frame_count < BLOCK_FRAMES ? frame_count : BLOCK_FRAMES;
        for (uint32_t i = 0; i < 2 * n; ++i) w->wide[i] = frames[i];
        if (!FLAC__stream_encoder_process_interleaved(w->encoder, w->wide.data(), n)) return 0;
        frames += 2 * n;
        frame_count -= n;
    }
    return 1;
}

int flac_finish(FlacWriter* w) {
    const bool ok = FLAC__stream_encoder_finish(w->encoder) != 0;
    flac_discard(w);
    return ok ? 1 : 0;
}
