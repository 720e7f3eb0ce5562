// Colour grading in the real main window over the real model, loader and engine: a small
// synthetic negative the test writes is converted as a colour negative; dragging the
// highlights wheel renders the canvas preview again, warmer, as one undo step; a double-click
// on the Blending name restores its default as a step of its own. The section's picture is
// saved as screenshots/color-grading.png.

#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/canvas/FittedCanvas.h"
#include "app/viewkit/ColorGradeWheel.h"
#include "app/viewkit/ColorGradeWheelDisc.h"
#include "app/viewkit/ColorGradingControls.h"
#include "app/inspector/ColorGradingSection.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/SliderRow.h"
#include "app/viewkit/TrackSlider.h"
#include "app/shell/WorkspaceView.h"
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

// Red less blue over the middle of the canvas as it is drawn: larger when warmer.
int warmthOnCanvas(FittedCanvas& canvas)
{
    const QImage drawn = canvas.grab().toImage();
    const QRect image = canvas.imageRect().toAlignedRect().intersected(drawn.rect());
    long long warmth = 0;
    int counted = 0;
    for (int y = image.top() + image.height() / 4; y < image.bottom() - image.height() / 4; y += 3)
        for (int x = image.left() + image.width() / 4; x < image.right() - image.width() / 4; x += 3) {
            const QColor colour = drawn.pixelColor(x, y);
            warmth += colour.red() - colour.blue();
            ++counted;
        }
    return counted ? int(warmth / counted) : 0;
}

TEST(ColorGradingEndToEnd, TheHighlightsWheelRendersTheCanvasAgainAsOneStepAndBlendingResetsAsItsOwn)
{
    test::TemporaryDirectory scans;
    const std::filesystem::path negative = scans / "negative.tif";
    test::writeSyntheticNegative(negative);
    auto host = std::make_shared<test::FakeModelHost>();
    test::RealWorkspaceSession session(host);
    WorkspaceModel& model = session.model();
    test::ManualScheduler& scheduler = session.scheduler;
    AppSettings& settings = session.settings;
    {
        WorkspaceView window(model, settings);
        window.resize(1480, 1000);
        window.show();
        scheduler.runUntilIdle();  // the launch's restore of an empty workspace
        InspectorView* inspector = window.findChild<InspectorView*>();
        FittedCanvas* canvas = window.findChild<FittedCanvas*>();
        ASSERT_NE(inspector, nullptr);
        ASSERT_NE(canvas, nullptr);

        brisane::NegativeConversionJob job(negative);
        job.recipe.filmType = brisane::FilmType::colorNegative;
        const brisane::Uuid frame = job.id();
        model.modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        model.selectFrames({frame});
        const auto settled = [&] { return !model.renderInFlight() && !model.isRendering(); };
        ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model.renderedPreviews().contains(frame); }));
        QCoreApplication::processEvents();
        ASSERT_TRUE(inspector->slot(InspectorSlot::colorGrading).isVisible());
        ColorGradingSection& section = *inspector->colorGradingSection();
        if (!section.isExpanded())
            section.toggle();
        QCoreApplication::processEvents();
        const int warmthBefore = warmthOnCanvas(*canvas);
        const std::size_t stepsBefore = model.undoStack().size();

        // Drag the highlights wheel from its centre out to orange at 80 %.
        ColorGradeWheelDisc& disc = section.controls().wheel(ColorGradeWheelChannel::highlights).disc();
        const double c = disc.diameter() / 2;
        const double reach = (c - 7) * 0.8;
        const double angle = 30 * M_PI / 180;
        QTest::mousePress(&disc, Qt::LeftButton, {}, QPoint(int(c), int(c)));
        for (int step = 1; step <= 8; ++step) {
            const double r = reach * step / 8;
            QTest::mouseMove(&disc, QPoint(int(std::lround(c + r * std::cos(angle))),
                                           int(std::lround(c - r * std::sin(angle)))));
        }
        QTest::mouseRelease(&disc, Qt::LeftButton, {},
                            QPoint(int(std::lround(c + reach * std::cos(angle))), int(std::lround(c - reach * std::sin(angle)))));
        EXPECT_EQ(model.interactiveSliderStreamCount(), 0);
        EXPECT_NEAR(model.job(frame)->recipe.gradeHighlightsHue, 30, 2);
        EXPECT_NEAR(model.job(frame)->recipe.gradeHighlightsAmount, 80, 2);
        EXPECT_EQ(model.undoStack().size(), stepsBefore + 1);
        ASSERT_TRUE(scheduler.runUntil([&] {
            QCoreApplication::processEvents();
            return settled() && warmthOnCanvas(*canvas) > warmthBefore + 2;
        })) << "the canvas shows the graded preview";

        // A double-click on the Blending name restores 50 as its own step.
        SliderRow& blending = section.controls().blendingRow();
        blending.slider().onValueChosen(20);
        ASSERT_EQ(model.job(frame)->recipe.gradeBlending, 20);
        const std::size_t stepsBeforeReset = model.undoStack().size();
        QTest::mouseDClick(&blending.nameLabel(), Qt::LeftButton);
        EXPECT_EQ(model.job(frame)->recipe.gradeBlending, 50);
        EXPECT_EQ(model.undoStack().size(), stepsBeforeReset + 1);
        model.undoOrRedo(false);
        EXPECT_EQ(model.job(frame)->recipe.gradeBlending, 20);
        EXPECT_NEAR(model.job(frame)->recipe.gradeHighlightsAmount, 80, 2) << "the drag is a step of its own";

        ASSERT_TRUE(scheduler.runUntil(settled));
        QCoreApplication::processEvents();
        const test::ScreenshotFile picture("color-grading.png");
        EXPECT_TRUE(window.grab().save(picture.path()));
    }
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.renderInFlight() && !model.isRendering(); }));
}

}  // namespace
}  // namespace quessel
