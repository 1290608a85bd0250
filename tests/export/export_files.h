// Reading exported files back: the samples of a WAV or FLAC file (FLAC through libFLAC's own
// decoder) and a FLAC file's Vorbis comments.
#pragma once

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// Reads exported files back whole, so tests can compare samples and tags with what was rendered.
// The WAV path checks and strips a fixed header from the raw bytes, while the FLAC paths hand the
// file name to libFLAC. Failure comes back as an empty container or a false ok, not as an
// exception; a file that cannot be opened reads as no bytes.
inline std::vector<uint8_t> read_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The interleaved samples of a 44-byte-header WAV file; empty when the header is not ours.
inline std::vector<int16_t> wav_samples(const std::filesystem::path& p) {
    const std::vector<uint8_t> bytes = read_bytes(p);
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 36, "data", 4) != 0)
        return {};
    // The count comes from the file's size, not the header's length field: 48 bytes give (48 - 44)
    // / 2 = 2 samples, one stereo frame.
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    return samples;
}

struct FlacContents {
    bool ok = false;
    unsigned rate = 0, channels = 0, bits = 0;
    uint64_t total_frames = 0;  // from STREAMINFO
    // Interleaved, so the size is frames times channels: 12 s of stereo at 44100 Hz is 529200
    // frames but 1058400 samples.
    std::vector<int16_t> samples;
};

inline FlacContents flac_contents(const std::filesystem::path& p) {
    FlacContents c;
    FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
    // The callbacks capture nothing, as libFLAC takes plain function pointers; results reach c
    // through the client pointer.
    auto on_write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                       void* client) {
        auto* out = static_cast<FlacContents*>(client);
        for (unsigned i = 0; i < frame->header.blocksize; ++i)
            for (unsigned ch = 0; ch < frame->header.channels; ++ch)
                out->samples.push_back(static_cast<int16_t>(buffer[ch][i]));
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    auto on_metadata = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* client) {
        auto* out = static_cast<FlacContents*>(client);
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
        out->rate = m->data.stream_info.sample_rate;
        out->channels = m->data.stream_info.channels;
        out->bits = m->data.stream_info.bits_per_sample;
        out->total_frames = m->data.stream_info.total_samples;
    };
    auto on_error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
        // libFLAC can resume after a bad frame and still report success, so rate 0 marks the error
        // separately from ok.
        static_cast<FlacContents*>(client)->rate = 0;
    };
    // The MD5 the encoder stored must match the decoded samples: a check libFLAC makes itself.
    FLAC__stream_decoder_set_md5_checking(d, true);
    // The MD5 verdict arrives only from finish, so it belongs in the chain.
    c.ok = FLAC__stream_decoder_init_file(d, p.string().c_str(), on_write, on_metadata, on_error, &c) ==
               FLAC__STREAM_DECODER_INIT_STATUS_OK &&
           FLAC__stream_decoder_process_until_end_of_stream(d) && FLAC__stream_decoder_finish(d);
    FLAC__stream_decoder_delete(d);
    return c;
}

// NAME=value comments of a FLAC file, by name.
inline std::map<std::string, std::string> flac_tags(const std::filesystem::path& p) {
    std::map<std::string, std::string> tags;
    FLAC__StreamMetadata* block = nullptr;
    if (!FLAC__metadata_get_tags(p.string().c_str(), &block)) return tags;
    const FLAC__StreamMetadata_VorbisComment& vc = block->data.vorbis_comment;
    for (FLAC__uint32 i = 0; i < vc.num_comments; ++i) {
        const std::string entry(reinterpret_cast<const char*>(vc.comments[i].entry), vc.comments[i].length);
        const size_t eq = entry.find('=');
        // Splits at the first '=', so a value may contain more; a repeated name keeps its last
        // value.
        if (eq != std::string::npos) tags[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // The caller owns the block, and vc points into it, so it is freed after the loop.
    FLAC__metadata_object_delete(block);
    return tags;
}
