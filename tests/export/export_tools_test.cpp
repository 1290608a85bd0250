// The exported files read back with Debian's reference tools, as a listener's library reads
// them: metaflac and opusinfo for the tags and the cover, ffmpeg's EBU R128 meter as an
// independent loudness figure, opusdec for what an Opus file plays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "audio/audio_api.h"
#include "audio/dense_mod_fixture.h"
#include "audio/starter_synth.h"
#include "export/export_album.h"
#include "export/export_files.h"
#include "support/os.h"

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
#define popen _popen
#define pclose _pclose
#endif

// Runs a shell command; its standard output and error together.
std::string run(const std::string& command, int* status = nullptr) {
    std::string text;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    const int rc = pclose(pipe);
    if (status != nullptr) *status = rc;
    return text;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The first number after `label` in ffmpeg's ebur128 summary (the last one printed: the first
// comes from an empty graph ffmpeg sets up before the real one), or NaN.
double summary_figure(const std::string& text, const std::string& label) {
    const size_t summary = text.rfind("Summary:");
    const size_t at = text.find(label, summary == std::string::npos ? 0 : summary);
    if (at == std::string::npos) return NAN;
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

struct Figures {
    double lufs = NAN;
    double peak_db = NAN;
};

// ffmpeg's own meter over the files played one after another.
Figures ffmpeg_loudness(const std::vector<fs::path>& files) {
    std::string command = "ffmpeg -hide_banner -nostats";
    for (const fs::path& f : files) command += " -i " + quoted(f);
    std::string graph;
    for (size_t i = 0; i < files.size(); ++i) graph += "[" + std::to_string(i) + ":a]";
    graph += "concat=n=" + std::to_string(files.size()) + ":v=0:a=1,ebur128=peak=true";
    const std::string text = run(command + " -filter_complex '" + graph + "' -f null -");
    return Figures{summary_figure(text, "I:"), summary_figure(text, "Peak:")};
}

double gain_db(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The samples of a WAV file, found by walking its chunks (opusdec's header is not ours).
std::vector<int16_t> riff_samples(const fs::path& p) {
    const std::vector<uint8_t> b = read_bytes(p);
    size_t at = 12;
    while (at + 8 <= b.size()) {
        uint32_t size = 0;
        std::memcpy(&size, b.data() + at + 4, 4);
        if (std::memcmp(b.data() + at, "data", 4) == 0) {
            const size_t n = std::min<size_t>(size, b.size() - at - 8) / 2;
            std::vector<int16_t> s(n);
            std::memcpy(s.data(), b.data() + at + 8, n * 2);
            return s;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// Above `hz` only (one pole per channel): Opus, by design, keeps nothing below hearing, such as
// the starter's slow drift.
std::vector<double> high_passed(const std::vector<int16_t>& s, double hz) {
    const double k = 2 * 3.14159265358979323846 * hz / 44100.0;
    std::vector<double> out(s.size());
    double low[2] = {0, 0};
    for (size_t i = 0; i < s.size(); ++i) {
        low[i & 1] += k * (s[i] - low[i & 1]);
        out[i] = s[i] - low[i & 1];
    }
    return out;
}

// The highest normalised correlation of a and b (above 10 Hz) over small shifts of b.
double best_correlation(const std::vector<int16_t>& a16, const std::vector<int16_t>& b16) {
    const std::vector<double> a = high_passed(a16, 10.0), b = high_passed(b16, 10.0);
    double best = -1.0;
    for (int lag = -64; lag <= 64; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const long j = static_cast<long>(i) + 2 * lag;
            if (j < 0 || static_cast<size_t>(j) >= b.size()) continue;
            ab += a[i] * b[size_t(j)];
            aa += a[i] * a[i];
            bb += b[size_t(j)] * b[size_t(j)];
        }
        if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

struct ExportReadBack : testing::Test {
    fs::path root;
    std::FILE* out = nullptr;

    static void SetUpTestSuite() {
        audio_reset_for_tests();
        audio_set_library_path(LANTERN_ENGINE_FILE);
    }
    static void TearDownTestSuite() { audio_reset_for_tests(); }

    void SetUp() override {
#if defined(_WIN32)
        GTEST_SKIP() << "metaflac, opusinfo, opusdec and ffmpeg are Debian's tools; this build has none of them";
#else
        for (const char* tool : {"metaflac", "opusinfo", "opusdec", "ffmpeg"}) {
            ASSERT_EQ(0, std::system((std::string("command -v ") + tool + " >/dev/null").c_str()))
                << tool << " is missing: scripts/setup installs it";
        }
#endif
        root = make_temp_dir("lantern-export-tools");
        out = std::tmpfile();
        const std::vector<uint8_t> mod = make_dense_mod(1);  // about 7.7 s, sounding throughout
        FILE* f = std::fopen((root / "bloom.mod").string().c_str(), "wb");
        std::fwrite(mod.data(), 1, mod.size(), f);
        std::fclose(f);
    }
    void TearDown() override {
        if (out != nullptr) std::fclose(out);
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }

    // The starter (synthesised) and a module, exported in one format.
    ExportResult export_as(ExportFormat format, const std::string& folder) {
        ExportJob job;
        job.tracks = {ExportTrack{1, "Tide Hours", utf8(root / "tide.mo3"), 1},
                      ExportTrack{2, "Static Bloom", utf8(root / "bloom.mod"), 0}};
        job.folder = utf8(root / folder);
        job.format = format;
        job.out = out;
        ExportResult result;
        EXPECT_EQ(0, export_album(job, &result));
        EXPECT_EQ(2, result.written);
        return result;
    }
};

// metaflac finds the four ReplayGain tags and the front cover; ffmpeg's meter agrees with the
// gains within 0.1 LU (track and album) and with the peaks within 0.2 dB.
TEST_F(ExportReadBack, FlacTagsAndCoverAgreeWithTheReferenceTools) {
    const ExportResult result = export_as(EXPORT_FLAC, "flac");
    const fs::path files[] = {root / "flac" / "01 - Tide Hours.flac", root / "flac" / "02 - Static Bloom.flac"};
    std::vector<fs::path> both(std::begin(files), std::end(files));
    const Figures album = ffmpeg_loudness(both);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        int status = -1;
        const std::string list = run("metaflac --list " + quoted(file), &status);
        ASSERT_EQ(0, status) << list;
        EXPECT_NE(std::string::npos, list.find("type: 3 (Cover (front))")) << list;
        EXPECT_NE(std::string::npos, list.find("MIME type: image/png"));
        EXPECT_NE(std::string::npos, list.find("width: 600\n  height: 600"));
        std::smatch m;
        const std::regex rg("REPLAYGAIN_TRACK_GAIN=([-+][0-9]+\\.[0-9]{2}) dB\n.*REPLAYGAIN_TRACK_PEAK=([0-9]\\.[0-9]{6})\n"
                            ".*REPLAYGAIN_ALBUM_GAIN=([-+][0-9]+\\.[0-9]{2}) dB\n.*REPLAYGAIN_ALBUM_PEAK=([0-9]\\.[0-9]{6})\n");
        ASSERT_TRUE(std::regex_search(list, m, rg)) << list;
        const Figures track = ffmpeg_loudness({file});
        EXPECT_NEAR(track.lufs, -18.0 - gain_db(m[1]), 0.1);
        EXPECT_NEAR(track.peak_db, 20 * std::log10(std::strtod(m[2].str().c_str(), nullptr)), 0.2);
        EXPECT_NEAR(album.lufs, -18.0 - gain_db(m[3]), 0.1);
        EXPECT_NEAR(album.peak_db, 20 * std::log10(std::strtod(m[4].str().c_str(), nullptr)), 0.2);
    }
    // Two tracks of different loudness: the album lies between them, its peak is the higher one.
    ASSERT_EQ(2u, result.tracks.size());
    const Loudness a = result.tracks[0].loudness, b = result.tracks[1].loudness;
    EXPECT_GT(std::fabs(a.lufs - b.lufs), 1.0);
    EXPECT_GT(result.album.lufs, std::min(a.lufs, b.lufs));
    EXPECT_LT(result.album.lufs, std::max(a.lufs, b.lufs));
    EXPECT_EQ(std::max(a.peak, b.peak), result.album.peak);
    // The cover beside the files is the one inside them.
    EXPECT_EQ(0, std::system(("metaflac --export-picture-to=" + quoted(root / "picture.png") + " " + quoted(files[0])).c_str()));
    EXPECT_EQ(read_bytes(root / "flac" / "cover.png"), read_bytes(root / "picture.png"));
}

// opusinfo finds the R128 gains (Q7.8, to -23 LUFS, the same measurement as the FLAC tags), an
// output gain of 0 and the cover; opusdec plays each file for the track's length (within one
// 20 ms frame) and what it plays is the track: the module's waveform within 0.99, the
// starter's, which is mostly surf noise (coded by its spectrum, not its waveform), within 0.97.
TEST_F(ExportReadBack, OpusTagsLengthAndSoundAgreeWithTheTrack) {
    const ExportResult flac = export_as(EXPORT_FLAC, "flac");
    const ExportResult opus = export_as(EXPORT_OPUS, "opus");
    ASSERT_EQ(2u, opus.tracks.size());
    EXPECT_EQ(flac.album.lufs, opus.album.lufs);
    const char* names[] = {"01 - Tide Hours", "02 - Static Bloom"};
    const double least_correlation[] = {0.97, 0.99};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        const fs::path file = root / "opus" / (std::string(names[i]) + ".opus");
        int status = -1;
        const std::string info = run("opusinfo " + quoted(file), &status);
        ASSERT_EQ(0, status) << info;
        const Loudness& track = opus.tracks[size_t(i)].loudness;
        EXPECT_EQ(track.lufs, flac.tracks[size_t(i)].loudness.lufs);
        EXPECT_NE(std::string::npos, info.find("R128_TRACK_GAIN=" + std::to_string(r128_gain_q78(track)) + "\n")) << info;
        EXPECT_NE(std::string::npos, info.find("R128_ALBUM_GAIN=" + std::to_string(r128_gain_q78(opus.album)) + "\n"));
        EXPECT_NEAR((-23.0 - track.lufs) * 256, r128_gain_q78(track), 0.5);
        EXPECT_NE(std::string::npos, info.find("Playback gain: 0 dB"));
        EXPECT_NE(std::string::npos, info.find("METADATA_BLOCK_PICTURE=3|image/png||600x600x32|"));
        EXPECT_NE(std::string::npos, info.find("TITLE=" + std::string(names[i]).substr(5)));

        const std::vector<int16_t> reference = flac_contents(root / "flac" / (std::string(names[i]) + ".flac")).samples;
        ASSERT_FALSE(reference.empty());
        const std::string at48 = run("opusdec --quiet --rate 48000 " + quoted(file) + " " + quoted(root / "48k.wav"), &status);
        ASSERT_EQ(0, status) << at48;
        const double frames48 = double(riff_samples(root / "48k.wav").size() / 2);
        EXPECT_NEAR(double(reference.size() / 2) * 48000.0 / 44100.0, frames48, 960.0);
        run("opusdec --quiet --rate 44100 " + quoted(file) + " " + quoted(root / "44k.wav"), &status);
        ASSERT_EQ(0, status);
        EXPECT_GE(best_correlation(reference, riff_samples(root / "44k.wav")), least_correlation[i]);
    }
}

}  // namespace
