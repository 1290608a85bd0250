#include "player/web_disk.h"

#include <SDL.h>
#include <emscripten.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "audio/album.h"
#include "player/player.h"
#include "player/tracks.h"

// Fetches url into the in-memory file system at path and reports back through the three
// web_disk_* callbacks below; defined in web/lantern_disk.js.
extern "C" void lantern_disk_fetch(WebDisk* disk, int32_t index, const char* url, const char* path, double max_bytes);

namespace {

// The page's own tracks/ folder, whatever folder the row's path names on the desktop.
std::string track_url(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return std::string("tracks/") + (slash != nullptr ? slash + 1 : path);
}

bool not_found_yet(int32_t state) { return state == TRACK_UNCHECKED || state == TRACK_MISSING; }

}  // namespace

void web_disk_init(WebDisk* disk, Player* player) {
    *disk = WebDisk{};
    disk->player = player;
}

void web_disk_step(WebDisk* disk) {
    Player* p = disk->player;
    const uint32_t now = SDL_GetTicks();
    for (int32_t i = 0; i < p->config.track_count; ++i) {
        if (disk->in_flight[i] || !not_found_yet(p->config.tracks[i].state.load())) continue;
        if (disk->asked[i] && now - disk->last_asked[i] <= DISK_POLL_INTERVAL_MS) continue;
        disk->in_flight[i] = 1;
        disk->asked[i] = 1;
        disk->last_asked[i] = now;
        lantern_disk_fetch(disk, i, track_url(p->config.tracks[i].path).c_str(), p->config.tracks[i].path,
                           double(TRACK_FILE_MAX_BYTES));
    }
}

int web_disk_answered(const WebDisk* disk, int32_t index) {
    return disk->asked[index] && !disk->in_flight[index] ? 1 : 0;
}

void web_disk_forget(WebDisk* disk, int32_t index) { unlink(disk->player->config.tracks[index].path); }

extern "C" {

// Bytes of the file arrived so far; total is 0 when the server did not say.
EMSCRIPTEN_KEEPALIVE void web_disk_progress(WebDisk* disk, int32_t index, double got, double total) {
    TrackEntry& row = disk->player->config.tracks[index];
    SDL_LockMutex(disk->player->catalogue_lock);
    if (not_found_yet(row.state.load()) || row.state.load() == TRACK_LOADING) {
        row.load_percent.store(total > 0 ? int32_t(got * 100 / total) : 0);
        row.state.store(TRACK_LOADING);
    }
    SDL_UnlockMutex(disk->player->catalogue_lock);
}

// The whole file is in the file system at the row's path: the loader takes it from here.
EMSCRIPTEN_KEEPALIVE void web_disk_arrived(WebDisk* disk, int32_t index) {
    disk->in_flight[index] = 0;
    TrackEntry& row = disk->player->config.tracks[index];
    SDL_LockMutex(disk->player->catalogue_lock);
    if (not_found_yet(row.state.load()) || row.state.load() == TRACK_LOADING) row.state.store(TRACK_QUEUED);
    SDL_UnlockMutex(disk->player->catalogue_lock);
}

// Not there (a 404), refused, too large or cut off. The starter row is left to request_track,
// which synthesises the piece when its file is absent.
EMSCRIPTEN_KEEPALIVE void web_disk_absent(WebDisk* disk, int32_t index) {
    disk->in_flight[index] = 0;
    TrackEntry& row = disk->player->config.tracks[index];
    if (is_starter_track(row) && row.state.load() == TRACK_UNCHECKED) return;
    SDL_LockMutex(disk->player->catalogue_lock);
    if (not_found_yet(row.state.load()) || row.state.load() == TRACK_LOADING) {
        row.load_percent.store(0);
        row.state.store(TRACK_MISSING);
    }
    SDL_UnlockMutex(disk->player->catalogue_lock);
}

}  // extern "C"
