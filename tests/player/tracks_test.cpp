#include "player/tracks.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "album/album_choice.h"
#include "album/disk_poll.h"
#include "audio/audio_api.h"
#include "audio/starter_synth.h"
#include "audio/mod_fixture.h"
#include "support/os.h"
#include "album/catalogue.h"
#include "player/adjustments.h"
#include "album/listening.h"
#include "player/actions.h"
#include "album/loader.h"
#include "shared/track_image.h"
#include "player/player.h"
#include "audio/watchdog.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    const auto t0 = Clock::now();
    while (!done()) {
        if (ms_since(t0) > timeout_ms) return false;
        SDL_Delay(5);
    }
    return true;
}

void write_file(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The fixture's fresh Player, for the loader's hook and the helpers below.
Player* player = nullptr;

// Progress values as the loader stored them, row by row, in the order they were stored.
std::mutex progress_mutex;
std::vector<std::pair<int32_t, int32_t>> progress_log;

void record_progress(int32_t index) {
    const int32_t percent = player->catalogue.rows[index].load_percent.load();
    std::lock_guard<std::mutex> hold(progress_mutex);
    progress_log.emplace_back(index, percent);
}

std::vector<int32_t> progress_of(int32_t index) {
    std::lock_guard<std::mutex> hold(progress_mutex);
    std::vector<int32_t> out;
    for (const auto& [row, percent] : progress_log)
        if (row == index) out.push_back(percent);
    return out;
}

int32_t state_of(int32_t i) { return player->catalogue.rows[i].state.load(); }

bool settled(int32_t i) { return state_of(i) == TRACK_READY || state_of(i) == TRACK_MISSING; }

// A temporary album: disk1/ is the working directory and tracks/ lies beside it, so the
// catalogue's "../tracks/x" paths resolve there.
class Tracks : public ::testing::Test {
protected:
    void SetUp() override {
        album_ = make_temp_dir("lantern-tracks");
        fs::create_directories(album_ / "disk1");
        fs::create_directories(album_ / "tracks");
        old_cwd_ = fs::current_path();
        fs::current_path(album_ / "disk1");

        owner_ = std::make_unique<Player>();
        player = owner_.get();
        player_init(player);
        player->catalogue.lock = SDL_CreateMutex();
        {
            std::lock_guard<std::mutex> hold(progress_mutex);
            progress_log.clear();
        }
        player->catalogue.loader_progress_hook = record_progress;
        audio_reset_for_tests();
        audio_set_library_path(LANTERN_ENGINE_FILE);
        set_env("SDL_AUDIODRIVER", "dummy");
    }

    void TearDown() override {
        stop_loader();
        if (boot_ != nullptr) SDL_WaitThread(boot_, nullptr);
        audio_release();
        catalogue_close(&player->catalogue);
        audio_reset_for_tests();
        player = nullptr;
        fs::current_path(old_cwd_);
        std::error_code ec;
        fs::remove_all(album_, ec);
    }

    // Rows named by file name, each at "../tracks/<name>", none of them a starter track.
    void use_table(const std::vector<std::string>& names) {
        paths_.clear();
        titles_.clear();
        for (size_t i = 0; i < names.size(); ++i) {
            paths_.push_back("../tracks/" + names[i]);
            titles_.push_back("Row " + std::to_string(i));
        }
        std::vector<DefaultTrack> table;
        for (size_t i = 0; i < names.size(); ++i)
            table.push_back({titles_[i].c_str(), paths_[i].c_str(), 0});
        load_track_table(&player->catalogue, table.data(), static_cast<int>(table.size()));
        for (int i = 0; i < player->catalogue.count; ++i) player->catalogue.rows[i].play_when_ready = 0;
    }

    fs::path track_file(const std::string& name) const { return album_ / "tracks" / name; }

    // The start-up thread of the player, as the player runs it.
    void boot_audio_async() { boot_ = SDL_CreateThread(audio_boot, "audio_boot", nullptr); }
    bool boot_audio() {
        boot_audio_async();
        Watchdog guard(5000, "waiting for the audio device");
        return audio_wait_ready(nullptr, AUDIO_WAIT_UNTIL_READY) == 1;
    }

    void start_loader() { loader_ = SDL_CreateThread(loader_thread, "loader", &player->catalogue); }
    void stop_loader() {
        Watchdog guard(3000, "stopping the loader");
        player->stop_threads = 1;
        if (loader_ != nullptr) SDL_WaitThread(loader_, nullptr);
        loader_ = nullptr;
    }

    // Makes a row ready through the real path: probe, loader, engine.
    void load_ready(const std::vector<int32_t>& rows) {
        for (int32_t r : rows) request_track(player, r, 0);
        if (loader_ == nullptr) start_loader();
        for (int32_t r : rows) {
            ASSERT_TRUE(wait_until([&] { return settled(r); }, 10000)) << "row " << r;
            ASSERT_EQ(state_of(r), TRACK_READY) << "row " << r;
        }
    }

    std::unique_ptr<Player> owner_;
    fs::path album_;
    fs::path old_cwd_;
    std::vector<std::string> paths_, titles_;
    SDL_Thread* boot_ = nullptr;
    SDL_Thread* loader_ = nullptr;
};

TEST_F(Tracks, RequestTransitions) {
    struct Case {
        const char* name;
        int32_t from;
        bool file_present;
        int32_t play;
        int32_t to;
        int32_t play_when_ready;
        int32_t load_percent;
    };
    // Each row starts with load_percent 37 and play_when_ready 0.
    const Case cases[] = {
        {"unchecked, file present", TRACK_UNCHECKED, true, 0, TRACK_QUEUED, 0, 0},
        {"missing, file present, play", TRACK_MISSING, true, 1, TRACK_QUEUED, 1, 0},
        {"unchecked, no file", TRACK_UNCHECKED, false, 0, TRACK_MISSING, 0, 0},
        {"missing, no file, play", TRACK_MISSING, false, 1, TRACK_MISSING, 1, 0},
        {"queued, play", TRACK_QUEUED, true, 1, TRACK_QUEUED, 0, 37},
        {"loading, play", TRACK_LOADING, true, 1, TRACK_LOADING, 1, 37},
        {"loading, no play", TRACK_LOADING, true, 0, TRACK_LOADING, 0, 37},
        {"ready, play", TRACK_READY, false, 1, TRACK_READY, 0, 37},
    };
    std::vector<std::string> names;
    for (size_t i = 0; i < std::size(cases); ++i) names.push_back("t" + std::to_string(i) + ".mo3");
    use_table(names);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        TrackEntry& row = player->catalogue.rows[i];
        if (c.file_present) write_file(track_file(names[i]), make_mod());
        row.state = c.from;
        row.load_percent = 37;
        if (c.from == TRACK_READY) row.audio_handle = 99;
        request_track(player, static_cast<int32_t>(i), c.play);
        EXPECT_EQ(row.state.load(), c.to) << c.name;
        EXPECT_EQ(row.play_when_ready, c.play_when_ready) << c.name;
        EXPECT_EQ(row.load_percent.load(), c.load_percent) << c.name;
        EXPECT_EQ(row.audio_handle.load(), c.from == TRACK_READY ? 99u : 0u) << c.name;
    }
    request_track(player, player->catalogue.count, 1);  // out of range: ignored
    select_track(player, -1);
    select_track(player, player->catalogue.count);
    EXPECT_EQ(player->current_channel, 0u);
}

