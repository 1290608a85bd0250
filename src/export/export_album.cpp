#include "export/export_album.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "audio/starter_synth.h"
#include "export/block_pipe.h"
#include "export/flac_file.h"
#include "export/progress.h"
#include "export/wav_file.h"
#include "shared/track_image.h"
#include "shared/utf8_path.h"

namespace fs = std::filesystem;

const char* const EXPORT_ARTIST = "TAPE.HUM";
const char* const EXPORT_ALBUM = "LANTERN.KLX";

namespace {

constexpr uint32_t READ_FRAMES = 16384;
constexpr int PIPE_DEPTH = 4;

// What a track is rendered from: a module image, or the synthesised starter's WAV image.
struct Source {
    uint8_t* image = nullptr;  // malloc'ed
    uint64_t bytes = 0;
    int synthesised = 0;
};

enum SourceOutcome { SOURCE_READY, SOURCE_MISSING, SOURCE_UNREADABLE };

// Reads the file whole, within the player's own size limit; the starter is synthesised when
// its file is absent.
SourceOutcome load_source(const ExportTrack& track, Source* source, std::string* why) {
    TrackImage image{};
    const TrackImageOutcome read = read_track_image(track.path.c_str(), TrackReadHooks{}, &image);
    if (read == TRACK_IMAGE_READ) {
        *source = Source{image.bytes, static_cast<uint64_t>(image.size), 0};
        return SOURCE_READY;
    }
    if (read != TRACK_IMAGE_ABSENT) {
        *why = track_image_problem(read, image.size);
        return SOURCE_UNREADABLE;
    }
    if (!track.is_starter) return SOURCE_MISSING;
    uint8_t* wav = nullptr;
    if (synth_starter_wav(&wav) != STARTER_WAV_BYTES) {
        *why = "the starter could not be synthesised (out of memory)";
        return SOURCE_UNREADABLE;
    }
    *source = Source{wav, static_cast<uint64_t>(STARTER_WAV_BYTES), 1};
    return SOURCE_READY;
}

// Records a failure that is not the file's own (that one, when there is one, is kept).
int fail_quietly(OutputFile* out, const char* text) {
    if (out->error == 0) {
        out->error = -1;
        out->error_text = text;
    }
    return 0;
}

// The file's writer, fed by the pipe's worker.
struct Sink {
    ExportFormat format;
    OutputFile* out;
    FlacWriter* flac;
};

int sink_write(void* context, const int16_t* frames, uint32_t frame_count) {
    auto* sink = static_cast<Sink*>(context);
    return sink->format == EXPORT_FLAC ? flac_write(sink->flac, frames, frame_count)
                                       : wav_write(sink->out, frames, frame_count * 4);
}

// Writes one decode channel to `out` in the job's format: the engine renders on this thread
// while the worker encodes. Returns 1, or 0 with out->error set.
int write_channel(const ExportJob& job, const ExportTrack& track, uint32_t handle, OutputFile* out,
                  ExportProgress* progress, uint64_t* frames_written) {
    const uint64_t length = audio_length(handle);
    const uint64_t total_frames = length == UINT64_MAX ? 0 : length / 4;
    const TrackTags tags{track.title, EXPORT_ARTIST, EXPORT_ALBUM, track.number, static_cast<int>(job.tracks.size())};
    Sink sink{job.format, out, nullptr};
    if (job.format == EXPORT_FLAC) {
        sink.flac = flac_begin(out, EXPORT_RATE, tags, total_frames);
        if (sink.flac == nullptr) return fail_quietly(out, "the FLAC encoder could not start");
    } else if (!wav_begin(out, EXPORT_RATE)) {
        return 0;
    }

    BlockPipe* pipe = pipe_start(sink_write, &sink, READ_FRAMES, PIPE_DEPTH);
    if (pipe == nullptr) {
        flac_discard(sink.flac);
        return fail_quietly(out, "out of memory");
    }
    uint64_t frames = 0;
    for (;;) {
        int16_t* block = pipe_acquire(pipe);
        if (block == nullptr) break;  // the writer failed; it has said why
        const uint32_t got = audio_decode_read(handle, block, READ_FRAMES * 4);
        if (got == UINT32_MAX || got == 0) break;
        pipe_submit(pipe, got / 4);
        frames += got / 4;
        progress_update(progress, frames, total_frames);
        if (got < READ_FRAMES * 4) break;
    }
    int ok = pipe_finish(pipe);
    if (job.format == EXPORT_FLAC) {
        if (ok) {
            ok = flac_finish(sink.flac);
        } else {
            flac_discard(sink.flac);
        }
        if (!ok) fail_quietly(out, "the FLAC encoder failed");
    } else if (ok) {
        ok = wav_finish(out, EXPORT_RATE, frames * 4);
    }
    *frames_written = frames;
    return ok;
}

void print_error(const ExportJob& job, const std::string& line) {
    std::fprintf(job.err, "lantern: %s\n", line.c_str());
    std::fflush(job.err);
}

}  // namespace

