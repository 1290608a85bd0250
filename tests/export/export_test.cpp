// The export driver on the real engine: the starter bit for bit, a module as the engine renders
// it, the listening settings, and failures that leave no file under a final name.
#include "export/export_album.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/audio_api.h"
#include "audio/mod_fixture.h"
#include "audio/starter_synth.h"
#include "export/cover.h"
#include "export/export_files.h"
#include "export/loudness.h"
#include "support/os.h"

namespace fs = std::filesystem;

namespace {

std::string read_text(std::FILE* f) {
    std::string text;
    std::rewind(f);
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, f)) text.append(buffer, n);
    return text;
}

std::vector<int16_t> synth_samples() {
    uint8_t* image = nullptr;
    const int32_t bytes = synth_starter_wav(&image);
    std::vector<int16_t> samples(static_cast<size_t>(bytes - 44) / 2);
    std::memcpy(samples.data(), image + 44, samples.size() * 2);
    std::free(image);
    return samples;
}

// The engine's own render of a module image: a decode channel read to its end.
std::vector<int16_t> engine_render(const std::vector<uint8_t>& image) {
    std::vector<int16_t> samples;
    EXPECT_EQ(1, audio_open_silent(EXPORT_RATE));
    const uint32_t h = audio_decode_module(image.data(), static_cast<uint32_t>(image.size()));
    EXPECT_NE(0u, h);
    int16_t buffer[4096];
    for (;;) {
        const uint32_t got = audio_decode_read(h, buffer, sizeof buffer);
        if (got == UINT32_MAX || got == 0) break;
        samples.insert(samples.end(), buffer, buffer + got / 2);
    }
    audio_close_silent();
    return samples;
}

// Fails every write once `budget` bytes have gone through, as a full disk does.
size_t budget_left = 0;
size_t full_disk_write(const void* data, size_t bytes, std::FILE* file) {
    const size_t n = bytes < budget_left ? bytes : budget_left;
    budget_left -= n;
    const size_t written = n > 0 ? std::fwrite(data, 1, n, file) : 0;
    if (written < bytes) errno = ENOSPC;
    return written;
}

struct Export : testing::Test {
    fs::path root;
    std::FILE* out = nullptr;
    std::FILE* err = nullptr;

    static void SetUpTestSuite() {
        audio_reset_for_tests();
        audio_set_library_path(LANTERN_ENGINE_FILE);
    }
    static void TearDownTestSuite() { audio_reset_for_tests(); }

    void SetUp() override {
        root = make_temp_dir("lantern-export");
        out = std::tmpfile();
        err = std::tmpfile();
    }
    void TearDown() override {
        audio_apply_render_settings(RenderSettings{});
        std::fclose(out);
        std::fclose(err);
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    fs::path write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
        const fs::path p = root / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }

    ExportJob job(std::vector<ExportTrack> tracks, ExportFormat format, const std::string& folder = "out") {
        ExportJob j;
        j.tracks = std::move(tracks);
        j.folder = utf8(root / folder);
        j.format = format;
        j.out = out;
        j.err = err;
        return j;
    }

    ExportTrack starter() const { return ExportTrack{1, "Tide Hours", utf8(root / "tide.mo3"), 1}; }
    ExportTrack module_track(const fs::path& p) const { return ExportTrack{2, "Static Bloom", utf8(p), 0}; }

