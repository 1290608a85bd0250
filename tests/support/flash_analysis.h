// Flash analysis of a clip of frames, after the published rule for general and red flashes: relative
// luminance from sRGB; a general transition is a change of at least 0.1 whose darker state is below
// 0.8, a red one a change of more than 20 in (R - G - B) x 320 of a saturated red (R/(R+G+B) >= 0.8);
// two opposing transitions make a flash. A clip fails when, in any one second, the pixels that flash
// more than three times fill more than a quarter of a 10-degree field (341x256 of a 1024x768 screen,
// scaled to the frame) in some window of that field's size.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct FlashWorst {
    double flashes = 0.0;  // the most flashes one pixel made in one second (transitions / 2)
    int flash_x = -1, flash_y = -1;
    double flash_at_s = 0.0;  // the end of that second
    int area = 0;             // the most pixels over the limit inside one field window, in one second
    int window_area = 0;      // the field window's pixels
    double area_at_s = 0.0;
    int area_x = -1, area_y = -1;  // that window's top left corner
    int field_w = 0, field_h = 0;

    double area_share() const { return window_area > 0 ? double(area) / window_area : 0.0; }
    bool fails() const { return area * 4 > window_area; }
    std::string describe() const {
        char line[240];
        // The analyser remembers RING transitions a pixel: its count is at least that many.
        std::snprintf(line, sizeof line,
                      "most flashes in one second: %.1f%s (pixel %d,%d, second ending %.2f s); largest area flashing "
                      "more than 3 times a second in a %dx%d field: %d px = %.2f %% (limit 25 %%, at %.2f s, field at %d,%d)",
                      flashes, flashes >= 6.0 ? " or more" : "", flash_x, flash_y, flash_at_s, field_w, field_h, area, 100.0 * area_share(), area_at_s, area_x, area_y);
        return line;
    }
};

class FlashAnalyser {
public:
    static constexpr int RING = 12;  // transitions remembered per pixel and kind: flashes counted up to 6

