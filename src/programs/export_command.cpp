#include "programs/export_command.h"

#include <cstdio>
#include <memory>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "album/album_choice.h"
#include "export/export_album.h"
#include "programs/command_line.h"
#include "album/catalogue.h"

namespace {

int stdout_is_terminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) ? 1 : 0;
#else
    return isatty(STDOUT_FILENO) ? 1 : 0;
#endif
}

}  // namespace

int run_export(const CommandLine& command_line, const RenderSettings& settings) {
    auto catalogue = std::make_unique<Catalogue>();
    catalogue_init(catalogue.get());
    AlbumChoice album = choose_album(command_line.album);
    album.remember = 0;  // an export leaves the remembered album alone
    // Exporting some other album than the one named would be a wrong result, not a fallback.
    if (!take_album(catalogue.get(), album)) return 1;

    ExportJob job;
    job.folder = command_line.export_folder;
    job.format = static_cast<ExportFormat>(command_line.export_format);
    if (command_line.export_kbps != 0) job.opus_kbps = command_line.export_kbps;
    job.settings = settings;
    job.live_progress = stdout_is_terminal();
    for (int i = 0; i < catalogue->count; ++i) {
        const TrackEntry& row = catalogue->rows[i];
        // The list shows rows from 00; a file's track number counts from 1.
        job.tracks.push_back(ExportTrack{i + 1, row.title, row.path, row.synthesised != 0});
    }
    ExportResult result;
    return export_album(job, &result);
}
