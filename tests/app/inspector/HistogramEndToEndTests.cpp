// The HISTOGRAM section in the real main window over the real model, loader and engine: after
// a small synthetic negative is converted the section shows the preview's histogram; another
// frame clears it until that frame's own histogram is published; an invalidation of the
// frame's derived state clears it too. A picture of the window is saved as
// screenshots/histogram-section.png.

#include <QCoreApplication>
#include <QDir>

#include <gtest/gtest.h>

#include "Brisane/engine/HistogramData.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/HistogramPlot.h"
#include "app/inspector/HistogramSection.h"
#include "app/inspector/InspectorView.h"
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

TEST(HistogramEndToEnd, TheSectionFollowsTheHistogramsTheRenderPublishes)
{
    test::TemporaryDirectory scans;
    const std::filesystem::path first = scans / "frame 1.tif";
    const std::filesystem::path second = scans / "frame 2.tif";
    test::writeSyntheticNegative(first);
    test::writeSyntheticNegative(second);
    test::RealWorkspaceSession session;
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

        brisane::NegativeConversionJob darker(first);
        darker.recipe.exposure = -1.5;  // a histogram of its own
        brisane::NegativeConversionJob plain(second);
        model.modifyJobs([&](auto& jobs) {
            jobs.push_back(darker);
            jobs.push_back(plain);
        });
        const auto settled = [&] { return !model.renderInFlight() && !model.isRendering(); };
        const auto shown = [&]() -> const std::optional<brisane::HistogramData>& {
            return inspector->histogramSection()->plot().data();
        };

        model.selectFrames({plain.id()});
        ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model.histogram().has_value(); }));
        QCoreApplication::processEvents();
        HistogramSection& section = *inspector->histogramSection();
        EXPECT_TRUE(section.isExpanded());
        EXPECT_TRUE(section.plotFrame().isVisible());
        ASSERT_TRUE(shown());
        EXPECT_EQ(*shown(), *model.histogram());
        EXPECT_EQ(shown()->sampleCount, test::syntheticNegativeWidth * test::syntheticNegativeHeight);
        const brisane::HistogramData plainHistogram = *shown();

        // Another frame: nothing until its own histogram comes.
        model.selectFrames({darker.id()});
        EXPECT_FALSE(inspector->histogramSection()->plot().data()) << "cleared at once";
        ASSERT_TRUE(scheduler.runUntil([&] { return settled() && model.histogram().has_value(); }));
        ASSERT_TRUE(inspector->histogramSection()->plot().data());
        EXPECT_EQ(*inspector->histogramSection()->plot().data(), *model.histogram());
        EXPECT_NE(*inspector->histogramSection()->plot().data(), plainHistogram);

        // A picture of the window with the section over the converted frame.
        QCoreApplication::processEvents();
        const test::ScreenshotFile picture("histogram-section.png");
        EXPECT_TRUE(window.grab().save(picture.path()));

        // The frame's derived state invalidated: the histogram goes with it.
        model.invalidateDerivedState(darker.id(), false);
        EXPECT_FALSE(inspector->histogramSection()->plot().data());
        ASSERT_TRUE(scheduler.runUntil(settled));
    }
    ASSERT_TRUE(scheduler.runUntil([&] { return !model.renderInFlight() && !model.isRendering(); }));
}

}  // namespace
}  // namespace quessel