    std::vector<std::string> files(const std::string& folder = "out") const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(root / folder, ec)) names.push_back(utf8(e.path().filename()));
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Whatever the format, the starter comes out as the synthesiser makes it; the WAV file is the
// synthesiser's own image byte for byte, header included.
TEST_F(Export, StarterIsTheSynthesiserBitForBit) {
    const std::vector<int16_t> synth = synth_samples();
    ExportResult result;
    ASSERT_EQ(0, export_album(job({starter()}, EXPORT_WAV, "wav"), &result));
    ASSERT_EQ(0, export_album(job({starter()}, EXPORT_FLAC, "flac"), &result));
    EXPECT_EQ(1, result.written);
    EXPECT_DOUBLE_EQ(12.0, result.seconds);

    uint8_t* image = nullptr;
    const int32_t bytes = synth_starter_wav(&image);
    const std::vector<uint8_t> wav = read_bytes(root / "wav" / "01 - Tide Hours.wav");
    EXPECT_TRUE(wav.size() == size_t(bytes) && std::memcmp(wav.data(), image, wav.size()) == 0);
    std::free(image);

    const FlacContents flac = flac_contents(root / "flac" / "01 - Tide Hours.flac");
    ASSERT_TRUE(flac.ok);
    EXPECT_EQ(44100u, flac.rate);
    EXPECT_EQ(2u, flac.channels);
    EXPECT_EQ(16u, flac.bits);
    EXPECT_EQ(uint64_t(SYNTH_FRAMES), flac.total_frames);
    EXPECT_TRUE(flac.samples == synth);
    // Measured and tagged, not applied: the samples above are the synthesiser's own.
    ASSERT_EQ(1u, result.tracks.size());
    const Loudness& l = result.tracks[0].loudness;
    EXPECT_NEAR(-27.2, l.lufs, 0.1);
    EXPECT_NEAR(0.2012, l.peak, 0.001);
    const std::map<std::string, std::string> tags = flac_tags(root / "flac" / "01 - Tide Hours.flac");
    const std::map<std::string, std::string> expected = {
        {"TITLE", "Tide Hours"}, {"ARTIST", "TAPE.HUM"}, {"ALBUM", "LANTERN.KLX"}, {"TRACKNUMBER", "1"},
        {"TRACKTOTAL", "1"}, {"REPLAYGAIN_TRACK_GAIN", replaygain_gain_text(l)},
        {"REPLAYGAIN_TRACK_PEAK", replaygain_peak_text(l)},
        // One track: the album is the track.
        {"REPLAYGAIN_ALBUM_GAIN", replaygain_gain_text(l)}, {"REPLAYGAIN_ALBUM_PEAK", replaygain_peak_text(l)}};
    EXPECT_EQ(expected, tags);
    EXPECT_EQ("Exported 1 file, 12.0 s of audio, to " + utf8(root / "flac") + " (album -27.2 LUFS, true peak -13.9 dBTP)\n",
              read_text(out).substr(read_text(out).rfind("Exported")));
    EXPECT_EQ((std::vector<std::string>{"01 - Tide Hours.flac", "cover.png"}), files("flac"));
    EXPECT_EQ("", read_text(err));
}

// A module comes out as the engine renders it, in both formats, to its last frame.
TEST_F(Export, ModuleIsTheEnginesOwnRender) {
    const std::vector<uint8_t> mod = make_mod(3, 40);
    const fs::path file = write_file("bloom.mod", mod);
    const std::vector<int16_t> reference = engine_render(mod);
    ASSERT_GT(reference.size(), 44100u);
    for (ExportFormat format : {EXPORT_WAV, EXPORT_FLAC}) {
        SCOPED_TRACE(format == EXPORT_WAV ? "wav" : "flac");
        const std::string folder = format == EXPORT_WAV ? "wav" : "flac";
        ExportResult result;
        ASSERT_EQ(0, export_album(job({module_track(file)}, format, folder), &result));
        const fs::path written = root / folder / (format == EXPORT_WAV ? "02 - Static Bloom.wav" : "02 - Static Bloom.flac");
        const std::vector<int16_t> samples = format == EXPORT_WAV ? wav_samples(written) : flac_contents(written).samples;
        EXPECT_EQ(reference.size(), samples.size());
        EXPECT_TRUE(samples == reference);
        EXPECT_DOUBLE_EQ(double(reference.size() / 2) / 44100.0, result.seconds);
    }
}

// Separation 0 % is mono; 200 % is wider than 100 %; the interpolation setting reaches the render.
TEST_F(Export, ListeningSettingsShapeTheRender) {
    const fs::path file = write_file("bloom.mod", make_mod(3, 24));
    auto render = [&](int separation, int interpolation, const std::string& folder) {
        ExportJob j = job({module_track(file)}, EXPORT_WAV, folder);
        j.settings = RenderSettings{separation, interpolation};
        ExportResult result;
        EXPECT_EQ(0, export_album(j, &result));
        return wav_samples(root / folder / "02 - Static Bloom.wav");
    };
    const std::vector<int16_t> plain = render(100, 0, "plain");
    const std::vector<int16_t> mono = render(0, 0, "mono");
    const std::vector<int16_t> wide = render(200, 0, "wide");
    const std::vector<int16_t> nearest = render(100, 1, "nearest");
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(plain.size(), mono.size());
    int worst = 0, plain_differs = 0;
    for (size_t i = 0; i + 1 < mono.size(); i += 2) {
        worst = std::max(worst, std::abs(int(mono[i]) - int(mono[i + 1])));
        plain_differs |= plain[i] != plain[i + 1];
    }
    EXPECT_LE(worst, 1);
    EXPECT_TRUE(plain_differs);  // else mono would prove nothing
    EXPECT_NE(plain, wide);
    EXPECT_NE(plain, nearest);
    EXPECT_EQ(plain, render(100, 0, "plain-again"));  // the defaults put back what was changed
}