// Needs the real engine for the rows that become ready and for the rejected module.
TEST_F(Tracks, LoaderOutcomesProgressAndOrder) {
    struct Case {
        const char* file;
        int32_t state;
        std::vector<int32_t> progress;  // empty: the file was never read
    };
    const std::vector<Case> cases = {
        {"small.mo3", TRACK_READY, {32, 65, 98, 100}},
        {"empty.mo3", TRACK_MISSING, {}},
        {"max.mo3", TRACK_READY, {}},  // checked below: 1024 steps ending at 100
        {"over.mo3", TRACK_MISSING, {}},
        {"folder.mo3", TRACK_MISSING, {}},
        {"junk.mo3", TRACK_MISSING, {100}},
        {"gone.mo3", TRACK_MISSING, {}},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) names.push_back(c.file);
    use_table(names);

    std::vector<uint8_t> small = make_mod();
    small.resize(100000, 0);
    write_file(track_file("small.mo3"), small);
    write_file(track_file("empty.mo3"), {});
    write_file(track_file("max.mo3"), make_mod());
    fs::resize_file(track_file("max.mo3"), static_cast<uintmax_t>(TRACK_FILE_MAX_BYTES));
    write_file(track_file("over.mo3"), make_mod());
    fs::resize_file(track_file("over.mo3"), static_cast<uintmax_t>(TRACK_FILE_MAX_BYTES) + 1);
    fs::create_directory(track_file("folder.mo3"));
    write_file(track_file("junk.mo3"), std::vector<uint8_t>(5000, 0xFF));
    write_file(track_file("gone.mo3"), make_mod());

    for (int32_t i = 0; i < player->catalogue.count; ++i) request_track(player, i, 0);
    fs::remove(track_file("gone.mo3"));  // the disk left the drive between probe and load
    for (int32_t i = 0; i < player->catalogue.count; ++i) {
#if defined(_WIN32)
        // Windows will not open a folder as a file at all: that row is missing at once.
        if (std::string(cases[i].file) == "folder.mo3") {
            ASSERT_EQ(state_of(i), TRACK_MISSING);
            continue;
        }
#endif
        ASSERT_EQ(state_of(i), TRACK_QUEUED) << cases[i].file;
    }

    ASSERT_TRUE(boot_audio());
    start_loader();
    for (int32_t i = 0; i < player->catalogue.count; ++i)
        ASSERT_TRUE(wait_until([&] { return settled(i); }, 20000)) << cases[i].file;

    for (int32_t i = 0; i < player->catalogue.count; ++i) {
        const Case& c = cases[i];
        const TrackEntry& row = player->catalogue.rows[i];
        EXPECT_EQ(row.state.load(), c.state) << c.file;
        const bool ready = c.state == TRACK_READY;
        EXPECT_EQ(row.load_percent.load(), ready ? 100 : 0) << c.file;
        EXPECT_EQ(row.audio_handle.load() != 0, ready) << c.file;
        if (std::string(c.file) != "max.mo3") {
            EXPECT_EQ(progress_of(i), c.progress) << c.file;
        }
    }

    const std::vector<int32_t> max_steps = progress_of(2);
    ASSERT_EQ(max_steps.size(), 1024u);
    for (size_t k = 1; k < max_steps.size(); ++k) ASSERT_LE(max_steps[k - 1], max_steps[k]);
    EXPECT_GE(max_steps.front(), 0);
    EXPECT_EQ(max_steps.back(), 100);

    // One file at a time, lowest row first.
    std::lock_guard<std::mutex> hold(progress_mutex);
    for (size_t k = 1; k < progress_log.size(); ++k) ASSERT_LE(progress_log[k - 1].first, progress_log[k].first);
}