std::string export_file_name(const ExportTrack& track, ExportFormat format) {
    char number[16];
    std::snprintf(number, sizeof number, "%02d", track.number);
    std::string title = track.title;
    for (char& c : title) {
        if (static_cast<unsigned char>(c) < 0x20 || std::string("/\\:*?\"<>|").find(c) != std::string::npos) c = '_';
    }
    if (title.empty() || title.back() == '.' || title.back() == ' ') title += '_';  // Windows drops these
    return std::string(number) + " - " + title + (format == EXPORT_FLAC ? ".flac" : ".wav");
}

int export_album(const ExportJob& job, ExportResult* result) {
    *result = ExportResult{};
    std::error_code ec;
    const fs::path folder = utf8_path(job.folder);
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        print_error(job, "cannot write to '" + job.folder + "': " + (ec ? ec.message() : "not a folder"));
        result->failed = 1;
        return 1;
    }
    if (!audio_apply_render_settings(job.settings)) {
        print_error(job, "the audio engine does not take the stereo separation and interpolation settings");
        result->failed = 1;
        return 1;
    }

    ExportProgress progress;
    progress.out = job.out;
    progress.live = job.live_progress;
    const int count = static_cast<int>(job.tracks.size());
    for (int i = 0; i < count; ++i) {
        const ExportTrack& track = job.tracks[static_cast<size_t>(i)];
        const std::string name = export_file_name(track, job.format);
        Source source;
        std::string why;
        const SourceOutcome found = load_source(track, &source, &why);
        if (found == SOURCE_MISSING) {
            std::fprintf(job.out, "Skipped %s (not found)\n", name.c_str());
            ++result->skipped;
            continue;
        }
        if (found == SOURCE_UNREADABLE) {
            print_error(job, "'" + track.path + "': " + why);
            ++result->failed;
            continue;
        }

        // One engine session per track: each module's memory goes with it.
        if (!audio_open_silent(EXPORT_RATE)) {
            std::free(source.image);
            print_error(job, "the audio engine cannot decode (it is missing, or too old to export)");
            ++result->failed;
            break;
        }
        const uint32_t handle = source.synthesised
                                    ? audio_decode_wav(source.image, source.bytes)
                                    : audio_decode_module(source.image, static_cast<uint32_t>(source.bytes));
        if (!source.synthesised) {
            std::free(source.image);  // the engine keeps its own copy of a module
            source.image = nullptr;
        }
        if (handle == 0) {
            audio_close_silent();
            std::free(source.image);
            print_error(job, "'" + track.path + "' is not a module the audio engine can load");
            ++result->failed;
            continue;
        }

        const std::string final_path = path_utf8(folder / utf8_path(name));
        char label[64];
        std::snprintf(label, sizeof label, "[%d/%d] ", i + 1, count);
        progress_start(&progress, label + name);
        OutputFile out;
        uint64_t frames = 0;
        int ok = output_open(&out, final_path, job.write_fn);
        ok = ok && write_channel(job, track, handle, &out, &progress, &frames);
        ok = ok && output_commit(&out);
        if (!ok) output_abandon(&out);
        audio_close_silent();
        std::free(source.image);
        progress_end(&progress, ok ? "done" : "failed");
        if (!ok) {
            print_error(job, "cannot write '" + final_path + "': " + output_error_text(out));
            ++result->failed;
            break;  // the folder or the disk will not take the next one either
        }
        ++result->written;
        result->seconds += static_cast<double>(frames) / EXPORT_RATE;
    }
    std::fprintf(job.out, "Exported %d file%s, %.1f s of audio, to %s\n", result->written,
                 result->written == 1 ? "" : "s", result->seconds, job.folder.c_str());
    std::fflush(job.out);
    return result->failed > 0 ? 1 : 0;
}
