// The Export section: the Size and Format summaries of what the export sheet would start with
// (Qt-free), the frame's last-export line in the inspector, and revealing the exported file
// through the model's host.

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>
#include <QPushButton>
#include <functional>

#include "Brisane/model/ConversionExportState.h"
#include "app/viewkit/CollapsibleSection.h"
#include "app/inspector/ConversionMenuRow.h"
#include "app/inspector/ExportSection.h"
#include "app/inspector/ExportSummaries.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/AppSettingsTypes.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "shell/ShellTestBench.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using ExportState = brisane::ConversionExportState;
using Format = CustomExportOptions::Format;

// Checks the export texts at two levels. The first two tests call the plain functions that turn a
// sheet state or an export state into a summary, a failure or a file. The others use a real
// inspector with one selected frame and its Export section open: they change the settings or the
// job's export state and read what the rows, the failure line and the buttons show. Clicks are
// followed to their effect, either the paths recorded by the bench's host or the sheet seed in the
// model.
TEST(ExportSummariesTest, TheSizeSummaryNamesTheChoiceAndItsLongEdge)
{
    struct Case {
        const char* choice;
        std::int64_t longEdge;
        const char* summary;
    };
    // The pixel count appears only for a known choice with a long edge above zero: 1 is shown,
    // while 0 and -5 leave just the name. An unknown choice such as huge falls back to Original
    // and its 4000 is dropped.
    const Case cases[] = {
        {"original", 0, "Original"},          {"medium", 3000, "Medium (3000 px)"}, {"small", 1600, "Small (1600 px)"},
        {"large", 4000, "Large (4000 px)"},   {"huge", 4000, "Original"},           {"", 0, "Original"},
        {"medium", 0, "Medium"},              {"small", -5, "Small"},               {"large", 1, "Large (1 px)"},
    };
    for (const Case& c : cases) {
        ExportSheetInitialState state;
        state.sizeChoiceRaw = c.choice;
        state.longEdge = c.longEdge;
        EXPECT_EQ(exportSizeSummary(state), c.summary) << c.choice << " " << c.longEdge;
    }
    EXPECT_EQ(exportFormatSummary(Format::jpeg), "JPEG");
    EXPECT_EQ(exportFormatSummary(Format::tiff16), "16-bit TIFF");
    EXPECT_EQ(exportFormatSummary(Format::dng), "DNG");
}

TEST(ExportSummariesTest, TheLastExportLineShowsAFailureOrTheFileToReveal)
{
    struct Case {
        const char* what;
        ExportState state;
        std::optional<std::string> failure;
        std::optional<fs::path> file;
    };
    // With both files present the first one, a.tif, is offered, and the JPEG is offered only when
    // it stands alone. An export that names no file gives the same empty line as a frame that was
    // never exported.
    const Case cases[] = {
        {"never exported", ExportState::notExported(), std::nullopt, std::nullopt},
        {"exporting", ExportState::exporting(brisane::ExportStage::reading, 0.5), std::nullopt, std::nullopt},
        {"failed", ExportState::failed("The disk is full."), "The disk is full.", std::nullopt},
        {"both files", ExportState::exported(fs::path("/out/a.tif"), fs::path("/out/a.jpg")), std::nullopt,
         fs::path("/out/a.tif")},
        {"only the JPEG", ExportState::exported(std::nullopt, fs::path("/out/a.jpg")), std::nullopt,
         fs::path("/out/a.jpg")},
        {"no file named", ExportState::exported(std::nullopt, std::nullopt), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Both fields are compared in every case, so a failure that also offered a file, or the
        // reverse, would be caught.
        const LastExportLine line = lastExportLine(c.state);
        EXPECT_EQ(line.failure, c.failure) << c.what;
        EXPECT_EQ(line.exportedFile, c.file) << c.what;
    }
}

class ExportSectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.workspace.makeModel();
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        view.resize(340, 1600);
        // A Qt widget reports itself visible only when all its ancestors are, so the visibility
        // checks below need the view shown and the section expanded.
        view.show();
        // toggle() flips the state, so calling it on a section that is already open would close
        // it.
        if (!view.exportFrame()->isExpanded())
            view.exportFrame()->toggle();
    }

    WorkspaceModel& model() { return bench.model(); }
    ExportSection& section() { return *view.exportSection(); }
    // Writes to the first job, which is the fixture's frame because SetUp adds it to a fresh
    // model. The state is taken by value and moved into the job.
    void setExportState(ExportState state)
    {
        model().modifyJobs([&](auto& jobs) { jobs[0].exportState = std::move(state); });
    }

    // Declared before the view, which is built from the bench's model and settings and has to be
    // destroyed first.
    test::ShellTestBench bench;
    InspectorView view{bench.model(), bench.settings, makeMaskingPanel};
    brisane::Uuid frame;
};

TEST_F(ExportSectionTest, TheSummariesFollowTheSettingsAndNoLineShowsBeforeAnExport)
{
    EXPECT_EQ(view.exportFrame()->title(), "EXPORT");
    EXPECT_EQ(section().sizeRow().valueText(), "Original");
    EXPECT_EQ(section().formatRow().valueText(), "JPEG");
    EXPECT_FALSE(section().failureLine().isVisible());
    EXPECT_FALSE(section().exportedFileButton().isVisible());

    // With no remembered choice yet, the row follows the default preset and takes its pixel count
    // from that preset's own setting.
    bench.settings.setExportMediumLongEdge(3000);
    bench.settings.setExportDefaultSize(ExportSizePreset::medium);
    EXPECT_EQ(section().sizeRow().valueText(), "Medium (3000 px)");
    bench.settings.setExportLastFormat(Format::dng);
    // The medium default of 3000 is still set here, so the row can only read Large (4000 px) if
    // the last used values take precedence over it.
    bench.settings.setExportLastSizeChoice("large");
    bench.settings.setExportLastLongEdge(4000);
    EXPECT_EQ(section().sizeRow().valueText(), "Large (4000 px)") << "the remembered choices win";
    EXPECT_EQ(section().formatRow().valueText(), "DNG");
}

