// The desktop's ways in, through the player's own event handling and frames: media keys, media
// control commands, dropped album folders, and the notice a grey row raises.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "album/album.h"
#include "audio/audio_api.h"
#include "audio/mod_fixture.h"
#include "player/tracks.h"
#include "player/config.h"
#include "player/actions.h"
#include "player/frame.h"
#include "os/mpris.h"
#include "shared/draw.h"
#include "support/os.h"
#include "support/events.h"
#include "support/frame_event.h"
#include "support/player_process.h"

namespace fs = std::filesystem;

namespace {

// SDLK-style events need no file, but a dropped file's name must come from SDL's allocator,
// because the receiver releases it with SDL's own free. DROPBEGIN and DROPCOMPLETE carry null.
SDL_Event drop(uint32_t type, const std::string& file = "") {
    SDL_Event e{};
    e.type = type;
    e.drop.file = file.empty() ? nullptr : SDL_strdup(file.c_str());  // the handler frees it, as SDL's own
    return e;
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A scratch album: disk1/ is the working directory (../tracks/ beside it), config/ the user's.
class Desktop : public ::testing::Test {
protected:
    // The working directory and the config variables are set before player_shell_init, so whatever
    // it looks up is found in the scratch album. From disk1/, a default path such as
    // ../tracks/gHoSt.mo3 lands in the scratch tracks/ folder. The process id in the name keeps
    // test processes running side by side apart.
    void SetUp() override {
        root = fs::temp_directory_path() / ("lantern-desktop-" + std::to_string(process_id()));
        fs::remove_all(root);
        fs::create_directories(root / "disk1");
        fs::create_directories(root / "tracks");
        old_cwd = fs::current_path();
        fs::current_path(root / "disk1");
        set_env("XDG_CONFIG_HOME", (root / "config").string());
        set_env("APPDATA", (root / "config").string());
        player_shell_init(&shell);
    }
    // The two ways of setting up need different endings. A player opened by real_player is closed
    // by player_close; after handling_only there is just the mutex and SDL to undo by hand. The
    // working directory moves back before the folder is deleted, since Windows refuses to remove a
    // directory that is in use as one.
    void TearDown() override {
        if (started) {
            player_close(&shell);
            audio_reset_for_tests();
        } else {
            if (player->catalogue.lock != nullptr) SDL_DestroyMutex(player->catalogue.lock);
            player->catalogue.lock = nullptr;
            SDL_Quit();
        }
        fs::current_path(old_cwd);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Only the event handling, with ready rows standing in for loaded ones.
    void handling_only() {
        ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER));
        player->catalogue.lock = SDL_CreateMutex();
        shell.layout = compute_button_layout(&player->config);
        // Rows 0 and 2 are ready with handles 10 and 12, and row 1 between them is not, so next
        // from row 0 must skip to 2 and previous from 2 must come back to 0.
        for (int i : {0, 2}) {
            player->catalogue.rows[i].audio_handle = 10u + i;
            player->catalogue.rows[i].state = TRACK_READY;
        }
        for (int i : {1, 3, 4}) player->catalogue.rows[i].state = TRACK_QUEUED;  // nothing probes the disk
        player->current_track = 0;
        // Matches the handle of row 0, so the player looks as if that track were playing; a
        // non-zero channel stands for a started track throughout these tests.
        player->current_channel = 10;
    }
    // Opens the whole player with the test engine in place of the usual audio library. The library
    // path has to be set before player_open, which needs the engine. Standard output is captured
    // to keep the player's own line out of the test log.
    void real_player() {
        audio_reset_for_tests();
        audio_set_library_path(LANTERN_ENGINE_FILE);
        testing::internal::CaptureStdout();
        ASSERT_EQ(1, player_open(&shell, PlayerOptions{}));
        testing::internal::GetCapturedStdout();
        // Set after the open has succeeded, because TearDown reads it to decide whether there is a
        // player to close.
        started = true;
    }
    // Gives back the quit result of the handling: 1 when the event asks the player to end, 0
    // otherwise.
    int send(const SDL_Event& e) { return send_through_frame(&shell, e); }
    // Runs frames (with the events pushed first) until done() holds or the time is up.
    bool frames_until(const std::function<bool()>& done, int timeout_ms) {
        // The elapsed time is an unsigned difference, which stays right even if the tick counter
        // wraps to 0 during the wait. The condition is tested before each frame, so one that
        // already holds runs no frame at all.
        const uint32_t start = SDL_GetTicks();
        while (!done()) {
            if (SDL_GetTicks() - start > static_cast<uint32_t>(timeout_ms)) return false;
            player_frame(&shell);
            SDL_Delay(5);
        }
        return true;
    }
    // Goes through SDL's queue, unlike send, so the event is met by a full player_frame together
    // with that frame's drawing and polling. The copy is there because SDL_PushEvent wants a
    // pointer to a non-const event.
    void frame_with(const SDL_Event& e) {
        SDL_Event copy = e;
        SDL_PushEvent(&copy);
        player_frame(&shell);
    }

    fs::path root, old_cwd;
    // Must stay above the next three members: they refer into the object it owns, and members are
    // initialised in the order they are declared.
    std::unique_ptr<PlayerShell> owner = std::make_unique<PlayerShell>();
    PlayerShell& shell = *owner;
    Player* player = &owner->player;
    const NoticePanel& notice = owner->player.notice;
    bool started = false;
};

}  // namespace