TEST_F(Tracks, LoaderBufferAllocationFailureLeavesTheRowMissing) {
    use_table({"song.mo3"});
    write_file(track_file("song.mo3"), make_mod());
    player->catalogue.loader_alloc = [](size_t) -> void* { return nullptr; };
    request_track(player, 0, 0);
    ASSERT_EQ(state_of(0), TRACK_QUEUED);
    ASSERT_TRUE(boot_audio());
    start_loader();
    ASSERT_TRUE(wait_until([&] { return settled(0); }, 10000));
    EXPECT_EQ(state_of(0), TRACK_MISSING);
    EXPECT_EQ(player->catalogue.rows[0].load_percent.load(), 0);
    EXPECT_TRUE(progress_of(0).empty());  // nothing was read

    // With memory back, the next request loads it.
    player->catalogue.loader_alloc = std::malloc;
    request_track(player, 0, 0);
    ASSERT_TRUE(wait_until([&] { return settled(0); }, 10000));
    EXPECT_EQ(state_of(0), TRACK_READY);
}

TEST_F(Tracks, DiskPollTimingAndEnd) {
    use_table({"a.mo3", "b.mo3", "c.mo3"});
    disk_poll_begin(&player->disk, SDL_GetTicks());  // as at start-up
    disk_poll_step(&player->disk);
    EXPECT_EQ(state_of(0), TRACK_UNCHECKED) << "the first poll comes a second after start-up";

    player->disk.last_poll = SDL_GetTicks() - DISK_POLL_INTERVAL_MS + 60;
    disk_poll_step(&player->disk);
    EXPECT_EQ(state_of(0), TRACK_UNCHECKED);
    SDL_Delay(100);
    disk_poll_step(&player->disk);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(state_of(i), TRACK_MISSING) << "row " << i;
    EXPECT_LE(SDL_GetTicks() - player->disk.last_poll, 20u) << "the interval restarts after a poll";
    EXPECT_EQ(player->disk.active, 1);

    // A disk with b arrives; nothing is probed until the next 5 s are over.
    write_file(track_file("b.mo3"), make_mod());
    disk_poll_step(&player->disk);
    EXPECT_EQ(state_of(1), TRACK_MISSING);
    player->disk.last_poll -= DISK_POLL_INTERVAL_MS + 1;
    disk_poll_step(&player->disk);
    EXPECT_EQ(state_of(0), TRACK_MISSING);
    EXPECT_EQ(state_of(1), TRACK_QUEUED);
    EXPECT_EQ(player->disk.active, 1);

    // Every row found: the poll after that finds nothing to look for and polling ends for good.
    write_file(track_file("a.mo3"), make_mod());
    write_file(track_file("c.mo3"), make_mod());
    player->disk.last_poll -= DISK_POLL_INTERVAL_MS + 1;
    disk_poll_step(&player->disk);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(state_of(i), TRACK_QUEUED) << "row " << i;
    EXPECT_EQ(player->disk.active, 1);
    player->disk.last_poll -= DISK_POLL_INTERVAL_MS + 1;
    disk_poll_step(&player->disk);
    EXPECT_EQ(player->disk.active, 0);

    player->catalogue.rows[2].state = TRACK_MISSING;  // a later failure is not looked for
    const uint32_t before = SDL_GetTicks() - DISK_POLL_INTERVAL_MS - 1000;
    player->disk.last_poll = before;
    disk_poll_step(&player->disk);
    EXPECT_EQ(state_of(2), TRACK_MISSING);
    EXPECT_EQ(player->disk.last_poll, before);
}

