/*
 * A conversion job is checked for the values it starts with, for the file it names as its best
 * source and for what makes two jobs equal. The job holds a preview state and an export state,
 * each a choice of cases in which some carry data such as a message or paths. Equality and hashing
 * are tested together throughout, because values that compare equal must also hash alike.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Brisane/model/NegativeConversionJob.h"

using namespace brisane;

TEST(NegativeConversionJob, NewJobWithoutRawFile)
{
    const NegativeConversionJob job("/scans/roll 12/frame_01.tif");
    EXPECT_FALSE(job.id().isNil());
    EXPECT_FALSE(job.sourceImageID());
    EXPECT_EQ(job.sourceURL(), "/scans/roll 12/frame_01.tif");
    EXPECT_FALSE(job.rawURL);
    EXPECT_FALSE(job.sourceBookmark);
    EXPECT_FALSE(job.rawBookmark);
    // The name shown is the last component of the source path, with its extension.
    EXPECT_EQ(job.displayName, "frame_01.tif");
    EXPECT_EQ(job.recipe, NegativeConversionRecipe());
    EXPECT_EQ(job.previewState, ConversionPreviewState::untouched());
    EXPECT_EQ(job.exportState, ConversionExportState::notExported());
    // Without a raw file the quality file falls back to the source itself.
    EXPECT_EQ(job.qualityURL(), job.sourceURL());
}

TEST(NegativeConversionJob, RawFileIsTheQualityFile)
{
    NegativeConversionJob job("/scans/frame.jpg", std::filesystem::path("/scans/frame.CR2"));
    EXPECT_EQ(job.qualityURL(), "/scans/frame.CR2");
    // The raw file does not affect the display name, which still comes from the source.
    EXPECT_EQ(job.displayName, "frame.jpg");
    // Clearing rawURL takes effect at once, so qualityURL has to look at the current value and not
    // at one remembered from construction.
    job.rawURL.reset();
    EXPECT_EQ(job.qualityURL(), "/scans/frame.jpg");
}

// Each construction makes a new id, and the id takes part in equality, so two jobs for one file
// differ. A copy keeps the id and therefore equals its original.
TEST(NegativeConversionJob, JobsFromTheSameFilesAreDistinct)
{
    const NegativeConversionJob a("/scans/frame.jpg");
    const NegativeConversionJob b("/scans/frame.jpg");
    EXPECT_NE(a.id(), b.id());
    EXPECT_NE(a, b);
    const NegativeConversionJob copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(std::hash<NegativeConversionJob>{}(copy), std::hash<NegativeConversionJob>{}(a));
}

TEST(NegativeConversionJob, EveryChangeableFieldTakesPartInEquality)
{
    struct Row {
        const char* name;
        std::function<void(NegativeConversionJob&)> change;
    };
    // The rawBookmark row sets an empty list, which has to differ from no bookmark at all. A
    // comparison that looked only at the bytes would treat the two alike.
    const std::vector<Row> rows = {
        {"rawURL", [](NegativeConversionJob& j) { j.rawURL = "/a.dng"; }},
        {"sourceBookmark", [](NegativeConversionJob& j) { j.sourceBookmark = std::vector<std::uint8_t>{1}; }},
        {"empty rawBookmark", [](NegativeConversionJob& j) { j.rawBookmark = std::vector<std::uint8_t>{}; }},
        {"displayName", [](NegativeConversionJob& j) { j.displayName = "Frame 1"; }},
        {"recipe", [](NegativeConversionJob& j) { j.recipe.exposure = 0.5; }},
        {"previewState", [](NegativeConversionJob& j) { j.previewState = ConversionPreviewState::converted(); }},
        {"exportState", [](NegativeConversionJob& j) { j.exportState = ConversionExportState::failed("x"); }},
    };
    const NegativeConversionJob base("/scans/frame.jpg");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row changes a fresh copy. The copy shares the id of base, so the changed field is
        // the only possible source of a difference.
        NegativeConversionJob changed = base;
        row.change(changed);
        EXPECT_NE(changed, base);
        // Unequal values may in general share a hash, but a field left out of the hash would show
        // up here as two equal results.
        EXPECT_NE(std::hash<NegativeConversionJob>{}(changed), std::hash<NegativeConversionJob>{}(base));
    }
}

TEST(ConversionPreviewState, DisplayNames)
{
    EXPECT_EQ(ConversionPreviewState::untouched().displayName(), "Untouched");
    // The three escaped bytes are the UTF-8 form of the ellipsis character U+2026, so the check
    // does not depend on the encoding of the source text.
    EXPECT_EQ(ConversionPreviewState::converting().displayName(), "Converting\xE2\x80\xA6");
    EXPECT_EQ(ConversionPreviewState::converted().displayName(), "Converted");
    EXPECT_EQ(ConversionPreviewState::adjusted().displayName(), "Adjusted");
    EXPECT_EQ(ConversionPreviewState::failed("Scan analysis failed").displayName(), "Failed");
    EXPECT_EQ(ConversionPreviewState().displayName(), "Untouched");
}

TEST(ConversionPreviewState, FailuresWithDifferentMessagesDiffer)
{
    const auto a = ConversionPreviewState::failed("one");
    const auto b = ConversionPreviewState::failed("two");
    EXPECT_NE(a, b);
    // The message counts for equality but is not part of the display name, which is the same for
    // all failures.
    EXPECT_EQ(a.displayName(), b.displayName());
    EXPECT_EQ(a, ConversionPreviewState::failed("one"));
    EXPECT_EQ(std::hash<ConversionPreviewState>{}(a), std::hash<ConversionPreviewState>{}(ConversionPreviewState::failed("one")));
    ASSERT_TRUE(a.failure());
    EXPECT_EQ(a.failure()->message, "one");
    EXPECT_TRUE(a.is<ConversionPreviewState::Failed>());
    EXPECT_NE(ConversionPreviewState::converting(), ConversionPreviewState::converted());
    // The case itself counts, so a failure with an empty message is still not the untouched state.
    EXPECT_NE(ConversionPreviewState::failed(""), ConversionPreviewState::untouched());
}

TEST(ExportStage, DisplayNamesInOrder)
{
    // These views do not own their text, so displayName has to return text that outlives the
    // vector.
    std::vector<std::string_view> names;
    for (ExportStage stage : allExportStages)
        names.push_back(displayName(stage));
    EXPECT_EQ(names, (std::vector<std::string_view>{"Reading original", "Healing", "Denoising", "Sharpening",
                                                     "Rendering", "Writing file"}));
}

TEST(ConversionExportState, CasesAndPayloadsCompare)
{
    using State = ConversionExportState;
    // 0.0 and -0.0 compare equal but differ in their sign bit. A hash built from the raw bits
    // would separate them and break lookups in hashed containers.
    const State zero = State::exporting(ExportStage::rendering, 0.0);
    const State negativeZero = State::exporting(ExportStage::rendering, -0.0);
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(std::hash<State>{}(zero), std::hash<State>{}(negativeZero));
    EXPECT_NE(zero, State::exporting(ExportStage::writing, 0.0));
    EXPECT_NE(zero, State::exporting(ExportStage::rendering, 0.5));

    const State done = State::exported(std::filesystem::path("/out/a.tif"), std::nullopt);
    EXPECT_EQ(done, State::exported(std::filesystem::path("/out/a.tif"), std::nullopt));
    // The same path in the other position is a different result, so the two paths cannot be
    // compared as an unordered pair.
    EXPECT_NE(done, State::exported(std::nullopt, std::filesystem::path("/out/a.tif")));
    EXPECT_NE(done, State::exported(std::nullopt, std::nullopt));
    ASSERT_TRUE(done.get<State::Exported>());
    EXPECT_EQ(done.get<State::Exported>()->masterURL, "/out/a.tif");

    EXPECT_NE(State::failed("a"), State::failed("b"));
    EXPECT_NE(State::failed(""), State::notExported());
    EXPECT_EQ(State(), State::notExported());
    EXPECT_TRUE(zero.is<State::Exporting>());
    // Asking for a case the state does not hold gives an empty result instead of throwing.
    EXPECT_FALSE(zero.get<State::Failed>());
}
