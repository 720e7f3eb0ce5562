/*
 * Checks how a conversion job's state turns into what its queue row shows, without painting
 * anything. The tests build a job, set its preview and export states, and compare the QueueRowSpec
 * that queueRowSpec returns: status line, dot, thumbnail placeholder, tooltips, outline and badge.
 * Tables cover the status line and the thumbnail box separately, since the first depends on the
 * job's states and the second on the picture and the reason it is missing. The last test checks
 * the sizes queueRowMetrics gives for each text size step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/queue/QueueRowSpec.h"
#include "app/workspace/QueueValueTypes.h"

namespace quessel {
namespace {

using brisane::ConversionExportState;
using brisane::ConversionPreviewState;
using brisane::ExportStage;
using Reason = QueueThumbnailUnavailableReason;

// The row's general tooltip, built around the file name without its folder. The thumbnail box
// falls back to it when there is no reason to explain.
constexpr char kSelect[] = "Select frame-07.tif; right-click for export, rotation, and queue actions";

// Preview and export states going in, and the status parts expected out. `statusYieldsFirst` is
// false in just one case, the failed export.
struct RowCase {
    const char* name;
    ConversionPreviewState preview;
    ConversionExportState exportState;
    const char* statusText;
    SRGBColor dot;
    bool exportedMark;
    bool statusYieldsFirst;
};

class QueueRowStatusTest : public testing::TestWithParam<RowCase> {};

TEST_P(QueueRowStatusTest, StatusLineDotAndMarkFollowTheExportThenThePreview)
{
    const RowCase& row = GetParam();
    brisane::NegativeConversionJob job("/scans/frame-07.tif");
    job.previewState = row.preview;
    job.exportState = row.exportState;

    // The job is handed over by pointer and has to stay alive for the call. Saying that a
    // thumbnail exists keeps the placeholder rules out of these cases.
    const QueueRowSpec spec = queueRowSpec({.job = &job, .hasThumbnail = true});

    EXPECT_EQ(spec.statusText, row.statusText);
    EXPECT_EQ(spec.dotColor, row.dot);
    EXPECT_EQ(spec.showsExportedMark, row.exportedMark);
    EXPECT_EQ(spec.statusYieldsFirst, row.statusYieldsFirst);
    EXPECT_EQ(spec.name, "frame-07.tif");
    EXPECT_EQ(spec.selectText, kSelect);
}

// Progress values that no clamp to 0…1 handles properly by itself: comparisons with NaN are false,
// and converting NaN or infinity to an integer is undefined in C++.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// The export decides the text while it runs or once it has failed; a finished one is appended to
// the preview's text. The dot follows the preview throughout, so a converted frame whose export
// failed keeps its positive dot. Percentages are cut, not rounded: 0.999 reads 99%, so 100% can't
// appear early. Finite progress is clamped, 1.7 to 100% and -0.2 to 0%, but infinity reads 0%,
// which means finiteness has to be tested before the clamp.
INSTANTIATE_TEST_SUITE_P(
    States, QueueRowStatusTest,
    testing::Values(
        RowCase{"untouched", ConversionPreviewState::untouched(), ConversionExportState::notExported(), "Untouched",
                Palette::textTertiary, false, true},
        RowCase{"converting", ConversionPreviewState::converting(), ConversionExportState::notExported(),
                "Converting…", Palette::accent, false, true},
        RowCase{"converted", ConversionPreviewState::converted(), ConversionExportState::notExported(), "Converted",
                Palette::positive, false, true},
        RowCase{"failedPreviewHidesItsMessage", ConversionPreviewState::failed("decoder said no"),
                ConversionExportState::notExported(), "Failed", Palette::caution, false, true},
        RowCase{"adjustedAndExported", ConversionPreviewState::adjusted(),
                ConversionExportState::exported("/out/a.tif", std::nullopt), "Adjusted · Exported", Palette::accent,
                true, true},
        RowCase{"exportFailedKeepsThePreviewDot", ConversionPreviewState::converted(),
                ConversionExportState::failed("disk full"), "Export failed", Palette::positive, false, false},
        RowCase{"writingTruncatesThePercent", ConversionPreviewState::adjusted(),
                ConversionExportState::exporting(ExportStage::writing, 0.999), "Exporting: Writing file 99%…",
                Palette::accent, false, true},
        RowCase{"readingAtZero", ConversionPreviewState::untouched(),
                ConversionExportState::exporting(ExportStage::reading, 0), "Exporting: Reading original 0%…",
                Palette::textTertiary, false, true},
        RowCase{"progressPastTheEndReadsAHundred", ConversionPreviewState::converted(),
                ConversionExportState::exporting(ExportStage::rendering, 1.7), "Exporting: Rendering 100%…",
                Palette::positive, false, true},
        RowCase{"negativeProgressReadsZero", ConversionPreviewState::converted(),
                ConversionExportState::exporting(ExportStage::healing, -0.2), "Exporting: Healing 0%…",
                Palette::positive, false, true},
        RowCase{"notANumberReadsZero", ConversionPreviewState::converted(),
                ConversionExportState::exporting(ExportStage::denoising, nan), "Exporting: Denoising 0%…",
                Palette::positive, false, true},
        RowCase{"infinityReadsZero", ConversionPreviewState::converted(),
                ConversionExportState::exporting(ExportStage::sharpening, infinity), "Exporting: Sharpening 0%…",
                Palette::positive, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// `placeholder` is empty when the box must draw none. `boxTooltip` is a bare pointer, so whatever
// it points to must live until the tests have run.
struct PictureCase {
    const char* name;
    bool hasThumbnail;
    std::optional<Reason> reason;
    std::optional<QueueRowPlaceholder> placeholder;
    const char* boxTooltip;
};

// Expected placeholders: symbol, short label, long text. They are constants at namespace scope
// because the cases below keep c_str() pointers into their long texts, which would dangle if these
// were temporaries.
const QueueRowPlaceholder onlineOnly{
    "icloud.and.arrow.down", "Online only",
    "This file is online-only and has not been downloaded, so it has no thumbnail. Download it in File Manager, "
    "then drag it into the queue again."};
const QueueRowPlaceholder cantRead{
    "exclamationmark.triangle", "Can't read",
    "Quessel can't read this file: it may have moved, its drive may be disconnected, or access was not granted. "
    "Drag it into the queue again to retry."};
const QueueRowPlaceholder cantOpen{"exclamationmark.triangle", "Can't open",
                                   "This file could not be opened as an image, so it has no thumbnail."};

class QueueRowPictureTest : public testing::TestWithParam<PictureCase> {};

TEST_P(QueueRowPictureTest, PlaceholderOnlyWithoutAPictureAndTheReasonAlwaysTellsInTheBox)
{
    const PictureCase& row = GetParam();
    brisane::NegativeConversionJob job("/scans/frame-07.tif");
    const QueueRowSpec spec =
        queueRowSpec({.job = &job, .hasThumbnail = row.hasThumbnail, .thumbnailUnavailableReason = row.reason});
    EXPECT_EQ(spec.placeholder, row.placeholder);
    EXPECT_EQ(spec.boxTooltip, row.boxTooltip);
}

// Picture and reason are independent inputs. With neither, there is no placeholder and the box
// keeps the general tooltip. With both, the picture wins the box, but the tooltip still gives the
// reason's long text.
INSTANTIATE_TEST_SUITE_P(
    Pictures, QueueRowPictureTest,
    testing::Values(PictureCase{"pictureNoReason", true, std::nullopt, std::nullopt, kSelect},
                    PictureCase{"nothingShowsOnlyTheBackdrop", false, std::nullopt, std::nullopt, kSelect},
                    PictureCase{"onlineOnly", false, Reason::onlineOnly, onlineOnly, onlineOnly.longText.c_str()},
                    PictureCase{"unreadable", false, Reason::unreadable, cantRead, cantRead.longText.c_str()},
                    PictureCase{"decodeFailed", false, Reason::decodeFailed, cantOpen, cantOpen.longText.c_str()},
                    PictureCase{"pictureWithAReasonKeepsTheLongText", true, Reason::decodeFailed, std::nullopt,
                                cantOpen.longText.c_str()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QueueRowSpecTest, SelectionActiveOutlineAndBadge)
{
    brisane::NegativeConversionJob job("/scans/frame-07.tif");
    // Everything not named keeps its default, so this is a row that is neither active nor selected
    // and has no film base applied.
    const QueueRowSpec plain = queueRowSpec({.job = &job});
    EXPECT_EQ(plain.statusTextColor, Palette::textTertiary);
    EXPECT_EQ(plain.outlineWidth, 0);
    EXPECT_FALSE(plain.badge);

    // The markup in the base name is deliberate: it must reach the badge and its tooltip as typed,
    // neither stripped nor escaped.
    const QueueRowSpec active = queueRowSpec(
        {.job = &job, .isActive = true, .isSelected = true, .appliedBaseName = std::string("Portra <b>400</b>")});
    EXPECT_EQ(active.statusTextColor, Palette::textPrimary);
    EXPECT_EQ(active.outlineWidth, 1.5);
    // Ends the test when there is no badge, since the next lines dereference it.
    ASSERT_TRUE(active.badge);
    EXPECT_EQ(active.badge->text, "Portra <b>400</b>");
    EXPECT_EQ(active.badge->tooltip, "Applied film base: \"Portra <b>400</b>\"");
}

TEST(QueueRowSpecTest, MetricsFollowTheTextSize)
{
    struct Row {
        TextSizeStep step;
        double boxWidth, boxHeight, nameFont, smallFont, dot, badgeMaximum;
    };
    // Each step scales one set of base sizes. The rows fit a box of 64 by 48, fonts of 12 and 10,
    // a dot of 7 and a badge limit of 80, multiplied by 1.15, 1.3, 1.5 and 1.75. Small gives 64 ×
    // 1.15 = 73.6 and extra large 64 × 1.75 = 112. A changed base size therefore needs all four
    // rows updated.
    for (const Row& row : {Row{TextSizeStep::small, 73.6, 55.2, 13.8, 11.5, 8.05, 92},
                           Row{TextSizeStep::medium, 83.2, 62.4, 15.6, 13, 9.1, 104},
                           Row{TextSizeStep::large, 96, 72, 18, 15, 10.5, 120},
                           Row{TextSizeStep::extraLarge, 112, 84, 21, 17.5, 12.25, 140}}) {
        const QueueRowMetrics metrics = queueRowMetrics(row.step);
        SCOPED_TRACE(std::string(toString(row.step)));
        // Compared with a tolerance because products such as 64 × 1.15 have no exact binary value.
        EXPECT_NEAR(metrics.thumbnailWidth, row.boxWidth, 1e-9);
        EXPECT_NEAR(metrics.thumbnailHeight, row.boxHeight, 1e-9);
        EXPECT_NEAR(metrics.nameFontSize, row.nameFont, 1e-9);
        EXPECT_NEAR(metrics.smallFontSize, row.smallFont, 1e-9);
        EXPECT_NEAR(metrics.dotDiameter, row.dot, 1e-9);
        EXPECT_NEAR(metrics.badgeMaximumWidth, row.badgeMaximum, 1e-9);
    }
    // Padding and spacing scale by the same factors, so one step each is enough to pin them: 4 ×
    // 1.75 = 7 and 10 × 1.15 = 11.5.
    EXPECT_NEAR(queueRowMetrics(TextSizeStep::extraLarge).verticalPadding, 7, 1e-9);
    EXPECT_NEAR(queueRowMetrics(TextSizeStep::small).spacing, 11.5, 1e-9);
}

}  // namespace
}  // namespace quessel