TEST_F(Desktop, MediaKeysAndCommandsActAsTheirButtons) {
    handling_only();
    struct Case {
        const char* name;
        SDL_Event event;
        // The play key and PlayPause toggle, so they are tried from both states. Play, Pause and
        // the stop key each aim at one state and must leave it alone when it already holds.
        int32_t command;  // a desktop media-control command instead of the event when not MPRIS_NONE
        int paused_before, paused_after;
        int track_before, track_after;
        int quit;
    };
    const Case cases[] = {
        {"play key pauses", key(SDLK_AUDIOPLAY), MPRIS_NONE, 0, 1, 0, 0, 0},
        {"play key resumes", key(SDLK_AUDIOPLAY), MPRIS_NONE, 1, 0, 0, 0, 0},
        {"stop key pauses", key(SDLK_AUDIOSTOP), MPRIS_NONE, 0, 1, 0, 0, 0},
        {"stop key keeps paused", key(SDLK_AUDIOSTOP), MPRIS_NONE, 1, 1, 0, 0, 0},
        {"next key", key(SDLK_AUDIONEXT), MPRIS_NONE, 0, 0, 0, 2, 0},
        {"prev key", key(SDLK_AUDIOPREV), MPRIS_NONE, 0, 0, 2, 0, 0},
        {"PlayPause pauses", SDL_Event{}, MPRIS_PLAY_PAUSE, 0, 1, 0, 0, 0},
        {"PlayPause resumes", SDL_Event{}, MPRIS_PLAY_PAUSE, 1, 0, 0, 0, 0},
        {"Play resumes", SDL_Event{}, MPRIS_PLAY, 1, 0, 0, 0, 0},
        {"Play keeps playing", SDL_Event{}, MPRIS_PLAY, 0, 0, 0, 0, 0},
        {"Pause pauses", SDL_Event{}, MPRIS_PAUSE, 0, 1, 0, 0, 0},
        {"Pause keeps paused", SDL_Event{}, MPRIS_PAUSE, 1, 1, 0, 0, 0},
        {"Stop pauses", SDL_Event{}, MPRIS_STOP, 0, 1, 0, 0, 0},
        {"Next", SDL_Event{}, MPRIS_NEXT, 0, 0, 0, 2, 0},
        {"Previous", SDL_Event{}, MPRIS_PREVIOUS, 0, 0, 2, 0, 0},
        {"Quit", SDL_Event{}, MPRIS_QUIT, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets the pause state, track and channel afresh, so none depends on how the one
        // before it ended.
        player->paused = c.paused_before;
        player->current_track = c.track_before;
        player->current_channel = 10u + c.track_before;
        // Both routes end in the same quit result: a command is turned into an action and applied
        // directly, a key goes through the event handling.
        const int quit = c.command != MPRIS_NONE ? apply_action(&shell, media_action(c.command, 0)) : send(c.event);
        EXPECT_EQ(c.quit, quit);
        EXPECT_EQ(c.paused_after, player->paused);
        EXPECT_EQ(c.track_after, player->current_track);
    }
}

TEST_F(Desktop, ADroppedFolderBecomesTheAlbumAndIsRemembered) {
    handling_only();
    TrackEntry* rows = player->catalogue.rows;
    // Missing and unchecked rows may be pointed at a new folder, while row 1 stays queued and must
    // keep its path. With `disk.active` at 0, a later 1 shows that the drop itself switched the
    // disk search on.
    rows[3].state = TRACK_MISSING;
    rows[4].state = TRACK_UNCHECKED;
    player->disk.active = 0;
    fs::create_directories(root / "dropped" / "tracks");
    write_file(root / "dropped" / "tracks" / "gHoSt.mo3", make_mod());
    fs::create_directories(root / "second");
    const std::string ghost = (root / "dropped" / "tracks" / "gHoSt.mo3").string();

    // A missing folder: one line, nothing changes, nothing remembered.
    testing::internal::CaptureStderr();
    send(drop(SDL_DROPBEGIN));
    send(drop(SDL_DROPFILE, (root / "nowhere").string()));
    send(drop(SDL_DROPCOMPLETE));
    EXPECT_EQ("lantern: album folder '" + (root / "nowhere").string() + "' does not exist\n",
              testing::internal::GetCapturedStderr());
    EXPECT_STREQ("../tracks/gHoSt.mo3", rows[4].path);
    EXPECT_EQ(0, player->disk.active);
    EXPECT_EQ(0, player->disk.poll_now);
    // An empty answer means no album has been remembered, so a refused folder must not reach the
    // settings on disk.
    EXPECT_EQ("", recall_album());

    // A track file stands for its folder; the rest of the same drop does not move the album again.
    testing::internal::CaptureStderr();
    send(drop(SDL_DROPBEGIN));
    // The first usable path decides the drop. It names a file, so its parent dropped/tracks
    // becomes the album, and `second`, in the same drop, is passed over.
    send(drop(SDL_DROPFILE, ghost));
    send(drop(SDL_DROPFILE, (root / "second").string()));
    send(drop(SDL_DROPCOMPLETE));
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // The path is built from the folder and the row's own file name without looking for the file:
    // hollowAntenna.mo3 does not exist there, and the row still points at it.
    EXPECT_EQ((root / "dropped" / "tracks" / "hollowAntenna.mo3").string(), rows[3].path);
    EXPECT_EQ(ghost, rows[4].path);
    EXPECT_STREQ("../tracks/staticBloom.mo3", rows[1].path) << "a queued row keeps its file";
    EXPECT_EQ(1, player->disk.active);
    EXPECT_EQ(1, player->disk.poll_now) << "the next frame polls";
    EXPECT_EQ((root / "dropped" / "tracks").string(), recall_album());
    EXPECT_EQ(0, player->current_track);
    EXPECT_EQ(10u, player->current_channel) << "the track playing goes on";

    // The next drop is a new choice.
    send(drop(SDL_DROPBEGIN));
    // DROPBEGIN has opened a new drop, so the folder passed over before is now accepted. It has no
    // tracks/ inside, so the folder itself is used.
    send(drop(SDL_DROPFILE, (root / "second").string()));
    send(drop(SDL_DROPCOMPLETE));
    EXPECT_EQ((root / "second" / "gHoSt.mo3").string(), rows[4].path);
    EXPECT_EQ((root / "second").string(), recall_album());
}

TEST_F(Desktop, TheNoticeStaysThroughFramesUntilEachWayOfDismissingIt) {
    real_player();
    // The rows are looked for at once; all but the starter are missing.
    player->disk.last_poll -= DISK_POLL_INTERVAL_MS;
    ASSERT_TRUE(frames_until([&] { return player->catalogue.rows[2].state.load() == TRACK_MISSING; }, 5000));
    // A reference, so each click reads where the [x] is at that moment; the panel has not been
    // placed yet when this line runs.
    const Rect& box = notice.close_box;

    struct Case {
        const char* name;
        std::function<void()> dismiss;
    };
    const Case cases[] = {
        {"its [x]", [&] { frame_with(click(box.x + 2, box.y + 2)); }},
        {"a click elsewhere", [&] { frame_with(click(320, 150)); }},
        {"Space", [&] { frame_with(key(SDLK_SPACE)); }},
        {"controller A", [&] { frame_with(pad_button(SDL_CONTROLLER_BUTTON_A)); }},
        {"the play/pause button", [&] { frame_with(click(20, 460)); }},
        {"the media play key", [&] { frame_with(key(SDLK_AUDIOPLAY)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list starts at y 350 with rows 8 pixels high, so row 2 covers 366 to 373 and the
        // click at 369 falls inside it. The notice must be raised again for each case, as the one
        // before dismissed it.
        frame_with(click(30, 350 + 8 * 2 + 3));  // "02. Iron Lullaby  (Insert disk to load)"
        ASSERT_EQ(1, notice.visible);
        EXPECT_EQ(2, notice.track);
        for (int i = 0; i < 10; ++i) player_frame(&shell);
        ASSERT_EQ(1, notice.visible) << "gone by itself";
        EXPECT_EQ(640 / 2, notice.panel.x + notice.panel.w / 2);
        c.dismiss();
        EXPECT_EQ(0, notice.visible);
    }

    // A click on a ready row raises nothing.
    frames_until([&] { return player->current_channel != 0; }, 10000);
    frame_with(click(20, 350 + 3));
    EXPECT_EQ(0, notice.visible);
}

// A slow frame may see the mouse already gone from where it clicked (here the pushed click never moves
// it): the click still reaches what was under it.
TEST_F(Desktop, AClickReachesWhatWasUnderItThoughTheMouseMovedOnBeforeTheFrame) {
    real_player();
    player_frame(&shell);  // places the badge
    const Rect badge = player->badge_rect;
    ASSERT_GT(badge.w, 0);
    int mx = -1, my = -1;
    SDL_GetMouseState(&mx, &my);
    // The live mouse position must be off the badge, or a handler that asked SDL for it instead of
    // reading the event would pass as well.
    ASSERT_FALSE(point_in_rect(mx, my, badge));
    frame_with(click(badge.x + badge.w / 2, badge.y + badge.h / 2));
    EXPECT_EQ(1, player->readme_view.open);
}

TEST_F(Desktop, TheNoticeGoesWhenItsTrackIsReadyAndStarts) {
    real_player();
    ASSERT_TRUE(frames_until([&] { return player->current_channel != 0; }, 10000)) << "the starter never started";
    // Row 1 covers y 358 to 365, and the click is at 361. Besides raising the notice, it leaves
    // the track wanted, which is why the track later starts without another click.
    frame_with(click(30, 350 + 8 * 1 + 3));  // "01. Static Bloom": not looked for yet
    ASSERT_EQ(1, notice.visible);
    for (int i = 0; i < 5; ++i) player_frame(&shell);
    ASSERT_EQ(1, notice.visible);

    // The file is in place before the poll is made due, so the first poll can already find it.
    write_file(root / "tracks" / "staticBloom.mo3", make_mod());
    player->disk.last_poll -= DISK_POLL_INTERVAL_MS;
    // The starter already holds a channel, so a non-zero one proves little alone; the current
    // track being 1 shows that the awaited track took over.
    ASSERT_TRUE(frames_until([&] { return player->current_track == 1 && player->current_channel != 0; }, 10000));
    EXPECT_EQ(0, notice.visible);
}

// The real binary with an ALBUM argument: a usable one is taken and remembered, one that is not
// gives one line on stderr and the player runs as without it.
TEST(DesktopBinary, AlbumArgumentTakenOrRefusedInOneLine) {
    using namespace std::chrono_literals;
    // Runs the player as a separate process, so the argument, both output streams, the exit code
    // and the remembered file are checked from outside.
    AlbumDir dir("album-arg");
    const fs::path good = dir.root / "good";
    const fs::path cyrillic = dir.root / u8"Музыка";  // beyond a Western ANSI code page on Windows
    for (const fs::path& album : {good, cyrillic}) {
        fs::create_directories(album / "tracks");
        write_file(album / "tracks" / "gHoSt.mo3", make_mod());
    }
    const fs::path memory = dir.root / "config" / "lantern" / "album";
    struct Case {
        std::string album;
        std::string err;
        std::string remembered;  // "" = nothing written
    };
    const std::string missing = utf8(dir.root / "missing");
    const Case cases[] = {
        {missing, "lantern: album folder '" + missing + "' does not exist\n", ""},
        {utf8(good), "", utf8(good / "tracks") + "\n"},
        {utf8(good / "tracks" / "gHoSt.mo3"), "", utf8(good / "tracks") + "\n"},
        {utf8(cyrillic), "", utf8(cyrillic / "tracks") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.album);
        std::error_code ec;
        // Removes what the case before had remembered; otherwise the refused album would seem to
        // have written something, or a stale line could pass for a new one.
        fs::remove_all(dir.root / "config", ec);
        PlayerProcess player;
        ASSERT_TRUE(player.start(player_exe(), dir.disk(), {}, {c.album}));
        // The status line shows that the player is up, so the interrupt tests an orderly end with
        // exit code 0 and not a start cut short.
        EXPECT_TRUE(player.wait_for_output("Playing musicdisk. Press ESC to quit\n", 20s)) << player.err;
        EXPECT_EQ(0, player.interrupt(5s).first);
        EXPECT_EQ("Playing musicdisk. Press ESC to quit\n", player.out);
        EXPECT_EQ(c.err, player.err);
        // If nothing was remembered the file does not exist, the stream yields no characters and
        // `text` is empty, which matches the "" of the refused case. Binary mode keeps the line
        // ending as written.
        std::ifstream in(memory, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(c.remembered, text);
    }
}
