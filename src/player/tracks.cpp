#include "player/tracks.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "audio/audio_api.h"
#include "audio/starter_synth.h"
#include "album/catalogue.h"
#include "player/player.h"
#include "shared/utf8_path.h"

namespace {

// The synthesised row without its file: the piece is made in memory and played as a stream.
void play_synthesised(Player* p, int32_t index) {
    uint8_t*& starter_wav = p->loading.starter_wav;
    uint32_t handle = 0;
    // Without an open device no stream may be made, so nothing is synthesised for it either. The UI
    // does not wait through the device's retries: the row stays missing and is asked for again.
    if (audio_wait_ready(nullptr, AUDIO_WAIT_FIRST_ATTEMPT)) {
        uint8_t* image = nullptr;
        if (synth_starter_wav(&image) == STARTER_WAV_BYTES) starter_wav = image;
        if (starter_wav != nullptr) handle = audio_create_stream(starter_wav, static_cast<uint64_t>(STARTER_WAV_BYTES));
    }
    if (handle == 0 && starter_wav != nullptr) {
        std::free(starter_wav);
        starter_wav = nullptr;
    }
    catalogue_loaded(&p->catalogue, index, handle);
}

bool file_exists(const char* path) {
    std::FILE* f = open_utf8(path, "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
}

}  // namespace

void request_track(Player* p, int32_t index, int32_t play) {
    Catalogue* c = &p->catalogue;
    if (index < 0 || index >= c->count) return;
    const int32_t state = c->rows[index].state.load();
    if (track_not_found_yet(state)) {
        if (file_exists(c->rows[index].path)) {
            catalogue_found(c, index);
        } else if (c->rows[index].synthesised) {
            play_synthesised(p, index);
            return;
        } else {
            catalogue_missing(c, index);
        }
        if (play != 0) catalogue_want(c, index);
    } else if (state == TRACK_LOADING && play != 0) {
        catalogue_want(c, index);
    }
}

void select_track(Player* p, int32_t index) {
    Catalogue* c = &p->catalogue;
    if (index < 0 || index >= c->count) return;
    catalogue_clear_wants(c);
    const uint32_t handle = catalogue_handle(c, index);
    if (handle == 0) {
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

void disk_poll(Player* p, uint32_t* timer) {
    Catalogue* c = &p->catalogue;
    // A device that opened late: the synthesised row, refused without one, is asked for again at once.
    if (p->loading.audio_was_ready == 0 && audio_is_ready()) {
        p->loading.audio_was_ready = 1;
        for (int32_t i = 0; i < c->count; ++i)
            if (c->rows[i].synthesised && c->rows[i].state.load() == TRACK_MISSING) p->loading.poll_now = 1;
    }
    if (p->loading.disk_poll_active == 0) return;
    if (p->loading.poll_now == 0 && SDL_GetTicks() - *timer <= DISK_POLL_INTERVAL_MS) return;
    p->loading.poll_now = 0;

    if (!catalogue_has_unfound(c)) p->loading.disk_poll_active = 0;
    for (int32_t i = 0; i < c->count; ++i) {
        const int32_t state = c->rows[i].state.load();
        if (track_not_found_yet(state)) request_track(p, i, 0);
    }
    *timer = SDL_GetTicks();
}

int use_album_folder(Player* p, const char* folder) {
    if (!catalogue_use_folder(&p->catalogue, folder)) return 0;
    p->loading.disk_poll_active = 1;
    return 1;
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
            return next >= 0 && next < c->count && c->rows[next].state.load() == TRACK_READY ? next : -1;
        }
    }
}

static bool at_end(uint32_t channel) {
    const uint64_t len = audio_length(channel);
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
    if (channel != 0 && !at_end(channel)) audio_seek_seconds(channel, audio_seconds(channel, audio_length(channel)));
    p->paused = 1;
}

void resume(Player* p) {
    p->paused = 0;
    if (p->current_channel != 0 && at_end(p->current_channel)) {
        select_track(p, next_ready_track(&p->catalogue, -1));
    } else if (p->current_channel != 0) {
        audio_play(p->current_channel);
    }
}

// The engine switched to the queued track inside the mix: the player follows it.
static void follow_engine(Player* p) {
    Listening& l = p->listening;
    if (l.queued_channel == 0 || l.queued_channel == p->current_channel) return;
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
        follow_engine(p);
        if (!at_end(p->current_channel)) {
            queue_following(p);
            return;
        }
        const uint32_t now = SDL_GetTicks();
        if (now - p->loading.last_advance_tick <= ADVANCE_GUARD_MS) return;
        track_ended(p);
        p->loading.last_advance_tick = now;
    } else if (p->catalogue.count > 0) {
        select_track(p, next_ready_track(&p->catalogue, -1));
    }
}
