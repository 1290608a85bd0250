// The listening controls as a listener hears them: the real binary plays an album of two short
// modules through SDL's disk driver, and the capture is walked against the engine's own renders.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio_api.h"
#include "audio/mod_fixture.h"
#include "album/listening.h"
#include "player/actions.h"
#include "player/tracks.h"
#include "support/player_process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<int16_t> read_samples(const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<int16_t> read_to_end(uint32_t h) {
    std::vector<int16_t> samples;
    int16_t buffer[4096];
    for (;;) {
        const uint32_t got = audio_decode_read(h, buffer, sizeof buffer);
        if (got == UINT32_MAX || got == 0) break;
        samples.insert(samples.end(), buffer, buffer + got / 2);
    }
    return samples;
}

// The engine's own renders of a module: a decode channel read to its end, and read again after a
// rewind there (a module played again carries what still sounded at its end into its start).
std::vector<std::vector<int16_t>> engine_renders(const std::vector<uint8_t>& image) {
    EXPECT_EQ(1, audio_open_silent(44100));
    const uint32_t h = audio_decode_module(image.data(), static_cast<uint32_t>(image.size()));
    std::vector<std::vector<int16_t>> out;
    out.push_back(read_to_end(h));
    EXPECT_EQ(1, audio_seek_seconds(h, 0.0));
    out.push_back(read_to_end(h));
    audio_close_silent();
    return out;
}

// Splits the capture, from its first sounding sample, into whole renders of the tracks laid end
// to end. Returns the track of each piece, or stops with -1 where the capture matches none (a gap,
// a stale or cut piece); the capture may end inside the last piece.
std::vector<int> walk(const std::vector<int16_t>& capture, const std::vector<std::vector<int16_t>>& tracks,
                      size_t* silence_after, std::string* where) {
    std::vector<int> order;
    size_t at = 0;
    while (at < capture.size() && capture[at] == 0) ++at;
    *silence_after = 0;
    while (at < capture.size()) {
        int found = -1;
        size_t longest = 0;
        for (size_t t = 0; t < tracks.size(); ++t) {
            const size_t n = std::min(tracks[t].size(), capture.size() - at);
            if (tracks[t].size() > longest && std::equal(tracks[t].begin(), tracks[t].begin() + n, capture.begin() + at)) {
                found = static_cast<int>(t);
                longest = tracks[t].size();
            }
        }
        if (found < 0) {
            // How far the best piece went before the capture left it: 0 at a seam between tracks.
            size_t best = 0;
            for (const auto& t : tracks) {
                const size_t n = std::min(t.size(), capture.size() - at);
                best = std::max(best, size_t(std::mismatch(t.begin(), t.begin() + n, capture.begin() + at).first - t.begin()));
            }
            *where = "at frame " + std::to_string(at / 2) + ", " + std::to_string(best / 2) + " frames into the piece";
            const bool rest_silent = std::all_of(capture.begin() + at, capture.end(), [](int16_t s) { return s == 0; });
            if (rest_silent) *silence_after = capture.size() - at;
            order.push_back(rest_silent ? -2 : -1);
            return order;
        }
        order.push_back(found);
        at += longest;
    }
    return order;
}

}  // namespace

