// Test fixtures that open the engine's device: the dummy driver by default, or SDL's disk
// driver writing what reaches the device into a temporary file.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "engine_fixtures.h"
#include "lantern_audio.h"

// Frees the engine after each test and keeps stream images alive until then: a stream plays
// from its image for as long as it exists.
class DummyDriver : public ::testing::Test {
protected:
    void SetUp() override {
        set_env("SDL_AUDIODRIVER", "dummy", false);
    }
    void TearDown() override { BASS_Free(); }

    const std::vector<uint8_t>& keep(std::vector<uint8_t> image) {
        kept_.push_back(std::move(image));
        return kept_.back();
    }

private:
    std::deque<std::vector<uint8_t>> kept_;
};

// A test with the engine open on the dummy driver.
class EngineSession : public DummyDriver {
protected:
    void SetUp() override {
        DummyDriver::SetUp();
        ASSERT_EQ(BASS_Init(-1, fixture::RATE, 0, nullptr, nullptr), 1);
    }
};

// Routes the device into a file for one scope. delay_ms paces the disk driver: each device
// buffer of 1024 frames (23 ms of audio) is written every delay_ms.
struct DiskCapture {
    std::string path;
    std::unique_ptr<fixture::EnvOverride> driver, file, delay;
    DiskCapture(const std::string& name, int delay_ms) {
        path = (std::filesystem::temp_directory_path() /
                ("lantern-engine-" + std::to_string(process_id()) + "-" + name + ".raw"))
                   .string();
        driver = std::make_unique<fixture::EnvOverride>("SDL_AUDIODRIVER", "disk");
        file = std::make_unique<fixture::EnvOverride>("SDL_DISKAUDIOFILE", path);
        delay = fixture::disk_pace(delay_ms);
    }
    ~DiskCapture() { std::filesystem::remove(path); }
    std::vector<int16_t> samples() const { return fixture::as_samples(fixture::read_file(path)); }
};

// Index of the first non-zero sample at or after `from`, or npos.
inline size_t first_sound(const std::vector<int16_t>& s, size_t from = 0) {
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] != 0) return i;
    return std::string::npos;
}

inline uint64_t position(uint32_t h) { return BASS_ChannelGetPosition(h, BASS_POS_BYTE); }
inline uint64_t length(uint32_t h) { return BASS_ChannelGetLength(h, BASS_POS_BYTE); }
inline uint32_t stream_from(const std::vector<uint8_t>& image) {
    return BASS_StreamCreateFile(1, image.data(), 0, image.size(), BASS_STREAM_PRESCAN);
}
inline uint32_t music_from(const std::vector<uint8_t>& image, uint32_t freq = 0) {
    return BASS_MusicLoad(1, image.data(), 0, uint32_t(image.size()), BASS_MUSIC_PRESCAN | BASS_MUSIC_POSRESET, freq);
}