// A row the drive has not answered for yet (the page's request under way) is not asked for again,
// by the poll or a selection; once answered it is.
TEST_F(Tracks, ARowBeingAskedForIsNotAskedAgain) {
    use_table({"a.mo3", "b.mo3"});
    write_file(track_file("a.mo3"), make_mod());
    write_file(track_file("b.mo3"), make_mod());
    player->disk.asking[0] = 1;
    disk_poll_soon(&player->disk);
    disk_poll_step(&player->disk);
    EXPECT_EQ(state_of(0), TRACK_UNCHECKED);
    EXPECT_EQ(state_of(1), TRACK_QUEUED);
    select_track(player, 0);
    EXPECT_EQ(state_of(0), TRACK_UNCHECKED);
    EXPECT_EQ(player->catalogue.rows[0].play_when_ready, 1) << "marked to start once the answer has come";
    player->disk.asking[0] = 0;
    request_track(player, 0, 0);
    EXPECT_EQ(state_of(0), TRACK_QUEUED);
}

// Needs the real engine: the module is rejected, then found and loaded again at every poll.
TEST_F(Tracks, RejectedFileIsQueuedAgainAtTheNextPoll) {
    use_table({"junk.mo3"});
    write_file(track_file("junk.mo3"), std::vector<uint8_t>(5000, 0xFF));
    ASSERT_TRUE(boot_audio());
    start_loader();
    player->disk.last_poll = SDL_GetTicks() - DISK_POLL_INTERVAL_MS - 1;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        player->disk.last_poll -= DISK_POLL_INTERVAL_MS + 1;
        disk_poll_step(&player->disk);
        ASSERT_TRUE(wait_until([&] { return progress_of(0).size() == static_cast<size_t>(attempt) && settled(0); },
                               5000));
        EXPECT_EQ(state_of(0), TRACK_MISSING);
        EXPECT_EQ(player->disk.active, 1);
    }
}

