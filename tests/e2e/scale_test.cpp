// The player in a big window and in fullscreen on a 1920x1080 screen with a window manager:
// the frame shown in whole-pixel blocks exactly where the 640x480 layout puts it, clicks and the
// wheel landing where they are seen, and a minimised window that costs next to nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "audio/mod_fixture.h"
#include "e2e/harness.h"
#include "e2e/reference.h"

using namespace e2e;

namespace {

constexpr int SCREEN_W = 1920, SCREEN_H = 1080;

// The 640x480 frame inside a shot, taking one pixel of each factor×factor block at (x0, y0).
Screenshot reduce(const Screenshot& s, int x0, int y0, int factor) {
    Screenshot out;
    if (!s.ok() || x0 + 640 * factor > s.w || y0 + 480 * factor > s.h) return out;
    out.w = 640;
    out.h = 480;
    out.rgb.resize(640u * 480u * 3u);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Rgb c = s.at(x0 + factor * x, y0 + factor * y);
            const size_t i = (size_t(y) * 640 + x) * 3;
            out.rgb[i] = c.r;
            out.rgb[i + 1] = c.g;
            out.rgb[i + 2] = c.b;
        }
    return out;
}

// Blocks of the frame whose pixels are not all one colour.
int mixed_blocks(const Screenshot& s, int x0, int y0, int factor) {
    int mixed = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Rgb c = s.at(x0 + factor * x, y0 + factor * y);
            bool same = true;
            for (int dy = 0; dy < factor && same; ++dy)
                for (int dx = 0; dx < factor && same; ++dx) same = s.at(x0 + factor * x + dx, y0 + factor * y + dy) == c;
            mixed += !same;
        }
    return mixed;
}

// Pixels outside the frame's rectangle that are not black.
int lit_border(const Screenshot& s, Rect frame) {
    int lit = 0;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
            if (!point_in_rect(x, y, frame)) lit += !(s.at(x, y) == BLACK);
    return lit;
}

struct MainScreenCheck {
    std::vector<Point> labels, face, rows[5][2];
    MainScreenCheck() {
        const char* names[4] = {"Space: Play/Pause", "Esc: Quit", "< Prev", "Next >"};
        const int xs[4] = {10, 136, 214, 274};
        for (int k = 0; k < 4; ++k) {
            const std::vector<Point> p = text_pixels(names[k], xs[k], 460);
            labels.insert(labels.end(), p.begin(), p.end());
        }
        face = badge_pixels(486, 449);
        for (int r = 0; r < 5; ++r)
            for (int m = 0; m < 2; ++m) rows[r][m] = text_pixels(row_text(r, m != 0), 10, row_y(r));
    }
    // Labels, badge face and row texts exact; `current` white with its mark, `other` (-1: none)
    // black, the rest missing.
    bool operator()(const Screenshot& f, int current, int other, std::string* why = nullptr) const {
        if (!f.ok() || mismatches(f, labels, WHITE, why) != 0 || mismatches(f, face, WHITE, why) != 0 ||
            mismatches(f, rows[current][0], WHITE, why) != 0 || !mark_is_play(f, current))
            return false;
        for (int r = 0; r < 5; ++r)
            if (r != current && mismatches(f, r == other ? rows[r][0] : rows[r][1], r == other ? BLACK : GREY, why) != 0)
                return false;
        return true;
    }
};

const MainScreenCheck& main_screen() {
    static const MainScreenCheck c;
    return c;
}

bool labels_undimmed(const Screenshot& f) { return f.ok() && mismatches(f, main_screen().labels, WHITE) == 0; }

// The README viewer at `scroll`: title exact and the text exactly as the viewer's own drawing has it.
bool readme_at(const ReadmeReference& ref, const Screenshot& f, int scroll) {
    if (!f.ok()) return false;
    const std::vector<Point> title = text_pixels("README", ref.panel.x + 8, ref.panel.y + 4);
    return mismatches(f, title, WHITE) == 0 && mask_differences(ref.text_mask(scroll), screen_text_mask(f, ref.text_area)) == 0 &&
           !labels_undimmed(f);
}

