#include "album/web_disk.h"

#include <SDL.h>
#include <emscripten.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "album/catalogue.h"
#include "shared/track_image.h"

// Fetches url into the in-memory file system at path and reports back through the three
// web_disk_* callbacks below; defined in web/lantern_disk.js.
extern "C" void lantern_disk_fetch(WebDisk* disk, int32_t index, const char* url, const char* path, double max_bytes);

namespace {

// The page's own tracks/ folder, whatever folder the row's path names on the desktop.
std::string track_url(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return std::string("tracks/") + (slash != nullptr ? slash + 1 : path);
}

}  // namespace

void web_disk_init(WebDisk* disk, Catalogue* catalogue) {
    *disk = WebDisk{};
    disk->catalogue = catalogue;
}

void web_disk_step(WebDisk* disk) {
    Catalogue* c = disk->catalogue;
    const uint32_t now = SDL_GetTicks();
    for (int32_t i = 0; i < c->count; ++i) {
        if (disk->in_flight[i] || !track_not_found_yet(c->rows[i].state.load())) continue;
        if (disk->asked[i] && now - disk->last_asked[i] <= DISK_POLL_INTERVAL_MS) continue;
        disk->in_flight[i] = 1;
        disk->asked[i] = 1;
        disk->last_asked[i] = now;
        lantern_disk_fetch(disk, i, track_url(c->rows[i].path).c_str(), c->rows[i].path, double(TRACK_FILE_MAX_BYTES));
    }
}

int web_disk_answered(const WebDisk* disk, int32_t index) {
    return disk->asked[index] && !disk->in_flight[index] ? 1 : 0;
}

void web_disk_forget(WebDisk* disk, int32_t index) { unlink(disk->catalogue->rows[index].path); }

extern "C" {

// Bytes of the file arrived so far; total is 0 when the server did not say.
EMSCRIPTEN_KEEPALIVE void web_disk_progress(WebDisk* disk, int32_t index, double got, double total) {
    catalogue_progress(disk->catalogue, index, total > 0 ? int32_t(got * 100 / total) : 0);
}

// The whole file is in the file system at the row's path: the loader takes it from here.
EMSCRIPTEN_KEEPALIVE void web_disk_arrived(WebDisk* disk, int32_t index) {
    disk->in_flight[index] = 0;
    catalogue_found(disk->catalogue, index);
}

// Not there (a 404), refused, too large or cut off. The synthesised row is left to request_track,
// which makes the piece when its file is absent.
EMSCRIPTEN_KEEPALIVE void web_disk_absent(WebDisk* disk, int32_t index) {
    disk->in_flight[index] = 0;
    const TrackEntry& row = disk->catalogue->rows[index];
    if (row.synthesised && row.state.load() == TRACK_UNCHECKED) return;
    catalogue_missing(disk->catalogue, index);
}

}  // extern "C"
