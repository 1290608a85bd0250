/*
 * Turns requests into changes of the player's state. A press becomes an Action in click_action,
 * and apply_action carries it out on the Player inside the shell, its result telling the caller
 * whether to quit. Controller and drop events bypass actions: device_event changes the player
 * directly. Play and pause requests meet in toggle_pause, which goes by the player's `paused`
 * field.
 */
#include "player/actions.h"

#include <SDL.h>

#include "album/album_choice.h"
#include "album/listening.h"
#include "audio/audio_api.h"
#include "player/adjustments.h"
#include "player/tracks.h"
#include "text/font.h"

void toggle_pause(Player* p) {
    if (p->paused != 0) {
        resume(p);
        return;
    }
    p->paused = 1;
    audio_pause(p->current_channel);  // handle 0 is passed on too; the engine rejects it
}

// Measures the same text for each row, so the hit area ends where the title does. With list_y 100
// and list_line_h 12, row 2 starts at y 124 and is 7 high; y 133 falls between rows and gives -1.
int track_line_at(const Player* p, int x, int y) {
    const PlayerConfig& c = p->config;
    for (int i = 0; i < p->catalogue.count; ++i) {
        char line[256];
        track_line_text(&p->catalogue, i, line, sizeof line);
        const Rect r = {c.list_x, c.list_y + i * c.list_line_h, text_width(line), 7};
        if (point_in_rect(x, y, r)) return i;
    }
    return -1;
}

int device_event(Player* p, const SDL_Event& event) {
    ControllerState& controller = p->controller;
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: open_controller(p, event.cdevice.which); return 1;
        case SDL_CONTROLLERDEVICEREMOVED:
            // On removal SDL gives an instance id, on arrival a device index, so only here can
            // `which` be compared with the stored id. Another pad's removal changes nothing.
            if (controller.handle != nullptr && event.cdevice.which == controller.id) {
                SDL_GameControllerClose(controller.handle);
                controller = ControllerState{nullptr, -1};
                open_first_controller(p);
            }
            return 1;
        case SDL_DROPBEGIN:
        case SDL_DROPCOMPLETE: p->drop_taken = 0; return 1;
        // The first file of a drop chooses the album (several track files name the same folder).
        case SDL_DROPFILE:
            // drop_taken is set only once take_album succeeds, so a refused file leaves the choice
            // to the next one in the same drop.
            if (event.drop.file != nullptr && !p->drop_taken && take_album(&p->catalogue, given_album(event.drop.file))) {
                disk_poll_soon(&p->disk);  // looked for there from the next frame on
                p->drop_taken = 1;
            }
            // SDL hands the string's ownership to the receiver, so it is freed whether or not it
            // was used, and after given_album has read it.
            SDL_free(event.drop.file);
            return 1;
        case SDL_DROPTEXT: SDL_free(event.drop.file); return 1;
        default: return 0;
    }
}

// ACTION_PLAY and ACTION_PAUSE come here only when the state would change, so a repeated "play"
// neither pauses nor dismisses the notice.
static void play_pause(Player* p) {
    dismiss_notice(&p->notice);
    toggle_pause(p);
}

int apply_action(PlayerShell* shell, Action action) {
    Player* p = &shell->player;
    switch (action.kind) {
        case ACTION_QUIT: return 1;
        case ACTION_PLAY_PAUSE: play_pause(p); break;
        case ACTION_PLAY:
            if (p->paused != 0) play_pause(p);
            break;
        case ACTION_PAUSE:
            if (p->paused == 0) play_pause(p);
            break;
        case ACTION_PREVIOUS: select_track(p, prev_ready_track(&p->catalogue, p->current_track)); break;
        case ACTION_NEXT: select_track(p, next_ready_track(&p->catalogue, p->current_track)); break;
        case ACTION_PLAY_TRACK: {
            const int32_t row = static_cast<int32_t>(action.arg);
            if (row < 0 || row >= p->catalogue.count) break;
            // A row that is not ready raises the notice but is still selected.
            if (p->catalogue.rows[row].state.load() != TRACK_READY) raise_notice(&p->notice, row);
            select_track(p, row);
            break;
        }
        case ACTION_TOGGLE_NOTES: readme_toggle(&p->readme_view, shell->renderer); break;
        case ACTION_FULLSCREEN: window_scale_toggle_fullscreen(&p->window_scale); break;
        case ACTION_SEEK_BY: seek_by(p, action.arg); break;
        case ACTION_SEEK_TO: seek_to(p, action.arg); break;
        // A relative step becomes an absolute level: at volume 60, an arg of -5 asks for 55.
        case ACTION_VOLUME_BY: change_volume(p, p->listening.volume + static_cast<int>(action.arg)); break;
        case ACTION_VOLUME_TO: change_volume(p, static_cast<int>(action.arg)); break;
        case ACTION_REPEAT_NEXT: change_repeat(p, static_cast<RepeatMode>((p->listening.repeat + 1) % 3)); break;
        case ACTION_REPEAT_SET:
            // The range is checked before the cast, so an arg outside the modes leaves the repeat
            // setting alone.
            if (action.arg >= REPEAT_ALBUM && action.arg <= REPEAT_OFF) change_repeat(p, static_cast<RepeatMode>(action.arg));
            break;
        case ACTION_CALM_TOGGLE: change_calm(p, &shell->visuals, shell->visuals.calm == 0); break;
        case ACTION_CALM_SET: change_calm(p, &shell->visuals, action.arg != 0); break;
        case ACTION_CALM_SYSTEM:
            // The system's wish counts only while calm_chosen is 0.
            if (p->calm_chosen == 0) shell->visuals.calm = action.arg != 0 ? 1 : 0;
            break;
        default: break;
    }
    return 0;
}

Action click_action(const PlayerShell* shell, int x, int y) {
    // Indexed like the rectangles from button_rects, so both must keep the same button order.
    static const ActionKind BUTTON_ACTIONS[BUTTON_COUNT] = {ACTION_PLAY_PAUSE, ACTION_QUIT, ACTION_PREVIOUS,
                                                            ACTION_NEXT};
    Rect rects[BUTTON_COUNT];
    button_rects(&shell->player.config, shell->layout, rects);
    for (int k = 0; k < BUTTON_COUNT; ++k)
        if (point_in_rect(x, y, rects[k])) return Action{BUTTON_ACTIONS[k], 0};
    const int row = track_line_at(&shell->player, x, y);
    // ACTION_NONE reaches apply_action's default case and changes nothing.
    return row >= 0 ? Action{ACTION_PLAY_TRACK, row} : Action{ACTION_NONE, 0};
}
