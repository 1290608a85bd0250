// The web build's disk drive: the tracks are fetched from tracks/ beside the page into the
// in-memory file system, at the paths the rows name, where the loader reads them as on the desktop.
// A 404 (or any failed request) is a disk not inserted yet: the row is grey and asked for again
// every DISK_POLL_INTERVAL_MS. A download shows its percentage in the row. Nothing here waits:
// the browser answers between frames.
#pragma once

#include <cstdint>

#include "album/catalogue.h"

struct WebDisk {
    Catalogue* catalogue;
    int32_t in_flight[MAX_TRACKS];   // a request for the row's file is under way
    int32_t asked[MAX_TRACKS];       // the row's file was asked for at least once
    uint32_t last_asked[MAX_TRACKS]; // SDL tick of the latest request
};

void web_disk_init(WebDisk* disk, Catalogue* catalogue);
// Per frame: asks for every row not found yet (unchecked or missing) that is not being fetched,
// the first time at once, then every DISK_POLL_INTERVAL_MS.
void web_disk_step(WebDisk* disk);
// 1 once the row's first request has been answered (found, absent or failed).
int web_disk_answered(const WebDisk* disk, int32_t index);
// The loader has read the row's file into the engine: the copy in memory goes.
void web_disk_forget(WebDisk* disk, int32_t index);
