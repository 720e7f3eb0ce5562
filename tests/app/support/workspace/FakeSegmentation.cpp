/*
 * Answers segmentation calls from values the test sets in advance. Each port method first logs a
 * short text entry, which also fires onCall, and only then looks up its answer, so calls that end
 * in an exception are in the log too. The lock covers the log and the detector inputs but not the
 * public answer fields, which are read without it.
 */
#include "support/workspace/FakeSegmentation.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "Brisane/io/CancellationToken.h"
#include "Brisane/segmentation/PersonRegionSegmentationService.h"
#include "app/scene/SAMDelineationRecords.h"
#include "app/scene/SceneAnalysisRun.h"

namespace quessel::test {

std::vector<std::string> FakeSegmentation::callLog() const
{
    std::lock_guard guard(lock_);
    return calls_;
}

std::size_t FakeSegmentation::calls(const std::string& entry) const
{
    std::lock_guard guard(lock_);
    return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), entry));
}

std::vector<brisane::Image> FakeSegmentation::detectorInputs() const
{
    std::lock_guard guard(lock_);
    return detectorInputs_;
}

void FakeSegmentation::log(std::string entry)
{
    {
        // The lock ends before onCall runs, so the callback may read callLog or block without
        // stalling other threads that log. A callback run under the lock would deadlock on
        // callLog.
        std::lock_guard guard(lock_);
        calls_.push_back(entry);
    }
    if (onCall)
        onCall(entry);
}

void FakeSegmentation::logDetector(std::string entry, const brisane::Image& input)
{
    {
        // The image is stored before the entry is logged, so an onCall callback already finds it
        // in detectorInputs.
        std::lock_guard guard(lock_);
        detectorInputs_.push_back(input);
    }
    log(std::move(entry));
}

namespace {

// A set analysis wins over a set error. The runtime_error is the last resort, so that a detector
// with neither still fails with a real exception instead of rethrowing a null pointer.
SemanticInstanceAnalysis analysisOrThrow(const std::optional<SemanticInstanceAnalysis>& analysis,
                                         const std::exception_ptr& error)
{
    if (analysis)
        return *analysis;
    if (error)
        std::rethrow_exception(error);
    throw std::runtime_error("The fake detector failed.");
}

}  // namespace

SemanticInstanceAnalysis FakeSegmentation::personInstanceAnalysis(const brisane::Image& image)
{
    logDetector("people", image);
    return analysisOrThrow(people, detectorError);
}

SemanticInstanceAnalysis FakeSegmentation::foregroundInstanceAnalysis(const brisane::Image& image,
                                                                      bool includeIndividualInstances)
{
    logDetector(includeIndividualInstances ? "foreground+instances" : "foreground", image);
    return analysisOrThrow(foreground, detectorError);
}

PersonRegionServiceAnalysis FakeSegmentation::personRegionAnalysis(const brisane::Image&, const brisane::Image& personMask,
                                                            int rotationDegrees)
{
    // A rotation of 90 is logged as "regions@90", so tests can check each orientation separately.
    log("regions@" + std::to_string(rotationDegrees));
    // Checked first because an empty std::function would throw bad_function_call, not the
    // service's own error.
    if (!regions)
        throw brisane::PersonRegionSegmentationService::ServiceError(
            brisane::PersonRegionSegmentationService::ServiceError::Case::modelUnavailable);
    return regions(personMask, rotationDegrees);
}

SharedSceneAnalysisResult FakeSegmentation::analyzeScene(const brisane::Image& upright, const RVSceneAnalysisKey& key,
                                                   const brisane::CancellationToken& token)
{
    log("scene");
    // The token is read after logging, so a test that cancels from onCall gets the cancelled
    // result even when scene is set.
    if (scene && !token.isCancelled())
        return scene;
    // The cancelled result still carries the caller's key and the size of the upright image.
    return std::make_shared<const RVSceneAnalysis::Result>(
        RVSceneAnalysis::cancelledResult(key, {}, upright.width(), upright.height()));
}

std::optional<SceneDelineationPixels> FakeSegmentation::composedSkyPixels(const RVSceneAnalysis::Result&,
                                                                          const brisane::Image&)
{
    log("sky");
    return skyPixels;
}

std::optional<SceneDelineationPixels> FakeSegmentation::composedWaterPixels(const RVSceneAnalysis::Result&,
                                                                            const SceneClassIDSet&,
                                                                            const brisane::Image&)
{
    log("water");
    return waterPixels;
}

std::optional<SceneDelineationPixels> FakeSegmentation::composedScenePixels(const RVSceneAnalysis::Result&,
                                                                            RVSAMDelineation::Family family,
                                                                            const SceneClassIDSet&,
                                                                            const brisane::Image&)
{
    // The family shows only in the log; groundPixels is the answer for all of them.
    log("ground:" + std::string(RVSAMDelineation::rawValue(family)));
    return groundPixels;
}

brisane::Image FakeSegmentation::encodedAutoPositive(const brisane::Image& negative, const brisane::NegativeAutoAnalysis&,
                                                     brisane::FilmType, const brisane::CancellationToken&)
{
    log("autoPositive");
    // The returned image has the negative's own pixels unless a test sets the function.
    return autoPositive ? autoPositive(negative) : negative;
}

}  // namespace quessel::test