// Needs the real engine and SDL's dummy audio driver.
TEST_F(Tracks, StarterIsSynthesisedWithoutADiskAndStartsFirst) {
    ASSERT_TRUE(player->catalogue.rows[0].synthesised);
    boot_audio_async();  // as at start-up: the request comes before the device is open
    player->catalogue.rows[0].play_when_ready = 1;
    request_track(player, 0, 1);
    EXPECT_EQ(state_of(0), TRACK_QUEUED) << "the loader makes it, as it reads the other rows";
    start_loader();
    ASSERT_TRUE(wait_until([&] { return settled(0); }, 5000));

    const TrackEntry& row = player->catalogue.rows[0];
    ASSERT_EQ(row.state.load(), TRACK_READY);
    EXPECT_EQ(row.load_percent.load(), 100);
    EXPECT_NE(row.audio_handle.load(), 0u);
    ASSERT_NE(player->catalogue.starter_wav, nullptr);
    uint8_t* reference = nullptr;
    ASSERT_EQ(synth_starter_wav(&reference), STARTER_WAV_BYTES);
    EXPECT_EQ(std::memcmp(player->catalogue.starter_wav, reference, static_cast<size_t>(STARTER_WAV_BYTES)), 0);
    std::free(reference);
    EXPECT_EQ(audio_length(row.audio_handle), static_cast<uint64_t>(SYNTH_FRAMES) * 4u);

    player->paused = 1;  // paused before anything started: start_when_ready still starts row 0
    start_when_ready(player);
    EXPECT_EQ(player->current_track, 0);
    EXPECT_EQ(player->current_channel, row.audio_handle.load());
    EXPECT_EQ(player->paused, 0);
    EXPECT_EQ(row.play_when_ready, 0);
    EXPECT_TRUE(wait_until([&] { return audio_position(player->current_channel) > 0; }, 2000)) << "the stream plays";

    // The rest of the album is missing; the starter is not requested again.
    player->disk.last_poll = SDL_GetTicks() - 5001;
    disk_poll_step(&player->disk);
    for (int32_t i = 1; i < player->catalogue.count; ++i) EXPECT_EQ(state_of(i), TRACK_MISSING) << "row " << i;
    EXPECT_EQ(state_of(0), TRACK_READY);
}

// Needs the real engine.
TEST_F(Tracks, StarterFileOnDiskIsLoadedNotSynthesised) {
    write_file(track_file("tide.mo3"), make_mod());
    ASSERT_TRUE(boot_audio());
    request_track(player, 0, 1);
    EXPECT_EQ(state_of(0), TRACK_QUEUED);
    EXPECT_EQ(player->catalogue.starter_wav, nullptr);
    start_loader();
    ASSERT_TRUE(wait_until([&] { return settled(0); }, 5000));
    EXPECT_EQ(state_of(0), TRACK_READY);
    EXPECT_EQ(player->catalogue.starter_wav, nullptr);
}

TEST_F(Tracks, WaitsOnAFailedAudioStartUpEnd) {
    audio_set_library_path((album_ / "no-engine.so").string().c_str());

    // Without a device nothing is synthesised: the starter turns missing at once, still marked to play.
    boot_audio_async();
    write_file(track_file("staticBloom.mo3"), make_mod());
    request_track(player, 0, 1);
    request_track(player, 1, 0);
    const auto t0 = Clock::now();
    start_loader();
    ASSERT_TRUE(wait_until([&] { return settled(0) && settled(1); }, 2000));
    EXPECT_LT(ms_since(t0), 1000.0);
    EXPECT_EQ(state_of(0), TRACK_MISSING);
    EXPECT_EQ(player->catalogue.starter_wav, nullptr);
    EXPECT_EQ(player->catalogue.rows[0].play_when_ready, 1);
    EXPECT_TRUE(progress_of(0).empty()) << "nothing was read for it";

    // The loader finishes its file without the engine and goes on.
    EXPECT_EQ(state_of(1), TRACK_MISSING);
    EXPECT_EQ(progress_of(1), std::vector<int32_t>({100}));
}

// A sound server that starts after the player: the loader holds the starter and the file behind
// it until the device opens; then both turn ready and the starter plays.
TEST_F(Tracks, ADeviceThatOpensLateIsWaitedForAndTheStarterPlays) {
    audio_set_library_path(LATE_ENGINE_FILE);  // its device opens at the third try
    boot_ = SDL_CreateThread(audio_boot, "audio_boot", &player->stop_threads);
    ASSERT_NE(boot_, nullptr);
    player->catalogue.rows[0].play_when_ready = 1;
    request_track(player, 0, 1);
    write_file(track_file("staticBloom.mo3"), make_mod());
    request_track(player, 1, 0);
    start_loader();
    SDL_Delay(300);
    EXPECT_FALSE(audio_is_ready());
    EXPECT_EQ(state_of(0), TRACK_LOADING) << "the loader waits for the device before it makes the starter";
    EXPECT_EQ(state_of(1), TRACK_QUEUED);

    ASSERT_TRUE(wait_until([&] { return settled(0) && settled(1); }, 3000));
    EXPECT_TRUE(audio_is_ready());
    EXPECT_EQ(state_of(0), TRACK_READY);
    EXPECT_EQ(state_of(1), TRACK_READY);
    start_when_ready(player);
    EXPECT_EQ(player->current_track, 0);
}

