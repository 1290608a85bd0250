/*
 * Renders a job's tracks one after another through a silent engine session and writes each into a
 * folder as FLAC, WAV or Ogg Opus, then adds the cover and prints a summary. A track goes from
 * load_source through open_track to render_channel, which decodes blocks and hands them to pipes
 * feeding an encoder and a loudness meter. The format decides the order: Opus measures the whole
 * job before writing, WAV measures while writing, and FLAC does the same but holds its files under
 * temporary names until the album's loudness can be tagged. The meters vector, indexed like the
 * job's tracks, links these stages, and a null entry means there is no measurement for that track.
 */
#include "export/export_album.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "audio/track_source.h"
#include "export/block_pipe.h"
#include "export/cover.h"
#include "export/flac_file.h"
#include "export/opus_file.h"
#include "export/progress.h"
#include "export/wav_file.h"
#include "shared/track_image.h"
#include "shared/utf8_path.h"

namespace fs = std::filesystem;

// The extern declarations in the header give these two external linkage; a const pointer at
// namespace scope would otherwise be private to this file.
const char* const EXPORT_ARTIST = "TAPE.HUM";
const char* const EXPORT_ALBUM = "LANTERN.KLX";

namespace {

// A frame is two 16-bit samples, 4 bytes, so one block is 65536 bytes or about 0.37 s at 44100 Hz.
constexpr uint32_t READ_FRAMES = 16384;
constexpr int PIPE_DEPTH = 4;

enum SourceOutcome { SOURCE_READY, SOURCE_MISSING, SOURCE_UNREADABLE };

// Reads the file whole, within the player's own size limit; the starter is synthesised when
// its file is absent, as the player plays it.
SourceOutcome load_source(const ExportTrack& track, TrackSource* source, std::string* why) {
    // An absent file returns at once with no message, since it is a skip and not an error. The two
    // cases that break set *why and share the return below.
    switch (read_track_source(track.path.c_str(), track.synthesised, TrackReadHooks{}, source)) {
        case TRACK_SOURCE_READ: return SOURCE_READY;
        case TRACK_SOURCE_ABSENT: return SOURCE_MISSING;
        case TRACK_SOURCE_NO_STARTER: *why = "the starter could not be synthesised (out of memory)"; break;
        case TRACK_SOURCE_UNREADABLE: *why = track_image_problem(source->file, source->size); break;
    }
    return SOURCE_UNREADABLE;
}

// Records a failure that is not the file's own (that one, when there is one, is kept).
int fail_quietly(OutputFile* out, const char* text) {
    // The first failure wins: a disk error already recorded says more than the general encoder
    // message that follows from it. The return value is 0 so that callers can record and fail in
    // one statement.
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
    // At most one of flac and opus is set, the one that matches format; for WAV both stay null and
    // the samples go straight to out.
    FlacWriter* flac;
    OpusWriter* opus;
};

// Runs on the pipe's worker thread, so the Sink and its writer must outlive the pipe. A 0 returned
// here is a failure.
int sink_write(void* context, const int16_t* frames, uint32_t frame_count) {
    auto* sink = static_cast<Sink*>(context);
    switch (sink->format) {
        case EXPORT_FLAC: return flac_write(sink->flac, frames, frame_count);
        case EXPORT_OPUS: return opus_write(sink->opus, frames, frame_count);
        case EXPORT_WAV:
        // The WAV writer counts bytes where the encoders count frames: 16384 frames become 65536
        // bytes.
        default: return wav_write(sink->out, frames, frame_count * 4);
    }
}

int meter_write(void* context, const int16_t* frames, uint32_t frame_count) {
    return loudness_add(static_cast<LoudnessMeter*>(context), frames, frame_count);
}

// Renders the channel to its end into the sink and the meter (either may be null): the engine
// renders on this thread while one worker encodes and another measures (the true peak's
// oversampling costs more than the render itself). Returns 1 when every block was taken; a
// failure of its own (out of memory) is recorded in the sink's file.
int render_channel(uint32_t handle, Sink* sink, LoudnessMeter* meter, ExportProgress* progress,
                   uint64_t* frames_rendered) {
    OutputFile* out = sink != nullptr ? sink->out : nullptr;
    const uint64_t length = audio_length(handle);
    // UINT64_MAX stands for an unknown length and becomes 0, so the progress total is then 0.
    // Otherwise 1764000 bytes give 441000 frames, ten seconds.
    const uint64_t total_frames = length == UINT64_MAX ? 0 : length / 4;
    *frames_rendered = 0;
    BlockPipe* writing = sink != nullptr ? pipe_start(sink_write, sink, READ_FRAMES, PIPE_DEPTH) : nullptr;
    BlockPipe* measuring = meter != nullptr ? pipe_start(meter_write, meter, READ_FRAMES, PIPE_DEPTH) : nullptr;
    // A pipe counts as failed only if it was asked for. If one starts and the other does not, the
    // loop is skipped, but the started one is still finished below.
    bool ok = (sink == nullptr || writing != nullptr) && (meter == nullptr || measuring != nullptr);
    if (!ok && out != nullptr) fail_quietly(out, "out of memory");
    // Without a writing pipe, as in the Opus measuring run, the engine decodes into this buffer;
    // otherwise it is left empty and the pipe's own blocks are used. It holds two samples per
    // frame.
    std::vector<int16_t> scratch(writing == nullptr ? READ_FRAMES * 2 : 0);
    uint64_t frames = 0;
    while (ok) {
        int16_t* block = writing != nullptr ? pipe_acquire(writing) : scratch.data();
        int16_t* copy = measuring != nullptr ? pipe_acquire(measuring) : nullptr;
        if (block == nullptr || (measuring != nullptr && copy == nullptr)) {
            ok = false;  // a worker failed: the writer has said why; the meter only runs out of memory
            // Here the encoder's pipe gave a block and the meter's did not, so the writer has no
            // error of its own to show.
            if (out != nullptr && block != nullptr) fail_quietly(out, "out of memory");
            break;
        }
        // Sizes passed to and returned by the engine are in bytes, hence the factor of 4 here and
        // the divisions by 4 below.
        const uint32_t got = audio_decode_read(handle, block, READ_FRAMES * 4);
        if (got == UINT32_MAX || got == 0) break;
        if (copy != nullptr) {
            // The meter gets its own copy because the two workers run independently. It is taken
            // before the block is submitted to the encoder, after which this thread no longer
            // touches that block.
            std::memcpy(copy, block, got);
            pipe_submit(measuring, got / 4);
        }
        if (writing != nullptr) pipe_submit(writing, got / 4);
        frames += got / 4;
        progress_update(progress, frames, total_frames);
        // A short block is the last one: 40000 frames arrive as 16384, 16384 and 7232, and the
        // third ends the loop.
        if (got < READ_FRAMES * 4) break;
    }
    // A block acquired but not submitted is simply not written.
    if (writing != nullptr && !pipe_finish(writing)) ok = false;
    // Both pipes are finished even after an early stop, and a failure that shows up only while the
    // last blocks are worked off still turns the result to 0.
    if (measuring != nullptr && !pipe_finish(measuring)) {
        ok = false;
        if (out != nullptr) fail_quietly(out, "out of memory");
    }
    *frames_rendered = frames;
    return ok ? 1 : 0;
}

// Writes one decode channel to `out` in the job's format, measuring it into `meter` unless that
// is null. Returns 1, or 0 with out->error set.
int write_channel(const ExportJob& job, const ExportTrack& track, uint32_t handle, OutputFile* out,
                  LoudnessMeter* meter, const Loudness& loudness, const Loudness& album, ExportProgress* progress,
                  uint64_t* frames_written) {
    const uint64_t length = audio_length(handle);
    const uint64_t total_frames = length == UINT64_MAX ? 0 : length / 4;
    const CoverImage cover = album_cover();
    TrackTags tags{track.title, EXPORT_ARTIST, EXPORT_ALBUM, track.number, static_cast<int>(job.tracks.size())};
    // The tags hold only the address of the cover, which therefore has to stay alive; both last
    // until the stream is finished or discarded below.
    tags.cover = &cover;
    // The Sink can live on the stack because render_channel finishes its pipe, and with it the
    // worker's use of the Sink, before returning.
    Sink sink{job.format, out, nullptr, nullptr};
    if (job.format == EXPORT_FLAC) {
        sink.flac = flac_begin(out, EXPORT_RATE, tags, total_frames);
        if (sink.flac == nullptr) return fail_quietly(out, "the FLAC encoder could not start");
    } else if (job.format == EXPORT_OPUS) {
        sink.opus = opus_begin(out, EXPORT_RATE, job.opus_kbps, tags, loudness, album);
        if (sink.opus == nullptr) return fail_quietly(out, "the Opus encoder could not start");
    } else if (!wav_begin(out, EXPORT_RATE)) {
        return 0;
    }

    uint64_t frames = 0;
    int ok = render_channel(handle, &sink, meter, progress, &frames);
    // Finish and discard both free the writer, so exactly one of them runs. A failed render must
    // not be finished as if it were complete.
    if (job.format == EXPORT_FLAC) {
        if (ok) {
            ok = flac_finish(sink.flac);
        } else {
            flac_discard(sink.flac);
        }
        if (!ok) fail_quietly(out, "the FLAC encoder failed");
    } else if (job.format == EXPORT_OPUS) {
        if (ok) {
            ok = opus_finish(sink.opus);
        } else {
            opus_discard(sink.opus);
        }
        if (!ok) fail_quietly(out, "the Opus encoder failed");
    } else if (ok) {
        // The WAV header was written with empty sizes; the real size comes from the frames
        // rendered, not from the length the engine announced.
        ok = wav_finish(out, EXPORT_RATE, frames * 4);
    }
    *frames_written = frames;
    return ok;
}

void print_error(const ExportJob& job, const std::string& line) {
    std::fprintf(job.err, "lantern: %s\n", line.c_str());
    std::fflush(job.err);
}

// OPEN_ENGINE_FAILED is kept apart from OPEN_FAILED because it ends the whole run, while the
// callers go on to the next track after a skipped or failed one.
enum OpenOutcome { OPEN_READY, OPEN_SKIPPED, OPEN_FAILED, OPEN_ENGINE_FAILED };

// A track's source loaded and a decode channel open on a fresh engine session (one per track:
// each module's memory goes with it). Anything else is reported here.
OpenOutcome open_track_uncounted(const ExportJob& job, const ExportTrack& track, const std::string& name,
                                 TrackSource* source, uint32_t* handle) {
    std::string why;
    const SourceOutcome found = load_source(track, source, &why);
    if (found == SOURCE_MISSING) {
        // A missing file is reported on the normal output and does not count as a failure, so it
        // leaves the exit status at 0.
        std::fprintf(job.out, "Skipped %s (not found)\n", name.c_str());
        return OPEN_SKIPPED;
    }
    if (found == SOURCE_UNREADABLE) {
        print_error(job, "'" + track.path + "': " + why);
        return OPEN_FAILED;
    }
    if (!audio_open_silent(EXPORT_RATE)) {
        std::free(source->bytes);
        source->bytes = nullptr;
        print_error(job, "the audio engine cannot decode (it is missing, or too old to export)");
        return OPEN_ENGINE_FAILED;
    }
    *handle = source->synthesised ? audio_decode_wav(source->bytes, static_cast<uint64_t>(source->size))
                                  : audio_decode_module(source->bytes, static_cast<uint32_t>(source->size));
    // A synthesised WAV keeps its buffer while the channel is open, and close_track frees it.
    if (!source->synthesised) {
        std::free(source->bytes);  // the engine keeps its own copy of a module
        source->bytes = nullptr;
    }
    if (*handle == 0) {
        // The callers run close_track only after OPEN_READY, so the session opened above has to be
        // closed here. For a module the bytes are already null by now and free does nothing.
        audio_close_silent();
        std::free(source->bytes);
        source->bytes = nullptr;
        print_error(job, "'" + track.path + "' is not a module the audio engine can load");
        return OPEN_FAILED;
    }
    return OPEN_READY;
}

void close_track(TrackSource* source) {
    // The session closes before the buffer is freed, because a synthesised track's channel was
    // opened on that buffer.
    audio_close_silent();
    std::free(source->bytes);
    source->bytes = nullptr;
}

// The index is the zero-based position in the job, not the album's track number: i = 0 of 5 gives
// "[1/5] ". Skipped tracks keep their place in the count.
std::string label_of(int i, int count, const std::string& name) {
    char label[64];
    std::snprintf(label, sizeof label, "[%d/%d] ", i + 1, count);
    return label + name;
}

std::string figures_text(const Loudness& l) {
    // Silence has a loudness of minus infinity, which would print as a meaningless figure. A
    // linear peak of 0.5 prints as -6.0 dBTP.
    if (!loudness_measured(l)) return "silent";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f LUFS, true peak %.1f dBTP", l.lufs, loudness_peak_db(l));
    return text;
}

// open_track_uncounted, its outcome counted in the result.
OpenOutcome open_track(const ExportJob& job, const ExportTrack& track, const std::string& name, TrackSource* source,
                       uint32_t* handle, ExportResult* result) {
    const OpenOutcome opened = open_track_uncounted(job, track, name, source, handle);
    // An Opus job opens its tracks in two runs, but one that fails to open while measuring gets no
    // meter and is not opened again, so it is counted once.
    if (opened == OPEN_SKIPPED) ++result->skipped;
    if (opened == OPEN_FAILED || opened == OPEN_ENGINE_FAILED) ++result->failed;
    return opened;
}

// Ogg Opus carries the album's gain in its header: the tracks are measured in a first run.
// Returns 0 when the engine cannot decode at all. meters[i] stays null for a track not measured.
int measure_tracks(const ExportJob& job, ExportProgress* progress, std::vector<LoudnessMeter*>* meters,
                   ExportResult* result) {
    const int count = static_cast<int>(job.tracks.size());
    for (int i = 0; i < count; ++i) {
        const ExportTrack& track = job.tracks[static_cast<size_t>(i)];
        const std::string name = export_file_name(track, job.format);
        TrackSource source{};
        uint32_t handle = 0;
        const OpenOutcome opened = open_track(job, track, name, &source, &handle, result);
        // The meters filled so far stay in the vector, and export_album frees them at its end.
        if (opened == OPEN_ENGINE_FAILED) return 0;
        if (opened != OPEN_READY) continue;
        LoudnessMeter* meter = loudness_start(EXPORT_RATE);
        progress_start(progress, label_of(i, count, name) + " measuring");
        uint64_t frames = 0;
        // With no sink the channel is rendered into the meter alone and no file is touched.
        const int ok = meter != nullptr && render_channel(handle, nullptr, meter, progress, &frames);
        // Closed before the outcome is looked at, so success and failure both release the session
        // and the buffer.
        close_track(&source);
        progress_end(progress, ok ? "measured" : "failed");
        if (!ok) {
            loudness_free(meter);
            print_error(job, "'" + track.path + "' could not be measured (out of memory)");
            ++result->failed;
            continue;
        }
        (*meters)[static_cast<size_t>(i)] = meter;
    }
    return 1;
}

// Tracks that were skipped or failed have null entries, which are left out here so that the
// album's figure covers measured tracks only.
Loudness album_loudness(const std::vector<LoudnessMeter*>& meters) {
    std::vector<LoudnessMeter*> measured;
    for (LoudnessMeter* m : meters)
        if (m != nullptr) measured.push_back(m);
    return loudness_of_album(measured.data(), measured.size());
}

// cover.png beside the tracks, written as they are: under a temporary name, then renamed.
int write_cover(const ExportJob& job, const fs::path& folder) {
    const CoverImage cover = album_cover();
    OutputFile out;
    const std::string path = path_utf8(folder / utf8_path(COVER_FILE_NAME));
    // The chain stops at the first step that fails and falls through to the cleanup, which also
    // copes with a file that was never opened.
    if (output_open(&out, path, job.write_fn) && output_write(&out, cover.png, cover.bytes) && output_commit(&out))
        return 1;
    output_abandon(&out);
    print_error(job, "cannot write '" + path + "': " + output_error_text(out));
    return 0;
}

// A FLAC file written, waiting for the album's loudness before its rename.
struct PendingFlac {
    // Already closed, and still under its temporary name.
    OutputFile out;
    int track;  // index into the job's tracks
    // Added to the result's total only once the rename has succeeded.
    double seconds;
};

}  // namespace

