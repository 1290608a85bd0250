// Calm mode: how it is chosen (flag, settings file, system), the key and the actions that change
// it (shown, remembered), and what it does to the picture: the logo still, the background whole.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "programs/command_line.h"
#include "album/listening.h"
#include "player/actions.h"
#include "player/frame.h"
#include "album/settings.h"
#include "os/system_motion.h"
#include "support/canvas.h"
#include "support/events.h"
#include "support/frame_event.h"
#include "support/os.h"
#include "visuals/assets.h"
#include "visuals/background.h"
#include "visuals/logo.h"
#include "visuals/visuals.h"

namespace fs = std::filesystem;

namespace {

int system_calm() { return 1; }
int system_busy() { return 0; }
int g_system_asked = 0;
int system_counted() {
    ++g_system_asked;
    return 1;
}

TEST(Calm, TheFlagWinsOverTheFileWhichWinsOverTheSystem) {
    struct Case {
        std::vector<const char*> args;
        const char* file;
        int (*system)();
        int on, chosen;
    } cases[] = {
        {{}, "", system_busy, 0, 0},
        {{}, "", system_calm, 1, 0},
        {{}, "calm = on\n", system_busy, 1, 1},
        {{}, "calm = off\n", system_calm, 0, 1},
        {{"--calm"}, "calm = off\n", system_busy, 1, 1},
        {{"--calm"}, "", system_busy, 1, 1},
        {{}, "calm = yes\n", system_calm, 1, 0},  // a bad line is reported and left to the system
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"lantern"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        CommandLine command_line;
        char error[256];
        ASSERT_EQ(COMMAND_LINE_RUN, parse_command_line(int(argv.size()), argv.data(), &command_line, error, sizeof error));
        ListeningSettings settings;
        std::vector<std::string> errors;
        parse_settings(c.file, "settings", &settings, &errors);
        EXPECT_EQ(std::string(c.file) == "calm = yes\n" ? 1u : 0u, errors.size()) << c.file;
        const CalmStart start = choose_calm(command_line.calm, settings.calm, c.system);
        EXPECT_EQ(c.on, start.on) << c.file;
        EXPECT_EQ(c.chosen, start.chosen) << c.file;
    }
    // The system is asked only when the listener left it open.
    g_system_asked = 0;
    choose_calm(1, -1, system_counted);
    choose_calm(-1, 0, system_counted);
    EXPECT_EQ(0, g_system_asked);
    choose_calm(-1, -1, system_counted);
    EXPECT_EQ(1, g_system_asked);
}

struct ScratchConfig {
#if defined(_WIN32)
    const char* variable = "APPDATA";
#else
    const char* variable = "XDG_CONFIG_HOME";
#endif
    fs::path root = make_temp_dir("lantern-calm");
    bool had = std::getenv(variable) != nullptr;
    std::string saved = had ? std::getenv(variable) : "";
    ScratchConfig() { set_env(variable, utf8(root)); }
    ~ScratchConfig() {
        if (had) set_env(variable, saved);
        else unset_env(variable);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string file() const {
        std::ifstream in(root / "lantern" / "settings");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST(Calm, TheKeyAndTheActionsTurnItShowItAndRememberIt) {
    ScratchConfig config;
    auto owner = std::make_unique<PlayerShell>();
    PlayerShell& shell = *owner;
    player_shell_init(&shell);
    struct Step {
        SDL_Event event;      // a key, or none (type 0) for `action`
        Action action;
        int calm;             // after the step
        const char* line;     // the change line shown, null for none
        const char* file;     // the settings file after the step
    } steps[] = {
        {{}, {ACTION_CALM_SYSTEM, 1}, 1, nullptr, ""},  // the system's wish: not shown, not written
        {{}, {ACTION_CALM_SYSTEM, 0}, 0, nullptr, ""},
        {key(SDLK_m), {}, 1, "Calm: on", "calm = on\n"},
        {{}, {ACTION_CALM_SYSTEM, 0}, 1, nullptr, "calm = on\n"},  // the listener chose: the system no longer moves it
        {key(SDLK_m), {}, 0, "Calm: off", "calm = off\n"},
        {{}, {ACTION_CALM_SET, 1}, 1, "Calm: on", "calm = on\n"},
        {{}, {ACTION_CALM_SET, 1}, 1, "Calm: on", "calm = on\n"},
    };
    for (const Step& s : steps) {
        shell.player.listening.line_until = 0;
        if (s.event.type != 0) send_through_frame(&shell, s.event);
        else apply_action(&shell, s.action);
        EXPECT_EQ(s.calm, shell.visuals.calm);
        const char* line = change_line(&shell.player.listening, SDL_GetTicks());
        if (s.line == nullptr) EXPECT_EQ(nullptr, line);
        else EXPECT_STREQ(s.line, line);
        EXPECT_EQ(s.file, config.file());
    }
}

uint32_t g_ticks = 1000;
uint32_t fake_ticks() { return g_ticks; }

class CalmPicture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO));
        vis.seams.ticks = fake_ticks;
        vis.options.logo_draw_ahead = 0;
        vis.options.reveal_draw_ahead = 0;
        g_ticks = 1000;
        visuals_load(&vis);
        ASSERT_NE(nullptr, vis.logo_image);
        ASSERT_EQ(1, vis.backgrounds_ready);
    }
    void TearDown() override {
        visuals_unload(&vis);
        SDL_Quit();
    }
    // The logo drawn over black at `ms` past the clock's start.
    std::vector<uint32_t> logo_at(uint32_t ms) {
        g_ticks = 1000 + ms;
        canvas.clear(0xFF000000u);
        logo_step(&vis, canvas.renderer, 640, 480);
        std::vector<uint32_t> out;
        for (int y = 54; y < 54 + 240; ++y)
            for (int x = 40; x < 40 + 320; ++x) out.push_back(canvas.at(x, y));
        return out;
    }
    std::vector<uint32_t> background_at(uint32_t ms) {
        g_ticks = 1000 + ms;
        return canvas.texture_pixels(background_update(&vis, canvas.renderer, 0, 640, 480));
    }
    Visuals vis;
    Canvas canvas{640, 480};
};

