/*
 * Encodes interleaved 16-bit stereo into an OutputFile through libFLAC's callbacks and, as a
 * separate later step, edits the tags of the finished file by its path. flac_begin sends the
 * metadata blocks out ahead of the audio, flac_write feeds samples in chunks, and either
 * flac_finish or flac_discard ends the writer's life. The loudness is not known when the header is
 * written, so flac_begin reserves padding and flac_set_loudness later turns part of it into tags.
 * The two steps share no memory, just the block layout of the file.
 */
#include "export/flac_file.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cstdio>
#include <string>
#include <vector>

#include "export/cover.h"
#include "export/output_file.h"
#include "shared/utf8_path.h"

namespace {

// libFLAC's fast preset: encoding then costs about a third of rendering the module, so even on
// a busy machine an export takes not much longer than the render alone (level 5 would double it
// for files about a tenth smaller).
constexpr unsigned COMPRESSION_LEVEL = 1;
// Frames converted per call to libFLAC, which also fixes the size of FlacWriter::wide. It is not
// handed to the encoder as its own block size.
constexpr unsigned BLOCK_FRAMES = 4096;
// Room for the four loudness tags, set in place once the album is measured.
constexpr unsigned PADDING_BYTES = 1024;

// A failed write becomes a fatal status, which stops the encoder and surfaces as a 0 from
// flac_write or flac_finish, or as a null from flac_begin.
FLAC__StreamEncoderWriteStatus on_write(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t,
                                        uint32_t, void* client) {
    return output_write(static_cast<OutputFile*>(client), buffer, bytes) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK
                                                                         : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

// Seek and tell let libFLAC go back at the end and fill in the real length and checksum in the
// stream header. Offsets are absolute, from the start of the stream.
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

// Appends without looking for an entry of the same name, so replacing a tag means removing the old
// one first. Fails when memory runs out, and also when libFLAC rejects the text: values must be
// valid UTF-8.
bool add_comment(FLAC__StreamMetadata* block, const char* name, const std::string& value) {
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name, value.c_str())) return false;
    // On success the block owns the entry's memory.
    if (FLAC__metadata_object_vorbiscomment_append_comment(block, entry, false)) return true;
    // The append did not take the entry over, so its memory, allocated by libFLAC with malloc, is
    // still ours.
    free(entry.entry);
    return false;
}

// Returns a block the caller owns, or null. The `true` arguments make libFLAC copy the strings and
// the PNG, so the local arrays may go out of scope and deleting the block never touches the
// cover's own bytes.
FLAC__StreamMetadata* picture_block(const CoverImage& cover) {
    FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
    if (block == nullptr) return nullptr;
    FLAC__StreamMetadata_Picture& p = block->data.picture;
    p.type = FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER;
    p.width = cover.width;
    p.height = cover.height;
    // 32 bits per pixel; a colour count of 0 says the picture has no palette.
    p.depth = 32;
    p.colors = 0;
    char mime[] = "image/png";
    FLAC__byte description[] = "";
    if (FLAC__metadata_object_picture_set_mime_type(block, mime, true) &&
        FLAC__metadata_object_picture_set_description(block, description, true) &&
        FLAC__metadata_object_picture_set_data(block, const_cast<FLAC__byte*>(cover.png),
                                               static_cast<FLAC__uint32>(cover.bytes), true))
        return block;
    FLAC__metadata_object_delete(block);
    return nullptr;
}

}  // namespace

struct FlacWriter {
    FLAC__StreamEncoder* encoder = nullptr;
    std::vector<FLAC__StreamMetadata*> blocks;  // must outlive the encoder's use of them
    std::vector<FLAC__int32> wide;              // the samples widened as libFLAC takes them
};

// Also the clean-up for a half-built writer from flac_begin, hence the null check on the encoder.
// The encoder goes first because it holds pointers to the blocks, which libFLAC leaves to us to
// free.
void flac_discard(FlacWriter* w) {
    if (w == nullptr) return;
    if (w->encoder != nullptr) FLAC__stream_encoder_delete(w->encoder);
    for (FLAC__StreamMetadata* block : w->blocks) FLAC__metadata_object_delete(block);
    delete w;
}

