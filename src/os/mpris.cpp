/*
 * Serves the player on the user's bus as an MPRIS media player, so desktop controls can show and
 * steer it. Both directions go through MprisBus: mpris_publish stores a snapshot that the property
 * getters answer from and signals what changed, while method calls and property writes only add
 * commands to a queue that mpris_poll hands to the caller. Handlers run inside mpris_poll, so it
 * has to be called regularly. After the bus is lost the object stays valid but silent, and a build
 * without sd-bus gets stubs that do nothing.
 */
#include "os/mpris.h"

#if defined(LANTERN_MPRIS)

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shared/repeat_mode.h"

namespace {

constexpr const char* OBJECT_PATH = "/org/mpris/MediaPlayer2";
constexpr const char* ROOT_INTERFACE = "org.mpris.MediaPlayer2";
constexpr const char* PLAYER_INTERFACE = "org.mpris.MediaPlayer2.Player";
constexpr const char* BUS_NAME = "org.mpris.MediaPlayer2.lantern";
constexpr const char* NO_TRACK = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
constexpr uint64_t CALL_TIMEOUT_US = 2000000;  // start-up must not hang on a stuck bus

}  // namespace

// Owned by the caller from mpris_open to mpris_close. It is also the userdata of both vtables, so
// it must keep its address while the slots are registered.
struct MprisBus {
    sd_bus* bus;
    sd_bus_slot* root_slot;
    sd_bus_slot* player_slot;
    // Holds the suffixed form too: 30 characters of BUS_NAME, 9 of ".instance", up to 19 digits
    // and the terminator make 59.
    char name[96];
    // The last snapshot published. Getters and handler checks read it, so replies can lag behind
    // the player until the next publish.
    MprisSnapshot shown;
    int published;  // 0 until the first snapshot
    // Oldest first: filled by the handlers, emptied from the front by mpris_poll.
    MprisCommand queue[MPRIS_QUEUE_SIZE];
    int queued;
};

namespace {

MprisBus* self_of(void* userdata) { return static_cast<MprisBus*>(userdata); }

// A full queue drops a call's effect, not its reply.
void queue_command(MprisBus* self, MprisCommandKind kind, int64_t value) {
    if (self->queued < MPRIS_QUEUE_SIZE) self->queue[self->queued++] = MprisCommand{kind, value};
}

// Queues a command that needs no value and replies at once, before the player has acted on it.
int on_command(sd_bus_message* m, MprisBus* self, MprisCommandKind kind) {
    queue_command(self, kind, 0);
    return sd_bus_reply_method_return(m, "");
}

// Track 3 becomes /lantern/track/3. get_metadata sends this id and method_set_position compares
// against it, so both must build it here.
void track_id_of(const MprisSnapshot& s, char* out, size_t size) {
    std::snprintf(out, size, "/lantern/track/%d", static_cast<int>(s.track));
}

int method_quit(sd_bus_message* m, void* u, sd_bus_error*) { return on_command(m, self_of(u), MPRIS_QUIT); }
// Answered without effect, in line with CanRaise being false.
int method_raise(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }
int method_play_pause(sd_bus_message* m, void* u, sd_bus_error*) { return on_command(m, self_of(u), MPRIS_PLAY_PAUSE); }
int method_play(sd_bus_message* m, void* u, sd_bus_error*) { return on_command(m, self_of(u), MPRIS_PLAY); }
int method_pause(sd_bus_message* m, void* u, sd_bus_error*) { return on_command(m, self_of(u), MPRIS_PAUSE); }
int method_stop(sd_bus_message* m, void* u, sd_bus_error*) { return on_command(m, self_of(u), MPRIS_STOP); }
int method_next(sd_bus_message* m, void* u, sd_bus_error*) { return on_command(m, self_of(u), MPRIS_NEXT); }
int method_previous(sd_bus_message* m, void* u, sd_bus_error*) { return on_command(m, self_of(u), MPRIS_PREVIOUS); }

// Seeking while nothing can seek is answered and has no effect, as the interface asks.
int method_seek(sd_bus_message* m, void* u, sd_bus_error*) {
    MprisBus* self = self_of(u);
    int64_t offset = 0;
    // The offset is signed and relative, in microseconds, so a negative one seeks backwards.
    const int r = sd_bus_message_read(m, "x", &offset);
    if (r < 0) return r;
    if (self->shown.can_seek != 0) queue_command(self, MPRIS_SEEK, offset);
    return sd_bus_reply_method_return(m, "");
}

// A stale track id (the track changed since the client looked), a negative position or one past
// the end are ignored, as the interface asks.
int method_set_position(sd_bus_message* m, void* u, sd_bus_error*) {
    MprisBus* self = self_of(u);
    const MprisSnapshot& s = self->shown;
    const char* track_id = nullptr;
    int64_t position = 0;
    const int r = sd_bus_message_read(m, "ox", &track_id, &position);
    if (r < 0) return r;
    char current[64];
    track_id_of(s, current, sizeof current);
    // A length of 0 or less sets no upper limit. With a length of 180000000 the end itself is
    // accepted and 180000001 is not.
    const bool past_end = s.length_us > 0 && position > s.length_us;
    if (s.can_seek != 0 && s.track >= 0 && std::strcmp(track_id, current) == 0 && position >= 0 && !past_end)
        queue_command(self, MPRIS_SET_POSITION, position);
    return sd_bus_reply_method_return(m, "");
}
int method_open_uri(sd_bus_message*, void*, sd_bus_error* error) {
    return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "lantern plays its own album only");
}

