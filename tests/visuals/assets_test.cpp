/*
 * Checks how the visuals are loaded, reset and unloaded, and how an asset name becomes a parsed
 * SVG. The tests share one Visuals object whose seams replace memory allocation, rasterizer
 * creation, the clock and the asset table. Hooks behind those seams record requests in file-scope
 * variables, which have to be cleared before each load that is checked. The lookup tests call
 * svg_load_asset directly from a temporary working directory and delete the images they receive.
 * The closing tests use default seams, so they see the embedded artwork itself.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "visuals/assets.h"
#include "visuals/background.h"
#include "visuals/logo.h"
#include "visuals/svg_library.h"
#include "visuals/seams.h"
#include "visuals/visuals.h"
#include "svg_fixtures.h"

namespace {

// The visuals these tests drive, as the player shell owns them.
Visuals vis;

const std::string WARN = "\xE2\x9A\xA0\xEF\xB8\x8F";
// Expected texts are compared byte for byte with the captured stderr, so spacing counts: two
// blanks follow WARN here, but one in the parse and rasterizer messages of the cases below.
const std::string SVG_FAILED = WARN + "  SVG init failed; backgrounds will be blank.\n";
const std::string LOGO_FAILED = WARN + "  Logo init failed; logo will be blank.\n";

// The names rasterizers were asked for, and which of them to refuse.
std::vector<std::string> rasterizer_requests;
std::string refuse_rasterizer;
// The request is recorded before it is refused, so a refused name still appears in the list. That
// is why the case refusing background3.svg expects all four names.
NSVGrasterizer* hooked_rasterizer(const char* name) {
    rasterizer_requests.emplace_back(name);
    return refuse_rasterizer == name ? nullptr : nsvgCreateRasterizer();
}

// Has no effect until refusing is true; SetUp switches off only that flag and leaves this value as
// the last case set it.
VisualsAlloc refuse_alloc = ALLOC_LOGO_RASTER;
bool refusing = false;
int text_copies = 0;  // documents the load went as far as copying
// Copies are counted before the refusal is decided. With every copy refused the count is still 2:
// one attempt for the first background and one for the logo.
void* hooked_alloc(VisualsAlloc what, size_t bytes) {
    if (what == ALLOC_SVG_COPY) ++text_copies;
    return refusing && what == refuse_alloc ? nullptr : std::malloc(bytes);
}

// The seams point into this fixture's own table, so the table has to stay alive and in place for
// as long as vis may load from it.
class Assets : public ::testing::Test {
protected:
    // Also called by hand at the top of each table-driven loop. It neither unloads vis nor repairs
    // the table, so those loops do both themselves where needed.
    void SetUp() override {
        rasterizer_requests.clear();
        refuse_rasterizer.clear();
        refusing = false;
        text_copies = 0;
        vis.seams = VisualsSeams{hooked_alloc, hooked_rasterizer, fake_ticks, table.rows};
    }
    // Unloading comes first, while the hooks it was loaded with are still installed. Resetting the
    // seams then drops the pointer to a table that dies with the fixture.
    void TearDown() override {
        visuals_unload(&vis);
        vis.seams = VisualsSeams{};
    }
    // The flush pushes buffered text into the capture before it is read. Returning the text lets a
    // test demand an empty string, meaning a load without complaints.
    std::string load_and_capture_stderr() {
        testing::internal::CaptureStderr();
        visuals_load(&vis);
        std::fflush(stderr);
        return testing::internal::GetCapturedStderr();
    }
    FixtureTable table;
};

// One way to break a load and everything that should be visible afterwards. The arrange function
// may damage the table or set the hook variables.
struct FailureCase {
    const char* name;
    std::function<void(FixtureTable&)> arrange;
    std::string stderr_text;
    int backgrounds;                             // 1 = the table of three survives
    bool logo_image, logo_rasterizer;
    std::vector<std::string> rasterizers_asked;  // in order
    int text_copies;
};

// Backgrounds stand or fall together, while the logo loads independently of them. When
// background2.svg is cleared, background.svg has already been copied and rasterized,
// background3.svg is not tried, and the logo still follows: two rasterizer requests and two
// copies. An empty row fails before any copy is made, so it adds nothing to the count.
TEST_F(Assets, LoadingFailuresReportInOrderAndKeepWhatSurvives) {
    const std::vector<std::string> all = {"background.svg", "background2.svg", "background3.svg", "logo.svg"};
    const std::vector<FailureCase> cases = {
        {"everything loads", [](FixtureTable&) {}, "", 1, true, true, all, 4},
        {"slot table not allocated",
         [](FixtureTable&) { refusing = true, refuse_alloc = ALLOC_SLOT_TABLE; },
         SVG_FAILED, 0, true, true, {"logo.svg"}, 1},
        {"second background does not parse", [](FixtureTable& t) { t.clear(0); },
         "NanoSVG: failed to parse background2.svg\n" + SVG_FAILED, 0, true, true, {"background.svg", "logo.svg"}, 2},
        {"first background has an empty row", [](FixtureTable& t) { t.rows[2].size = 0; },
         "NanoSVG: failed to parse background.svg\n" + SVG_FAILED, 0, true, true, {"logo.svg"}, 1},
        {"third background gets no rasterizer", [](FixtureTable&) { refuse_rasterizer = "background3.svg"; },
         "NanoSVG: failed to create rasterizer for background3.svg\n" + SVG_FAILED, 0, true, true, all, 4},
        {"logo does not parse", [](FixtureTable& t) { t.clear(3); },
         WARN + " Failed to parse logo SVG: logo.svg\n" + LOGO_FAILED, 1, false, false,
         {"background.svg", "background2.svg", "background3.svg"}, 3},
        {"logo gets no rasterizer", [](FixtureTable&) { refuse_rasterizer = "logo.svg"; },
         WARN + " Failed to create rasterizer for logo.\n" + LOGO_FAILED, 1, true, false, all, 4},
        {"no memory for any text copy",
         [](FixtureTable&) { refusing = true, refuse_alloc = ALLOC_SVG_COPY; },
         "NanoSVG: failed to parse background.svg\n" + SVG_FAILED + WARN + " Failed to parse logo SVG: logo.svg\n" +
             LOGO_FAILED,
         0, false, false, {}, 2},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to run before arrange, because it clears the very flags that arrange may set.
        SetUp();
        c.arrange(table);
        EXPECT_EQ(c.stderr_text, load_and_capture_stderr());
        EXPECT_EQ(c.backgrounds, vis.backgrounds_ready);
        // The count is three or zero, never the number loaded before a failure.
        EXPECT_EQ(c.backgrounds ? 3 : 0, vis.background_count);
        EXPECT_EQ(c.backgrounds != 0, vis.backgrounds != nullptr);
        // Loading selects no background; that is left to the first background_update.
        EXPECT_EQ(-1, vis.current_background);
        EXPECT_EQ(c.logo_image, vis.logo_image != nullptr);
        EXPECT_EQ(c.logo_rasterizer, vis.logo_rasterizer != nullptr);
        EXPECT_EQ(c.rasterizers_asked, rasterizer_requests);
        EXPECT_EQ(c.text_copies, text_copies) << "a later document was tried after the first failure";
        // Unloading here, not just in TearDown, lets each case check that everything returns to
        // null and zero, also after a partial load.
        visuals_unload(&vis);
        EXPECT_EQ(nullptr, vis.backgrounds);
        EXPECT_EQ(0, vis.backgrounds_ready + vis.background_count);
        EXPECT_EQ(nullptr, vis.logo_image);
        EXPECT_EQ(nullptr, vis.logo_rasterizer);
        // The case may have emptied rows, so the next one gets a newly built table and a seam
        // pointing at it.
        table = FixtureTable();
        vis.seams.assets = table.rows;
    }
}

// The clock is set before the load because each slot takes its start tick from it. Slot order
// differs from table order: background.svg is row 2 of the table but belongs in slot 0, and the
// backdrop greys tell the three documents apart.
TEST_F(Assets, SlotsAreLoadedFromTheirFilesAndReset) {
    fake_now = 4321;
    ASSERT_EQ("", load_and_capture_stderr());
    const char* backdrops[3] = {"#898989", "#818181", "#8d8d8d"};  // background, background2, background3
    const unsigned int greys[3] = {0x898989, 0x818181, 0x8d8d8d};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(backdrops[i]);
        const BackgroundSlot& s = vis.backgrounds[i];
        ASSERT_NE(nullptr, s.image);
        // The mask drops the alpha byte. The three channels of a grey are equal, so the order of
        // red and blue cannot affect the comparison.
        EXPECT_EQ(greys[i], s.image->shapes->fill.color & 0xFFFFFF) << "slot loaded from the wrong name";
        EXPECT_EQ(1024, s.width);
        EXPECT_EQ(768, s.height);
        EXPECT_EQ(801, s.shape_count);
        EXPECT_NE(nullptr, s.rasterizer);
        EXPECT_EQ(nullptr, s.texture);
        EXPECT_EQ(10000, s.cycle_ms);
        EXPECT_EQ(4321u, s.start_tick);
        EXPECT_EQ(0, s.min_applied);
        // No real count or size is -1, so these values mark a slot for which nothing has been
        // drawn.
        EXPECT_EQ(-1, s.last_visible);
        EXPECT_EQ(-1, s.texture_w);
        EXPECT_EQ(-1, s.output_w);
        EXPECT_EQ(-1, s.output_h);
    }
}

// Fractions round up, so 100.2 by 50.9 becomes 101 by 51 and 0.3 by 0.01 becomes 1 by 1, never 0.
// A document that yields no size gets 1280 by 720.
TEST_F(Assets, SlotSizesRoundUpAndFallBack) {
    struct Size {
        const char* attrs;
        const char* body;
        int w, h;
    };
    // NanoSVG reports a size of 0 only for a document without size and without shapes.
    const std::vector<Size> sizes = {
        {"width=\"100.2\" height=\"50.9\"", "<rect width=\"1\" height=\"1\"/>", 101, 51},
        {"", "", 1280, 720},
        {"width=\"0.3\" height=\"0.01\"", "<rect width=\"1\" height=\"1\"/>", 1, 1},
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.attrs);
        SetUp();
        // All three documents are replaced, since one that failed would take the whole set down;
        // only slot 0 is then measured.
        for (int i = 0; i < 3; ++i) {
            table.texts[i] = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" ") + s.attrs + ">" + s.body +
                             "</svg>";
            // A row holds a pointer and a size, and assigning the string can move its buffer and
            // change its length, so the row is refreshed after each change.
            table.refresh(i, table.rows[i].name);
        }
        ASSERT_EQ("", load_and_capture_stderr());
        EXPECT_EQ(s.w, vis.backgrounds[0].width);
        EXPECT_EQ(s.h, vis.backgrounds[0].height);
        visuals_unload(&vis);
    }
}

// Reset puts the playback state back and keeps the picture; destroy releases the picture as well.
// TearDown later unloads a set in which this slot is already destroyed.
TEST_F(Assets, ResetAndDestroyTouchOnlyWhatTheyOwn) {
    ASSERT_EQ("", load_and_capture_stderr());
    BackgroundSlot& s = vis.backgrounds[1];
    s.texture_w = s.texture_h = s.output_w = s.output_h = 5;
    s.min_applied = 1;
    s.last_visible = 42;
    fake_now = 9999;
    background_slot_reset(&vis, &s);
    EXPECT_EQ(9999u, s.start_tick);
    // Four fields at -1 add up to -4, and -4 + 3 is -1. Left at 5 each they would give 23.
    EXPECT_EQ(-1, s.texture_w + s.texture_h + s.output_w + s.output_h + 3);
    EXPECT_EQ(0, s.min_applied);
    EXPECT_EQ(-1, s.last_visible);
    EXPECT_EQ(801, s.shape_count);
    background_slot_destroy(&vis, &s);
    EXPECT_EQ(nullptr, s.image);
    EXPECT_EQ(nullptr, s.rasterizer);
    EXPECT_EQ(nullptr, s.texture);
    EXPECT_EQ(0, s.shape_count);
    // Both calls have to accept a null slot and do nothing with it.
    background_slot_reset(&vis, nullptr);
    background_slot_destroy(&vis, nullptr);
}

// Runs each lookup inside an empty directory of its own, so the only files a name can reach are
// those the test wrote. The seams stay at their defaults unless a test sets a table.
class AssetLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir = std::filesystem::temp_directory_path() / ("lantern_assets_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
    }
    // The working directory belongs to the whole process, so it is restored first; removing the
    // directory while still inside it would leave later tests without a valid one.
    void TearDown() override {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
        vis.seams = VisualsSeams{};
    }
    // The temporary stream is closed at the end of the statement, so the file is complete before a
    // load opens it.
    static void write(const char* name, const std::string& text) { std::ofstream(name) << text; }
    static int shapes(NSVGimage* image) { return static_cast<int>(shape_list(image).size()); }
    std::filesystem::path dir, old;
};

// The files are decoys with other shape counts: the logo file has 3 shapes and the table's logo
// 11, so the count shows which source was read.
TEST_F(AssetLookup, TableNamesNeverReadTheFileSystem) {
    write("logo.svg", fixture_logo(3));
    write("background.svg", fixture_background(1, 5));
    NSVGimage* logo = svg_load_asset(&vis.seams, "logo.svg");
    ASSERT_NE(nullptr, logo);
    EXPECT_EQ(11, shapes(logo));
    nsvgDelete(logo);
    NSVGimage* bg = svg_load_asset(&vis.seams, "background.svg");
    ASSERT_NE(nullptr, bg);
    EXPECT_EQ(801, shapes(bg));
    nsvgDelete(bg);
}

TEST_F(AssetLookup, OtherNamesAreFilesInTheWorkingDirectory) {
    write("extra.svg", fixture_logo(4));
    NSVGimage* extra = svg_load_asset(&vis.seams, "extra.svg");
    ASSERT_NE(nullptr, extra);
    EXPECT_EQ(4, shapes(extra));
    nsvgDelete(extra);
    EXPECT_EQ(nullptr, svg_load_asset(&vis.seams, "missing.svg"));
    // The directory holds only extra.svg, so this name can succeed only by matching the table's
    // logo.svg.
    EXPECT_EQ(nullptr, svg_load_asset(&vis.seams, "LOGO.SVG")) << "names compare case-sensitively";
}

TEST_F(AssetLookup, TheParseWorksOnAPrivateTerminatedCopy) {
    // The row's text is followed by bytes that would break the document if the parser read on.
    FixtureTable t;
    std::string text = fixture_logo(2);
    // Taken before the append, so the extra path follows the row's text in memory but lies outside
    // its stated size.
    const size_t size = text.size();
    text += "<path d=\"M0 0 L10 0 L10 10 Z\"/>";
    t.rows[3] = EmbeddedAsset{"logo.svg", reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<uint32_t>(size)};
    // nsvgParse modifies the text it is given, so parsing the row in place would make this copy
    // differ from it.
    const std::string before = text;
    vis.seams.assets = t.rows;
    NSVGimage* logo = svg_load_asset(&vis.seams, "logo.svg");
    ASSERT_NE(nullptr, logo);
    EXPECT_EQ(2, shapes(logo));
    EXPECT_EQ(before, text) << "the table's text was written to";
    nsvgDelete(logo);
}

TEST_F(AssetLookup, AnUnclosedUrlAtTheEndStaysInsideTheCopy) {
    // The parser reads a url( value up to a ')' or 63 bytes, past the terminator; under ASan an
    // unpadded copy overflows here (found by fuzzing).
    FixtureTable t;
    const std::string text = "<svg viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"url(#a\"/>";
    t.rows[3] = EmbeddedAsset{"logo.svg", reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<uint32_t>(text.size())};
    vis.seams.assets = t.rows;
    NSVGimage* logo = svg_load_asset(&vis.seams, "logo.svg");
    // Either result is accepted; the test is about which memory the parse reads, not about whether
    // the document loads.
    if (logo != nullptr) nsvgDelete(logo);
    SUCCEED();
}

// NanoSVG crashes on some class rules (found by fuzzing): those documents fail to load instead;
// well-formed rules still apply, from the table and from a file alike.
TEST_F(AssetLookup, ClassRulesTheParserCannotTakeFailToLoad) {
    // Each sheet goes into a style element beside a single rectangle of class a, so a sheet that
    // loads has to colour exactly that shape.
    struct Case {
        const char* name;
        const char* sheet;
        bool loads;
    };
    const Case cases[] = {
        {"a rule with a body", ".a{fill:#ff0000}", true},
        {"two selectors, one body", ".b,.a{fill:#ff0000}", true},
        {"a body that never closes", ".a{fill:#ff0000", false},
        {"a selector and no body", ".a ", false},
        {"a body ending in a declaration without a value", ".a{fill:#ff0000;x}", false},
        {"a body ending in blanks after a ';'", ".a{fill:#ff0000; }", false},
        {"a body ending in ';'", ".a{fill:#ff0000;}", true},
        {"a rule naming itself", ".a{class:a}", false},
        {"two rules naming each other", ".a{class:b} .b{class:a}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("<svg viewBox=\"0 0 10 10\"><style>") + c.sheet +
                                 "</style><rect class=\"a\" width=\"10\" height=\"10\"/></svg>";
        FixtureTable t;
        t.rows[3] = EmbeddedAsset{"logo.svg", reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<uint32_t>(text.size())};
        vis.seams.assets = t.rows;
        // The same text under a name that is not in the table, so both the table route and the
        // file route are taken.
        write("sheet.svg", text);
        for (const char* name : {"logo.svg", "sheet.svg"}) {
            SCOPED_TRACE(name);
            NSVGimage* image = svg_load_asset(&vis.seams, name);
            ASSERT_EQ(c.loads, image != nullptr);
            if (image == nullptr) continue;
            ASSERT_EQ(1, shapes(image));
            // NanoSVG keeps red in the lowest byte and alpha in the highest, so #ff0000 at full
            // opacity reads 0xFF0000FF.
            EXPECT_EQ(0xFF0000FFu, image->shapes->fill.color) << "the rule's fill reached the shape";
            nsvgDelete(image);
        }
        // The table t ends with this iteration, so the seam must not keep pointing at its rows.
        vis.seams.assets = nullptr;
    }
}

// The artwork the player carries.
TEST(EmbeddedArtwork, TableRowsAndDocumentForms) {
    // The table's own order, in which background.svg comes third. Indexes 0 to 2 are therefore
    // backgrounds and 3 is the logo, which the branch below relies on.
    const char* names[EMBEDDED_ASSET_COUNT] = {"background2.svg", "background3.svg", "background.svg", "logo.svg"};
    for (int i = 0; i < EMBEDDED_ASSET_COUNT; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(names[i], embedded_assets[i].name);
        ASSERT_NE(nullptr, embedded_assets[i].data);
        EXPECT_GT(embedded_assets[i].size, 1000u);
        // The text has to begin with the markup itself, with no byte order mark or blank before
        // it.
        EXPECT_EQ(0, std::memcmp(embedded_assets[i].data, "<", 1));
        NSVGimage* image = svg_load_asset(&vis.seams, names[i]);
        ASSERT_NE(nullptr, image);
        const std::vector<NSVGshape*> list = shape_list(image);
        if (i < 3) {
            EXPECT_FLOAT_EQ(1024.0f, image->width);
            EXPECT_FLOAT_EQ(768.0f, image->height);
            ASSERT_EQ(801u, list.size());
            const NSVGshape* backdrop = list[0];
            // The first shape is the backdrop: opaque, with bounds (left, top, right, bottom) that
            // cover the whole picture. The 800 shapes after it are translucent.
            EXPECT_EQ(0xFFu, backdrop->fill.color >> 24);
            EXPECT_FLOAT_EQ(0.0f, backdrop->bounds[0]);
            EXPECT_FLOAT_EQ(0.0f, backdrop->bounds[1]);
            EXPECT_FLOAT_EQ(1024.0f, backdrop->bounds[2]);
            EXPECT_FLOAT_EQ(768.0f, backdrop->bounds[3]);
            for (size_t k = 1; k < list.size(); ++k) {
                EXPECT_EQ(NSVG_PAINT_COLOR, list[k]->fill.type);
                EXPECT_EQ(127u, list[k]->fill.color >> 24) << "shape " << k;  // 0.50196 × 255, truncated
                EXPECT_EQ(NSVG_PAINT_NONE, list[k]->stroke.type);
            }
        } else {
            EXPECT_NEAR(426.67f, image->width, 0.01f);
            EXPECT_NEAR(266.67f, image->height, 0.01f);
            EXPECT_EQ(11u, list.size());
            for (const NSVGshape* s : list) {
                EXPECT_EQ(NSVG_PAINT_COLOR, s->fill.type);
                EXPECT_EQ(0xFF000000u, s->fill.color);
                EXPECT_EQ(NSVG_PAINT_NONE, s->stroke.type);
            }
        }
        nsvgDelete(image);
    }
}

// There is no fixture here, so the test depends on the seams being at their defaults and has to
// unload vis itself.
TEST(EmbeddedArtwork, LoadsWithoutAWord) {
    testing::internal::CaptureStderr();
    visuals_load(&vis);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(1, vis.backgrounds_ready);
    EXPECT_EQ(3, vis.background_count);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(1024, vis.backgrounds[i].width);
        EXPECT_EQ(768, vis.backgrounds[i].height);
        EXPECT_EQ(801, vis.backgrounds[i].shape_count);
    }
    EXPECT_NE(nullptr, vis.logo_image);
    EXPECT_NE(nullptr, vis.logo_rasterizer);
    visuals_unload(&vis);
}

}  // namespace