TEST_F(ExportSectionTest, AFailedExportShowsItsMessageInAmber)
{
    // The message contains tags on purpose. Read as rich text they would vanish and turn the file
    // name bold, so the label must be plain text and show them as typed.
    setExportState(ExportState::failed("Quessel could not write <b>a.jpg</b>."));
    ASSERT_TRUE(section().failureLine().isVisible());
    EXPECT_EQ(section().failureLine().text(), "Quessel could not write <b>a.jpg</b>.");
    EXPECT_EQ(section().failureLine().textFormat(), Qt::PlainText);
    EXPECT_EQ(section().failureLine().palette().color(QPalette::WindowText), toQColor(Palette::caution));
    EXPECT_FALSE(section().exportedFileButton().isVisible());
}

TEST_F(ExportSectionTest, AnExportedFileIsAButtonThatRevealsItThroughTheHost)
{
    // A running export must not offer a file yet; the button appears only with the finished state
    // set next.
    setExportState(ExportState::exporting(brisane::ExportStage::reading, 0.3));
    EXPECT_FALSE(section().exportedFileButton().isVisible());
    setExportState(ExportState::exported(std::nullopt, fs::path("/out/roll 1/a_positive.jpg")));
    ExportedFileButton& button = section().exportedFileButton();
    ASSERT_TRUE(button.isVisible());
    EXPECT_FALSE(section().failureLine().isVisible());
    // The button and its accessible name carry only the file name, while the tooltip gives the
    // full path. The space in the folder name has to come through unchanged.
    EXPECT_EQ(button.fullText(), "Exported: a_positive.jpg");
    EXPECT_EQ(button.toolTip(), "Show /out/roll 1/a_positive.jpg in File Manager");
    EXPECT_EQ(button.accessibleName(), "Show the exported file a_positive.jpg in File Manager");
    QTest::mouseClick(&button, Qt::LeftButton);
    // The size is asserted before the first entry is read. One click must lead to one reveal call
    // holding just this path.
    ASSERT_EQ(bench.workspace.host->revealed.size(), 1u);
    EXPECT_EQ(bench.workspace.host->revealed[0], std::vector<fs::path>{"/out/roll 1/a_positive.jpg"});
}

TEST_F(ExportSectionTest, ALongNameIsElidedInItsMiddle)
{
    // With 120 letters the name cannot fit in a view 340 pixels wide, so some of it has to be cut.
    setExportState(ExportState::exported(fs::path("/out/" + std::string(120, 'x') + "_end.tif"), std::nullopt));
    ExportedFileButton& button = section().exportedFileButton();
    // Lets pending layout events run, since the text that fits depends on the width the button has
    // been given.
    QCoreApplication::processEvents();
    const QString shown = button.shownText();
    EXPECT_TRUE(shown.startsWith("Exported: ")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("_end.tif")) << shown.toStdString();
    // U+2026 is the ellipsis character. Together with the two checks above it shows that the cut
    // falls inside the name, leaving the prefix and the file extension readable.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
}

TEST_F(ExportSectionTest, ExportItemsOpensTheSheetForThisFrameUnlessAnExportOrApplyIsInTheWay)
{
    QPushButton& button = section().exportItemsButton();
    EXPECT_EQ(button.text(), "Export Items\u2026");
    EXPECT_EQ(button.toolTip(),
              "Open the export dialog to choose which images go out, and their size, format, and quality");
    // A second frame is added but not selected, so the seed checked below would show it if the
    // sheet were opened for more than the current frame.
    bench.workspace.addFrame("/scans/b.tif");
    ASSERT_TRUE(button.isEnabled());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(model().exportItemsSheetSeed(), (std::optional{WorkspaceModel::FrameIDList{frame}}));

    struct Case {
        const char* what;
        std::function<void()> enter;
        std::function<void()> leave;
    };
    // Each case is entered and then left again, which shows that the button recovers as soon as
    // the obstacle goes and that the next case starts clean. The running export count blocks the
    // button even though this frame's own state is not exporting.
    const Case cases[] = {
        {"this frame exports", [&] { setExportState(ExportState::exporting(brisane::ExportStage::reading, 0.3)); },
         [&] { setExportState(ExportState::notExported()); }},
        {"an export runs", [&] { model().setActiveExportOperationCount(1); },
         [&] { model().setActiveExportOperationCount(0); }},
        {"a quit waits", [&] { model().setDeferredTerminationRequested(true); },
         [&] { model().setDeferredTerminationRequested(false); }},
        {"a film base is applied", [&] { model().setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{0, 2}); },
         [&] { model().setFilmBaseApplyProgress(std::nullopt); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.enter();
        // No refresh is asked for between the change and the check, so the button has to follow
        // the model's change by itself.
        EXPECT_FALSE(button.isEnabled());
        c.leave();
        EXPECT_TRUE(button.isEnabled());
    }
}

}  // namespace
}  // namespace quessel