TEST_F(CalmPicture, TheLogoStandsStillAtItsSharpest) {
    // Normal: the pulse and the glitch change the logo from frame to frame.
    const std::vector<uint32_t> first = logo_at(0);
    EXPECT_NE(first, logo_at(300));
    EXPECT_NE(first, logo_at(1250));
    vis.calm = 1;
    const std::vector<uint32_t> still = logo_at(1250);
    for (uint32_t ms : {1266u, 1700u, 2500u, 7000u}) EXPECT_EQ(still, logo_at(ms)) << ms;
    // Its raster is the pulse's largest (t = 0), without the glitch's lift: back to normal at t = 0
    // minus the glitched rows, so the two differ only where the glitch lifted dark pixels.
    vis.calm = 0;
    const std::vector<uint32_t> normal0 = logo_at(0);
    size_t lighter = 0, darker = 0;
    for (size_t i = 0; i < still.size(); ++i) {
        lighter += (normal0[i] & 0xFFu) > (still[i] & 0xFFu);
        darker += (normal0[i] & 0xFFu) < (still[i] & 0xFFu);
    }
    EXPECT_GT(lighter, 0u);
    EXPECT_EQ(0u, darker);
}

TEST_F(CalmPicture, TheBackgroundShowsWholeAtOnce) {
    // Normal: the reveal's fullest picture comes 10 s in (798 of 801 shapes); the first update
    // shows the slot and starts its clock.
    const std::vector<uint32_t> start = background_at(0);
    const std::vector<uint32_t> fullest = background_at(10000);
    EXPECT_NE(start, fullest);
    background_slot_reset(&vis, &vis.backgrounds[vis.current_background]);
    vis.calm = 1;
    EXPECT_EQ(fullest, background_at(0));
    EXPECT_EQ(fullest, background_at(4000));
    vis.calm = 0;
    EXPECT_NE(fullest, background_at(4000));
}

}  // namespace
