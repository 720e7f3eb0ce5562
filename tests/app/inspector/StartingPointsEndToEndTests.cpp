// The colour section's starting points and eyedropper in the real main window over the real
// model, loader and engine, on a small synthetic colour negative with a warm, green cast: Auto
// Neutral shows the spinner, then the model's message, and sets temperature and tint under its
// title; a Temperature drag turns the label to Custom; As Converted on a frame already as
// converted records nothing; the eyedropper arms and Done ends the tool. A black-and-white frame
// has no colour section and the model refuses the pick. A picture of the window with the
// eyedropper active is saved as screenshots/white-balance-eyedropper.png.

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/BorderlessMenuButton.h"
#include "app/inspector/ColorSectionControls.h"
#include "app/inspector/ColorStartingPointMenu.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/ProgressSpinner.h"
#include "app/inspector/SliderSection.h"
#include "app/inspector/ToneStartingPointRow.h"
#include "app/viewkit/TrackSlider.h"
#include "app/viewkit/WhiteBalancePickerButton.h"
#include "app/platform/TaskOwner.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WhiteBalanceEditScope.h"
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

void choose(BorderlessMenuButton& menu, const QString& title)
{
    for (QAction* action : menu.rebuildMenu().actions())
        if (action->text() == title) {
            action->trigger();
            return;
        }
    ADD_FAILURE() << "no entry " << title.toStdString();
}

TEST(StartingPointsEndToEnd, AutoNeutralTheEyedropperAndAsConvertedInTheRealWindow)
{
    test::TemporaryDirectory scans;
    const std::filesystem::path negative = scans / "negative.tif";
    test::writeSyntheticNegative(negative);
    auto host = std::make_shared<test::FakeModelHost>();
    test::RealWorkspaceSession session(host);
    WorkspaceModel& model = session.model();
    test::ManualScheduler& scheduler = session.scheduler;
    AppSettings& settings = session.settings;
    const auto settled = [&] {
        const auto& save = model.persistTask();
        const std::size_t waitingSave = save && !save->isDone() ? 1 : 0;
        return model.tasks().unfinishedTaskCount() == waitingSave && !model.renderInFlight() && !model.isRendering();
    };
    {
        WorkspaceView window(model, settings);
        window.resize(1480, 1000);
        window.show();
        scheduler.runUntilIdle();  // the launch's restore of an empty workspace
        InspectorView* inspector = window.findChild<InspectorView*>();
        ASSERT_NE(inspector, nullptr);

        brisane::NegativeConversionJob job(negative);
        const brisane::Uuid frame = job.id();
        job.recipe.filmType = brisane::FilmType::colorNegative;
        job.recipe.temperature = 30;  // a warm, green cast on the greys
        job.recipe.tint = -25;
        brisane::NegativeConversionJob blackAndWhite(negative);
        blackAndWhite.recipe.filmType = brisane::FilmType::blackAndWhite;
        const brisane::Uuid monochrome = blackAndWhite.id();
        model.modifyJobs([&](auto& jobs) {
            jobs.push_back(job);
            jobs.push_back(blackAndWhite);
        });
        model.selectFrames({frame});
        ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model.renderedPreviews().contains(frame); }));
        QCoreApplication::processEvents();

        SliderSection& colourSection = *inspector->colorSection();
        if (!colourSection.isExpanded())
            colourSection.toggle();
        ColorSectionControls& colour = *inspector->colorSectionControls();
        BorderlessMenuButton& menu = colour.startingPointMenu().menuButton();
        EXPECT_EQ(menu.text(), "Custom") << "a white balance of its own, never a starting point";

        // Auto Neutral: the spinner while it analyses, then the model's message and the solution.
        const std::size_t stepsBefore = model.undoStack().size();
        choose(menu, "Auto Neutral");
        EXPECT_TRUE(colour.spinner().isVisible());
        EXPECT_FALSE(menu.isEnabled());
        EXPECT_FALSE(colour.eyedropper().isEnabled());
        ASSERT_TRUE(scheduler.runUntil([&] { return settled() && !model.whiteBalanceSampling(); }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(colour.spinner().isVisible());
        EXPECT_TRUE(colour.messageLine().isVisible());
        EXPECT_EQ(colour.messageLine().text(), "Auto Neutral applied.");
        EXPECT_EQ(menu.text(), "Auto Neutral");
        EXPECT_TRUE(menu.isEnabled());
        const brisane::NegativeConversionRecipe& recipe = model.job(frame)->recipe;
        EXPECT_NE(recipe.temperature, 30);
        EXPECT_NE(recipe.tint, -25);
        EXPECT_EQ(model.undoStack().size(), stepsBefore + 1);
        EXPECT_EQ(colourSection.row("Temperature")->slider().value(), recipe.temperature);

        // Dragging Temperature afterwards makes the starting point custom.
        TrackSlider& temperature = colourSection.row("Temperature")->slider();
        const int y = temperature.height() / 2;
        QTest::mousePress(&temperature, Qt::LeftButton, {}, QPoint(temperature.width() / 2, y));
        for (int x = temperature.width() / 2; x <= temperature.width() * 3 / 4; x += 6)
            QTest::mouseMove(&temperature, QPoint(x, y));
        QTest::mouseRelease(&temperature, Qt::LeftButton, {}, QPoint(temperature.width() * 3 / 4, y));
        EXPECT_EQ(menu.text(), "Custom");
        EXPECT_EQ(model.job(frame)->recipe.qsColorStartingPointID, "custom");

        // As Converted once is a step; on a frame already as converted it records nothing.
        choose(menu, "As Converted");
        EXPECT_EQ(menu.text(), "As Converted");
        const std::size_t afterAsConverted = model.undoStack().size();
        choose(menu, "As Converted");
        EXPECT_EQ(model.undoStack().size(), afterAsConverted);

        // The eyedropper arms the frame's pick; a picture of it; Done ends the tool.
        ASSERT_TRUE(scheduler.runUntil(settled));
        QTest::mouseClick(&colour.eyedropper(), Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(model.activeTool(), WorkspaceModel::Tool::whiteBalance);
        EXPECT_TRUE(colour.eyedropper().isSelected());
        EXPECT_TRUE(colour.doneButton().isVisible());
        ASSERT_TRUE(scheduler.runUntil(settled));
        QCoreApplication::processEvents();
        const test::ScreenshotFile picture("white-balance-eyedropper.png");
        EXPECT_TRUE(window.grab().save(picture.path()));
        QTest::mouseClick(&colour.doneButton(), Qt::LeftButton);
        EXPECT_EQ(model.activeTool(), std::nullopt);
        EXPECT_FALSE(colour.eyedropper().isSelected());

        // A black-and-white frame: no colour section, and the model refuses the pick.
        model.selectFrames({monochrome});
        ASSERT_TRUE(scheduler.runUntil(settled));
        QCoreApplication::processEvents();
        EXPECT_FALSE(inspector->slot(InspectorSlot::color).isVisible());
        model.beginWhiteBalancePick(WhiteBalanceEditScope::global());
        EXPECT_EQ(model.activeTool(), std::nullopt);
        EXPECT_EQ(model.whiteBalanceTarget(), std::nullopt);
    }
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.renderInFlight() && !model.isRendering(); }));
}

}  // namespace
}  // namespace quessel
