/*
 * Paints the foreground from state that other code has already prepared: the rows and selection in
 * the Player, the hover flags and the badge rectangle. Nothing here changes the player. Each list
 * row is composed as text first, because the play mark and the time are placed from the measured
 * width of that finished line.
 */
#include "player/screen.h"

#include <SDL.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "player/player.h"
#include "text/font.h"

constexpr int TIME_GAP = 12;  // from the end of the line text; the mark sits in between
constexpr int BADGE_W = 144;   // the 3x artist label: 8 cells of 18 pixels
constexpr int BADGE_H = 21;
constexpr int BADGE_MARGIN = 10;
constexpr int SHADOW_OFFSET = 3;

int whole_seconds(double seconds) {
    // The negated test also catches NaN, which fails every ordered comparison and would slip past
    // `seconds <= 0.0`.
    if (!(seconds > 0.0)) return 0;
    const double r = std::round(seconds);
    // Converting a double beyond int's range is undefined, so the limit is checked before the
    // cast.
    return r >= double(INT_MAX) ? INT_MAX : int(r);  // an engine error can read as a huge count
}

// Expects s from whole_seconds, so never negative. Minutes do not roll over into hours: 185 gives
// "3:05" and 3725 gives "62:05". Even INT_MAX, "35791394:07", fits the 16 bytes.
static void format_clock(int s, char out[16]) { std::snprintf(out, 16, "%d:%02d", s / 60, s % 60); }

void format_track_time(double position_s, double length_s, char* out, size_t size) {
    char position[16];
    char length[16];
    format_clock(whole_seconds(position_s), position);
    format_clock(whole_seconds(length_s), length);
    std::snprintf(out, size, " %s/%s", position, length);
}

static void draw_column(SDL_Renderer* renderer, int x, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) SDL_RenderDrawPoint(renderer, x, y);
}

// A triangle pointing right: columns 7, 7, 5, 3 and 1 pixels high, from e + 6 to e + 10. It ends
// before the time text, which starts at e + TIME_GAP.
static void draw_play_mark(SDL_Renderer* renderer, int e, int y) {
    draw_column(renderer, e + 6, y, y + 6);
    draw_column(renderer, e + 7, y, y + 6);
    draw_column(renderer, e + 8, y + 1, y + 5);
    draw_column(renderer, e + 9, y + 2, y + 4);
    draw_column(renderer, e + 10, y + 3, y + 3);
}

static void draw_pause_mark(SDL_Renderer* renderer, int e, int y) {
    // Two bars, each two pixels wide, with a one-pixel gap at e + 8; they span the same width as
    // the play mark.
    for (int dx : {6, 7, 9, 10}) draw_column(renderer, e + dx, y, y + 6);
}

static void draw_mark_and_time(SDL_Renderer* renderer, const Player* player, const char* line, int y,
                               uint32_t colour) {
    const int e = player->config.list_x + text_width(line);
    set_draw_colour(renderer, colour);
    if (player->paused == 1) {
        draw_pause_mark(renderer, e, y);
    } else {
        draw_play_mark(renderer, e, y);
    }
    char time_text[48];
    format_track_time(player->now.position, player->now.length, time_text, sizeof time_text);
    draw_text(renderer, time_text, e + TIME_GAP, y, colour);
}

void draw_track_list(SDL_Renderer* renderer, const Player* player) {
    const PlayerConfig& c = player->config;
    const int32_t current_track = player->current_track;
    for (int i = 0; i < player->catalogue.count; ++i) {
        const TrackEntry& row = player->catalogue.rows[i];
        // Read once per row, since the loader thread can change it meanwhile; the suffix, the
        // colour and the play mark then agree within the frame.
        const int32_t state = row.state.load();
        char line[256];
        track_line_text(&player->catalogue, i, line, sizeof line);
        if (state == TRACK_LOADING) {
            const size_t n = std::strlen(line);
            // Appends at the terminator and passes just the space left, so a long title cuts the
            // suffix short instead of overrunning the buffer. At 37 percent it reads "
            // (Loading... 37%)".
            std::snprintf(line + n, sizeof line - n, "  (Loading... %d%%)", int(row.load_percent.load()));
        } else if (state == TRACK_MISSING) {
            const size_t n = std::strlen(line);
            std::snprintf(line + n, sizeof line - n, "  (Insert disk to load)");
        }
        uint32_t colour = c.colour_other;
        if (state == TRACK_READY) colour = i == current_track ? c.colour_current : c.colour_ready;
        const int y = c.list_y + i * c.list_line_h;
        draw_text(renderer, line, c.list_x, y, colour);
        // A current_channel of 0 means nothing is selected, although current_track is 0 from the
        // start; without this test the first row would carry a play mark.
        if (i == current_track && player->current_channel != 0 && state == TRACK_READY)
            draw_mark_and_time(renderer, player, line, y, colour);
    }
}

void draw_transport_bar(SDL_Renderer* renderer, const PlayerConfig* config, const ButtonLayout& layout,
                        const int hover[BUTTON_COUNT]) {
    Rect rects[BUTTON_COUNT];
    button_rects(config, layout, rects);
    // The highlights are filled before the labels are drawn, so they lie behind the text.
    for (int k = 0; k < BUTTON_COUNT; ++k) {
        if (!hover[k]) continue;
        set_draw_colour(renderer, 0x20FFFFFFu);
        const SDL_Rect r = {rects[k].x, rects[k].y, rects[k].w, rects[k].h};
        SDL_RenderFillRect(renderer, &r);
    }
    for (int k = 0; k < BUTTON_COUNT; ++k) draw_text(renderer, BUTTON_LABELS[k], layout.x[k], layout.y, 0xFFFFFFFF);
}

void draw_change_line(SDL_Renderer* renderer, const PlayerConfig* config, const char* line) {
    if (line == nullptr) return;
    constexpr int CHANGE_LINE_X = 326;  // past "Next >", short of the badge
    draw_text(renderer, line, CHANGE_LINE_X, config->window_h - 20, 0xFFFFFFFF);
}

Rect badge_place(int out_w, int out_h) {
    // On a 1280 x 720 output the badge lands at (1126, 689), leaving 10 pixels to the right and
    // below.
    return Rect{out_w - BADGE_W - BADGE_MARGIN, out_h - BADGE_H - BADGE_MARGIN, BADGE_W, BADGE_H};
}

void draw_badge(SDL_Renderer* renderer, Rect badge) {
    // The black copy goes first, three pixels right and down, so the white label covers it and
    // leaves a shadow.
    draw_badge_label(renderer, badge.x + SHADOW_OFFSET, badge.y + SHADOW_OFFSET, 0xFF000000);
    draw_badge_label(renderer, badge.x, badge.y, 0xFFFFFFFF);
}