// Waits for the window's inner size; on failure *seen says what it was. The window is looked up
// again while it has none: SDL may replace the first X window when the renderer comes up.
bool size_is(Window& w, int want_w, int want_h, int timeout_ms, std::string* seen = nullptr) {
    const auto start = now();
    int x = 0, y = 0, ww = 0, wh = 0;
    do {
        if (w.geometry(&x, &y, &ww, &wh)) {
            if (ww == want_w && wh == want_h) return true;
        } else {
            w.find(1000);
        }
        sleep_ms(50);
    } while (ms_since(start) < timeout_ms);
    if (seen != nullptr) *seen = std::to_string(ww) + "x" + std::to_string(wh);
    return false;
}

// User plus system CPU seconds the process has used so far.
double cpu_seconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atoll(field.c_str());
        if (i == 15) stime = std::atoll(field.c_str());
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

class Scaled : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xserver.start("1920x1080x24")) << "Xvfb did not start";
        ASSERT_TRUE(wm.start(album.root)) << "openbox did not start";
    }
    XServer xserver;
    Album album{"scale"};
    WindowManager wm;
};

}  // namespace

TEST_F(Scaled, DoubleWindowThenFullscreenAndBack) {
    // Rows 0 and 1 minute-long modules (not the 12 s starter): no track ends during the test.
    album.put_track("tide.mo3", make_mod(48, 64));
    album.put_track("staticBloom.mo3", make_mod(48, 64));
    ReadmeReference ref;
    ref.init();
    PlayerRun p;
    ASSERT_TRUE(p.start(album, false, {"--scale", "2"})) << p.errors();
    Window& w = p.window;
    std::string seen;
    ASSERT_TRUE(size_is(w, 1280, 960, 5000, &seen)) << "--scale 2 opened a window of " << seen << "\n" << p.errors();

    // Each frame pixel a 2x2 block; every other pixel is the 640x480 screen, exact.
    Screenshot s;
    std::string why;
    const bool settled = w.wait_for(
        [&](const Screenshot& shot) { return main_screen()(reduce(shot, 0, 0, 2), 0, 1); }, 20000, &s, 1280, 960);
    main_screen()(reduce(s, 0, 0, 2), 0, 1, &why);
    ASSERT_TRUE(settled) << why << p.errors();
    EXPECT_EQ(0, mixed_blocks(s, 0, 0, 2));
    EXPECT_TRUE(w.save_png(build_dir() + "/tests/e2e-scale-2x.png"));

    // The badge at twice its coordinates opens the notes; a notch over them scrolls; outside closes.
    w.click(2 * 550, 2 * 460);
    EXPECT_TRUE(w.wait_for([&](const Screenshot& shot) { return readme_at(ref, reduce(shot, 0, 0, 2), 0); }, 5000, &s,
                           1280, 960))
        << "the badge click at 2x did not open the notes";
    w.move(2 * (ref.text_area.x + 100), 2 * (ref.text_area.y + 100));
    w.wheel(5);
    EXPECT_TRUE(w.wait_for([&](const Screenshot& shot) { return readme_at(ref, reduce(shot, 0, 0, 2), 24); }, 5000, &s,
                           1280, 960))
        << "a wheel notch over the notes did not scroll them one step";
    w.click(2 * 200, 2 * 250);
    EXPECT_TRUE(w.wait_for([](const Screenshot& shot) { return labels_undimmed(reduce(shot, 0, 0, 2)); }, 5000, &s,
                           1280, 960))
        << "a click outside did not close the notes";

    // F11: the whole screen, the frame 1280x960 at (320, 60) on black; the scaled "Next >" acts.
    w.focus();
    w.key("F11");
    ASSERT_TRUE(size_is(w, SCREEN_W, SCREEN_H, 5000)) << "F11 did not fill the screen";
    const Rect frame = {320, 60, 1280, 960};
    EXPECT_TRUE(w.wait_for(
        [&](const Screenshot& shot) { return main_screen()(reduce(shot, 320, 60, 2), 0, 1) && lit_border(shot, frame) == 0; },
        5000, &s, SCREEN_W, SCREEN_H))
        << "fullscreen frame not at (320, 60) on black; border pixels lit: " << lit_border(s, frame);
    EXPECT_EQ(0, mixed_blocks(s, 320, 60, 2));
    EXPECT_TRUE(w.save_png(build_dir() + "/tests/e2e-scale-fullscreen.png"));
    w.click(320 + 2 * 290, 60 + 2 * 463);
    EXPECT_TRUE(w.wait_for([&](const Screenshot& shot) { return main_screen()(reduce(shot, 320, 60, 2), 1, 0); }, 5000,
                           &s, SCREEN_W, SCREEN_H))
        << "the click on the scaled \"Next >\" did not move to row 1";
    w.save_png(build_dir() + "/tests/e2e-scale-next.png");
    // A click on the black border hits nothing: left of "< Prev" at the transport's height.
    w.click(100, 60 + 2 * 463);
    sleep_ms(300);
    EXPECT_TRUE(main_screen()(reduce(w.shot(SCREEN_W, SCREEN_H), 320, 60, 2), 1, 0)) << "a border click acted";

    w.focus();
    w.key("F11");
    EXPECT_TRUE(size_is(w, 1280, 960, 5000)) << "F11 again did not return to 1280x960";
    const bool back = w.wait_for([&](const Screenshot& shot) { return main_screen()(reduce(shot, 0, 0, 2), 1, 0); },
                                 5000, &s, 1280, 960);
    why.clear();
    main_screen()(reduce(s, 0, 0, 2), 1, 0, &why);
    EXPECT_TRUE(back) << "after F11 again: " << why;
    if (!back) w.save_png(build_dir() + "/tests/e2e-scale-back.png");

    // Alt+Enter toggles the same way; Esc quits from fullscreen.
    w.focus();
    w.key("alt+Return");
    EXPECT_TRUE(size_is(w, SCREEN_W, SCREEN_H, 5000)) << "Alt+Enter did not fill the screen";
    w.focus();
    w.key("Escape");
    EXPECT_EQ(0, p.process.wait_exit(5000)) << p.errors();
}

