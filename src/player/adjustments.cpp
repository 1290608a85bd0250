/*
 * Applies the listener's adjustments to the Player and shows the outcome as a short line. A
 * relative seek becomes an absolute one, so seek_to holds the range checks for both. Volume,
 * repeat and calm are stored and saved only when the value differs, yet the line appears every
 * time.
 */
#include "player/adjustments.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "audio/audio_api.h"
#include "player/player.h"
#include "player/screen.h"
#include "player/tracks.h"
#include "visuals/visuals.h"

void seek_to(Player* p, int64_t us) {
    const uint32_t channel = p->current_channel;
    if (channel == 0) return;
    const double length = audio_seconds(channel, audio_length(channel));
    const double target = us > 0 ? double(us) / 1e6 : 0.0;
    // Negated so that a NaN length is turned away along with zero and negative ones.
    if (!(length > 0.0)) return;
    if (target >= length) {
        track_ended(p);
        return;
    }
    if (!audio_seek_seconds(channel, target)) return;
    // Bumped only once the engine took the seek; the media snapshot carries this count.
    p->listening.seek_serial += 1;
    char line[48];
    char time[40];
    format_track_time(target, length, time, sizeof time);  // " m:ss/m:ss"
    // Skips the leading space, then splits at the slash: " 1:05/3:20" is shown as "1:05 / 3:20".
    const std::string t(time + 1);
    const size_t slash = t.find('/');
    std::snprintf(line, sizeof line, "%s / %s", t.substr(0, slash).c_str(), t.substr(slash + 1).c_str());
    show_change(&p->listening, line, SDL_GetTicks());
}

void seek_by(Player* p, int64_t us) {
    const uint32_t channel = p->current_channel;
    if (channel == 0) return;
    const double position = audio_seconds(channel, audio_position(channel));
    // At 2 s, a step of -5000000 gives -3000000, which seek_to turns into the start.
    seek_to(p, std::llround((position > 0.0 ? position : 0.0) * 1e6) + us);
}

void change_volume(Player* p, int percent) {
    const int volume = percent < 0 ? 0 : (percent > VOLUME_MAX ? VOLUME_MAX : percent);
    if (volume != p->listening.volume) {
        p->listening.volume = volume;
        audio_set_volume(volume);
        save_setting("volume", std::to_string(volume));
    }
    char line[48];
    std::snprintf(line, sizeof line, "Volume %d%%", volume);
    show_change(&p->listening, line, SDL_GetTicks());
}

void change_repeat(Player* p, RepeatMode mode) {
    if (mode != p->listening.repeat) {
        p->listening.repeat = mode;
        save_setting("repeat", repeat_name(mode));
    }
    char line[48];
    std::snprintf(line, sizeof line, "Repeat: %s", repeat_name(mode));
    show_change(&p->listening, line, SDL_GetTicks());
}

void change_calm(Player* p, Visuals* v, int on) {
    on = on != 0 ? 1 : 0;
    // Set even when the value stays the same, since confirming the current state is also a choice.
    p->calm_chosen = 1;
    if (on != v->calm) {
        v->calm = on;
        save_setting("calm", on ? "on" : "off");
    }
    show_change(&p->listening, on ? "Calm: on" : "Calm: off", SDL_GetTicks());
}
