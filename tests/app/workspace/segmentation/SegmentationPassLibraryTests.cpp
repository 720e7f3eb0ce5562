// The segmentation pass over the library's real services with no model files installed (none
// ships with the application): a real photograph decoded by the real loader goes through every
// stage, and every key and work carries the answer for a detector or model that is not there.

#include <gtest/gtest.h>

#include <filesystem>

#include "Brisane/io/CancellationToken.h"
#include "Brisane/io/DecodePriority.h"
#include "Brisane/io/ImageTransforms.h"
#include "Brisane/model/MaskBitmap.h"
#include "app/scene/RVSceneAnalysisVersion.h"
#include "app/scene/SceneProxy.h"
#include "app/workspace/ports/ImageLoaderPort.h"
#include "app/workspace/ports/SegmentationPort.h"
#include "app/workspace/services/LibraryServices.h"
#include "app/workspace/services/LibrarySegmentation.h"
#include "SegmentationPassFixtures.h"

namespace quessel::test {
namespace {

using brisane::MaskKind;
using Failure = WorkspaceModel::MaskDetectorFailure;

// The frame's scene analysis, run when the pass first waits for it.
class AnalysisOnFirstWait final : public SceneAnalysisProducer {
public:
    AnalysisOnFirstWait(SegmentationPort& port, brisane::Image upright, RVSceneAnalysisKey key)
        : port_(port), upright_(std::move(upright)), key_(std::move(key))
    {
    }
    SharedSceneAnalysisResult wait() override
    {
        if (!result_)
            result_ = port_.analyzeScene(upright_, key_, brisane::CancellationToken());
        return result_;
    }

private:
    SegmentationPort& port_;
    brisane::Image upright_;
    RVSceneAnalysisKey key_;
    SharedSceneAnalysisResult result_;
};

bool startsWith(const std::string& text, const std::string& start)
{
    return text.rfind(start, 0) == 0;
}

std::string unavailableMessage(const EditorSegmentationOutcome& outcome)
{
    const auto* unavailable = std::get_if<EditorSegmentationOutcome::Unavailable>(&outcome.value);
    return unavailable ? unavailable->message : std::string();
}

TEST(SegmentationPassLibrary, WithoutModelFilesEveryKeyAndWorkSaysWhatCouldNotRun)
{
    const std::filesystem::path photo =
        std::filesystem::path(QUESSEL_TEST_FIXTURES) / "segmentation" / "landscape_eos30d_768.jpg";
    const brisane::Image positive =
        makeLibraryImageLoader()->loadFullResolution(photo, brisane::DecodePriority::fullResolution, {});
    const int rotation = 90;
    const std::optional<brisane::Image> upright = brisane::rotated(positive, rotation, false);
    ASSERT_TRUE(upright);
    const std::shared_ptr<SegmentationPort> port = makeLibrarySegmentation({});
    const SceneProxySize proxy = sceneAnalysisProxySize(*upright);
    const RVSceneAnalysisKey sceneKey{*brisane::Uuid::fromString("0B9E4C1A-6F33-4E55-9A10-2D5F7C3B8E01"), proxy.width,
                                      proxy.height, RVSceneAnalysis::analysisVersion()};

    SegmentationPassInputs inputs;
    const EditorSegmentationKey subject{MaskKind::subject, {}};
    const EditorSegmentationKey sky{MaskKind::sky, {}};
    const EditorSegmentationKey water{MaskKind::water, {"sea"}};
    const EditorSegmentationKey land{MaskKind::land, {"rock"}};
    inputs.keys = {subject, sky, water, land};
    inputs.semantic = {{componentNumber(1), peopleKey({0})},
                       {componentNumber(2), peopleKey({0}, {brisane::PersonRegion::hair})}};
    inputs.personRegionRotationDegrees = rotation;
    inputs.positive = positive;
    inputs.sceneProxy = upright;
    inputs.sceneRotationDegrees = rotation;
    inputs.sceneAnalysisKey = sceneKey;
    inputs.sceneAnalysisProducer = std::make_shared<AnalysisOnFirstWait>(*port, *upright, sceneKey);

    const SegmentationResult result = computeSegmentationResult(*port, inputs);

    // No foreground detector: the subject is all zero at the positive's size, no outcome, and
    // the failed detector recorded.
    ASSERT_TRUE(result.keys.contains(subject));
    EXPECT_EQ(result.keys.at(subject).width(), positive.width());
    EXPECT_TRUE(brisane::MaskBitmap::isEmpty(result.keys.at(subject)));
    EXPECT_FALSE(result.outcomes.contains(subject));
    EXPECT_EQ(result.couldNotRun, (std::unordered_map<EditorSegmentationKey, Failure>{{subject, Failure::detectorFailed}}));
    // No scene model: the scene keys say so with the library's reason; a sky it found anyway
    // counts as present.
    ASSERT_TRUE(result.sceneAnalysis);
    EXPECT_EQ(result.sceneAnalysis->modelStatus.statusCase(), RVSceneModelStatus::Case::unavailable);
    EXPECT_EQ(result.sceneAnalysisKey, sceneKey);
    const std::string reason = result.sceneAnalysis->modelStatus.message();
    EXPECT_FALSE(reason.empty());
    for (const auto& [key, name] : {std::pair(water, "Water"), std::pair(land, "Land")}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(result.keys.contains(key));
        EXPECT_EQ(unavailableMessage(result.outcomes.at(key)),
                  std::string(name) + " selection is unavailable because scene analysis could not be completed. " + reason);
    }
    ASSERT_TRUE(result.keys.contains(sky));
    if (brisane::MaskBitmap::isEmpty(result.keys.at(sky)))
        EXPECT_TRUE(startsWith(unavailableMessage(result.outcomes.at(sky)), "Sky selection is unavailable"));
    else
        EXPECT_EQ(result.outcomes.at(sky), EditorSegmentationOutcome::present());
    // Turned back into the positive's orientation.
    EXPECT_EQ(result.keys.at(sky).width() > result.keys.at(sky).height(), positive.width() > positive.height());
    // No people detector: both people works found nothing because the detector failed.
    for (const int component : {1, 2}) {
        SCOPED_TRACE(component);
        const SemanticSegmentationResult& entry = result.semantic.at(componentNumber(component));
        EXPECT_EQ(entry.resolution.status, SemanticReplayStatus::noInstances);
        EXPECT_EQ(entry.couldNotRun, Failure::detectorFailed);
        EXPECT_EQ(entry.resolution.mask.width(), positive.width());
        EXPECT_TRUE(brisane::MaskBitmap::isEmpty(entry.resolution.mask));
    }
    EXPECT_EQ(result.semantic.at(componentNumber(2)).personRegionRotationDegrees, rotation);
}

}  // namespace
}  // namespace quessel::test
