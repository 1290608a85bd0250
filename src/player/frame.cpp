#include "player/frame.h"

#include <SDL.h>

#include <cmath>
#include <cstdio>

#include "album/listening.h"
#include "audio/audio_api.h"
#include "os/frame_pacing.h"
#include "os/mpris.h"
#include "player/actions.h"
#include "player/screen.h"
#include "player/spectrum_feed.h"
#include "player/tracks.h"
#include "visuals/background.h"
#include "visuals/logo.h"
#include "visuals/spectrum.h"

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

// The widgets take the frame's pointer from the top down: the notice, the notes, the badge, then
// the buttons and rows, whose clicks act even with a panel open (a click outside closes it too).
static int run_widgets(PlayerShell* shell, int out_w, int out_h) {
    Player* p = &shell->player;
    const FrameInput& in = shell->input;
    notice_input(&p->notice, in.pointer);
    p->badge_rect = badge_place(out_w, out_h);
    readme_input(&p->readme_view, p->badge_rect, in.pointer);
    for (int i = 0; i < in.scroll_count; ++i) {
        const Scroll& s = in.scrolls[i];
        switch (s.kind) {
            case SCROLL_WHEEL: readme_on_wheel(&p->readme_view, s.value); break;
            case SCROLL_STICK: readme_on_stick(&p->readme_view, s.axis, static_cast<int16_t>(s.value)); break;
            case SCROLL_SWIPE: readme_on_drag(&p->readme_view, window_scale_swipe(p->window_scale, s.value, SWIPE_UNITS)); break;
        }
    }
    readme_badge_check(&p->readme_view, shell->renderer, p->badge_rect, in.pointer);
    int quit = 0;
    for (int i = 0; i < in.press_count; ++i)
        quit |= apply_action(shell, click_action(shell, in.presses[i].x, in.presses[i].y));
    return quit;
}

static SpectrumLayout bars_layout(const PlayerConfig& c) {
    return SpectrumLayout{c.bar_count, c.bars_x, c.bars_y, c.bars_w, c.bars_h, c.window_w, c.window_h};
}

void player_track_steps(PlayerShell* shell) {
    Player* p = &shell->player;
    disk_poll_step(&p->disk);
    start_when_ready(p);
    // The track it waited for has started: the notice has nothing left to say.
    if (p->notice.visible && p->notice.track == p->current_track && p->current_channel != 0)
        dismiss_notice(&p->notice);
    auto_advance(p);
}

// One look at the engine for everything that shows what is heard; the bars' levels only when drawn.
static void sample_now_playing(Player* p, int with_levels) {
    NowPlaying& now = p->now;
    now.channel = p->current_channel;
    now.track = now.channel != 0 ? p->current_track : -1;
    now.paused = p->paused;
    now.position = 0.0;
    now.length = 0.0;
    if (now.channel != 0) {
        const double length = audio_seconds(now.channel, audio_length(now.channel));
        const double position = audio_seconds(now.channel, audio_heard_position(now.channel));
        now.length = length > 0.0 ? length : 0.0;
        now.position = position > 0.0 ? position : 0.0;
    }
    if (with_levels != 0) update_bar_levels(now.channel, p->bar_levels, p->config.bar_count);
}

void draw_frame(PlayerShell* shell, int out_w, int out_h) {
    SDL_Renderer* renderer = shell->renderer;
    Player* p = &shell->player;
    sample_now_playing(p, 1);
    SDL_Texture* background = background_update(&shell->visuals, renderer, p->current_track, out_w, out_h);
    if (background != nullptr) {
        // Unblended and as large as the output, the background replaces every pixel a clear would set.
        SDL_RenderCopy(renderer, background, nullptr, nullptr);
    } else {
        set_draw_colour(renderer, 0xFF000000u);
        SDL_RenderClear(renderer);
    }
    logo_step(&shell->visuals, renderer, out_w, out_h);
    spectrum_draw(renderer, p->bar_levels, bars_layout(p->config));
    draw_track_list(renderer, p);
    Rect rects[BUTTON_COUNT];
    button_rects(&p->config, shell->layout, rects);
    int hover[BUTTON_COUNT];
    const Pointer& pointer = shell->input.pointer;
    for (int k = 0; k < BUTTON_COUNT; ++k) hover[k] = point_in_rect(pointer.x, pointer.y, rects[k]);
    draw_transport_bar(renderer, &p->config, shell->layout, hover);
    draw_badge(renderer, p->badge_rect);
    draw_change_line(renderer, &p->config, change_line(&p->listening, SDL_GetTicks()));
    readme_draw(&p->readme_view, renderer, out_w, out_h);
    notice_draw(&p->notice, renderer, out_w, out_h);
    window_scale_present(&p->window_scale, renderer);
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
    player_track_steps(shell);
    // Nobody can see a minimised or hidden window: the tracks go on, the drawing waits.
    if (p->window_scale.visible) draw_frame(shell, out_w, out_h);
    else sample_now_playing(p, 0);
    if (p->mpris != nullptr) mpris_publish(p->mpris, media_snapshot(p));
    return quit;
}

int player_run(PlayerShell* shell, const PlayerOptions& options) {
    if (!player_open(shell, options)) {
        player_close(shell);
        return 1;
    }
    FramePacer pacer{};
    while (!player_frame(shell)) pace_frame(&pacer, shell->window);
    player_close(shell);
    return 0;
}
