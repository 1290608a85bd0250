#include "album/web_disk.h"

#include <emscripten.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "album/disk_poll.h"
#include "shared/track_image.h"

// Fetches url into the in-memory file system at path and reports back through the three
// web_disk_* callbacks below; defined in web/lantern_disk.js.
extern "C" void lantern_disk_fetch(DiskPoll* poll, int32_t index, const char* url, const char* path, double max_bytes);

namespace {

// The page's own tracks/ folder, whatever folder the row's path names on the desktop.
std::string track_url(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return std::string("tracks/") + (slash != nullptr ? slash + 1 : path);
}

}  // namespace

void disk_ask(DiskPoll* poll, int32_t index) {
    const TrackEntry& row = poll->catalogue->rows[index];
    poll->asking[index] = 1;
    lantern_disk_fetch(poll, index, track_url(row.path).c_str(), row.path, double(TRACK_FILE_MAX_BYTES));
}

void web_disk_forget(const Catalogue* catalogue, int32_t index) { unlink(catalogue->rows[index].path); }

extern "C" {

// Bytes of the file arrived so far; total is 0 when the server did not say.
EMSCRIPTEN_KEEPALIVE void web_disk_progress(DiskPoll* poll, int32_t index, double got, double total) {
    catalogue_progress(poll->catalogue, index, total > 0 ? int32_t(got * 100 / total) : 0);
}

// The whole file is in the file system at the row's path: the loader takes it from here.
EMSCRIPTEN_KEEPALIVE void web_disk_arrived(DiskPoll* poll, int32_t index) {
    poll->asking[index] = 0;
    catalogue_found(poll->catalogue, index);
}

// Not there (a 404), refused, too large or cut off. The starter's row goes to the loader anyway:
// without its file it is made in memory.
EMSCRIPTEN_KEEPALIVE void web_disk_absent(DiskPoll* poll, int32_t index) {
    poll->asking[index] = 0;
    if (poll->catalogue->rows[index].synthesised) {
        catalogue_found(poll->catalogue, index);
    } else {
        catalogue_missing(poll->catalogue, index);
    }
}

}  // extern "C"
