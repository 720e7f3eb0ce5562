// The export items sheet's checks, preview lines and button texts as pure functions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/queue/ExportSheetChecks.h"

namespace quessel {
namespace {

using Labels = std::vector<std::string>;

// One row of the table: the labels of the checked frames and the naming choices, with the message
// expected for them. No message means that the export may go ahead.
struct Check {
    const char* what;
    Labels labels;
    std::string pattern;
    std::int64_t counterWidth;
    bool hasFolder;
    std::optional<std::string> message;
};

// Runs the full evaluation for one case and returns its message alone. The format is left at its
// default, which the byte counts of the long-name cases rely on.
std::optional<std::string> messageOf(const Check& c)
{
    ExportSheetCheckInput input;
    // The input holds a pointer to the case's labels, so the case has to live until the evaluation
    // returns.
    input.labels = &c.labels;
    input.naming.pattern = c.pattern;
    input.naming.counterWidth = c.counterWidth;
    input.hasFolder = c.hasFolder;
    // A fixed moment keeps patterns with {date} the same on every run.
    input.now = std::chrono::system_clock::from_time_t(1'797'163'200);
    return evaluateExportSheet(input).validationMessage;
}

// Makes the labels distinct, "frame0", "frame1" and so on, so that a large batch meets the counter
// check and not the one for repeated names.
Labels manyLabels(std::size_t count)
{
    Labels labels;
    for (std::size_t index = 0; index < count; ++index)
        labels.push_back("frame" + std::to_string(index));
    return labels;
}

TEST(ExportSheetChecksTest, TheFirstProblemThatStopsABatchIsNamed)
{
    // 250 bytes and ".jpg" make the 254-byte name of the case below. The settings file's name is 9
    // bytes longer than the image's: 238 + 4 + 9 = 251 is accepted and 239 + 4 + 9 = 252 is
    // refused, so the sidecar decides where the limit falls.
    const std::string longLabel(250, 'x');
    // The counter cases sit on both sides of what the digits can hold: two digits reach 99, so 99
    // items pass and 150 do not. A width of 0 is reckoned as one digit, which reaches 9, so 10
    // items fail, yet the message repeats the 0 as it was given.
    const std::vector<Check> cases = {
        {"nothing checked", {}, "{name}", 4, true, "Check at least one image to export."},
        {"one frame needs no pattern or folder", {"a"}, "", 4, false, std::nullopt},
        {"no folder", {"a", "b", "c"}, "{name}", 4, false, "Choose a destination folder for these 3 files."},
        {"spaces only", {"a", "b"}, " \t ", 4, true, "Type a name pattern. {name} writes each image's own name."},
        {"a slash in the pattern", {"a", "b"}, "a/{name}", 4, true, "Names can't contain \"/\"."},
        {"a slash in a label", {"a", "b/c"}, "{name}", 4, true, "Names can't contain \"/\"."},
        {"the same name for all", {"a", "b"}, "scan_{date}", 4, true,
         "This pattern makes the same name for every item; add {counter}."},
        {"a counter separates them", {"a", "b"}, "scan_{counter}", 4, true, std::nullopt},
        {"equal labels are suffixed, not refused", {"a", "a"}, "{name}", 4, true, std::nullopt},
        {"150 items in two digits", manyLabels(150), "{counter}", 2, true,
         "150 items don't fit a 2-digit counter. Use a wider one."},
        {"99 items in two digits", manyLabels(99), "{counter}", 2, true, std::nullopt},
        {"a width below 1 counts as 1", manyLabels(10), "{name}{counter}", 0, true,
         "10 items don't fit a 0-digit counter. Use a wider one."},
        {"no counter token, no counter check", manyLabels(150), "{name}", 2, true, std::nullopt},
        {"a 254-byte name", {longLabel, "b"}, "{name}", 4, true,
         "That name is too long to export with its settings file."},
        {"a 243-byte name whose sidecar takes 252", {std::string(239, 'y'), "b"}, "{name}", 4, true,
         "That name is too long to export with its settings file."},
        {"a 242-byte name and its 251-byte sidecar fit", {std::string(238, 'y'), "b"}, "{name}", 4, true,
         std::nullopt},
    };
    for (const Check& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing the optionals checks two things at once: whether there is a message, and its
        // exact words.
        EXPECT_EQ(messageOf(c), c.message);
    }
}

TEST(ExportSheetChecksTest, PredicatesLookAtBasesAndNames)
{
    const Labels labels = {"a", "b"};
    ExportSheetCheckInput input;
    input.labels = &labels;
    // Tokens are matched by exact case, so both labels give the base "{Counter}" and the names
    // repeat.
    input.naming.pattern = "{Counter}";  // literal text: every name is the same
    EXPECT_TRUE(patternRepeatsNames(input));
    input.naming.pattern = "{name}";
    EXPECT_FALSE(patternRepeatsNames(input));
    const Labels one = {"a"};
    input.labels = &one;
    input.naming.pattern = "same";
    EXPECT_FALSE(patternRepeatsNames(input));  // a single frame cannot repeat
    const Labels none;
    input.labels = &none;
    input.naming.pattern = "a/b";
    // Without labels no names are made, so the slash in the pattern has nothing to show up in.
    EXPECT_FALSE(namesContainSlash(input));
    EXPECT_FALSE(hasTooLongName({}));
}

TEST(ExportSheetChecksTest, PreviewLinesShowTheFirstAndLastName)
{
    EXPECT_TRUE(previewLines({}).empty());
    EXPECT_TRUE(previewLines({"only.jpg"}).empty());
    // Only the two ends are shown and the middle name is left out. "Last:" is followed by one
    // space more than "First:", so the names line up. Fewer than two names give no lines.
    EXPECT_EQ(previewLines({"0001_a.tif", "0002_b.tif", "0003_c.tif"}),
              (std::vector<std::string>{"First:  0001_a.tif", "Last:   0003_c.tif"}));
}

TEST(ExportSheetChecksTest, ButtonTitlesAndHelpFollowTheCount)
{
    struct Case {
        std::size_t count;
        std::string title;
        std::string help;
    };
    // The texts change at two items. With none or one, the help still speaks of choosing a
    // destination; from two on it speaks of the folder and pattern already set in the sheet.
    const std::vector<Case> cases = {
        {0, "Export\u2026", "Choose a destination and export using these options"},
        {1, "Export\u2026", "Choose a destination and export using these options"},
        {2, "Export 2 Items", "Export the checked images into the chosen folder using this name pattern"},
        {12, "Export 12 Items", "Export the checked images into the chosen folder using this name pattern"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exportButtonTitle(c.count), c.title);
        EXPECT_EQ(exportButtonHelp(c.count), c.help);
    }
}

TEST(ExportSheetChecksTest, ThePreviewUsesTheFormatsExtensionAndTheFoldersKeys)
{
    const Labels labels = {"a", "b"};
    // "a_positive.tif" is taken in the folder, so the first name becomes "a_positive 2.tif", with
    // the number before the extension, while "b_positive.tif" stays as it is. No pattern is set
    // here; "_positive" comes from the default one.
    const std::unordered_set<std::string> keys = {"a_positive.tif"};
    ExportSheetCheckInput input;
    input.labels = &labels;
    input.format = CustomExportOptions::Format::tiff16;
    input.existingKeys = &keys;
    EXPECT_EQ(exportPreviewFileNames(input), (std::vector<std::string>{"a_positive 2.tif", "b_positive.tif"}));
}

}  // namespace
}  // namespace quessel
