// The mask overlay end to end with the library's loader and engine: on a small synthetic negative
// turned a quarter turn, a layer holding a subject whose cached mask is white on the source's
// left half publishes a grey overlay of the turned frame, white where that half lands; another
// layer selected before the first render publishes never shows the first layer's overlay.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include <QObject>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Brisane/model/CropGeometry.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/scene/GrayMaskImage.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "support/workspace/LibraryEngineModel.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;

// A mask of the whole source, white on its left half.
brisane::Image leftHalfWhite(int width, int height)
{
    std::vector<std::uint8_t> bytes(std::size_t(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            bytes[std::size_t(y) * width + x] = 255;
    return makeGrayMaskImage(bytes, width, height);
}

// The overlay's grey at a normalised point of the source, found where the quarter turn puts it;
// -1 where the pixel is not grey.
int greyAtSourcePoint(const brisane::Image& overlay, brisane::Point source)
{
    const brisane::Point shown = brisane::CropGeometry::displayPoint(source, 90, false);
    const int x = std::clamp(int(shown.x * overlay.width()), 0, overlay.width() - 1);
    const int y = std::clamp(int(shown.y * overlay.height()), 0, overlay.height() - 1);
    const std::uint8_t* pixel = overlay.row(y) + std::size_t(x) * overlay.channels();
    return pixel[0] == pixel[1] && pixel[1] == pixel[2] ? pixel[0] : -1;
}

class MaskOverlayEndToEnd : public testing::Test {
protected:
    MaskOverlayEndToEnd()
    {
        test::writeSyntheticNegative(scans / "negative.tif");
        frame = services.addFrame(scans / "negative.tif");
        model().modifyJobs([](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.rotationDegrees = 90; });
        model().selectFrames({frame});
        EXPECT_TRUE(services.settle());
        const brisane::Image& source = model().sourcePreviews().at(frame);
        model().modifySegmentationCache([&](auto& cache) {
            cache[frame][{brisane::MaskKind::subject, {}}] = leftHalfWhite(source.width(), source.height());
        });
        subject.name = "Subject";
        subject.components = {brisane::MaskComponent(brisane::MaskKind::subject)};
        background.name = "Background";
        background.components = {brisane::MaskComponent(brisane::MaskKind::subject)};
        background.inverted = true;
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.maskLayers = {subject, background}; });
        connection = QObject::connect(&model().notifier(), &WorkspaceModelNotifier::propertyChanged,
                                      [this](WorkspaceProperty property) {
                                          if (property == WorkspaceProperty::maskOverlayImage
                                              && !model().maskOverlayImage().isNull())
                                              published.push_back(model().maskOverlayImage());
                                      });
    }
    ~MaskOverlayEndToEnd() override { QObject::disconnect(connection); }

    WorkspaceModel& model() { return *services.model; }

    test::TemporaryDirectory scans;
    test::LibraryEngineModel services;
    brisane::Uuid frame;
    brisane::MaskLayer subject;
    brisane::MaskLayer background;
    QMetaObject::Connection connection;
    std::vector<brisane::Image> published;
};

const brisane::Point sourceLeft{0.25, 0.5};
const brisane::Point sourceRight{0.75, 0.5};

TEST_F(MaskOverlayEndToEnd, TheSubjectLayersOverlayIsWhiteWhereTheTurnPutsTheSubject)
{
    const brisane::Image& source = model().sourcePreviews().at(frame);
    ASSERT_FALSE(source.isNull());

    model().setSelectedMaskLayerID(subject.id);
    model().setActiveTool(Tool::mask);
    ASSERT_TRUE(services.settle());

    ASSERT_EQ(published.size(), 1u);
    const brisane::Image& overlay = model().maskOverlayImage();
    ASSERT_GE(overlay.channels(), 3);
    EXPECT_EQ(overlay.width(), source.height()) << "the turned frame";
    EXPECT_EQ(overlay.height(), source.width());
    EXPECT_GT(greyAtSourcePoint(overlay, sourceLeft), 240);
    EXPECT_THAT(greyAtSourcePoint(overlay, sourceRight), testing::AllOf(testing::Ge(0), testing::Lt(15)));
}

TEST_F(MaskOverlayEndToEnd, ALayerSelectedBeforeTheFirstRenderPublishesIsTheOnlyOneShown)
{
    model().setActiveTool(Tool::mask);
    ASSERT_EQ(model().selectedMaskLayerID(), subject.id);
    model().setSelectedMaskLayerID(background.id);  // in the same turn: the first render has not begun
    ASSERT_TRUE(services.settle());

    ASSERT_FALSE(published.empty());
    for (const brisane::Image& overlay : published) {
        EXPECT_THAT(greyAtSourcePoint(overlay, sourceLeft), testing::AllOf(testing::Ge(0), testing::Lt(15)))
            << "never the subject layer's overlay";
        EXPECT_GT(greyAtSourcePoint(overlay, sourceRight), 240);
    }
    EXPECT_TRUE(model().maskOverlayImage().isSameImage(published.back()));
}

}  // namespace
}  // namespace quessel