    FlashAnalyser(int w, int h, int fps) : w_(w), h_(h), fps_(fps), pixels_(size_t(w) * h) {
        worst_.field_w = int(std::lround(341.0 * w / 1024.0));
        worst_.field_h = int(std::lround(256.0 * h / 768.0));
        worst_.window_area = worst_.field_w * worst_.field_h;
        for (int c = 0; c < 256; ++c) {
            const double s = c / 255.0;
            linear_[c] = float(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
        }
    }

    // One frame of 0xAARRGGBB pixels (alpha ignored), `stride` pixels a row.
    void add(const uint32_t* frame, int stride) {
        const bool first = frame_ == 0;
        for (int y = 0; y < h_; ++y) {
            const uint32_t* row = frame + size_t(y) * stride;
            for (int x = 0; x < w_; ++x) {
                Pixel& p = pixels_[size_t(y) * w_ + x];
                if (!first && row[x] == p.last) continue;  // unchanged: no transition can start here
                p.last = row[x];
                const float r = linear_[(row[x] >> 16) & 0xFF], g = linear_[(row[x] >> 8) & 0xFF], b = linear_[row[x] & 0xFF];
                const float lum = 0.2126f * r + 0.7152f * g + 0.0722f * b;
                const float sum = r + g + b;
                const float red = sum > 0.0f && r / sum >= 0.8f ? std::max(0.0f, (r - g - b) * 320.0f) : 0.0f;
                if (first) {
                    p.general.extreme = lum;
                    p.red.extreme = red;
                    continue;
                }
                const bool general = step(&p.general, lum, 0.1f, true);
                const bool redt = step(&p.red, red, 20.0f, false);
                if (general || redt) note(&p, x, y, general, redt);
            }
        }
        finish_frame();
        ++frame_;
    }

    const FlashWorst& worst() const { return worst_; }

private:
    struct Tracker {
        float extreme = 0.0f;  // the highest since the last fall (rising) or the lowest since the last rise
        int8_t direction = 0;  // +1 rising, -1 falling, 0 none yet
        uint8_t count = 0;     // transitions in the ring
        uint8_t head = 0;
        uint16_t at[RING] = {};  // frames of the latest transitions
    };
    struct Pixel {
        uint32_t last = 0;
        Tracker general, red;
        int flagged_until = -1;  // the pixel flashes more than 3 times in the second ending at any frame before this
    };

    // A change of at least `threshold` (more than, for red) against the last extreme is a transition;
    // it counts when the darker state is below 0.8 (general only).
    static bool step(Tracker* t, float v, float threshold, bool general) {
        auto big = [&](float d) { return general ? d >= threshold : d > threshold; };
        if (t->direction >= 0 && v > t->extreme && t->direction != 0) {
            t->extreme = v;
            return false;
        }
        if (t->direction <= 0 && v < t->extreme && t->direction != 0) {
            t->extreme = v;
            return false;
        }
        if (t->direction != -1 && big(t->extreme - v)) {
            const bool counts = !general || v < 0.8f;
            t->direction = -1;
            t->extreme = v;
            return counts;
        }
        if (t->direction != 1 && big(v - t->extreme)) {
            const bool counts = !general || t->extreme < 0.8f;
            t->direction = 1;
            t->extreme = v;
            return counts;
        }
        return false;
    }

    // Transitions of `t` within the second ending at frame f (after recording f).
    int in_second(Tracker* t, int f, bool happened) const {
        if (happened) {
            t->at[t->head] = uint16_t(f);
            t->head = uint8_t((t->head + 1) % RING);
            if (t->count < RING) ++t->count;
        }
        int n = 0;
        for (int i = 1; i <= t->count; ++i)
            if (f - t->at[(t->head + RING - i) % RING] < fps_) ++n;
        return n;
    }

    // The 7th latest transition inside the second: the pixel stays over the limit until it leaves.
    int over_until(const Tracker& t, int f) const {
        if (t.count < 7) return -1;
        const int seventh = t.at[(t.head + RING - 7) % RING];
        return f - seventh < fps_ ? seventh + fps_ : -1;
    }

    void note(Pixel* p, int x, int y, bool general, bool red) {
        const int f = frame_;
        const int n = std::max(in_second(&p->general, f, general), in_second(&p->red, f, red));
        if (n / 2.0 > worst_.flashes) {
            worst_.flashes = n / 2.0;
            worst_.flash_x = x;
            worst_.flash_y = y;
            worst_.flash_at_s = double(f) / fps_;
        }
        const int until = std::max(over_until(p->general, f), over_until(p->red, f));
        if (until > f) {
            if (p->flagged_until <= f) hot_.push_back(int(p - pixels_.data()));
            p->flagged_until = std::max(p->flagged_until, until);
        }
    }

    // The pixels over the limit in the second ending at this frame, the best field window among them.
    void finish_frame() {
        const int f = frame_;
        hot_.erase(std::remove_if(hot_.begin(), hot_.end(), [&](int i) { return pixels_[size_t(i)].flagged_until <= f; }),
                   hot_.end());
        if (int(hot_.size()) <= worst_.area) return;  // cannot beat the worst already seen
        // Summed-area table of the hot pixels, then every field-sized window.
        sat_.assign(size_t(w_ + 1) * (h_ + 1), 0);
        for (int i : hot_) sat_[size_t(i / w_ + 1) * (w_ + 1) + (i % w_ + 1)] = 1;
        for (int y = 1; y <= h_; ++y)
            for (int x = 1; x <= w_; ++x)
                sat_[size_t(y) * (w_ + 1) + x] += sat_[size_t(y - 1) * (w_ + 1) + x] + sat_[size_t(y) * (w_ + 1) + x - 1] -
                                                  sat_[size_t(y - 1) * (w_ + 1) + x - 1];
        const int fw = std::min(worst_.field_w, w_), fh = std::min(worst_.field_h, h_);
        for (int y = fh; y <= h_; ++y)
            for (int x = fw; x <= w_; ++x) {
                const int n = sat_[size_t(y) * (w_ + 1) + x] - sat_[size_t(y - fh) * (w_ + 1) + x] -
                              sat_[size_t(y) * (w_ + 1) + x - fw] + sat_[size_t(y - fh) * (w_ + 1) + x - fw];
                if (n > worst_.area) {
                    worst_.area = n;
                    worst_.area_at_s = double(f) / fps_;
                    worst_.area_x = x - fw;
                    worst_.area_y = y - fh;
                }
            }
    }

    int w_, h_, fps_;
    int frame_ = 0;
    std::vector<Pixel> pixels_;
    std::vector<int> hot_;
    std::vector<int> sat_;
    float linear_[256];
    FlashWorst worst_;
};
