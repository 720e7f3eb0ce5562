// The export items sheet's size, quality and remembered choices, over real settings kept in
// memory.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/platform/TaskRuntime.h"
#include "app/workspace/export/ExportSheetChoices.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "support/ManualScheduler.h"

namespace quessel {
namespace {

using Format = CustomExportOptions::Format;
using Size = ExportSizeChoice;
using LongEdge = std::optional<std::int64_t>;

// Lets a test give only the fields it is about. The long edge is passed as text because the
// choices keep what was typed, unparsed.
ExportSheetChoices choicesOf(Format format, Size size, std::string typed, double quality = 92,
                             ExportNamingTemplate naming = {})
{
    return {.format = format, .sizeChoice = size, .longEdgeText = std::move(typed), .quality = quality,
            .naming = std::move(naming)};
}

// The test framework builds a new fixture for each test, so settings changed in one test do not
// reach another.
class ExportSheetChoicesTest : public ::testing::Test {
protected:
    test::ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{.interactive = 1, .background = 1}};
    // With no location given, the preferences stay in memory and nothing is left on disk.
    PreferencesStore store{std::nullopt};
    SecurityScopedBookmarks bookmarks;
    // Must stay the last member: it is built from the store, the bookmarks and the runtime, and
    // members are initialised in the order they are declared and destroyed in reverse.
    AppSettings settings{store, bookmarks, runtime};
};

TEST_F(ExportSheetChoicesTest, TypedLongEdgeParsesTrimsAndClamps)
{
    struct Case {
        const char* text;
        LongEdge expected;
    };
    // Positive numbers are clamped to 512 through 16384, so 300 gives 512 and 20000 gives 16384.
    // Zero, negative and malformed text give no value instead of the minimum, which lets the
    // caller fall back to a preset. The largest 64-bit number still parses and is clamped, while
    // one more no longer parses and is refused.
    const std::vector<Case> cases = {
        {"2400", 2400},
        {" \t2400\t ", 2400},
        {"+2400", 2400},
        {"300", 512},
        {"1", 512},
        {"20000", 16384},
        {"9223372036854775807", 16384},
        {"9223372036854775808", std::nullopt},   // past 64 bits
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"-9223372036854775808", std::nullopt},
        {"12a", std::nullopt},
        {"2 400", std::nullopt},
        {"2400\n", std::nullopt},               // line breaks are not trimmed
        {"1e3", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"\xd9\xa3", std::nullopt},             // an Arabic-Indic digit is not a digit here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(typedLongEdge(c.text), c.expected);
    }
}

TEST_F(ExportSheetChoicesTest, ExportLongEdgeTakesFormatSizeTypedValueThenPreset)
{
    struct Case {
        const char* name;
        Format format;
        Size size;
        const char* typed;
        LongEdge expected;
    };
    // The first row has a small size and a valid 2400 and still gives no limit, so the format
    // decides before either. A typed 0 gives the medium preset of 3000, not the minimum of 512.
    // The presets 4000, 3000 and 1600 are the settings' defaults, as nothing is set in this test.
    const std::vector<Case> cases = {
        {"DNG is always full size", Format::dng, Size::small, "2400", std::nullopt},
        {"original ignores the field", Format::jpeg, Size::original, "2400", std::nullopt},
        {"typed value wins", Format::jpeg, Size::medium, " 2400 ", 2400},
        {"typed value clamped up", Format::tiff16, Size::medium, "300", 512},
        {"typed value clamped down", Format::jpeg, Size::medium, "20000", 16384},
        {"zero falls back to the preset", Format::jpeg, Size::medium, "0", 3000},
        {"negative falls back", Format::jpeg, Size::medium, "-5", 3000},
        {"malformed falls back", Format::jpeg, Size::medium, "12a", 3000},
        {"empty falls back", Format::jpeg, Size::medium, "", 3000},
        {"large preset", Format::jpeg, Size::large, "", 4000},
        {"small preset", Format::tiff16, Size::small, "", 1600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exportLongEdge(choicesOf(c.format, c.size, c.typed), settings), c.expected);
    }
}

