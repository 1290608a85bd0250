// Which RIFF/WAVE images become streams, and with what length.
#include <functional>

#include "engine_session.h"

namespace {

using fixture::chunk;
using fixture::data_chunk;
using fixture::FmtFields;
using fixture::fmt_chunk;
using fixture::noise;
using fixture::riff;
using fixture::set_u32;
using Bytes = std::vector<uint8_t>;

// Feeds a table of RIFF/WAVE images to BASS_StreamCreateFile and checks which ones give a stream
// and how long it is. A row holds a function that builds its image when the test reaches it, so
// one row's edits cannot leak into another. Most rejected rows spoil a single thing in an
// otherwise good image, so that a failure points to one rule. Separate tests cover an image at an
// offset, the file mode and a null pointer.
struct WavCase {
    const char* name;
    std::function<Bytes()> image;
    int64_t frames;               // expected length in frames; -1: rejected
    int64_t given_length = -1;    // bytes passed as the length; -1: the image's size
};

// Starts from the default fields and lets the caller change just the one under test, so the rest
// of the fmt chunk stays valid.
FmtFields fmt_with(const std::function<void(FmtFields&)>& edit) {
    FmtFields f;
    edit(f);
    return f;
}

// RIFF chunks start on even offsets, so a chunk of odd size is followed by one byte that its size
// field does not count.
Bytes padded(Bytes c) {
    c.push_back(0);
    return c;
}

// 100 frames of 4 bytes: 400 bytes of samples after a 44-byte header.
Bytes stereo100() { return fixture::wav(noise(100)); }

// Accepted images come first, then the rejected ones. The truncated row calls stereo100() while
// the table itself is being initialised, before any test runs, to work out its length.
const WavCase WAV_CASES[] = {
    {"stereo", stereo100, 100},
    {"mono plays as stereo", [] { return fixture::wav(noise(100, 1), 1); }, 100},
    {"odd chunk with its pad byte before data",
     [] { return riff({fmt_chunk({}), padded(chunk("LIST", 3)), data_chunk(noise(50))}); }, 50},
    {"odd last chunk without pad byte", [] { return riff({fmt_chunk({}), data_chunk(noise(50)), chunk("junk", 3)}); },
     50},
    {"fmt chunk with extension bytes",
     [] { return riff({fmt_chunk(fmt_with([](FmtFields& f) { f.chunk_size = 18; })), data_chunk(noise(20))}); },
     20},
    {"empty data chunk", [] { return fixture::wav({}); }, 0},
    {"bytes after the RIFF chunk are ignored",
     [] {
         Bytes b = stereo100();
         // The RIFF size field is left alone, so these 9 bytes are inside the length given but
         // outside the RIFF chunk.
         b.insert(b.end(), 9, 0xEE);
         return b;
     },
     100},

    {"truncated by one byte", stereo100, -1, int64_t(stereo100().size()) - 1},
    {"length smaller than the header", stereo100, -1, 11},
    {"length zero", stereo100, -1, 0},
    {"RIFF size beyond the length",
     [] {
         Bytes b = stereo100();
         // Offset 4 holds the RIFF size, which leaves out the first 8 bytes. Adding 2 puts its end
         // past the buffer while keeping the size even.
         set_u32(b, 4, uint32_t(b.size() - 8 + 2));
         return b;
     },
     -1},
    {"data size beyond the RIFF chunk",
     [] {
         Bytes b = stereo100();
         // Offset 40 holds the data size. 404 is still a whole number of frames, so only the
         // overrun can cause the rejection.
         set_u32(b, 40, 400 + 4);
         return b;
     },
     -1},
    {"fmt size beyond the RIFF chunk",
     [] {
         Bytes b = stereo100();
         // Offset 16 holds the fmt size. The chunk body starts at 20, and 20 + 0xFFFFFFF0 wraps to
         // 4 in 32 bits, so a bounds check done by 32-bit addition would let this through.
         set_u32(b, 16, 0xFFFFFFF0u);
         return b;
     },
     -1},
    {"float format tag", [] { return riff({fmt_chunk(fmt_with([](FmtFields& f) { f.tag = 3; })), data_chunk(noise(10))}); },
     -1},
    {"extensible format tag",
     [] { return riff({fmt_chunk(fmt_with([](FmtFields& f) { f.tag = 0xFFFE; })), data_chunk(noise(10))}); }, -1},
    {"8-bit samples", [] { return riff({fmt_chunk(fmt_with([](FmtFields& f) { f.bits = 8; })), data_chunk(noise(10))}); },
     -1},
    {"24-bit samples",
     [] { return riff({fmt_chunk(fmt_with([](FmtFields& f) { f.bits = 24; })), data_chunk(noise(12))}); }, -1},
    {"three channels",
     [] { return riff({fmt_chunk(fmt_with([](FmtFields& f) { f.channels = 3; })), data_chunk(noise(10, 3))}); }, -1},
    {"block align disagrees",
     [] { return riff({fmt_chunk(fmt_with([](FmtFields& f) { f.block_align = 2; })), data_chunk(noise(10))}); }, -1},
    {"byte rate disagrees",
     [] { return riff({fmt_chunk(fmt_with([](FmtFields& f) { f.byte_rate = 1000; })), data_chunk(noise(10))}); }, -1},
    {"rate other than the device's", [] { return fixture::wav(noise(10), 2, 48000); }, -1},
    {"rate zero", [] { return riff({fmt_chunk(fmt_with([](FmtFields& f) { f.rate = 0; })), data_chunk(noise(10))}); },
     -1},
    {"fmt chunk too short",
     [] { return riff({fmt_chunk(fmt_with([](FmtFields& f) { f.chunk_size = 14; })), data_chunk(noise(10))}); }, -1},
    {"data size not whole frames", [] { return riff({fmt_chunk({}), chunk("data", 6)}); }, -1},
    {"odd data size", [] { return riff({fmt_chunk({}), padded(chunk("data", 5))}); }, -1},
    {"odd chunk without its pad byte before data",
     [] { return riff({fmt_chunk({}), chunk("LIST", 3), data_chunk(noise(50))}); }, -1},
    {"no data chunk", [] { return riff({fmt_chunk({}), chunk("LIST", 8)}); }, -1},
    {"no fmt chunk", [] { return riff({data_chunk(noise(10))}); }, -1},
    {"data before fmt", [] { return riff({data_chunk(noise(10)), fmt_chunk({})}); }, -1},
    {"two fmt chunks", [] { return riff({fmt_chunk({}), fmt_chunk({}), data_chunk(noise(10))}); }, -1},
    {"two data chunks", [] { return riff({fmt_chunk({}), data_chunk(noise(10)), data_chunk(noise(10))}); }, -1},
    {"partial chunk header at the end", [] { return riff({fmt_chunk({}), data_chunk(noise(10)), Bytes{'a', 'b', 'c'}}); },
     -1},
    {"not RIFF",
     [] {
         Bytes b = stereo100();
         // All four letters of the tag must match; RIFX differs only in the last.
         b[3] = 'X';
         return b;
     },
     -1},
    {"not WAVE",
     [] {
         Bytes b = stereo100();
         // The form type at offset 8 is changed, while the chunks after it stay valid.
         std::memcpy(b.data() + 8, "AVI ", 4);
         return b;
     },
     -1},
};

class WavTable : public EngineSession {};

TEST_F(WavTable, AcceptsAndRejectsEachImage) {
    for (const WavCase& c : WAV_CASES) {
        SCOPED_TRACE(c.name);
        const Bytes& image = keep(c.image());
        // Zero is a real length to test, so only a negative value stands for the image's own size.
        const uint64_t given = c.given_length >= 0 ? uint64_t(c.given_length) : image.size();
        const uint32_t h = BASS_StreamCreateFile(1, image.data(), 0, given, BASS_STREAM_PRESCAN);
        if (c.frames < 0) {
            EXPECT_EQ(h, 0u);
        } else {
            ASSERT_NE(h, 0u);
            // The length is in stereo output bytes whatever the source: 100 mono frames are 200
            // bytes in the image but report 400. An empty data chunk still gives a handle, with
            // length 0.
            EXPECT_EQ(length(h), uint64_t(c.frames) * 4);
            EXPECT_EQ(position(h), 0u);
        }
    }
}

TEST_F(WavTable, HonoursOffsetIntoAnUnalignedBuffer) {
    const Bytes image = stereo100();
    // Three bytes in front put the header and the samples at odd addresses, so the engine cannot
    // rely on aligned 16-bit or 32-bit reads.
    Bytes with_prefix(3, 0xAA);
    with_prefix.insert(with_prefix.end(), image.begin(), image.end());
    const Bytes& holder = keep(with_prefix);
    // The length counts from the offset, so it is the image's size without the prefix.
    const uint32_t h = BASS_StreamCreateFile(1, holder.data(), 3, image.size(), 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(length(h), 400u);
}

TEST_F(WavTable, RefusesFilesAndNullImages) {
    const Bytes image = stereo100();
    // The image is valid, so the refusal can come only from the first argument asking for a file
    // instead of memory.
    EXPECT_EQ(BASS_StreamCreateFile(0, image.data(), 0, image.size(), 0), 0u);
    EXPECT_EQ(BASS_StreamCreateFile(1, nullptr, 0, image.size(), 0), 0u);
}

}  // namespace