TEST_F(Tracks, ShutdownWhileTheLoaderWaitsForAudio) {
    // No start-up thread has reported yet, so the loader waits after reading.
    write_file(track_file("staticBloom.mo3"), make_mod());
    request_track(player, 1, 0);
    start_loader();
    ASSERT_TRUE(wait_until([&] { return state_of(1) == TRACK_LOADING && progress_of(1).size() == 1; }, 2000));
    SDL_Delay(50);
    EXPECT_EQ(state_of(1), TRACK_LOADING);
    // It does not hold the lock while it waits.
    ASSERT_EQ(SDL_TryLockMutex(player->catalogue.lock), 0);
    SDL_UnlockMutex(player->catalogue.lock);

    const auto t0 = Clock::now();
    stop_loader();
    EXPECT_LT(ms_since(t0), 1000.0);
    EXPECT_EQ(state_of(1), TRACK_MISSING);
}

// Needs the real engine: short modules that end on their own.
TEST_F(Tracks, AutoAdvanceAtTheEndOfATrack) {
    // speed 2, 8 rows: 16 ticks of 20 ms, a 0.32 s song
    const std::vector<uint8_t> short_song = make_mod(2, 8);
    use_table({"r0.mo3", "r1.mo3", "r2.mo3", "r3.mo3"});
    for (const char* name : {"r0.mo3", "r3.mo3"}) write_file(track_file(name), short_song);
    ASSERT_TRUE(boot_audio());
    load_ready({0, 3});
    const uint32_t h0 = player->catalogue.rows[0].audio_handle;
    const uint32_t h3 = player->catalogue.rows[3].audio_handle;

    // Nothing started yet: the lowest ready row starts, unless paused.
    player->paused = 1;
    auto_advance(player);
    EXPECT_EQ(player->current_channel, 0u);
    player->paused = 0;
    auto_advance(player);
    EXPECT_EQ(player->current_track, 0);
    EXPECT_EQ(player->current_channel, h0);

    // With rows 0 and 3 ready and row 3 current, its end selects row 0.
    select_track(player, 3);
    EXPECT_EQ(player->current_channel, h3);
    ASSERT_TRUE(wait_until([&] { return audio_position(h3) >= audio_length(h3); }, 3000));
    player->loading.last_advance_tick = SDL_GetTicks() - 1000;
    auto_advance(player);
    EXPECT_EQ(player->current_track, 0);
    EXPECT_EQ(player->current_channel, h0);
    // While playing, nothing moves on.
    const uint32_t tick = player->loading.last_advance_tick;
    auto_advance(player);
    EXPECT_EQ(player->current_track, 0);
    EXPECT_EQ(player->loading.last_advance_tick, tick);
}

// Needs the real engine.
TEST_F(Tracks, OnlyReadyTrackRestartsAtMostOncePer200Ms) {
    use_table({"one.mo3"});
    write_file(track_file("one.mo3"), make_mod(1, 2));  // 40 ms
    ASSERT_TRUE(boot_audio());
    load_ready({0});
    const uint32_t h = player->catalogue.rows[0].audio_handle;
    select_track(player, 0);
    ASSERT_TRUE(wait_until([&] { return audio_position(h) >= audio_length(h); }, 2000));

    const uint32_t long_ago = SDL_GetTicks() - 1000;
    player->loading.last_advance_tick = long_ago;
    auto_advance(player);
    const uint32_t first = player->loading.last_advance_tick;
    EXPECT_NE(first, long_ago) << "the end restarts the only ready track";
    EXPECT_EQ(player->current_track, 0);
    EXPECT_EQ(player->current_channel, h);
    // It ends again well within 200 ms; the guard holds the next restart back.
    ASSERT_TRUE(wait_until([&] { return audio_position(h) >= audio_length(h); }, 150));
    auto_advance(player);
    EXPECT_EQ(player->loading.last_advance_tick, first);
    EXPECT_TRUE(SDL_GetTicks() - first <= ADVANCE_GUARD_MS);
    ASSERT_TRUE(wait_until([&] { return SDL_GetTicks() - first > ADVANCE_GUARD_MS; }, 1000));
    auto_advance(player);
    EXPECT_NE(player->loading.last_advance_tick, first);
    EXPECT_LT(audio_position(h), audio_length(h)) << "rewound";
}

