// The inspector's sections in the real main window over the real model, loader and engine: a
// small synthetic negative the test writes is converted; an Exposure drag in the inspector
// renders the preview again as one undo step; a film type chosen in the Conversion section
// makes the frame analysed again and shows or hides the colour-only rows; Open Positive writes
// the frame's master and the Export section shows it as the last export. A picture of the
// window with every section open (colour grading in its overview) is saved as
// screenshots/inspector-sections.png, the whole section column as inspector-section-column.png.

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/CollapsibleSection.h"
#include "app/inspector/ColorGradingSection.h"
#include "app/inspector/ConversionMenuRow.h"
#include "app/inspector/ConversionSection.h"
#include "app/inspector/ExportSection.h"
#include "app/inspector/InspectorView.h"
#include "app/inspector/SliderSection.h"
#include "app/viewkit/TrackSlider.h"
#include "app/platform/TaskOwner.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/AppSettings.h"
#include "support/ManualScheduler.h"
#include "support/ScreenshotFile.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/RealWorkspaceSession.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

void chooseFromMenu(const ConversionMenuRow& row, const QString& title)
{
    std::unique_ptr<QMenu> menu(row.makeMenu(nullptr));
    // Each title as Qt shows it: its icon text drops the mnemonic markers ("&&" shows "&").
    for (QAction* action : menu->actions())
        if (action->iconText() == title)
            action->trigger();
}

int greenAtCentre(const brisane::Image& image)
{
    return image.row(image.height() / 2)[(image.width() / 2) * image.channels() + 1];
}

TEST(InspectorEndToEnd, SlidersAndTheFilmTypeDriveTheRealModelAndEngine)
{
    test::TemporaryDirectory scans;
    const std::filesystem::path negative = scans / "negative.tif";
    test::writeSyntheticNegative(negative);
    auto host = std::make_shared<test::FakeModelHost>();
    test::TemporaryDirectory exports;
    host->writableDestination = exports.path();
    test::RealWorkspaceSession session(host);
    WorkspaceModel& model = session.model();
    test::ManualScheduler& scheduler = session.scheduler;
    AppSettings& settings = session.settings;
    {
        WorkspaceView window(model, settings);
        window.resize(1480, 900);
        window.show();
        scheduler.runUntilIdle();  // the launch's restore of an empty workspace
        InspectorView* inspector = window.findChild<InspectorView*>();
        ASSERT_NE(inspector, nullptr);

        brisane::NegativeConversionJob job(negative);
        const brisane::Uuid frame = job.id();
        model.modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        model.selectFrames({frame});
        const auto settled = [&] { return !model.renderInFlight() && !model.isRendering(); };
        ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model.renderedPreviews().contains(frame); }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(inspector->sectionColumn().isVisible());

        // An Exposure drag: one undo step, and the preview rendered again, brighter.
        SliderSection& tone = *inspector->toneSection();
        if (!tone.isExpanded())
            tone.toggle();
        const int before = greenAtCentre(model.renderedPreviews().at(frame));
        TrackSlider& exposure = tone.row("Exposure")->slider();
        const int y = exposure.height() / 2;
        QTest::mousePress(&exposure, Qt::LeftButton, {}, QPoint(exposure.width() / 2, y));
        for (int x = exposure.width() / 2; x <= exposure.width() * 5 / 8; x += 4)
            QTest::mouseMove(&exposure, QPoint(x, y));
        QTest::mouseRelease(&exposure, Qt::LeftButton, {}, QPoint(exposure.width() * 5 / 8, y));
        EXPECT_GT(model.job(frame)->recipe.exposure, 0.5);
        EXPECT_EQ(model.undoStack().size(), 1u);
        EXPECT_EQ(model.interactiveSliderStreamCount(), 0);
        ASSERT_TRUE(scheduler.runUntil(
            [&] { return settled() && greenAtCentre(model.renderedPreviews().at(frame)) > before; }));

        // The film type: each choice drops the analysis and the frame is analysed again.
        ConversionSection& conversion = *inspector->conversionSection();
        if (!inspector->conversionFrame()->isExpanded())
            inspector->conversionFrame()->toggle();
        SliderSection& presence = *inspector->presenceSection();
        struct Choice {
            const char* title;
            bool colour;
        };
        for (const Choice& choice : {Choice{"Black & White", false}, Choice{"Color Negative", true}}) {
            chooseFromMenu(conversion.filmTypeRow(), choice.title);
            EXPECT_FALSE(model.analyses().contains(frame)) << choice.title;
            ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model.analyses().contains(frame); }))
                << choice.title;
            QCoreApplication::processEvents();
            EXPECT_EQ(inspector->slot(InspectorSlot::color).isVisible(), choice.colour) << choice.title;
            EXPECT_EQ(!presence.row("Vibrance")->isHidden(), choice.colour) << choice.title;
            EXPECT_EQ(conversion.profileRow().isVisible(), choice.colour) << choice.title;
        }

        // Open Positive writes the frame's master; the Export section shows it as its last export.
        (void)model.tasks().start(model.openPositives({frame}, std::nullopt));
        using Exported = brisane::ConversionExportState::Exported;
        ASSERT_TRUE(scheduler.runUntil([&] {
            return model.activeExportOperationCount() == 0 && model.job(frame)->exportState.is<Exported>();
        }));
        QCoreApplication::processEvents();
        if (!inspector->exportFrame()->isExpanded())
            inspector->exportFrame()->toggle();
        ExportedFileButton& exported = inspector->exportSection()->exportedFileButton();
        EXPECT_TRUE(exported.isVisible());
        ASSERT_TRUE(model.job(frame)->exportState.get<Exported>()->masterURL);
        const std::filesystem::path written = *model.job(frame)->exportState.get<Exported>()->masterURL;
        EXPECT_TRUE(std::filesystem::exists(written));
        EXPECT_EQ(exported.fullText(), "Exported: " + QString::fromStdString(written.filename().string()));
        EXPECT_EQ(host->opened.size(), 1u) << "the master opened in its default application";

        // A picture of the window with every section open beside the converted frame.
        for (CollapsibleSection* section :
             {static_cast<CollapsibleSection*>(inspector->colorSection()), static_cast<CollapsibleSection*>(&presence),
              static_cast<CollapsibleSection*>(inspector->colorGradingSection()), inspector->exportFrame()})
            if (!section->isExpanded())
                section->toggle();
        QCoreApplication::processEvents();
        const test::ScreenshotFile picture("inspector-sections.png");
        EXPECT_TRUE(window.grab().save(picture.path()));
        const test::ScreenshotFile column("inspector-section-column.png");
        EXPECT_TRUE(inspector->sectionColumn().grab().save(column.path()));
    }
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.renderInFlight() && !model.isRendering(); }));
}

}  // namespace
}  // namespace quessel