TEST_F(ExportSheetChoicesTest, PresetsReadTheSettingsEachTimeWithinTheirBounds)
{
    EXPECT_EQ(presetLongEdge(Size::original, settings), std::nullopt);
    // The setter takes a value below the minimum, and the preset read from it comes out as 512.
    // After 2000 is set, the same call gives 2000, so no earlier answer is kept.
    settings.setExportSmallLongEdge(100);
    EXPECT_EQ(presetLongEdge(Size::small, settings), 512);
    settings.setExportSmallLongEdge(2000);
    EXPECT_EQ(presetLongEdge(Size::small, settings), 2000);
    settings.setExportMediumLongEdge(99999);
    EXPECT_EQ(presetLongEdge(Size::medium, settings), 16384);
    // The large size was never set here and keeps its default, so changing one preset does not
    // move another.
    EXPECT_EQ(presetLongEdge(Size::large, settings), 4000);
}

TEST_F(ExportSheetChoicesTest, QualityFractionIsBounded)
{
    struct Case {
        double quality;
        double fraction;
    };
    // The quality is held between 10 and 100 and then divided by 100: 5 becomes 10 and gives 0.1,
    // 140 becomes 100 and gives 1.0.
    for (const Case& c : std::vector<Case>{{92, 0.92}, {5, 0.1}, {10, 0.1}, {100, 1.0}, {140, 1.0}}) {
        SCOPED_TRACE(c.quality);
        EXPECT_DOUBLE_EQ(jpegQualityFraction(c.quality), c.fraction);
    }
    // The quality is carried over for TIFF as well, 80 becoming 0.8. The long edge of 4000 comes
    // from the large preset, since nothing was typed.
    EXPECT_EQ(customExportOptions(choicesOf(Format::tiff16, Size::large, "", 80), settings),
              (CustomExportOptions{.format = Format::tiff16, .maxLongEdge = 4000, .jpegQuality = 0.8}));
}

TEST_F(ExportSheetChoicesTest, RememberedChoicesAreWhatTheNextSheetStartsFrom)
{
    struct Case {
        const char* name;
        ExportSheetChoices choices;
        ExportSheetInitialState remembered;
    };
    // A stored long edge of 0 means that no usable value was typed, as with "" and "abc". Only a
    // pattern made up wholly of blanks is replaced by the default; any other is kept as typed,
    // spaces included. The raw date format is a stored name of its own: isoHyphens is kept as
    // "hyphens".
    const std::vector<Case> cases = {
        {"typed edge stored after its clamp",
         choicesOf(Format::tiff16, Size::medium, "300", 77, {"{name}_x", ExportDateFormat::compact, 3}),
         {.format = Format::tiff16, .sizeChoiceRaw = "medium", .longEdge = 512, .quality = 77, .pattern = "{name}_x",
          .dateFormatRaw = "compact", .counterWidth = 3}},
        {"no typed edge stores 0, a blank pattern the default",
         choicesOf(Format::dng, Size::small, "", 92, {" \t ", ExportDateFormat::underscores, 5}),
         {.format = Format::dng, .sizeChoiceRaw = "small", .longEdge = 0, .quality = 92, .pattern = "{name}_positive",
          .dateFormatRaw = "underscores", .counterWidth = 5}},
        {"a leading space of a real pattern stays",
         choicesOf(Format::jpeg, Size::original, "abc", 10, {" {name}", ExportDateFormat::isoHyphens, 2}),
         {.format = Format::jpeg, .sizeChoiceRaw = "original", .longEdge = 0, .quality = 10, .pattern = " {name}",
          .dateFormatRaw = "hyphens", .counterWidth = 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one settings object, so each call has to overwrite what the case before
        // it stored.
        rememberChoices(c.choices, settings);
        EXPECT_EQ(settings.exportSheetInitialState(), c.remembered);
        // Reads the store directly, which shows that the 0 is really written and would replace an
        // edge remembered earlier, such as the 512 of the first case.
        EXPECT_EQ(store.value("exportLastLongEdge"), PreferenceValue(c.remembered.longEdge));
    }
}

}  // namespace
}  // namespace quessel