TEST_F(Scaled, MinimisedCostsLittleWhileTheMusicGoesOn) {
    PlayerRun p;
    ASSERT_TRUE(p.start(album, true)) << p.errors();
    Window& w = p.window;
    ASSERT_TRUE(size_is(w, 640, 480, 5000)) << p.errors();
    Screenshot s;
    // The starter alone: it plays again from the start each time it ends, so the music never stops.
    const bool settled = w.wait_for([](const Screenshot& shot) { return main_screen()(shot, 0, -1); }, 20000, &s);
    std::string why;
    main_screen()(s, 0, -1, &why);
    ASSERT_TRUE(settled) << why << p.errors();

    const double shown_from = cpu_seconds(p.process.pid());
    sleep_ms(3000);
    const double shown_cost = (cpu_seconds(p.process.pid()) - shown_from) / 3.0;

    ASSERT_EQ(0, run_tool({"xdotool", "windowminimize", "--sync", w.id()}).status);
    sleep_ms(500);
    const uintmax_t sound_from = file_size_or_zero(p.capture_file);
    const double cpu_from = cpu_seconds(p.process.pid());
    const auto t0 = now();
    sleep_ms(10000);
    const double seconds = ms_since(t0) / 1000.0;
    const double hidden_cost = (cpu_seconds(p.process.pid()) - cpu_from) / seconds;
    const uintmax_t sound_bytes = file_size_or_zero(p.capture_file) - sound_from;
    std::printf("CPU per core: %.4f shown, %.4f minimised over %.1f s; %ju bytes of sound meanwhile\n", shown_cost,
                hidden_cost, seconds, sound_bytes);
    EXPECT_LE(hidden_cost, 0.03);
    EXPECT_GE(sound_bytes, uintmax_t(9 * 44100 * 4)) << "the sound stopped while minimised";
    const std::vector<Frame> heard = read_frames(p.capture_file, sound_from);
    const auto sounding = std::count_if(heard.begin(), heard.end(), [](Frame f) { return !(f == Frame{0, 0}); });
    EXPECT_GT(sounding, 44100) << "the music did not go on while minimised";

    // Restored, the screen is back at once.
    const auto restore = now();
    ASSERT_EQ(0, run_tool({"xdotool", "windowactivate", "--sync", w.id()}).status);
    const int activated_ms = ms_since(restore);
    EXPECT_TRUE(w.wait_for([](const Screenshot& shot) { return main_screen()(shot, 0, -1); }, 2000, &s))
        << "the screen did not come back after restoring";
    std::printf("restore: window active after %d ms, its screen right in the screenshot taken by %d ms\n",
                activated_ms, ms_since(restore));

    w.focus();
    w.key("Escape");
    EXPECT_EQ(0, p.process.wait_exit(5000)) << p.errors();
}
