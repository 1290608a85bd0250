// The web build's disk drive (disk_ask in disk_poll.h): the tracks are fetched from tracks/ beside
// the page into the in-memory file system, at the paths the rows name, where the loader reads them
// as on the desktop. A 404 (or any failed request) is a disk not inserted yet: the row is grey and
// asked for again at the next poll; the starter's row without its file is handed to the loader,
// which makes the piece. A download shows its percentage in the row. Nothing here waits: the
// browser answers between frames.
#pragma once

#include <cstdint>

struct Catalogue;

// The loader has read the row's file into the engine: the copy in memory goes.
void web_disk_forget(const Catalogue* catalogue, int32_t index);
