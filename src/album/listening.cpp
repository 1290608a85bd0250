/*
 * Sets the starting listening state and times the short change line by SDL ticks.
 */
#include "album/listening.h"

#include <cstdio>

void listening_init(Listening* l, const ListeningSettings& settings) {
    *l = Listening{};
    l->repeat = settings.repeat;
    l->volume = settings.volume < 0 ? 0 : (settings.volume > VOLUME_MAX ? VOLUME_MAX : settings.volume);
    // Zero would be a real row.
    l->queued_track = -1;
}

void show_change(Listening* l, const char* text, uint32_t now) {
    std::snprintf(l->line, sizeof l->line, "%s", text);
    l->line_until = now + CHANGE_LINE_MS;
    if (l->line_until == 0) l->line_until = 1;  // 0 means no line
}

const char* change_line(const Listening* l, uint32_t now) {
    // The signed difference stays right when the tick counter wraps between showing and expiry.
    if (l->line_until == 0 || static_cast<int32_t>(l->line_until - now) <= 0) return nullptr;
    return l->line;
}
