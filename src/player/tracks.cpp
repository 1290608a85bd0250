/*
 * Moves playback between catalogue rows. A row that has a handle starts at once; one without is
 * marked as wanted and looked for, and start_when_ready selects it later. While a track plays,
 * auto_advance keeps the following row queued in the engine and adopts it once the engine has
 * switched, with track_ended for an end that no queue covered. The queued row and channel in
 * p->listening change together and mirror what the engine was last told.
 */
#include "player/tracks.h"

#include <SDL.h>

#include "album/catalogue.h"
#include "album/disk_poll.h"
#include "audio/audio_api.h"
#include "player/player.h"

void request_track(Player* p, int32_t index, int32_t play) {
    Catalogue* c = &p->catalogue;
    if (index < 0 || index >= c->count) return;
    const int32_t state = c->rows[index].state.load();
    if (track_not_found_yet(state)) {
        disk_look(&p->disk, index);
        if (play != 0) catalogue_want(c, index);
    } else if (state == TRACK_LOADING && play != 0) {
        catalogue_want(c, index);
    }
}

void select_track(Player* p, int32_t index) {
    Catalogue* c = &p->catalogue;
    if (index < 0 || index >= c->count) return;
    // Earlier wants go first, so a row asked for before this one cannot take over when it becomes
    // ready.
    catalogue_clear_wants(c);
    const uint32_t handle = catalogue_handle(c, index);
    if (handle == 0) {
        // Marked here whatever the row's state, since request_track marks only rows not found yet
        // or loading. The old track plays on meanwhile.
        catalogue_want(c, index);
        request_track(p, index, 1);
        return;
    }
    uint32_t& current_channel = p->current_channel;
    // The listener's choice is immediate: what was queued behind the old track goes.
    if (current_channel != 0) audio_queue(current_channel, 0);
    p->listening.queued_track = -1;
    p->listening.queued_channel = 0;
    // The track that was playing is only paused; it is rewound when selected again.
    if (current_channel != 0 && current_channel != handle) audio_pause(current_channel);
    current_channel = handle;
    p->current_track = index;
    audio_rewind(current_channel);
    p->paused = 0;
    audio_play(current_channel);
}

void start_when_ready(Player* p) {
    const int32_t row = catalogue_take_wanted_ready(&p->catalogue);
    if (row >= 0) select_track(p, row);
}

int32_t following_track(const Player* p) {
    const Catalogue* c = &p->catalogue;
    switch (p->listening.repeat) {
        case REPEAT_TRACK: return p->current_track;
        case REPEAT_OFF: return next_ready_track_no_wrap(c, p->current_track);
        case REPEAT_ALBUM:
        default: {
            const int32_t next = next_ready_track(c, p->current_track);
            // A row is taken only if it is in range and still reads TRACK_READY.
            return next >= 0 && next < c->count && c->rows[next].state.load() == TRACK_READY ? next : -1;
        }
    }
}

static bool at_end(uint32_t channel) {
    const uint64_t len = audio_length(channel);
    // Without the length test, an unknown length of 0 would count as ended at position 0.
    return len != 0 && audio_seconds(channel, audio_position(channel)) >= audio_seconds(channel, len);
}

void track_ended(Player* p) {
    const int32_t next = following_track(p);
    if (next >= 0) {
        select_track(p, next);
        return;
    }
    // The album has played out: it rests at the end, paused, until the listener plays again.
    const uint32_t channel = p->current_channel;
    audio_pause(channel);
    // Standing at the end is what tells resume to start the album again rather than play on.
    if (channel != 0 && !at_end(channel)) audio_seek_seconds(channel, audio_seconds(channel, audio_length(channel)));
    p->paused = 1;
}

void resume(Player* p) {
    p->paused = 0;
    if (p->current_channel != 0 && at_end(p->current_channel)) {
        // Searching from -1 lets row 0 be found too.
        select_track(p, next_ready_track(&p->catalogue, -1));
    } else if (p->current_channel != 0) {
        audio_play(p->current_channel);
    }
}

// The engine switched to the queued track inside the mix: the player follows it.
static void follow_engine(Player* p) {
    Listening& l = p->listening;
    if (l.queued_channel == 0 || l.queued_channel == p->current_channel) return;
    // Both signs are needed: the old channel silent and the queued one playing.
    if (audio_is_playing(p->current_channel) || !audio_is_playing(l.queued_channel)) return;
    p->current_channel = l.queued_channel;
    p->current_track = l.queued_track;
    l.queued_channel = 0;
    l.queued_track = -1;
}

// The engine takes a queue once: it is handed again every frame, the following track rewound
// when it becomes the one queued.
static void queue_following(Player* p) {
    Listening& l = p->listening;
    const int32_t next = following_track(p);
    const uint32_t channel = next >= 0 ? catalogue_handle(&p->catalogue, next) : 0;
    // Rewinding is tied to a change because this runs every frame. The current channel is left
    // out: with the track repeating, a rewind would restart it while it plays.
    if (channel != l.queued_channel || next != l.queued_track) {
        if (channel != 0 && channel != p->current_channel) audio_rewind(channel);
        if (channel == 0) audio_queue(p->current_channel, 0);
        l.queued_track = channel != 0 ? next : -1;
        l.queued_channel = channel;
    }
    if (channel != 0) audio_queue(p->current_channel, channel);
}

void auto_advance(Player* p) {
    if (p->paused != 0) return;
    if (p->current_channel != 0) {
        // Follow first, so that the end test looks at the track now playing.
        follow_engine(p);
        if (!at_end(p->current_channel)) {
            queue_following(p);
            return;
        }
        const uint32_t now = SDL_GetTicks();
        // Unsigned subtraction survives the tick counter's wrap: from 4294967200 to 100 gives 196,
        // still inside the guard.
        if (now - p->loading.last_advance_tick <= ADVANCE_GUARD_MS) return;
        track_ended(p);
        p->loading.last_advance_tick = now;
    } else if (p->catalogue.count > 0) {
        select_track(p, next_ready_track(&p->catalogue, -1));
    }
}
