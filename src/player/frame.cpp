#include "player/frame.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>

#include "os/frame_pacing.h"
#include "os/mpris.h"
#include "player/actions.h"
#include "player/frame_draw.h"
#include "player/tracks.h"
#include "player/widgets.h"

// The desktop's media controls, the event queue (the page's media controls among its events) and
// the mouse, into the frame's one input.
static void read_input(PlayerShell* shell) {
    Player* p = &shell->player;
    FrameInput* in = &shell->input;
    frame_input_begin(in);
    MprisCommand commands[MPRIS_QUEUE_SIZE];
    const int n = mpris_poll(p->mpris, commands, MPRIS_QUEUE_SIZE);
    for (int i = 0; i < n; ++i) frame_input_add(in, media_action(commands[i].kind, commands[i].value));
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (window_scale_event(&p->window_scale, &event) || device_event(p, event)) continue;
        frame_input_event(in, event);
    }
    frame_input_pointer(in, window_scale_pointer(&p->window_scale, in->pointer, in->press_buttons));
}

// The album's steps: the disk poll, start when ready, auto-advance.
static void track_steps(PlayerShell* shell) {
    Player* p = &shell->player;
    disk_poll_step(&p->disk);
    start_when_ready(p);
    // The track it waited for has started: the notice has nothing left to say.
    if (p->notice.visible && p->notice.track == p->current_track && p->current_channel != 0)
        dismiss_notice(&p->notice);
    auto_advance(p);
}

// What the desktop's media controls show of the player this frame.
static MprisSnapshot media_snapshot(const Player* p) {
    MprisSnapshot s{};
    s.track = -1;
    s.status = MPRIS_STOPPED;
    const NowPlaying& now = p->now;
    const uint32_t channel = now.channel;
    if (channel != 0 && now.track >= 0 && now.track < p->catalogue.count) {
        s.track = now.track;
        s.status = now.paused != 0 ? MPRIS_PAUSED : MPRIS_PLAYING;
        std::snprintf(s.title, sizeof s.title, "%s", p->catalogue.rows[now.track].title);
        s.length_us = std::llround(now.length * 1e6);
        s.position_us = std::llround(now.position * 1e6);
    }
    s.loop_status = p->listening.repeat;
    s.volume = p->listening.volume / 100.0;
    s.can_seek = channel != 0 ? 1 : 0;
    s.seek_serial = p->listening.seek_serial;
    s.can_go_next = next_ready_track(&p->catalogue, p->current_track) != p->current_track ? 1 : 0;
    s.can_go_previous = prev_ready_track(&p->catalogue, p->current_track) != p->current_track ? 1 : 0;
    return s;
}

int player_frame(PlayerShell* shell) {
    Player* p = &shell->player;
    window_scale_refresh(&p->window_scale);
    read_input(shell);
    int quit = 0;
    for (int i = 0; i < shell->input.action_count; ++i) quit |= apply_action(shell, shell->input.actions[i]);
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(shell->renderer, &out_w, &out_h);
    quit |= run_widgets(shell, out_w, out_h);
    track_steps(shell);
    // Nobody can see a minimised or hidden window: the tracks go on, the drawing waits.
    if (p->window_scale.visible) draw_frame(shell, out_w, out_h);
    else sample_now_playing(p, 0);
    if (p->mpris != nullptr) mpris_publish(p->mpris, media_snapshot(p));
    return quit;
}

int player_run(PlayerShell* shell, const PlayerOptions& options) {
    if (!player_open(shell, options)) {
        // Called after a failed open too, so player_close has to cope with a shell that is only
        // partly set up.
        player_close(shell);
        return 1;
    }
    // Lives outside the loop because the pacing carries its state from one frame to the next.
    FramePacer pacer{};
    while (!player_frame(shell)) pace_frame(&pacer, shell->window);
    player_close(shell);
    return 0;
}
