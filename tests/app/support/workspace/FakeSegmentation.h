#pragma once

// A segmentation port for tests: each call hands back what the test set (or throws it), and every
// call is logged in order with the arguments that matter, under a lock (the pass calls from the
// segmentation lane).
//
//   auto fake = std::make_shared<FakeSegmentation>();
//   fake->foreground = analysisOf({leftHalf});            // the next foreground analyses
//   fake->people = std::nullopt;                          // people: throw detectorError
//   ... run a pass ...
//   EXPECT_EQ(fake->callLog(), (std::vector<std::string>{"foreground"}));

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/platform/Image.h"
#include "Brisane/segmentation/SemanticInstanceAnalysis.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/workspace/ports/SegmentationPort.h"

namespace quessel::test {

using brisane::SegmentationService::SemanticInstanceAnalysis;

class FakeSegmentation final : public SegmentationPort {
public:
    // None: the detector throws `detectorError`.
    std::optional<SemanticInstanceAnalysis> people;
    std::optional<SemanticInstanceAnalysis> foreground;
    std::exception_ptr detectorError;
    // The regions of one person; by default the model is missing.
    std::function<PersonRegionServiceAnalysis(const brisane::Image& personMask, int rotationDegrees)> regions;
    // What analyzeScene gives; a cancelled analysis of the key when this is null or the token
    // was cancelled.
    SharedSceneAnalysisResult scene;
    std::optional<SceneDelineationPixels> skyPixels;
    std::optional<SceneDelineationPixels> waterPixels;
    std::optional<SceneDelineationPixels> groundPixels;
    // By default the negative itself.
    std::function<brisane::Image(const brisane::Image& negative)> autoPositive;
    // Called with each call's log entry once it is logged, on the caller's thread (the lane or a
    // worker): a test can hold a call there until it lets it go.
    std::function<void(const std::string& entry)> onCall;

    // "people", "foreground", "foreground+instances", "regions@90", "scene", "sky", "water",
    // "ground:land", "autoPositive", in call order.
    std::vector<std::string> callLog() const;
    std::size_t calls(const std::string& entry) const;
    // The images the people and foreground detectors were given, in call order.
    std::vector<brisane::Image> detectorInputs() const;

    SemanticInstanceAnalysis personInstanceAnalysis(const brisane::Image& image) override;
    SemanticInstanceAnalysis foregroundInstanceAnalysis(const brisane::Image& image,
                                                        bool includeIndividualInstances) override;
    PersonRegionServiceAnalysis personRegionAnalysis(const brisane::Image& positive, const brisane::Image& personMask,
                                              int rotationDegrees) override;
    SharedSceneAnalysisResult analyzeScene(const brisane::Image& upright, const RVSceneAnalysisKey& key,
                                     const brisane::CancellationToken& token) override;
    std::optional<SceneDelineationPixels> composedSkyPixels(const RVSceneAnalysis::Result& analysis,
                                                            const brisane::Image& proxy) override;
    std::optional<SceneDelineationPixels> composedWaterPixels(const RVSceneAnalysis::Result& analysis,
                                                              const SceneClassIDSet& classIDs,
                                                              const brisane::Image& proxy) override;
    std::optional<SceneDelineationPixels> composedScenePixels(const RVSceneAnalysis::Result& analysis,
                                                              RVSAMDelineation::Family family,
                                                              const SceneClassIDSet& classIDs,
                                                              const brisane::Image& proxy) override;
    brisane::Image encodedAutoPositive(const brisane::Image& negative, const brisane::NegativeAutoAnalysis& analysis,
                                       brisane::FilmType filmType, const brisane::CancellationToken& token) override;

private:
    void log(std::string entry);
    void logDetector(std::string entry, const brisane::Image& input);

    mutable std::mutex lock_;
    std::vector<std::string> calls_;
    std::vector<brisane::Image> detectorInputs_;
};

}  // namespace quessel::test