// Missing tracks are listed as skipped, a file the engine refuses is one error, and the rest
// is still written.
TEST_F(Export, SkipsWhatIsMissingAndReportsWhatFails) {
    const fs::path module = write_file("bloom.mod", make_mod(2, 8));
    const fs::path junk = write_file("junk.mo3", std::vector<uint8_t>(5000, 0x42));
    std::vector<ExportTrack> tracks = {starter(), module_track(module), {3, "Iron Lullaby", utf8(junk), 0},
                                       {4, "Hollow Antenna", utf8(root / "absent.mo3"), 0}};
    ExportResult result;
    EXPECT_EQ(1, export_album(job(tracks, EXPORT_FLAC), &result));
    EXPECT_EQ(2, result.written);
    EXPECT_EQ(1, result.skipped);
    EXPECT_EQ(1, result.failed);
    EXPECT_EQ((std::vector<std::string>{"01 - Tide Hours.flac", "02 - Static Bloom.flac", "cover.png"}), files());
    EXPECT_EQ("lantern: '" + utf8(junk) + "' is not a module the audio engine can load\n", read_text(err));
    const std::string text = read_text(out);
    EXPECT_NE(std::string::npos, text.find("Skipped 04 - Hollow Antenna.flac (not found)\n"));
    EXPECT_NE(std::string::npos, text.find("Exported 2 files, "));
    EXPECT_EQ("4", flac_tags(root / "out" / "02 - Static Bloom.flac")["TRACKTOTAL"]);
}