int get_true(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 1);
}
int get_false(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 0);
}
int get_identity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "LANTERN.KLX");
}
int get_desktop_entry(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "lantern");
}
int get_empty_list(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "as", 0);
}
// One value serves Rate, MinimumRate and MaximumRate, which tells clients the speed is fixed. It
// must be a double, because sd-bus reads variable arguments by the type string.
int get_rate(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "d", 1.0);
}

const char* status_text(int32_t status) {
    switch (status) {
        case MPRIS_PLAYING: return "Playing";
        case MPRIS_PAUSED: return "Paused";
        default: return "Stopped";
    }
}

int get_status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", status_text(self_of(u)->shown.status));
}
int get_position(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    return sd_bus_message_append(reply, "x", self_of(u)->shown.position_us);
}
int get_can_next(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", self_of(u)->shown.can_go_next != 0 ? 1 : 0);
}
int get_can_previous(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", self_of(u)->shown.can_go_previous != 0 ? 1 : 0);
}
int get_can_seek(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", self_of(u)->shown.can_seek != 0 ? 1 : 0);
}

const char* const LOOP_NAMES[] = {"Playlist", "Track", "None"};  // indexed by RepeatMode

int get_loop_status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    const int32_t mode = self_of(u)->shown.loop_status;
    // A mode out of range is shown as REPEAT_ALBUM, which keeps the index inside LOOP_NAMES.
    return sd_bus_message_append(reply, "s", LOOP_NAMES[mode >= REPEAT_ALBUM && mode <= REPEAT_OFF ? mode : REPEAT_ALBUM]);
}
int set_loop_status(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* u,
                    sd_bus_error* error) {
    const char* name = nullptr;
    const int r = sd_bus_message_read(value, "s", &name);
    if (r < 0) return r;
    // The index of the matching name is the mode to queue, so "Track" gives 1. The match is
    // case-sensitive.
    for (int32_t mode = REPEAT_ALBUM; mode <= REPEAT_OFF; ++mode) {
        if (std::strcmp(name, LOOP_NAMES[mode]) == 0) {
            queue_command(self_of(u), MPRIS_SET_LOOP, mode);
            // Reports success although the change is only queued: LoopStatus reads as the old mode
            // until a snapshot with the new one is published.
            return 0;
        }
    }
    return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "LoopStatus '%s' is not None, Track or Playlist", name);
}

int get_volume(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    return sd_bus_message_append(reply, "d", self_of(u)->shown.volume);
}
// Out of range is clamped, as the interface asks; not a number is refused.
int set_volume(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* u, sd_bus_error* error) {
    double volume = 0.0;
    const int r = sd_bus_message_read(value, "d", &volume);
    if (r < 0) return r;
    // Tested before the clamp, since comparisons with NaN are false and it would pass through to
    // llround.
    if (std::isnan(volume)) return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "Volume is not a number");
    volume = volume < 0.0 ? 0.0 : volume > 1.0 ? 1.0 : volume;
    // Sent as a whole percentage, because a command carries an integer: 0.456 becomes 46, and 1.7,
    // clamped to 1.0, becomes 100.
    queue_command(self_of(u), MPRIS_SET_VOLUME, std::llround(volume * 100.0));
    return 0;
}

// Serves both CanPlay and CanPause, which hold while there is a track, that is, a number of 0 or
// more.
int get_can_play(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", self_of(u)->shown.track >= 0 ? 1 : 0);
}