std::string export_file_name(const ExportTrack& track, ExportFormat format) {
    char number[16];
    // Pads to two digits so that names sort in album order: 7 becomes "07", while 100 stays "100".
    std::snprintf(number, sizeof number, "%02d", track.number);
    std::string title = track.title;
    for (char& c : title) {
        // The cast matters: where char is signed, the bytes of non-ASCII UTF-8 letters are
        // negative and would all count as control characters. "A/B: Live?" becomes "A_B_ Live_".
        if (static_cast<unsigned char>(c) < 0x20 || std::string("/\\:*?\"<>|").find(c) != std::string::npos) c = '_';
    }
    // The empty test comes first because back() must not be called on an empty string. "Etc."
    // becomes "Etc._" and an empty title becomes "_".
    if (title.empty() || title.back() == '.' || title.back() == ' ') title += '_';  // Windows drops these
    const char* extension = format == EXPORT_FLAC ? ".flac" : format == EXPORT_OPUS ? ".opus" : ".wav";
    return std::string(number) + " - " + title + extension;
}

int export_album(const ExportJob& job, ExportResult* result) {
    *result = ExportResult{};
    std::error_code ec;
    const fs::path folder = utf8_path(job.folder);
    fs::create_directories(folder, ec);
    // A folder that already exists is not an error for create_directories, so exporting into it
    // again is accepted.
    if (ec || !fs::is_directory(folder)) {
        print_error(job, "cannot write to '" + job.folder + "': " + (ec ? ec.message() : "not a folder"));
        // No track has been tried yet; the count is set so that the result agrees with the exit
        // status of 1.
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
    // One slot per track of the job, skipped ones included, so that an index is valid in both
    // lists.
    std::vector<LoudnessMeter*> meters(static_cast<size_t>(count), nullptr);
    const bool measured_first = job.format == EXPORT_OPUS;
    bool engine_ok = true;
    if (measured_first) {
        engine_ok = measure_tracks(job, &progress, &meters, result) != 0;
        // Set before the writing loop because write_channel hands the album's loudness to
        // opus_begin, which needs it for the header.
        result->album = album_loudness(meters);
    }
    std::vector<PendingFlac> pending;
    bool disk_ok = true;
    for (int i = 0; engine_ok && disk_ok && i < count; ++i) {
        const ExportTrack& track = job.tracks[static_cast<size_t>(i)];
        // A reference into the vector, so that a meter started or cleared below is seen by the
        // album measurement and the final cleanup.
        LoudnessMeter*& meter = meters[static_cast<size_t>(i)];
        if (measured_first && meter == nullptr) continue;  // reported while measuring
        const std::string name = export_file_name(track, job.format);
        TrackSource source{};
        uint32_t handle = 0;
        const OpenOutcome opened = open_track(job, track, name, &source, &handle, result);
        // Leaves only this loop: FLAC files already waiting are still tagged and renamed below.
        if (opened == OPEN_ENGINE_FAILED) break;
        if (opened != OPEN_READY) continue;

        Loudness loudness;
        if (measured_first) {
            loudness = loudness_of(meter);
        } else {
            // For FLAC and WAV the meter starts empty and is filled while the track is encoded, so
            // its loudness can be read only after the render.
            meter = loudness_start(EXPORT_RATE);
        }
        const std::string final_path = path_utf8(folder / utf8_path(name));
        progress_start(&progress, label_of(i, count, name));
        OutputFile out;
        uint64_t frames = 0;
        int ok = meter != nullptr && output_open(&out, final_path, job.write_fn);
        // Without a meter output_open was never called, so the file has no error yet to put in the
        // message.
        if (meter == nullptr) fail_quietly(&out, "out of memory");
        // An Opus track was measured in the first run; passing its meter again would add the same
        // samples twice.
        ok = ok && write_channel(job, track, handle, &out, measured_first ? nullptr : meter, loudness, result->album,
                                 &progress, &frames);
        // FLAC is closed but not renamed, since its album tags are still to come. The other
        // formats take their final name at once.
        if (job.format == EXPORT_FLAC) {
            ok = ok && output_close(&out);
        } else {
            ok = ok && output_commit(&out);
        }
        if (!ok) output_abandon(&out);
        close_track(&source);
        if (ok && !measured_first) loudness = loudness_of(meter);
        // The temporary string behind c_str() lives until progress_end has returned.
        progress_end(&progress, ok ? ("done, " + figures_text(loudness)).c_str() : "failed");
        if (!ok) {
            loudness_free(meter);
            // Clearing the slot keeps the failed track out of the album's loudness and keeps the
            // final loop from freeing its meter twice.
            meter = nullptr;
            print_error(job, "cannot write '" + final_path + "': " + output_error_text(out));
            ++result->failed;
            disk_ok = false;  // the folder or the disk will not take the next one either
            continue;
        }
        // Counts the frames really rendered: 441000 frames at 44100 Hz are 10 seconds.
        const double seconds = static_cast<double>(frames) / EXPORT_RATE;
        if (job.format == EXPORT_FLAC) {
            // Copying the OutputFile is possible because output_close has already closed its
            // stream; what matters from here on is the paths and the error state.
            pending.push_back(PendingFlac{out, i, seconds});
        } else {
            ++result->written;
            result->seconds += seconds;
            result->tracks.push_back(ExportedTrack{name, loudness});
        }
    }
    if (!measured_first) result->album = album_loudness(meters);

    // The album is measured: the FLAC files get their loudness tags, then their names.
    for (PendingFlac& p : pending) {
        const ExportTrack& track = job.tracks[static_cast<size_t>(p.track)];
        const Loudness loudness = loudness_of(meters[static_cast<size_t>(p.track)]);
        std::string why;
        if (!flac_set_loudness(p.out.temp_path, loudness, result->album, &why)) {
            fail_quietly(&p.out, why.c_str());
        }
        // A tagging failure is recorded in the file's error first, so the rename is not attempted
        // and the temporary file is deleted.
        if (p.out.error != 0 || !output_commit(&p.out)) {
            output_abandon(&p.out);
            print_error(job, "cannot write '" + p.out.final_path + "': " + output_error_text(p.out));
            ++result->failed;
            continue;
        }
        ++result->written;
        result->seconds += p.seconds;
        result->tracks.push_back(ExportedTrack{export_file_name(track, job.format), loudness});
    }
    // The meters are freed only now because the loop above still reads each pending track's
    // loudness from them.
    for (LoudnessMeter* m : meters) loudness_free(m);
    // The cover is left out when no track was written or when a write failure stopped the loop.
    // Its own failure counts like a track's.
    if (result->written > 0 && disk_ok && !write_cover(job, folder)) ++result->failed;

    std::fprintf(job.out, "Exported %d file%s, %.1f s of audio, to %s", result->written,
                 result->written == 1 ? "" : "s", result->seconds, job.folder.c_str());
    if (result->written > 0) std::fprintf(job.out, " (album %s)", figures_text(result->album).c_str());
    std::fprintf(job.out, "\n");
    std::fflush(job.out);
    // Skipped tracks do not affect the status; a single failed track or cover makes it 1.
    return result->failed > 0 ? 1 : 0;
}