// Two modules (the first in the starter's place, so nothing is synthesised): each repeat mode
// leaves them back to back, sample for sample as the engine renders them, with no frame between.
TEST(Listening, TracksFollowEachOtherWithoutAGapInEveryRepeatMode) {
#if defined(_WIN32)
    GTEST_SKIP() << "the capture is read as the player writes it; Windows keeps it locked";
#endif
    const std::vector<uint8_t> first = make_mod(1, 8);    // 8 ticks: 160 ms
    const std::vector<uint8_t> second = make_mod(2, 16);  // 32 ticks: 640 ms
    audio_set_library_path((lantern_build_dir() + "/" + shared_library_file("lantern-audio")).c_str());
    // Pieces 0 and 1: the first track fresh and played again; 2 and 3: the second.
    std::vector<std::vector<int16_t>> renders = engine_renders(first);
    for (auto& r : engine_renders(second)) renders.push_back(std::move(r));
    ASSERT_GT(renders[0].size(), 1000u);
    ASSERT_EQ(renders[0].size(), renders[1].size());
    ASSERT_GT(renders[2].size(), renders[0].size());
    struct Case {
        const char* repeat;
        bool second_plays;     // the second track (ready about a second in) joins the sequence
        bool ends_in_silence;  // nothing after the first track's end
    } cases[] = {{"album", true, false}, {"track", false, false}, {"off", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeat);
        AlbumDir album(std::string("listen-") + c.repeat);
        std::ofstream(album.tracks() / "tide.mo3", std::ios::binary)
            .write(reinterpret_cast<const char*>(first.data()), static_cast<std::streamsize>(first.size()));
        std::ofstream(album.tracks() / "staticBloom.mo3", std::ios::binary)
            .write(reinterpret_cast<const char*>(second.data()), static_cast<std::streamsize>(second.size()));
        const fs::path capture = album.root / "capture.raw";
        PlayerProcess player;
        ASSERT_TRUE(player.start(player_exe(), album.disk(),
                                 {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", capture.string()}},
                                 {"--repeat", c.repeat}));
        ASSERT_TRUE(player.wait_for_output("Playing musicdisk. Press ESC to quit\n", 20s));
        std::this_thread::sleep_for(3500ms);  // the second track is found about a second in
        EXPECT_EQ(0, player.interrupt(5s).first);
        size_t silence = 0;
        std::string where;
        const std::vector<int> order = walk(read_samples(capture), renders, &silence, &where);
        ASSERT_GE(order.size(), 2u);
        EXPECT_EQ(0, order[0]);
        const long unmatched = std::count(order.begin(), order.end(), -1);
        EXPECT_EQ(0, unmatched) << "a piece of the capture is no whole render: a gap or a stale block " << where;
        const bool second = std::count(order.begin(), order.end(), 2) + std::count(order.begin(), order.end(), 3) > 0;
        EXPECT_EQ(c.second_plays, second);
        if (c.ends_in_silence) {
            EXPECT_EQ(std::vector<int>({0, -2}), order);
            EXPECT_GT(silence, 44100u * 2) << "the album rests at its end";
        } else {
            EXPECT_GE(order.size(), 5u) << "plays on, track after track";
            EXPECT_NE(-2, order.back());
        }
    }
}

// Volume and repeat changes show for a moment and are written to the settings file, where the
// next start reads them; every other line of the file stays.
TEST(Listening, ChangesShowForAMomentAndAreRemembered) {
    AlbumDir dir("listen-settings");
    const fs::path config = dir.root / "config";
    set_env("XDG_CONFIG_HOME", config.string());
    set_env("APPDATA", config.string());  // the per-user folder on Windows
    fs::create_directories(config / "lantern");
    std::ofstream(config / "lantern" / "settings", std::ios::binary) << "# mine\nstereo_separation = 50\nvolume = 80\n";
    auto owner = std::make_unique<Player>();
    Player* p = owner.get();
    player_init(p);
    listening_init(&p->listening, listening_settings(-1, -1, -1, -1));
    EXPECT_EQ(80, p->listening.volume);
    const uint32_t now = SDL_GetTicks();
    EXPECT_EQ(nullptr, change_line(&p->listening, now));

    struct Case {
        Action action;
        const char* line;
        int volume;
        RepeatMode repeat;
    } cases[] = {
        {{ACTION_VOLUME_BY, -VOLUME_STEP}, "Volume 75%", 75, REPEAT_ALBUM},
        {{ACTION_VOLUME_TO, 130}, "Volume 100%", 100, REPEAT_ALBUM},
        {{ACTION_VOLUME_TO, -4}, "Volume 0%", 0, REPEAT_ALBUM},
        {{ACTION_REPEAT_NEXT, 0}, "Repeat: track", 0, REPEAT_TRACK},
        {{ACTION_REPEAT_NEXT, 0}, "Repeat: off", 0, REPEAT_OFF},
        {{ACTION_REPEAT_NEXT, 0}, "Repeat: album", 0, REPEAT_ALBUM},
        {{ACTION_REPEAT_SET, REPEAT_TRACK}, "Repeat: track", 0, REPEAT_TRACK},
        {{ACTION_REPEAT_SET, 7}, "Repeat: track", 0, REPEAT_TRACK},  // no such mode: nothing changes
    };
    auto shell = std::make_unique<PlayerShell>();
    player_shell_init(shell.get());
    Player* sp = &shell->player;
    sp->listening = p->listening;
    for (const Case& c : cases) {
        apply_action(shell.get(), c.action);
        EXPECT_STREQ(c.line, change_line(&sp->listening, SDL_GetTicks())) << c.line;
        EXPECT_EQ(c.volume, sp->listening.volume) << c.line;
        EXPECT_EQ(c.repeat, sp->listening.repeat) << c.line;
    }
    EXPECT_EQ(nullptr, change_line(&sp->listening, SDL_GetTicks() + CHANGE_LINE_MS + 1)) << "gone after a moment";
    const ListeningSettings next_start = listening_settings(-1, -1, -1, -1);
    EXPECT_EQ(0, next_start.volume);
    EXPECT_EQ(REPEAT_TRACK, next_start.repeat);
    EXPECT_EQ(50, next_start.render.stereo_separation);
    std::ifstream in(config / "lantern" / "settings", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("# mine\nstereo_separation = 50\nvolume = 0\nrepeat = track\n", text);
    unset_env("XDG_CONFIG_HOME");
    unset_env("APPDATA");
}