FlacWriter* flac_begin(OutputFile* out, uint32_t rate, const TrackTags& tags, uint64_t total_frames) {
    auto* w = new FlacWriter;
    w->encoder = FLAC__stream_encoder_new();
    FLAC__StreamMetadata* comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    // Handed to the writer at once, so that flac_discard frees it whichever later step fails. The
    // picture and the padding follow the same rule.
    if (comments != nullptr) w->blocks.push_back(comments);
    bool ok = w->encoder != nullptr && comments != nullptr && add_comment(comments, "TITLE", tags.title) &&
              add_comment(comments, "ARTIST", tags.artist) && add_comment(comments, "ALBUM", tags.album) &&
              add_comment(comments, "TRACKNUMBER", std::to_string(tags.number)) &&
              add_comment(comments, "TRACKTOTAL", std::to_string(tags.total));
    if (ok && tags.cover != nullptr) {
        FLAC__StreamMetadata* picture = picture_block(*tags.cover);
        ok = picture != nullptr;
        if (ok) w->blocks.push_back(picture);
    }
    // The padding comes last: that is where a tag editor finds room without moving the audio.
    FLAC__StreamMetadata* padding = ok ? FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING) : nullptr;
    ok = padding != nullptr;
    if (ok) {
        padding->length = PADDING_BYTES;
        w->blocks.push_back(padding);
    }
    // The settings must precede the init call: libFLAC refuses them once the stream is running.
    // The init itself already writes the header and the blocks through on_write, so a full disk
    // can show up here.
    if (ok) {
        FLAC__StreamEncoder* e = w->encoder;
        ok = FLAC__stream_encoder_set_channels(e, 2) && FLAC__stream_encoder_set_bits_per_sample(e, 16) &&
             FLAC__stream_encoder_set_sample_rate(e, rate) &&
             FLAC__stream_encoder_set_compression_level(e, COMPRESSION_LEVEL) &&
             FLAC__stream_encoder_set_total_samples_estimate(e, total_frames) &&
             FLAC__stream_encoder_set_metadata(e, w->blocks.data(), static_cast<unsigned>(w->blocks.size()));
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

// Splits input of any length to fit `wide`: 10000 frames go out as 4096, 4096 and 1808. Zero
// frames succeed without a call. On failure the writer stays allocated and the caller still has to
// discard it.
int flac_write(FlacWriter* w, const int16_t* frames, uint32_t frame_count) {
    while (frame_count > 0) {
        const uint32_t n = frame_count < BLOCK_FRAMES ? frame_count : BLOCK_FRAMES;
        // `n` counts frames, the buffers count samples, two per frame; 4096 frames fill all 8192
        // slots.
        for (uint32_t i = 0; i < 2 * n; ++i) w->wide[i] = frames[i];
        if (!FLAC__stream_encoder_process_interleaved(w->encoder, w->wide.data(), n)) return 0;
        frames += 2 * n;
        frame_count -= n;
    }
    return 1;
}

// The writer is gone after this call even when it returns 0, so it must not be discarded again.
// The result matters although every flac_write succeeded: the last partial block is encoded and
// written here.
int flac_finish(FlacWriter* w) {
    const bool ok = FLAC__stream_encoder_finish(w->encoder) != 0;
    flac_discard(w);
    return ok ? 1 : 0;
}

namespace {

// libFLAC's metadata editor on our own FILE*, so the path is opened as UTF-8 on every system.
size_t io_read(void* ptr, size_t size, size_t n, FLAC__IOHandle h) { return std::fread(ptr, size, n, static_cast<FILE*>(h)); }
size_t io_write(const void* ptr, size_t size, size_t n, FLAC__IOHandle h) {
    return std::fwrite(ptr, size, n, static_cast<FILE*>(h));
}
// The 64-bit variants are needed because plain fseek and ftell take a long, which is 32 bits on
// Windows.
int io_seek(FLAC__IOHandle h, FLAC__int64 offset, int whence) {
#if defined(_WIN32)
    return _fseeki64(static_cast<FILE*>(h), offset, whence);
#else
    return fseeko(static_cast<FILE*>(h), static_cast<off_t>(offset), whence);
#endif
}
FLAC__int64 io_tell(FLAC__IOHandle h) {
#if defined(_WIN32)
    return _ftelli64(static_cast<FILE*>(h));
#else
    return ftello(static_cast<FILE*>(h));
#endif
}
int io_eof(FLAC__IOHandle h) { return std::feof(static_cast<FILE*>(h)); }

// Removes old values first, so tagging a file twice leaves one entry of each name. For silence the
// gain is left out, but the peak is still written, as "0.000000".
bool set_loudness_comments(FLAC__StreamMetadata* block, const Loudness& track, const Loudness& album) {
    FLAC__metadata_object_vorbiscomment_remove_entries_matching(block, "REPLAYGAIN_TRACK_GAIN");
    FLAC__metadata_object_vorbiscomment_remove_entries_matching(block, "REPLAYGAIN_TRACK_PEAK");
    FLAC__metadata_object_vorbiscomment_remove_entries_matching(block, "REPLAYGAIN_ALBUM_GAIN");
    FLAC__metadata_object_vorbiscomment_remove_entries_matching(block, "REPLAYGAIN_ALBUM_PEAK");
    bool ok = true;
    if (loudness_measured(track)) ok = ok && add_comment(block, "REPLAYGAIN_TRACK_GAIN", replaygain_gain_text(track));
    ok = ok && add_comment(block, "REPLAYGAIN_TRACK_PEAK", replaygain_peak_text(track));
    if (loudness_measured(album)) ok = ok && add_comment(block, "REPLAYGAIN_ALBUM_GAIN", replaygain_gain_text(album));
    ok = ok && add_comment(block, "REPLAYGAIN_ALBUM_PEAK", replaygain_peak_text(album));
    return ok;
}

}  // namespace

int flac_set_loudness(const std::string& path, const Loudness& track, const Loudness& album, std::string* why) {
    // "r+b" opens the existing file for reading and writing without truncating it.
    FILE* file = open_utf8(path, "r+b");
    if (file == nullptr) {
        *why = "cannot reopen the file to tag it";
        return 0;
    }
    // The null is the close callback: the file is closed below, where the result can be checked.
    const FLAC__IOCallbacks io{io_read, io_write, io_seek, io_tell, io_eof, nullptr};
    FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
    bool ok = chain != nullptr && FLAC__metadata_chain_read_with_callbacks(chain, file, io);
    if (!ok) *why = "cannot read back the file's tags";
    if (ok) {
        FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
        ok = it != nullptr;
        bool found = false;
        if (ok) {
            FLAC__metadata_iterator_init(it, chain);
            // The iterator starts on the stream header block, so the type is tested before moving
            // on. A FLAC stream has at most one Vorbis comment block, so the search ends at the
            // first.
            do {
                if (FLAC__metadata_iterator_get_block_type(it) == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
                    // The block still belongs to the chain; changing it here changes what the
                    // chain writes later.
                    ok = set_loudness_comments(FLAC__metadata_iterator_get_block(it), track, album);
                    found = true;
                    break;
                }
            } while (FLAC__metadata_iterator_next(it));
            FLAC__metadata_iterator_delete(it);
        }
        if (!ok || !found) *why = "cannot add the loudness tags";
        ok = ok && found;
    }
    // The padding must hold the tags: rewriting the whole file would need a temporary copy.
    if (ok && FLAC__metadata_chain_check_if_tempfile_needed(chain, true)) {
        ok = false;
        *why = "no room left for the loudness tags";
    }
    if (ok && !FLAC__metadata_chain_write_with_callbacks(chain, true, file, io)) {
        ok = false;
        *why = "cannot write the loudness tags";
    }
    if (chain != nullptr) FLAC__metadata_chain_delete(chain);
    // Buffered data may reach the disk only now, so a failing close counts as a failed write. An
    // earlier reason in *why is kept.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        *why = "cannot write the loudness tags";
    }
    return ok ? 1 : 0;
}
