/*
 * Paces the search for absent tracks by SDL ticks, and passes each unfound row that has no answer
 * pending to disk_ask.
 */
#include "album/disk_poll.h"

#include <SDL.h>

void disk_poll_init(DiskPoll* poll, Catalogue* catalogue) {
    *poll = DiskPoll{};
    poll->catalogue = catalogue;
    poll->active = 1;
}

void disk_poll_begin(DiskPoll* poll, uint32_t now) {
    // Backdates the last poll: now = 10000 gives 6000, so the 5000 ms run out at 11000. Unsigned
    // wrap keeps this right for a small now.
    poll->last_poll = now - (DISK_POLL_INTERVAL_MS - FIRST_POLL_DELAY_MS);
}

void disk_look(DiskPoll* poll, int32_t index) {
    const Catalogue* c = poll->catalogue;
    if (index < 0 || index >= c->count || poll->asking[index]) return;
    if (track_not_found_yet(c->rows[index].state.load())) disk_ask(poll, index);
}

void disk_look_all(DiskPoll* poll) {
    for (int32_t i = 0; i < poll->catalogue->count; ++i) disk_look(poll, i);
    poll->last_poll = SDL_GetTicks();
}

void disk_poll_step(DiskPoll* poll) {
    if (poll->active == 0) return;
    if (poll->poll_now == 0 && SDL_GetTicks() - poll->last_poll <= DISK_POLL_INTERVAL_MS) return;
    poll->poll_now = 0;
    // Rows found by this pass are noticed at the next poll, which then switches polling off.
    if (!catalogue_has_unfound(poll->catalogue)) poll->active = 0;
    disk_look_all(poll);
}

void disk_poll_soon(DiskPoll* poll) {
    poll->active = 1;
    poll->poll_now = 1;
}