int get_metadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    const MprisSnapshot& s = self_of(u)->shown;
    // The number after a{sv} counts the entries, each a key, a type string and its value. It must
    // change along with the list, or sd-bus reads the wrong arguments.
    if (s.track < 0) return sd_bus_message_append(reply, "a{sv}", 1, "mpris:trackid", "o", NO_TRACK);
    char track_id[64];
    track_id_of(s, track_id, sizeof track_id);
    // A title that is not UTF-8 would make the whole reply invalid; the table's titles are ASCII.
    return sd_bus_message_append(reply, "a{sv}", 5, "mpris:trackid", "o", track_id, "mpris:length", "x",
                                 static_cast<int64_t>(s.length_us), "xesam:title", "s", s.title, "xesam:artist", "as",
                                 1, "TAPE.HUM", "xesam:album", "s", "LANTERN.KLX");
}

// The 0 after each getter is an offset sd-bus adds to the userdata; any other value would hand
// self_of a wrong pointer. The CONST flag tells clients the value never changes, so they may keep
// it.
const sd_bus_vtable ROOT_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", method_raise, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", method_quit, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", get_true, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanRaise", "b", get_false, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("HasTrackList", "b", get_false, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", get_identity, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("DesktopEntry", "s", get_desktop_entry, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", get_empty_list, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", get_empty_list, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// The type strings must match what the handlers read and append. Properties marked EMITS_CHANGE
// are the ones mpris_publish announces, so a new one needs its name added there. Position carries
// no such flag because it moves all the time; clients learn of jumps from Seeked.
const sd_bus_vtable PLAYER_VTABLE[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", method_next, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", method_previous, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", method_pause, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", method_play_pause, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", method_stop, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", method_play, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", method_seek, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SetPosition", "ox", "", method_set_position, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", method_open_uri, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", get_status, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Rate", "d", get_rate, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MinimumRate", "d", get_rate, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MaximumRate", "d", get_rate, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Metadata", "a{sv}", get_metadata, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Position", "x", get_position, 0, 0),
    SD_BUS_PROPERTY("CanGoNext", "b", get_can_next, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanGoPrevious", "b", get_can_previous, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanPlay", "b", get_can_play, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanPause", "b", get_can_play, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("CanSeek", "b", get_can_seek, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_WRITABLE_PROPERTY("LoopStatus", "s", get_loop_status, set_loop_status, 0,
                             SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", get_volume, set_volume, 0,
                             SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanControl", "b", get_true, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

// Releases the slots before the connection they are registered on, and sends what is still waiting
// to go out. The unref calls accept null and return it, so a second call is harmless. The MprisBus
// itself stays, with a null bus marking it as disconnected and its queue intact.
void drop_connection(MprisBus* self) {
    self->root_slot = sd_bus_slot_unref(self->root_slot);
    self->player_slot = sd_bus_slot_unref(self->player_slot);
    self->bus = sd_bus_flush_close_unref(self->bus);
    self->name[0] = '\0';
}

}  // namespace

// Returns null when the bus cannot be reached, the objects cannot be registered or no name can be
// had. The objects are registered before the name is requested, so a client that sees the name
// appear finds the interfaces behind it.
MprisBus* mpris_open() {
    auto* self = new MprisBus{};
    // Track 0 is a valid number, so the zeroed snapshot has to be told there is none. Getters
    // answer with these values until the first publish.
    self->shown.track = -1;
    self->shown.volume = 1.0;
    if (sd_bus_open_user(&self->bus) < 0) {
        self->bus = nullptr;
        delete self;
        return nullptr;
    }
    sd_bus_set_method_call_timeout(self->bus, CALL_TIMEOUT_US);
    bool served = sd_bus_add_object_vtable(self->bus, &self->root_slot, OBJECT_PATH, ROOT_INTERFACE, ROOT_VTABLE, self) >= 0 &&
                  sd_bus_add_object_vtable(self->bus, &self->player_slot, OBJECT_PATH, PLAYER_INTERFACE, PLAYER_VTABLE,
                                           self) >= 0;
    if (served) {
        std::snprintf(self->name, sizeof self->name, "%s", BUS_NAME);
        // Flags of 0 neither queue for the name nor take it over, so a name already in use comes
        // back as -EEXIST.
        int r = sd_bus_request_name(self->bus, self->name, 0);
        if (r == -EEXIST) {
            // Another player already holds the plain name; the interface's rule is a per-instance suffix.
            std::snprintf(self->name, sizeof self->name, "%s.instance%ld", BUS_NAME, static_cast<long>(getpid()));
            r = sd_bus_request_name(self->bus, self->name, 0);
        }
        served = r >= 0;
    }
    if (!served) {
        drop_connection(self);
        delete self;
        return nullptr;
    }
    return self;
}

// Handles waiting bus traffic, then moves up to max commands into out and returns how many; the
// rest stay for the next call. A null self gives 0, so a player without a bus needs no special
// case.
int mpris_poll(MprisBus* self, MprisCommand* out, int max) {
    if (self == nullptr) return 0;
    if (self->bus != nullptr) {
        // Bounded: a flood of calls must not hold up the frame.
        for (int k = 0; k < 64; ++k) {
            // Each call does at most one step, running a handler if a message matches. A positive
            // result means more may be waiting, 0 means idle and a negative one that the
            // connection is no longer usable.
            const int r = sd_bus_process(self->bus, nullptr);
            if (r < 0) {
                drop_connection(self);
                break;
            }
            if (r == 0) break;
        }
    }
    // Done even without a bus, so commands received before the connection was lost still arrive.
    const int n = self->queued < max ? self->queued : max;
    for (int i = 0; i < n; ++i) out[i] = self->queue[i];
    // Closes the gap in order: of 5 queued with max 3, entries 3 and 4 move to 0 and 1, and queued
    // becomes 2.
    for (int i = n; i < self->queued; ++i) self->queue[i - n] = self->queue[i];
    self->queued -= n;
    return n;
}

// Compares the new snapshot with the last one and signals the differences. A jump in position is
// announced only when seek_serial changes, since ordinary playback moves position_us as well.
void mpris_publish(MprisBus* self, const MprisSnapshot& snapshot) {
    if (self == nullptr) return;
    // A copy, because shown is overwritten next. It must hold the new values before a signal goes
    // out: sd-bus fetches them through the getters.
    const MprisSnapshot before = self->shown;
    self->shown = snapshot;
    self->shown.title[sizeof self->shown.title - 1] = '\0';
    // The first snapshot only replaces the defaults from mpris_open and is not signalled. Without
    // a bus the snapshot is still stored.
    if (self->bus == nullptr || self->published == 0) {
        self->published = 1;
        return;
    }
    const MprisSnapshot& now = self->shown;
    const bool status = before.status != now.status;
    const bool metadata = before.track != now.track || before.length_us != now.length_us ||
                          std::strcmp(before.title, now.title) != 0;
    // Whether there is a track counts here too, because CanPlay and CanPause are derived from it.
    const bool abilities = before.can_go_next != now.can_go_next || before.can_go_previous != now.can_go_previous ||
                           (before.track >= 0) != (now.track >= 0);
    // Names that did not change are left out, so listeners refresh only what moved.
    const char* names[12];
    // At most nine names are added below, so the twelve slots also have room for the closing null.
    int n = 0;
    if (status) names[n++] = "PlaybackStatus";
    if (metadata) names[n++] = "Metadata";
    if (abilities) {
        names[n++] = "CanGoNext";
        names[n++] = "CanGoPrevious";
        names[n++] = "CanPlay";
        names[n++] = "CanPause";
    }
    if ((before.can_seek != 0) != (now.can_seek != 0)) names[n++] = "CanSeek";
    if (before.loop_status != now.loop_status) names[n++] = "LoopStatus";
    if (before.volume != now.volume) names[n++] = "Volume";
    names[n] = nullptr;
    if (n > 0 &&
        sd_bus_emit_properties_changed_strv(self->bus, OBJECT_PATH, PLAYER_INTERFACE, const_cast<char**>(names)) < 0) {
        drop_connection(self);
        return;
    }
    // After the changes, so a listener already knows the track the new position is in.
    if (before.seek_serial != now.seek_serial &&
        sd_bus_emit_signal(self->bus, OBJECT_PATH, PLAYER_INTERFACE, "Seeked", "x", now.position_us) < 0)
        drop_connection(self);
}

int mpris_connected(const MprisBus* self) { return self != nullptr && self->bus != nullptr ? 1 : 0; }

// The pointer leads into self and is valid until mpris_close; the text turns empty once the
// connection is dropped.
const char* mpris_bus_name(const MprisBus* self) { return self != nullptr ? self->name : ""; }

void mpris_close(MprisBus* self) {
    if (self == nullptr) return;
    drop_connection(self);
    delete self;
}

#else  // no sd-bus: the player runs without desktop media controls

// mpris_open returns null here, and the other stubs answer as the real functions do for a null
// self, so callers need no build check.
struct MprisBus {};

MprisBus* mpris_open() { return nullptr; }
int mpris_poll(MprisBus*, MprisCommand*, int) { return 0; }
void mpris_publish(MprisBus*, const MprisSnapshot&) {}
int mpris_connected(const MprisBus*) { return 0; }
const char* mpris_bus_name(const MprisBus*) { return ""; }
void mpris_close(MprisBus*) {}

#endif