// Needs the real engine.
TEST_F(Tracks, SelectingAMissingTrackStartsItOnceItIsLoaded) {
    use_table({"playing.mo3", "later.mo3", "now.mo3"});
    write_file(track_file("playing.mo3"), make_mod());
    ASSERT_TRUE(boot_audio());
    load_ready({0});
    select_track(player, 0);
    const uint32_t h0 = player->current_channel;
    ASSERT_NE(h0, 0u);

    // Absent: stays missing, marked to play; the current track plays on.
    select_track(player, 1);
    EXPECT_EQ(state_of(1), TRACK_MISSING);
    EXPECT_EQ(player->catalogue.rows[1].play_when_ready, 1);
    EXPECT_EQ(player->current_channel, h0);

    // It appears; the next poll finds it, the loader loads it and the frame step starts it.
    write_file(track_file("later.mo3"), make_mod());
    player->disk.last_poll = SDL_GetTicks() - 5001;
    disk_poll_step(&player->disk);
    ASSERT_TRUE(wait_until([&] { return settled(1); }, 5000));
    ASSERT_EQ(state_of(1), TRACK_READY);
    start_when_ready(player);
    EXPECT_EQ(player->current_track, 1);
    EXPECT_EQ(player->current_channel, player->catalogue.rows[1].audio_handle.load());
    EXPECT_EQ(player->catalogue.rows[1].play_when_ready, 0);
    const uint64_t held = audio_position(h0);
    SDL_Delay(100);
    EXPECT_EQ(audio_position(h0), held) << "the previous track is paused";

    // Present at selection: queued at once, started when ready.
    write_file(track_file("now.mo3"), make_mod());
    select_track(player, 2);
    EXPECT_NE(state_of(2), TRACK_MISSING);
    EXPECT_EQ(player->catalogue.rows[2].play_when_ready, 1);
    ASSERT_TRUE(wait_until([&] { return settled(2); }, 5000));
    start_when_ready(player);
    EXPECT_EQ(player->current_track, 2);
}

// A new album folder while one track plays and polling had already ended: the rows not found
// are looked for there at once, the playing and queued rows keep their files.
TEST_F(Tracks, AnAlbumFolderGivenLaterIsLookedInAtTheNextPoll) {
    use_table({"playing.mo3", "b.mo3", "c.mo3", "queued.mo3"});
    write_file(track_file("playing.mo3"), make_mod());
    write_file(track_file("queued.mo3"), make_mod());
    const fs::path other = album_ / "other";
    fs::create_directories(other);
    for (const char* name : {"playing.mo3", "b.mo3", "c.mo3", "queued.mo3"}) write_file(other / name, make_mod());
    ASSERT_TRUE(boot_audio());
    load_ready({0});
    select_track(player, 0);
    const uint32_t h0 = player->current_channel;
    ASSERT_NE(h0, 0u);
    TrackEntry* rows = player->catalogue.rows;
    rows[1].state = TRACK_MISSING;
    rows[2].state = TRACK_UNCHECKED;
    stop_loader();  // row 3 stays queued: the loader would otherwise take it at once
    rows[3].state = TRACK_QUEUED;
    player->disk.active = 0;

    // Too long for a row's path: refused whole in one line, nothing changes.
    const std::string deep = "/" + std::string(600, 'd');
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, take_album(&player->catalogue, AlbumChoice{deep, "", 1}));
    EXPECT_EQ("lantern: album folder '" + deep + "' is too deep for the track paths\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(paths_[1], rows[1].path);

    ASSERT_EQ(1, take_album(&player->catalogue, AlbumChoice{other.string(), "", 0}));
    EXPECT_EQ(paths_[0], rows[0].path) << "the playing row keeps its file";
    EXPECT_EQ((other / "b.mo3").string(), rows[1].path);
    EXPECT_EQ((other / "c.mo3").string(), rows[2].path);
    EXPECT_EQ(paths_[3], rows[3].path) << "a queued row keeps the file it was found as";

    player->disk.last_poll = SDL_GetTicks() - DISK_POLL_INTERVAL_MS - 1;
    disk_poll_step(&player->disk);
    EXPECT_EQ(state_of(1), TRACK_MISSING) << "polling had ended";
    player->disk.last_poll = SDL_GetTicks();
    disk_poll_soon(&player->disk);
    EXPECT_EQ(player->disk.active, 1);
    disk_poll_step(&player->disk);  // the very next frame's poll, not one five seconds later
    EXPECT_EQ(player->disk.poll_now, 0);
    EXPECT_EQ(state_of(1), TRACK_QUEUED);
    EXPECT_EQ(state_of(2), TRACK_QUEUED);
    player->stop_threads = 0;
    start_loader();
    for (int32_t r : {1, 2, 3}) {
        ASSERT_TRUE(wait_until([&] { return settled(r); }, 10000)) << "row " << r;
        EXPECT_EQ(state_of(r), TRACK_READY) << "row " << r;
    }
    start_when_ready(player);
    EXPECT_EQ(player->current_track, 0);
    EXPECT_EQ(player->current_channel, h0);
    const uint64_t before = audio_position(h0);
    SDL_Delay(150);
    EXPECT_GT(audio_position(h0), before) << "the track playing goes on";
}

}  // namespace

