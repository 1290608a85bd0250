/*
 * Samples the audio engine into Player::now, then paints the frame from back to front. The sample
 * comes first, so what is drawn afterwards from Player::now and the bar levels rests on one
 * reading. The panels go over the rest, and the present comes last because it ends the picture.
 */
#include "player/frame_draw.h"

#include <SDL.h>

#include "audio/audio_api.h"
#include "player/screen.h"
#include "player/spectrum_feed.h"
#include "visuals/background.h"
#include "visuals/logo.h"
#include "visuals/spectrum.h"

static SpectrumLayout bars_layout(const PlayerConfig& c) {
    return SpectrumLayout{c.bar_count, c.bars_x, c.bars_y, c.bars_w, c.bars_h, c.window_w, c.window_h};
}

// Also called with with_levels 0 for a window that is not visible, which keeps position and length
// fresh without the spectrum work.
void sample_now_playing(Player* p, int with_levels) {
    NowPlaying& now = p->now;
    now.channel = p->current_channel;
    // Without a channel the track is -1, even though current_track may still name a row.
    now.track = now.channel != 0 ? p->current_track : -1;
    now.paused = p->paused;
    now.position = 0.0;
    now.length = 0.0;
    if (now.channel != 0) {
        const double length = audio_seconds(now.channel, audio_length(now.channel));
        const double position = audio_seconds(now.channel, audio_heard_position(now.channel));
        // Negative or NaN seconds fail the comparison and become 0.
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
        // With no background the target must be cleared, as SDL does not promise its contents
        // after a present.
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
    // Tests the same rectangles for the frame's one pointer sample, which sits at the first press
    // if there was one.
    for (int k = 0; k < BUTTON_COUNT; ++k) hover[k] = point_in_rect(pointer.x, pointer.y, rects[k]);
    draw_transport_bar(renderer, &p->config, shell->layout, hover);
    draw_badge(renderer, p->badge_rect);
    draw_change_line(renderer, &p->config, change_line(&p->listening, SDL_GetTicks()));
    readme_draw(&p->readme_view, renderer, out_w, out_h);
    notice_draw(&p->notice, renderer, out_w, out_h);
    window_scale_present(&p->window_scale, renderer);
}

