// The disk poll: the album's rows not found yet are looked for on the disk drive, at once when
// asked for and again every DISK_POLL_INTERVAL_MS (the album ships on several disks). One poll on
// the desktop and the page alike; only the drive differs: the desktop's file system answers at
// once (disk_files.cpp), the page's server between frames (web_disk.cpp). UI thread only.
#pragma once

#include <cstdint>

#include "album/catalogue.h"

// The first regular poll comes this long after start-up.
constexpr uint32_t FIRST_POLL_DELAY_MS = 1000;

struct DiskPoll {
    Catalogue* catalogue;
    uint32_t last_poll;  // SDL tick of the latest poll
    int active;          // 1 while rows are looked for; 0 once a poll found nothing left to look for
    int poll_now;        // the album folder changed: the next step polls without waiting
    int32_t asking[MAX_TRACKS];  // the drive has not answered for the row yet: it is not asked again
};

void disk_poll_init(DiskPoll* poll, Catalogue* catalogue);
// Start-up: the first regular poll about FIRST_POLL_DELAY_MS after `now`.
void disk_poll_begin(DiskPoll* poll, uint32_t now);
// Asks the drive for the row now when it is not found yet and not being asked for already.
void disk_look(DiskPoll* poll, int32_t index);
// Asks for every row not found yet; the interval starts again.
void disk_look_all(DiskPoll* poll);
// Per frame: looks for every row not found yet when the interval has passed (or a look was asked
// for), until a poll finds nothing left to look for.
void disk_poll_step(DiskPoll* poll);
// The rows were pointed elsewhere: polling resumes, the next step at once.
void disk_poll_soon(DiskPoll* poll);

// The drive: looks for the row's file and answers through the catalogue, found (queued for the
// loader; also the starter without its file, which the loader makes) or missing; at once, or
// later with poll->asking[index] set meanwhile and cleared with the answer.
void disk_ask(DiskPoll* poll, int32_t index);
