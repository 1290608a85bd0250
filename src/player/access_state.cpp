/*
 * Turns the player's live state into words and packs them into one JSON object. access_state_json
 * writes the transport fields first, then takes each row's wording from access_row_state and
 * passes it through append_quoted. The player is only read, never changed.
 */
#include "player/access_state.h"

#include <cstdio>

#include "player/player.h"

void access_row_state(const Player* p, int index, char* out, size_t size) {
    const TrackEntry& row = p->catalogue.rows[index];
    // Loaded once, so every test below judges the same value even if the state changes meanwhile.
    const int32_t state = row.state.load();
    // Without a channel nothing is sounding, so a ready current row falls through to "ready".
    if (index == p->current_track && p->current_channel != 0 && state == TRACK_READY) {
        std::snprintf(out, size, "%s", p->paused != 0 ? "paused" : "playing");
    } else if (state == TRACK_READY) {
        std::snprintf(out, size, "ready");
    } else if (state == TRACK_QUEUED || state == TRACK_LOADING) {
        std::snprintf(out, size, "loading %d %%", state == TRACK_LOADING ? static_cast<int>(row.load_percent.load()) : 0);
    } else {
        std::snprintf(out, size, "waiting for its disk");
    }
}

static void append_quoted(std::string* out, const char* text) {
    out->push_back('"');
    for (const char* c = text; *c != '\0'; ++c) {
        // Where char is signed, a byte above 0x7F would be negative and pass for a control
        // character below 0x20.
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u == '"' || u == '\\') {
            out->push_back('\\');
            out->push_back(*c);
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out->append(escaped);
        } else {
            out->push_back(*c);
        }
    }
    out->push_back('"');
}

std::string access_state_json(const Player* p, int calm) {
    // The fixed text takes 50 characters and the four numbers at most 24, so 96 bytes hold it.
    char head[96];
    const int current = p->current_channel != 0 ? p->current_track : -1;
    std::snprintf(head, sizeof head, "{\"current\":%d,\"paused\":%d,\"volume\":%d,\"calm\":%d,\"tracks\":[", current,
                  p->paused != 0 ? 1 : 0, static_cast<int>(p->listening.volume), calm != 0 ? 1 : 0);
    std::string out = head;
    for (int i = 0; i < p->catalogue.count; ++i) {
        char state[48];
        access_row_state(p, i, state, sizeof state);
        out.append(i > 0 ? ",{\"title\":" : "{\"title\":");
        append_quoted(&out, p->catalogue.rows[i].title);
        out.append(",\"state\":");
        append_quoted(&out, state);
        out.push_back('}');
    }
    out.append("]}");
    return out;
}