// A folder that cannot be written, and a disk that fills up anywhere in a file: one line on
// stderr, status 1, no file under a final name nor a temporary one left behind; the track
// written before the disk filled up stays.
TEST_F(Export, FailuresLeaveNoFileUnderAFinalName) {
    const fs::path module = write_file("bloom.mod", make_mod(2, 16));
    std::ofstream(root / "in-the-way", std::ios::binary) << "a file, not a folder";
    const std::vector<ExportTrack> tracks = {starter(), module_track(module)};
    // What each file sends through the write function when nothing fails (the WAV header and
    // FLAC's stream header are written twice), so the disk can fill up at a chosen byte. The
    // cover comes last, once the tracks are written.
    const size_t cover = album_cover().bytes;
    auto bytes_sent = [&](const std::vector<ExportTrack>& list, ExportFormat format) {
        budget_left = SIZE_MAX;
        ExportJob j = job(list, format, "sizing");
        j.write_fn = full_disk_write;
        ExportResult result;
        EXPECT_EQ(0, export_album(j, &result));
        fs::remove_all(root / "sizing");
        return SIZE_MAX - budget_left - cover;
    };
    const size_t wav_starter = bytes_sent({starter()}, EXPORT_WAV);
    const size_t wav_module = bytes_sent({module_track(module)}, EXPORT_WAV);
    const size_t flac_starter = bytes_sent({starter()}, EXPORT_FLAC);
    const size_t flac_module = bytes_sent({module_track(module)}, EXPORT_FLAC);
    const size_t opus_starter = bytes_sent({starter()}, EXPORT_OPUS);
    const size_t opus_module = bytes_sent({module_track(module)}, EXPORT_OPUS);

    struct Case {
        const char* name;
        ExportFormat format;
        const char* folder;
        size_t budget;  // bytes the disk takes; SIZE_MAX = no limit
        const char* error;
        std::vector<std::string> left;  // what the folder holds afterwards
    };
    const std::vector<std::string> wav_kept = {"01 - Tide Hours.wav"};
    const std::vector<std::string> flac_kept = {"01 - Tide Hours.flac"};
    const std::vector<std::string> opus_kept = {"01 - Tide Hours.opus"};
    const Case cases[] = {
        {"folder is a file", EXPORT_FLAC, "in-the-way", SIZE_MAX, "lantern: cannot write to '", {}},
        {"folder under a file", EXPORT_WAV, "in-the-way/out", SIZE_MAX, "lantern: cannot write to '", {}},
        {"wav header", EXPORT_WAV, "a", wav_starter + 10, "No space left on device", wav_kept},
        {"wav data", EXPORT_WAV, "b", wav_starter + wav_module / 2, "No space left on device", wav_kept},
        {"wav header rewrite", EXPORT_WAV, "c", wav_starter + wav_module - 1, "No space left on device", wav_kept},
        {"flac tags", EXPORT_FLAC, "d", flac_starter + 60, "No space left on device", flac_kept},
        {"flac data", EXPORT_FLAC, "e", flac_starter + flac_module / 2, "No space left on device", flac_kept},
        {"flac end", EXPORT_FLAC, "f", flac_starter + flac_module - 1, "No space left on device", flac_kept},
        {"opus tags", EXPORT_OPUS, "g", opus_starter + 100, "No space left on device", opus_kept},
        {"opus data", EXPORT_OPUS, "h", opus_starter + opus_module / 2, "No space left on device", opus_kept},
        // The tracks are complete and keep their names; only the cover is missing.
        {"cover", EXPORT_FLAC, "i", flac_starter + flac_module + cover / 2, "No space left on device",
         {"01 - Tide Hours.flac", "02 - Static Bloom.flac"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fclose(err);
        err = std::tmpfile();
        ExportJob j = job(tracks, c.format, c.folder);
        if (c.budget != SIZE_MAX) {
            budget_left = c.budget;
            j.write_fn = full_disk_write;
        }
        ExportResult result;
        EXPECT_EQ(1, export_album(j, &result));
        EXPECT_EQ(c.left.size(), size_t(result.written));
        const std::string error = read_text(err);
        EXPECT_EQ(0u, error.find("lantern: ")) << error;
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
        EXPECT_EQ(1, std::count(error.begin(), error.end(), '\n')) << error;
        if (std::string(c.folder).rfind("in-the-way", 0) != 0) {
            EXPECT_EQ(c.left, files(c.folder));
        }
    }
}

// An engine from before decode channels (all twelve entry points, no BASS_SetConfig) still
// loads for playback; the decode calls refuse cleanly and the export says why, writing nothing.
TEST(ExportOldEngine, RefusesCleanly) {
    audio_reset_for_tests();
    audio_set_library_path(OLD_ENGINE_FILE);
    EXPECT_EQ(1, audio_ensure_loaded());
    EXPECT_EQ(0, audio_open_silent(EXPORT_RATE));
    const uint8_t bytes[64] = {};
    EXPECT_EQ(0u, audio_decode_module(bytes, sizeof bytes));
    EXPECT_EQ(0u, audio_decode_wav(bytes, sizeof bytes));
    uint8_t buffer[16];
    EXPECT_EQ(UINT32_MAX, audio_decode_read(7, buffer, sizeof buffer));
    EXPECT_EQ(1, audio_apply_render_settings(RenderSettings{}));
    EXPECT_EQ(0, audio_apply_render_settings(RenderSettings{0, 0}));

    const fs::path root = make_temp_dir("lantern-export-old");
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ExportJob job;
    job.tracks = {ExportTrack{1, "Tide Hours", utf8(root / "tide.mo3"), 1}};
    job.folder = utf8(root / "out");
    job.out = out;
    job.err = err;
    ExportResult result;
    EXPECT_EQ(1, export_album(job, &result));
    EXPECT_EQ("lantern: the audio engine cannot decode (it is missing, or too old to export)\n", read_text(err));
    EXPECT_TRUE(fs::is_empty(root / "out"));
    std::fclose(out);
    std::fclose(err);
    std::error_code ec;
    fs::remove_all(root, ec);
    audio_reset_for_tests();
}

}  // namespace

namespace {

// The meter against known signals, and the tags' texts from known figures.
TEST(Loudness, MeasuresKnownSignalsAndWritesTheTagTexts) {
    auto measure = [](double amplitude) {
        std::vector<int16_t> frames(5 * 44100 * 2);
        for (size_t i = 0; i < frames.size() / 2; ++i) {
            const double v = amplitude * 32767.0 * std::sin(2 * 3.14159265358979323846 * 997.0 * double(i) / 44100.0);
            frames[2 * i] = frames[2 * i + 1] = int16_t(std::lround(v));
        }
        LoudnessMeter* meter = loudness_start(44100);
        EXPECT_EQ(1, loudness_add(meter, frames.data(), uint32_t(frames.size() / 2)));
        const Loudness l = loudness_of(meter);
        loudness_free(meter);
        return l;
    };
    // A 997 Hz sine at -20 dBFS in both channels reads -20 LUFS (EBU Tech 3341's own check).
    const Loudness sine = measure(0.1);
    EXPECT_NEAR(-20.0, sine.lufs, 0.1);
    EXPECT_NEAR(0.1, sine.peak, 0.001);
    EXPECT_TRUE(loudness_measured(sine));
    const Loudness silence = measure(0.0);
    EXPECT_FALSE(loudness_measured(silence));
    EXPECT_EQ(0.0, silence.peak);

    struct Case {
        Loudness loudness;
        const char* gain;
        const char* peak;
        int r128;
    };
    const Case cases[] = {
        {{-14.79, 0.912345}, "-3.21 dB", "0.912345", -2102},  // (-23 + 14.79) * 256 = -2101.8
        {{-21.21, 1.2}, "+3.21 dB", "1.200000", -458},        // a true peak may pass full scale
        {{-27.82, 0.05}, "+9.82 dB", "0.050000", 1234},
        {{-300.0, 0.0}, "+282.00 dB", "0.000000", 32767},     // Q7.8 holds at most 127.99 dB
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.gain, replaygain_gain_text(c.loudness));
        EXPECT_EQ(c.peak, replaygain_peak_text(c.loudness));
        EXPECT_EQ(c.r128, r128_gain_q78(c.loudness));
    }
}

}  // namespace