// What follows the current track at its end in each repeat mode, over a table of ready rows.
TEST(Repeat, FollowingTrackByMode) {
    struct Case {
        std::initializer_list<int> ready;
        int current;
        RepeatMode repeat;
        int following;
    } cases[] = {
        {{0, 2, 3}, 0, REPEAT_ALBUM, 2}, {{0, 2, 3}, 3, REPEAT_ALBUM, 0},  {{2}, 2, REPEAT_ALBUM, 2},
        {{0, 2, 3}, 2, REPEAT_TRACK, 2}, {{0, 2, 3}, 0, REPEAT_OFF, 2},    {{0, 2, 3}, 3, REPEAT_OFF, -1},
        {{2}, 2, REPEAT_OFF, -1},        {{}, 1, REPEAT_ALBUM, -1},        {{0, 4}, 1, REPEAT_OFF, 4},
    };
    auto owner = std::make_unique<Player>();
    Player* p = owner.get();
    for (const Case& c : cases) {
        player_init(p);
        for (int i = 0; i < p->catalogue.count; ++i) p->catalogue.rows[i].state = TRACK_MISSING;
        for (int i : c.ready) p->catalogue.rows[i].state = TRACK_READY;
        p->current_track = c.current;
        p->listening.repeat = c.repeat;
        EXPECT_EQ(c.following, following_track(p)) << "current " << c.current << " repeat " << repeat_name(c.repeat);
    }
}

// Needs the real engine: seeking lands within a row of the target; past the end it moves on as an
// end would; with repeat off the last track's end rests paused, and play starts the album again.
TEST_F(Tracks, SeekAndTheAlbumsEnd) {
    const std::vector<uint8_t> song = make_mod(6, 64);  // 384 ticks: 7.68 s, rows of 120 ms
    use_table({"r0.mo3", "r1.mo3"});
    for (const char* name : {"r0.mo3", "r1.mo3"}) write_file(track_file(name), song);
    ASSERT_TRUE(boot_audio());
    load_ready({0, 1});
    select_track(player, 0);
    const uint32_t h0 = player->current_channel;

    seek_to(player, 3000000);
    EXPECT_EQ(1u, player->listening.seek_serial);
    ASSERT_TRUE(wait_until([&] { return audio_seconds(h0, audio_position(h0)) >= 3.0; }, 2000));
    const double landed = audio_seconds(h0, audio_position(h0));
    EXPECT_LT(landed - 3.0, 0.12 + 0.05) << "within a row (and the little played since)";
    EXPECT_STREQ("0:03 / 0:08", change_line(&player->listening, SDL_GetTicks()));
    seek_by(player, -5000000);  // before the start: the start
    EXPECT_LT(audio_seconds(h0, audio_position(h0)), 0.5);

    seek_by(player, 60000000);  // past the end: the next track, as an end would
    EXPECT_EQ(1, player->current_track);
    EXPECT_EQ(0, player->paused);

    player->listening.repeat = REPEAT_OFF;
    seek_to(player, 10000000);  // the last track's end with repeat off: paused at the end
    EXPECT_EQ(1, player->current_track);
    EXPECT_EQ(1, player->paused);
    auto_advance(player);
    EXPECT_EQ(1, player->current_track) << "no wrap";
    toggle_pause(player);  // play again: from the album's first track
    EXPECT_EQ(0, player->paused);
    EXPECT_EQ(0, player->current_track);
}
