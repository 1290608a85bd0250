// `lantern --export`: every track found rendered start to end through the engine's own decode
// path with the listener's settings, into FLAC, WAV or Ogg Opus files of a folder, measured for
// loudness (tagged, never applied) and with the album's cover. No window and no audio device.
// Knows nothing of the player: it is handed a plain list of tracks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/audio_api.h"
#include "export/loudness.h"
#include "export/output_file.h"

constexpr uint32_t EXPORT_RATE = 44100;
extern const char* const EXPORT_ARTIST;  // "TAPE.HUM"
extern const char* const EXPORT_ALBUM;   // "LANTERN.KLX"

enum ExportFormat : int { EXPORT_FLAC = 0, EXPORT_WAV = 1, EXPORT_OPUS = 2 };

constexpr int EXPORT_OPUS_KBPS_MIN = 96;
constexpr int EXPORT_OPUS_KBPS_MAX = 256;
constexpr int EXPORT_OPUS_KBPS_DEFAULT = 160;

struct ExportTrack {
    int number;         // the album's track number, from 1
    std::string title;
    std::string path;   // UTF-8; a missing file is skipped, except the starter's
    int synthesised;    // 1: the starter, synthesised when its file is absent (see audio/track_source.h)
};

struct ExportJob {
    std::vector<ExportTrack> tracks;  // in album order
    std::string folder;               // created when missing
    ExportFormat format = EXPORT_FLAC;
    int opus_kbps = EXPORT_OPUS_KBPS_DEFAULT;
    RenderSettings settings;
    std::FILE* out = stdout;  // progress, skipped tracks, the summary
    std::FILE* err = stderr;  // one line per error
    int live_progress = 0;    // 1 when `out` is a terminal: a progress line rewritten in place
    ExportWriteFn write_fn = nullptr;  // null = fwrite; tests simulate a full disk
};

struct ExportedTrack {
    std::string file;  // the name in the folder
    Loudness loudness;
};

struct ExportResult {
    int written = 0;
    int skipped = 0;
    int failed = 0;
    double seconds = 0.0;  // of audio written
    std::vector<ExportedTrack> tracks;  // the files written, in album order
    Loudness album;        // over the tracks written (Opus: over the tracks measured)
};

// "NN - Title.flac" (.wav, .opus): characters no file system takes in a name become '_'.
std::string export_file_name(const ExportTrack& track, ExportFormat format);

// Runs the job. Returns the exit status: 0 when every track found was written, else 1.
int export_album(const ExportJob& job, ExportResult* result);
