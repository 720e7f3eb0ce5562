// Picking the film base in the real main window over the real model, loader and engine: Pick
// Film Base in the inspector enters the tool and shows the negative with the film-base layer and
// its hint; a box dragged over the unexposed border is measured, committed and confirmed in the
// hint bar and the inspector, whose readout shows the sample; Done shows the positive again. A
// picture of the window with the tool active is saved as screenshots/film-base-tool.png.

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/canvas/CanvasHintBar.h"
#include "app/canvas/FilmBaseLayer.h"
#include "app/canvas/PreviewView.h"
#include "app/viewkit/CollapsibleSection.h"
#include "app/inspector/ConversionSection.h"
#include "app/inspector/FilmBaseControls.h"
#include "app/inspector/InspectorView.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/persistence/AppSettings.h"
#include "support/ManualScheduler.h"
#include "support/ScreenshotFile.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/RealWorkspaceSession.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;

// Follows one pick from the button to the stored sample and back to the positive. The frame is
// loaded and rendered first, the tool then switches the preview to the negative, and a mouse drag
// on the layer starts the measurement. Between the steps the test runs the scheduler until a
// condition holds and then processes Qt's events, so the widgets are read after the model has
// finished. The window lives in an inner block and is destroyed before the session.
TEST(FilmBaseEndToEnd, APickOnTheCanvasIsMeasuredCommittedAndShown)
{
    // Declared before the session and so destroyed after it: the directory of the negative
    // outlives the model that loads from it.
    test::TemporaryDirectory scans;
    const std::filesystem::path negative = scans / "negative.tif";
    test::writeSyntheticNegative(negative);
    test::RealWorkspaceSession session;
    WorkspaceModel& model = session.model();
    test::ManualScheduler& scheduler = session.scheduler;
    AppSettings& settings = session.settings;
    // Both flags have to be down before the preview counts as finished.
    const auto settled = [&] { return !model.renderInFlight() && !model.isRendering(); };
    {
        WorkspaceView window(model, settings);
        window.resize(1480, 900);
        window.show();
        scheduler.runUntilIdle();
        auto* inspector = window.findChild<InspectorView*>();
        auto* preview = window.findChild<PreviewView*>();
        auto* layer = window.findChild<FilmBaseLayer*>();
        // The three widgets are found by type, and findChild returns null when there is none, so
        // this stops the test before they are used.
        ASSERT_TRUE(inspector && preview && layer);

        brisane::NegativeConversionJob job(negative);
        const brisane::Uuid frame = job.id();
        model.modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        model.selectFrames({frame});
        // Waiting for settled() alone could end before the first render has begun; asking for the
        // frame's preview as well rules that out.
        ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model.renderedPreviews().contains(frame); }));
        QCoreApplication::processEvents();

        FilmBaseControls& controls = inspector->conversionSection()->filmBaseGroup();
        controls.pickButton().click();
        // Entering the tool changes the preview from positive to negative, and the layer is read
        // once that has settled.
        ASSERT_TRUE(scheduler.runUntil(settled));
        QCoreApplication::processEvents();
        EXPECT_EQ(model.previewMode(), WorkspaceModel::PreviewMode::negative);
        ASSERT_TRUE(layer->isVisible());
        // An ASSERT, because the first label is indexed on the next line.
        ASSERT_EQ(preview->hintBar().labels().size(), 1u);
        EXPECT_EQ(preview->hintBar().labels()[0]->text(), "Drag over a clean, even patch of clear unexposed film");

        // Over the unexposed band along the bottom of the frame.
        const QRectF image = layer->imageRect();
        // Turns fractions of the shown image into a point on the layer. With an image 1000 by 600
        // at (20, 10), at(0.1, 0.88) is (120, 538).
        const auto at = [&](double fx, double fy) {
            return QPointF(image.left() + fx * image.width(), image.top() + fy * image.height()).toPoint();
        };
        // The drag spans 35% of the width and 10% of the height, from 0.88 to 0.98 down the image,
        // which keeps the box within the band at the bottom.
        QTest::mousePress(layer, Qt::LeftButton, {}, at(0.1, 0.88));
        QTest::mouseMove(layer, at(0.3, 0.93));
        QTest::mouseMove(layer, at(0.45, 0.98));
        QTest::mouseRelease(layer, Qt::LeftButton, {}, at(0.45, 0.98));
        // The release has started the measurement, but the scheduler has not been run since, so
        // the measuring state can still be seen here.
        EXPECT_TRUE(model.filmBaseSampling());
        EXPECT_EQ(preview->hintBar().labels()[0]->text(), "Measuring film base…");
        ASSERT_TRUE(scheduler.runUntil([&] { return !model.filmBaseSampling(); }));
        // Moves the clock on, so work put off by up to a second comes due before the wait for the
        // preview.
        scheduler.advance(1s);
        ASSERT_TRUE(scheduler.runUntil(settled));
        QCoreApplication::processEvents();

        // On failure the model's own message is printed, which tells why the patch was refused.
        ASSERT_TRUE(model.job(frame)->recipe.filmBaseSample) << model.filmBaseSampleMessage().value_or("");
        const QString message = QString::fromStdString(model.filmBaseSampleMessage().value_or(""));
        // Either of two messages may follow a stored sample; the test accepts both and then checks
        // that the hint bar and the inspector show the same one.
        EXPECT_TRUE(message.startsWith("Manual film base accepted.") || message.startsWith("The film-base and image"))
            << message.toStdString();
        EXPECT_EQ(preview->hintBar().labels()[0]->text(), message);
        EXPECT_EQ(controls.messageLine().text(), message);
        EXPECT_EQ(controls.readoutTitle().text(), "Film base: Manual, Auto-anchored");
        EXPECT_TRUE(controls.readoutValues().text().startsWith("R "));
        EXPECT_EQ(controls.pickButton().text(), "Pick Again");
        EXPECT_TRUE(layer->sampleBox());

        const test::ScreenshotFile picture("film-base-tool.png");
        // Taken before Done is clicked, while the layer and its hint are still showing.
        EXPECT_TRUE(window.grab().save(picture.path()));

        controls.doneButton().click();
        EXPECT_FALSE(model.activeTool());
        EXPECT_EQ(model.previewMode(), WorkspaceModel::PreviewMode::positive);
        EXPECT_FALSE(layer->isVisible());
        EXPECT_FALSE(preview->hintBar().isVisible());
    }
    // The window is gone by now. What its last change of preview mode started is run to its end
    // before the session is destroyed.
    ASSERT_TRUE(scheduler.runUntil(settled));
}

}  // namespace
}  // namespace quessel
