// The desktop's media controls (MPRIS over the session D-Bus, Linux only). The UI thread owns
// the connection: it publishes a snapshot of the player and drains the commands that arrived.
// Without sd-bus (Windows, or built without libsystemd) every call is a no-op.
#pragma once

#include <cstdint>

enum MprisStatus : int32_t {
    MPRIS_STOPPED = 0,
    MPRIS_PLAYING = 1,
    MPRIS_PAUSED = 2,
};

// What the desktop sees of the player; plain values, copied on publish.
struct MprisSnapshot {
    int32_t status;       // MprisStatus
    int32_t track;        // row index, -1 when nothing is selected
    char title[128];
    int64_t length_us;    // 0 when unknown
    int64_t position_us;  // kept current each frame; Position reads it
    int32_t can_go_next;
    int32_t can_go_previous;
    int32_t loop_status;  // a RepeatMode: album = Playlist, track = Track, off = None
    double volume;        // 0..1
    int32_t can_seek;     // 1 while a track plays or is paused
    uint32_t seek_serial; // bumped on every seek or jump within the track; a change signals Seeked
};

enum MprisCommandKind : int32_t {
    MPRIS_NONE = 0,
    MPRIS_PLAY_PAUSE,
    MPRIS_PLAY,
    MPRIS_PAUSE,
    MPRIS_STOP,
    MPRIS_NEXT,
    MPRIS_PREVIOUS,
    MPRIS_QUIT,
    MPRIS_SEEK,          // value: offset in microseconds, may be negative
    MPRIS_SET_POSITION,  // value: position in microseconds within the current track, >= 0
    MPRIS_SET_VOLUME,    // value: percent, 0..100
    MPRIS_SET_LOOP,      // value: a RepeatMode
};

struct MprisCommand {
    MprisCommandKind kind;
    int64_t value;  // 0 for the kinds without one
};

constexpr int MPRIS_QUEUE_SIZE = 32;

struct MprisBus;  // opaque: the connection and what it serves

// Connects to the session bus and owns org.mpris.MediaPlayer2.lantern (or a per-process
// instance name when that is taken). Null, silently, when there is no session bus.
MprisBus* mpris_open();

// Serves waiting calls without blocking and moves the commands they carried into out (at most
// max); returns how many. Writes of LoopStatus and Volume come as commands too; what they read
// back is the next snapshot's. Seek and SetPosition are dropped while the snapshot cannot seek,
// SetPosition also for another track's id, a negative position or one past a known length.
// A bus that went away is closed here and the player goes on.
int mpris_poll(MprisBus* bus, MprisCommand* out, int max);

// Stores the snapshot that properties are read from; signals PropertiesChanged when the
// status, the track, what can be done next, the loop status or the volume changed since the
// last publish, and Seeked (with the snapshot's position) when seek_serial changed.
void mpris_publish(MprisBus* bus, const MprisSnapshot& snapshot);

// 1 while the bus connection is up.
int mpris_connected(const MprisBus* bus);

// The bus name owned, or "" when none.
const char* mpris_bus_name(const MprisBus* bus);

void mpris_close(MprisBus* bus);
