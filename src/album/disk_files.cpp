// The desktop's drive: the file system, which answers at once.
#include <cstdio>

#include "album/disk_poll.h"
#include "shared/utf8_path.h"

void disk_ask(DiskPoll* poll, int32_t index) {
    Catalogue* c = poll->catalogue;
    const TrackEntry& row = c->rows[index];
    std::FILE* f = open_utf8(row.path, "rb");
    if (f != nullptr) std::fclose(f);
    if (f != nullptr || row.synthesised) {
        catalogue_found(c, index);
    } else {
        catalogue_missing(c, index);
    }
}
