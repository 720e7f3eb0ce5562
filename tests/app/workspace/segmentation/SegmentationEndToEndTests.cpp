// Segmentation end to end with the library's loader and engine: a frame with a subject layer
// renders once without its mask, the segmentation task runs on the lane, publishes and asks for a
// render, and the next preview shows the layer where the detector found the subject. With the
// library's own segmentation and no model files the layer has no effect and the renders stop.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/services/LibrarySegmentation.h"
#include "support/workspace/LibraryEngineModel.h"
#include "support/workspace/RenderRequestCounter.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"
#include "SegmentationPassFixtures.h"

namespace quessel::test {
namespace {

using namespace std::chrono_literals;

// The mean green of a band of columns of the preview, a tenth of its width wide.
double meanGreen(const brisane::Image& preview, double fromX)
{
    const int x0 = int(fromX * preview.width());
    const int x1 = x0 + std::max(1, preview.width() / 10);
    double sum = 0;
    int count = 0;
    for (int y = 0; y < preview.height(); ++y)
        for (int x = x0; x < x1; ++x) {
            sum += preview.row(y)[std::size_t(x) * preview.channels() + 1];
            ++count;
        }
    return sum / count;
}

class SegmentationEndToEnd : public testing::Test {
protected:
    void open(std::shared_ptr<SegmentationPort> segmentation)
    {
        services = std::make_unique<LibraryEngineModel>(std::move(segmentation));
        writeSyntheticNegative(scans / "negative.tif");
        frame = services->addFrame(scans / "negative.tif");
        brisane::MaskLayer layer;
        layer.name = "Subject";
        layer.components = {brisane::MaskComponent(brisane::MaskKind::subject)};
        layer.exposure = 1.5;
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.maskLayers = {layer}; });
        connection = QObject::connect(&model().notifier(), &WorkspaceModelNotifier::propertyChanged,
                                      [this](WorkspaceProperty property) {
                                          if (property == WorkspaceProperty::renderedPreviews
                                              && model().renderedPreviews().contains(frame))
                                              previews.push_back(model().renderedPreviews().at(frame));
                                      });
        model().selectFrames({frame});
    }
    ~SegmentationEndToEnd() override
    {
        QObject::disconnect(connection);
        services.reset();
    }
    WorkspaceModel& model() { return *services->model; }
    // Runs until the renders and the segmentation have ended, then lets the progress end.
    bool settle()
    {
        if (!services->scheduler.runUntil([&] {
                return !model().renderInFlight() && !model().isRendering() && !model().segmentationRunning()
                       && previews.size() >= 2;
            }))
            return false;
        services->scheduler.advance(1s);
        return services->settle();
    }

    TemporaryDirectory scans;
    std::unique_ptr<LibraryEngineModel> services;
    brisane::Uuid frame;
    QMetaObject::Connection connection;
    std::vector<brisane::Image> previews;
};

TEST_F(SegmentationEndToEnd, TheSubjectFoundOnTheLeftBrightensTheLeftOfTheNextPreview)
{
    auto fake = std::make_shared<FakeSegmentation>();
    fake->foreground = analysisOfColumns({0, 1});  // the left half
    open(fake);
    ASSERT_TRUE(settle());

    EXPECT_EQ(fake->calls("foreground"), 1u);
    ASSERT_EQ(previews.size(), 2u) << "once without the mask, once with it";
    EXPECT_GT(meanGreen(previews[1], 0.1), meanGreen(previews[0], 0.1) + 10) << "left: brighter";
    EXPECT_NEAR(meanGreen(previews[1], 0.8), meanGreen(previews[0], 0.8), 2) << "right: unchanged";
    EXPECT_FALSE(model().segmentationRunning());
    EXPECT_FALSE(model().segmentationTask());
    EXPECT_FALSE(model().sceneAnalysisProgress());
    ASSERT_EQ(fake->detectorInputs().size(), 1u);
    EXPECT_EQ(fake->detectorInputs()[0].width(), model().proxySources().at(frame).width());
}

TEST_F(SegmentationEndToEnd, WithoutModelFilesTheLayerHasNoEffectAndTheRendersStop)
{
    open(makeLibrarySegmentation({}));
    ASSERT_TRUE(settle());
    RenderRequestCounter renders(model());
    services->scheduler.advance(5s);
    ASSERT_TRUE(services->settle());

    EXPECT_EQ(renders.count(), 0) << "no request loop";
    EXPECT_LE(previews.size(), 3u);
    EXPECT_NEAR(meanGreen(previews.back(), 0.1), meanGreen(previews[0], 0.1), 2);
    EXPECT_NEAR(meanGreen(previews.back(), 0.8), meanGreen(previews[0], 0.8), 2);
    EXPECT_FALSE(model().segmentationRunning());
}

}  // namespace
}  // namespace quessel::test
